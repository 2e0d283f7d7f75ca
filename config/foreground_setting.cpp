#include "config/foreground_setting.h"

#include "core/error.h"
#include "core/int_text.h"
#include "win/registry.h"
#include "win/text.h"

namespace {
constexpr wchar_t kMakerKey[] = L"Software\\Tessavik";
constexpr wchar_t kProductKey[] = L"Morvane";
constexpr wchar_t kSectionKey[] = L"Settings";
constexpr wchar_t kValueName[] = L"AlwaysOnTop";

// Opens HKEY_CURRENT_USER\Software\Tessavik\Morvane, creating what is missing. A key that cannot be had is an
// error: carrying on below another key would read or write a stranger's settings.
RegistryKey OpenProductKey(const RegistryApi& registry) {
  RegistryKey maker;
  if (RegistryKey::Create(HKEY_CURRENT_USER, kMakerKey, maker, registry) != ERROR_SUCCESS)
    throw UserError(msg::KeyCreateError("Software\\Tessavik"));
  RegistryKey product;
  if (RegistryKey::Create(maker.get(), kProductKey, product, registry) != ERROR_SUCCESS)
    throw UserError(msg::KeyCreateError("Morvane"));
  return product;
}

// Strings count by their text; another type only when it holds nothing, which reads as an empty text.
bool FlagFromValue(const RegistryValue& value) {
  if (value.type == REG_SZ || value.type == REG_EXPAND_SZ)
    return StrToIntDef(WideToCodePage(StringData(value.data)), 0) != 0;
  if (!value.data.empty()) throw UserError(msg::InvalidDataType("AlwaysOnTop"));
  return false;
}
}  // namespace

bool ReadForegroundSetting() { return ReadForegroundSetting(RealRegistry()); }

bool ReadForegroundSetting(const RegistryApi& registry) {
  RegistryKey product = OpenProductKey(registry);
  RegistryKey section;
  if (RegistryKey::Open(product.get(), kSectionKey, section, registry) != ERROR_SUCCESS) return false;
  RegistryValue value;
  LSTATUS status = section.ReadValue(kValueName, value);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) throw UserError(msg::ReadDataError("AlwaysOnTop"));
  return FlagFromValue(value);
}

void WriteForegroundSetting(bool flag) { WriteForegroundSetting(flag, RealRegistry()); }

void WriteForegroundSetting(bool flag, const RegistryApi& registry) {
  RegistryKey product = OpenProductKey(registry);
  RegistryKey section;
  if (RegistryKey::Create(product.get(), kSectionKey, section, registry) != ERROR_SUCCESS)
    throw UserError(msg::KeyCreateError("Settings"));
  if (section.WriteString(kValueName, flag ? L"1" : L"0") != ERROR_SUCCESS)
    throw UserError(msg::WriteDataError("AlwaysOnTop"));
}
