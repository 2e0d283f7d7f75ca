#pragma once
// The text of registry string data (REG_SZ, REG_EXPAND_SZ) from its raw bytes. No Windows header, so the
// decoding builds and is fuzzed natively.

#include <cstddef>
#include <cstdint>
#include <string>

// UTF-16 little-endian code units up to the first NUL character. The data need not end in a NUL, and an odd
// last byte, which is no whole character, is ignored.
std::u16string RegistryStringText(const std::uint8_t* data, std::size_t size);
