// The decoding of registry string data against a reference: any byte count (odd ones included), with or
// without a terminator. The text is the whole 16-bit units up to the first NUL unit, little-endian.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/registry_string.h"

namespace {
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "registry_string_fuzz: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = RegistryStringText(data, size);
  if (text.size() > size / 2) Fail("more characters than whole units in the data");
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char16_t>(data[2 * i] + 256 * data[2 * i + 1]);
    if (text[i] != unit) Fail("a character differs from its two bytes");
    if (unit == 0) Fail("a NUL inside the text");
  }
  // It stops only at a NUL unit or where no whole unit is left.
  const std::size_t next = 2 * text.size();
  if (next + 1 < size && (data[next] != 0 || data[next + 1] != 0)) Fail("stopped before the end without a NUL");
  return 0;
}
