#include "core/registry_string.h"

std::u16string RegistryStringText(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  // Byte by byte: the data need not be aligned for 16-bit reads, and the order is fixed whatever the host.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}
