#include "win/registry.h"

#include <algorithm>

#include "core/registry_string.h"

LSTATUS Win32RegistryApi::OpenKey(HKEY parent, const wchar_t* name, REGSAM access, HKEY* key) const {
  return RegOpenKeyExW(parent, name, 0, access, key);
}

LSTATUS Win32RegistryApi::CreateKey(HKEY parent, const wchar_t* name, REGSAM access, HKEY* key) const {
  return RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
}

LSTATUS Win32RegistryApi::QueryValue(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) const {
  return RegQueryValueExW(key, name, nullptr, type, data, size);
}

LSTATUS Win32RegistryApi::SetValue(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size) const {
  return RegSetValueExW(key, name, 0, type, data, size);
}

const RegistryApi& RealRegistry() {
  static const Win32RegistryApi real;
  return real;
}

std::wstring StringData(const std::vector<BYTE>& data) {
  const std::u16string text = RegistryStringText(data.data(), data.size());
  return std::wstring(text.begin(), text.end());
}

LSTATUS RegistryKey::Open(HKEY parent, const std::wstring& name, RegistryKey& key, const RegistryApi& api) {
  RegistryKey opened;
  opened.api_ = &api;
  LSTATUS status = api.OpenKey(parent, name.c_str(), KEY_ALL_ACCESS, opened.handle_.put());
  if (status != ERROR_SUCCESS) return status;
  key = std::move(opened);
  return ERROR_SUCCESS;
}

LSTATUS RegistryKey::Create(HKEY parent, const std::wstring& name, RegistryKey& key, const RegistryApi& api) {
  RegistryKey created;
  created.api_ = &api;
  LSTATUS status = api.CreateKey(parent, name.c_str(), KEY_ALL_ACCESS, created.handle_.put());
  if (status != ERROR_SUCCESS) return status;
  key = std::move(created);
  return ERROR_SUCCESS;
}

LSTATUS RegistryKey::ReadValue(const std::wstring& name, RegistryValue& value) const {
  DWORD type = REG_NONE;
  DWORD size = 0;
  LSTATUS status = api_->QueryValue(get(), name.c_str(), &type, nullptr, &size);
  // The value may grow between asking for its size and reading it; then ask again, a few times.
  for (int attempt = 0; status == ERROR_SUCCESS; ++attempt) {
    std::vector<BYTE> data(size);
    DWORD got = size;
    if (size > 0) status = api_->QueryValue(get(), name.c_str(), &type, data.data(), &got);
    if (status == ERROR_SUCCESS) {
      data.resize(std::min(got, size));
      value.type = type;
      value.data = std::move(data);
      return ERROR_SUCCESS;
    }
    if (status != ERROR_MORE_DATA || attempt == 3) return status;
    size = got > size ? got : size * 2;
    status = ERROR_SUCCESS;
  }
  return status;
}

LSTATUS RegistryKey::WriteString(const std::wstring& name, const std::wstring& text) const {
  const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return api_->SetValue(get(), name.c_str(), REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
}
