#include "core/driver_address.h"

#include <string_view>
#include <type_traits>

#include "core/error.h"

namespace {
constexpr std::string_view kAddressKey = "IPAddress";
constexpr std::string_view kAddressPrefix = "IPAddress=";
constexpr std::wstring_view kConfigFileName = L"ZVS7DRV.CFG";
}  // namespace

std::optional<AddressLine> FindAddressLine(const LineList& lines) {
  // Every match overwrites the previous one, so the last matching line is the one shown and replaced.
  std::optional<AddressLine> found;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string_view line = lines.Get(i);
    if (line.find(kAddressKey) == std::string_view::npos) continue;
    const size_t equals = line.find('=');
    found = AddressLine{i, std::string(equals == std::string_view::npos ? line : line.substr(equals + 1))};
  }
  return found;
}

std::string MakeAddressLine(const std::string& address) {
  std::string line;
  line.reserve(kAddressPrefix.size() + address.size());
  line.append(kAddressPrefix).append(address);
  return line;
}

void PutAddressLine(LineList& lines, std::optional<int> index, const std::string& address) {
  // Without an address line the new one goes to the end; no other line is ever overwritten for it.
  if (index) {
    lines.Put(*index, MakeAddressLine(address));
  } else {
    lines.Add(MakeAddressLine(address));
  }
}

namespace {
bool IsControl(char32_t c) { return c < 0x20 || c == 0x7f; }

template <typename Text>
std::optional<char32_t> FirstControl(Text address) {
  for (const auto c : address) {
    // Bytes of a code page are unsigned here: 0x80 and above are letters, not control characters.
    const auto code = static_cast<char32_t>(static_cast<std::make_unsigned_t<decltype(c)>>(c));
    if (IsControl(code)) return code;
  }
  return std::nullopt;
}
}  // namespace

std::optional<char32_t> FirstControlCharacter(std::wstring_view address) { return FirstControl(address); }
std::optional<char32_t> FirstControlCharacter(std::string_view code_page_address) {
  return FirstControl(code_page_address);
}

void CheckAddress(std::string_view code_page_address) {
  const std::optional<char32_t> control = FirstControlCharacter(code_page_address);
  if (control) throw UserError(msg::AddressHasControlCharacter(*control));
}

std::wstring ConfigFilePathFor(const std::wstring& exe_path) {
  // The folder part keeps its separator; a drive-relative "C:name" keeps its drive.
  const size_t last = exe_path.find_last_of(L"\\/:");
  std::wstring path = last == std::wstring::npos ? std::wstring() : exe_path.substr(0, last + 1);
  path.append(kConfigFileName);
  return path;
}
