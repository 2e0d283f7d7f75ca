#pragma once
// A registry key as a small settings file: open or create a subkey, read a value's type and bytes, write a
// string. Every key is opened with full access and closed when its object goes.

#include <windows.h>

#include <string>
#include <vector>

#include "win/handle.h"

// The registry calls the key class makes: an interface, with the real calls in Win32RegistryApi. A test
// derives from that to make a chosen call fail, which the real registry cannot be made to do on demand.
class RegistryApi {
 public:
  virtual ~RegistryApi() = default;
  // RegOpenKeyExW: an existing key only.
  virtual LSTATUS OpenKey(HKEY parent, const wchar_t* name, REGSAM access, HKEY* key) const = 0;
  // RegCreateKeyExW: opens the key, creating it when missing.
  virtual LSTATUS CreateKey(HKEY parent, const wchar_t* name, REGSAM access, HKEY* key) const = 0;
  // RegQueryValueExW: type and size always, the bytes when data is not null.
  virtual LSTATUS QueryValue(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) const = 0;
  // RegSetValueExW.
  virtual LSTATUS SetValue(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size) const = 0;
};

class Win32RegistryApi : public RegistryApi {
 public:
  LSTATUS OpenKey(HKEY parent, const wchar_t* name, REGSAM access, HKEY* key) const override;
  LSTATUS CreateKey(HKEY parent, const wchar_t* name, REGSAM access, HKEY* key) const override;
  LSTATUS QueryValue(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) const override;
  LSTATUS SetValue(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size) const override;
};

// The real registry.
const RegistryApi& RealRegistry();

// A value as stored: its type and its raw bytes.
struct RegistryValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The text of string data (REG_SZ, REG_EXPAND_SZ) up to its first NUL. Data need not end in a NUL; an odd
// last byte, which is no whole character, is ignored.
std::wstring StringData(const std::vector<BYTE>& data);

class RegistryKey {
 public:
  RegistryKey() = default;

  // Opens parent\name when it exists. ERROR_SUCCESS, or the failing call's code (ERROR_FILE_NOT_FOUND when
  // the key is missing); key is left as it was then.
  static LSTATUS Open(HKEY parent, const std::wstring& name, RegistryKey& key, const RegistryApi& api = RealRegistry());
  // Opens parent\name, creating it when missing. ERROR_SUCCESS, or the failing call's code with key left as
  // it was.
  static LSTATUS Create(HKEY parent, const std::wstring& name, RegistryKey& key,
                        const RegistryApi& api = RealRegistry());

  HKEY get() const { return handle_.get(); }
  explicit operator bool() const { return static_cast<bool>(handle_); }

  // Reads a value's type and bytes. ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when there is no such value, or the
  // failing call's code; value is left as it was unless the read succeeds.
  LSTATUS ReadValue(const std::wstring& name, RegistryValue& value) const;
  // Writes text as a REG_SZ value with its terminating NUL. ERROR_SUCCESS or the call's code.
  LSTATUS WriteString(const std::wstring& name, const std::wstring& text) const;

 private:
  const RegistryApi* api_ = &RealRegistry();
  RegKeyHandle handle_;
};
