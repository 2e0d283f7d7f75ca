// The foreground flag against the registry of the Wine prefix, with HKEY_CURRENT_USER redirected to a fresh
// scratch key per test; failures the real registry cannot be made to produce go through a failing RegistryApi.

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "config/foreground_setting.h"
#include "core/error.h"
#include "support/win_fixtures.h"
#include "win/registry.h"

using namespace testing_support;

namespace {

const wchar_t kSettingsPath[] = L"Software\\Tessavik\\Morvane\\Settings";

// The bytes of a UTF-16 text as stored, without a terminating NUL.
std::string Chars(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}
// The same with the terminating NUL, as a string value is normally stored.
std::string Sz(const std::wstring& text) { return Chars(text) + std::string(2, '\0'); }

struct Stored {
  DWORD type = REG_NONE;
  std::string bytes;
  bool operator==(const Stored& other) const { return type == other.type && bytes == other.bytes; }
};

// Readable in failure messages: the type and the bytes, with those outside printable ASCII in hex.
std::ostream& operator<<(std::ostream& os, const Stored& value) {
  os << "type " << value.type << " \"";
  for (unsigned char c : value.bytes) {
    if (c >= 0x20 && c < 0x7F) {
      os << c;
    } else {
      const char* hex = "0123456789ABCDEF";
      os << "\\x" << hex[c >> 4] << hex[c & 15];
    }
  }
  return os << '"';
}

const Stored kSz0{REG_SZ, Sz(L"0")};
const Stored kSz1{REG_SZ, Sz(L"1")};

// Stores exactly these bytes. RegSetValueExW appends a NUL the caller "forgot" when the string is followed by
// one in memory, so the buffer carries a non-NUL tail beyond the given size; the result is checked.
void Store(HKEY root, const std::wstring& path, const std::wstring& name, const Stored& value) {
  RegKeyHandle key;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  std::string buffer = value.bytes + "XXXX";
  ASSERT_EQ(RegSetValueExW(key.get(), name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(buffer.data()),
                           static_cast<DWORD>(value.bytes.size())),
            ERROR_SUCCESS);
  DWORD type = 0;
  std::string stored(4096, '\0');
  DWORD size = static_cast<DWORD>(stored.size());
  ASSERT_EQ(RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(stored.data()), &size),
            ERROR_SUCCESS);
  stored.resize(size);
  ASSERT_EQ((Stored{type, stored}), value) << "the registry changed the test's data on storing";
}

void StoreFlag(HKEY root, const std::wstring& path, const Stored& value) { Store(root, path, L"AlwaysOnTop", value); }

// The value "AlwaysOnTop" below root\path, or type REG_NONE with "<missing>".
Stored Lookup(HKEY root, const std::wstring& path) {
  RegKeyHandle key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {REG_NONE, "<missing>"};
  std::string data(256, '\0');
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(data.size());
  if (RegQueryValueExW(key.get(), L"AlwaysOnTop", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS)
    return {REG_NONE, "<missing>"};
  data.resize(size);
  return {type, data};
}

// Every key below root, and every value with its type and bytes, one line each, in enumeration order.
void ListTree(HKEY key, const std::wstring& path, std::vector<std::string>& lines) {
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    std::string data(1024, '\0');
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
      break;
    data.resize(size);
    std::ostringstream value;
    value << Narrow(path) << " : " << Narrow(name) << " " << Stored{type, data};
    lines.push_back(value.str());
  }
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::wstring child = path.empty() ? std::wstring(name) : path + L"\\" + name;
    lines.push_back(Narrow(child));
    RegKeyHandle sub;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, sub.put()) == ERROR_SUCCESS) ListTree(sub.get(), child, lines);
  }
}

std::vector<std::string> Tree(HKEY root) {
  std::vector<std::string> lines;
  ListTree(root, L"", lines);
  return lines;
}

// "true"/"false" for a read, "written" for a write, or the message of the error raised.
template <typename Operation>
std::string Outcome(Operation operation) {
  try {
    return operation();
  } catch (const UserError& error) {
    return error.what();
  }
}

// Through the calls the dialog makes.
std::string ReadOutcome() {
  return Outcome([] { return std::string(ReadForegroundSetting() ? "true" : "false"); });
}
std::string WriteOutcome(bool flag) {
  return Outcome([flag] {
    WriteForegroundSetting(flag);
    return std::string("written");
  });
}

// Through a registry whose calls can be made to fail.
std::string ReadOutcome(const RegistryApi& registry) {
  return Outcome([&registry] { return std::string(ReadForegroundSetting(registry) ? "true" : "false"); });
}
std::string WriteOutcome(bool flag, const RegistryApi& registry) {
  return Outcome([flag, &registry] {
    WriteForegroundSetting(flag, registry);
    return std::string("written");
  });
}

// ---- reading stored values ----

struct StoredCase {
  const char* label;
  Stored value;
  const char* outcome;
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.label; }

class ForegroundSettingRead : public testing::TestWithParam<StoredCase> {
 protected:
  ScratchRegistry registry_;
};

TEST_P(ForegroundSettingRead, ReadsTheStoredValue) {
  ASSERT_NO_FATAL_FAILURE(StoreFlag(registry_.root(), kSettingsPath, GetParam().value));
  EXPECT_EQ(ReadOutcome(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ForegroundSettingRead,
    testing::Values(
        StoredCase{"sz_0", {REG_SZ, Sz(L"0")}, "false"}, StoredCase{"sz_1", {REG_SZ, Sz(L"1")}, "true"},
        StoredCase{"sz_2", {REG_SZ, Sz(L"2")}, "true"}, StoredCase{"sz_minus_1", {REG_SZ, Sz(L"-1")}, "true"},
        StoredCase{"sz_empty", {REG_SZ, Sz(L"")}, "false"}, StoredCase{"sz_no_bytes_at_all", {REG_SZ, ""}, "false"},
        StoredCase{"sz_abc", {REG_SZ, Sz(L"abc")}, "false"}, StoredCase{"sz_1_blank", {REG_SZ, Sz(L"1 ")}, "false"},
        StoredCase{"sz_blank_1", {REG_SZ, Sz(L" 1")}, "true"}, StoredCase{"sz_dollar_10", {REG_SZ, Sz(L"$10")}, "true"},
        StoredCase{"sz_0x0", {REG_SZ, Sz(L"0x0")}, "false"}, StoredCase{"sz_0x10", {REG_SZ, Sz(L"0x10")}, "true"},
        StoredCase{"sz_long_leading_blanks", {REG_SZ, Sz(std::wstring(600, L' ') + L"1")}, "true"},
        StoredCase{"expand_sz_1", {REG_EXPAND_SZ, Sz(L"1")}, "true"},
        StoredCase{"expand_sz_0", {REG_EXPAND_SZ, Sz(L"0")}, "false"},
        // Only the text before the first NUL counts.
        StoredCase{"sz_1_nul_garbage", {REG_SZ, Sz(std::wstring(L"1\0garbage", 9))}, "true"},
        StoredCase{"sz_0_nul_blank_1", {REG_SZ, Sz(std::wstring(L"0\0 1", 4))}, "false"},
        // Data need not end in a NUL; nothing past the data is read.
        StoredCase{"sz_12_unterminated", {REG_SZ, Chars(L"12")}, "true"},
        StoredCase{"sz_0_unterminated", {REG_SZ, Chars(L"0")}, "false"},
        // An odd last byte is no character: "0" and a stray '1' byte read as "0".
        StoredCase{"sz_0_odd_byte", {REG_SZ, Chars(L"0") + "1"}, "false"},
        StoredCase{"sz_1_odd_byte", {REG_SZ, Chars(L"1") + "x"}, "true"},
        StoredCase{"sz_odd_single_byte", {REG_SZ, "1"}, "false"},
        // Another type: an error when it holds data, false when it holds none.
        StoredCase{"dword_1", {REG_DWORD, std::string("\x01\0\0\0", 4)}, "Ungültiger Datentyp für 'AlwaysOnTop'"},
        StoredCase{"binary_1", {REG_BINARY, Sz(L"1")}, "Ungültiger Datentyp für 'AlwaysOnTop'"},
        StoredCase{"multi_sz_1", {REG_MULTI_SZ, Sz(L"1") + Sz(L"")}, "Ungültiger Datentyp für 'AlwaysOnTop'"},
        StoredCase{"binary_empty", {REG_BINARY, ""}, "false"}, StoredCase{"dword_empty", {REG_DWORD, ""}, "false"},
        StoredCase{"none_empty", {REG_NONE, ""}, "false"}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.label); });

// ---- key structure ----

TEST(ForegroundSettingStore, ReadOnEmptyStoreCreatesTheUpperKeysOnly) {
  ScratchRegistry registry;
  EXPECT_EQ(ReadOutcome(), "false");
  EXPECT_EQ(Tree(registry.root()),
            (std::vector<std::string>{"Software", "Software\\Tessavik", "Software\\Tessavik\\Morvane"}));
}

TEST(ForegroundSettingStore, ReadWithoutValueReadsFalseAndCreatesNothing) {
  ScratchRegistry registry;
  RegKeyHandle settings;
  ASSERT_EQ(
      RegCreateKeyExW(registry.root(), kSettingsPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, settings.put(), nullptr),
      ERROR_SUCCESS);
  std::vector<std::string> before = Tree(registry.root());
  EXPECT_EQ(ReadOutcome(), "false");
  EXPECT_EQ(Tree(registry.root()), before);
}

TEST(ForegroundSettingStore, ValuesOutsideTheSettingsKeyAreNotRead) {
  ScratchRegistry registry;
  ASSERT_NO_FATAL_FAILURE(StoreFlag(registry.root(), L"Software\\Tessavik\\Morvane", kSz1));
  ASSERT_NO_FATAL_FAILURE(StoreFlag(registry.root(), L"Software\\Tessavik\\Settings", kSz1));
  ASSERT_NO_FATAL_FAILURE(StoreFlag(registry.root(), L"Settings", kSz1));
  EXPECT_EQ(ReadOutcome(), "false");
}

// ---- writing ----

// What the store holds before the write.
struct WriteCase {
  const char* label;
  const wchar_t* existing_key;  // created empty, or nullptr
  const Stored* before;         // stored in "Settings", or nullptr
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.label; }

const Stored kLongText{REG_SZ, Sz(L"a much longer text")};
const Stored kExpandSz1{REG_EXPAND_SZ, Sz(L"1")};
const Stored kDword1{REG_DWORD, std::string("\x01\0\0\0", 4)};
const Stored kBinary{REG_BINARY, "\x01\x02\x03"};

class ForegroundSettingWrite : public testing::TestWithParam<std::tuple<WriteCase, bool>> {
 protected:
  void SetUp() override {
    const WriteCase& start = std::get<0>(GetParam());
    if (start.existing_key) {
      RegKeyHandle key;
      ASSERT_EQ(RegCreateKeyExW(registry_.root(), start.existing_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                                nullptr),
                ERROR_SUCCESS);
    }
    if (start.before) StoreFlag(registry_.root(), kSettingsPath, *start.before);
  }
  ScratchRegistry registry_;
};

TEST_P(ForegroundSettingWrite, StoresTheFlagAsTheString1Or0) {
  const bool flag = std::get<1>(GetParam());
  ASSERT_EQ(WriteOutcome(flag), "written");
  EXPECT_EQ(Lookup(registry_.root(), kSettingsPath), (Stored{REG_SZ, Sz(flag ? L"1" : L"0")}));
  EXPECT_EQ(ReadOutcome(), flag ? "true" : "false");
  EXPECT_EQ(Tree(registry_.root()).size(), 5u) << "Software, Tessavik, Morvane, Settings and the value only";
}

INSTANTIATE_TEST_SUITE_P(
    Before, ForegroundSettingWrite,
    testing::Combine(testing::Values(WriteCase{"empty_store", nullptr, nullptr},
                                     WriteCase{"upper_keys_only", L"Software\\Tessavik\\Morvane", nullptr},
                                     WriteCase{"settings_without_value", kSettingsPath, nullptr},
                                     WriteCase{"sz_0", nullptr, &kSz0}, WriteCase{"sz_1", nullptr, &kSz1},
                                     WriteCase{"sz_long_text", nullptr, &kLongText},
                                     WriteCase{"expand_sz_1", nullptr, &kExpandSz1},
                                     WriteCase{"dword_1", nullptr, &kDword1}, WriteCase{"binary", nullptr, &kBinary}),
                     testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<WriteCase, bool>>& info) {
      return std::string(std::get<0>(info.param).label) + (std::get<1>(info.param) ? "_write_1" : "_write_0");
    });

// ---- failures, through a registry whose calls can be made to fail ----

enum class Fault {
  kNone,
  kCreateMaker,
  kCreateProduct,
  kCreateSettings,
  kOpenSettings,
  kQuerySize,
  kQueryData,
  kValueGrew,
  kSetValue
};

// The real registry, except for the one call chosen to fail with "access denied". Keeps every key it hands out
// and the access each was asked for.
class FaultyRegistry : public Win32RegistryApi {
 public:
  explicit FaultyRegistry(Fault fault) : fault_(fault) {}

  LSTATUS OpenKey(HKEY parent, const wchar_t* name, REGSAM access, HKEY* key) const override {
    if (fault_ == Fault::kOpenSettings && std::wstring(name) == L"Settings") return ERROR_ACCESS_DENIED;
    return Keep(Win32RegistryApi::OpenKey(parent, name, access, key), access, *key);
  }
  LSTATUS CreateKey(HKEY parent, const wchar_t* name, REGSAM access, HKEY* key) const override {
    const std::wstring key_name = name;
    if ((fault_ == Fault::kCreateMaker && key_name == L"Software\\Tessavik") ||
        (fault_ == Fault::kCreateProduct && key_name == L"Morvane") ||
        (fault_ == Fault::kCreateSettings && key_name == L"Settings"))
      return ERROR_ACCESS_DENIED;
    return Keep(Win32RegistryApi::CreateKey(parent, name, access, key), access, *key);
  }
  LSTATUS QueryValue(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) const override {
    if (fault_ == Fault::kQuerySize && data == nullptr) return ERROR_ACCESS_DENIED;
    if (fault_ == Fault::kQueryData && data != nullptr) return ERROR_ACCESS_DENIED;
    if (fault_ == Fault::kValueGrew && data != nullptr && !grown_) {
      // As if the value had been rewritten longer since its size was asked for.
      grown_ = true;
      *size += 6;
      return ERROR_MORE_DATA;
    }
    return Win32RegistryApi::QueryValue(key, name, type, data, size);
  }
  LSTATUS SetValue(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size) const override {
    if (fault_ == Fault::kSetValue) return ERROR_ACCESS_DENIED;
    return Win32RegistryApi::SetValue(key, name, type, data, size);
  }

  // Keys handed out that are still open; to be asked right after the operation, before handles are reused.
  int StillOpen() const {
    int open = 0;
    for (HKEY key : keys_) {
      if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr) == ERROR_SUCCESS)
        ++open;
    }
    return open;
  }
  size_t KeysHandedOut() const { return keys_.size(); }
  bool AllWithFullAccess() const {
    for (REGSAM access : access_) {
      if (access != KEY_ALL_ACCESS) return false;
    }
    return true;
  }

 private:
  LSTATUS Keep(LSTATUS status, REGSAM access, HKEY key) const {
    access_.push_back(access);
    if (status == ERROR_SUCCESS) keys_.push_back(key);
    return status;
  }

  Fault fault_;
  mutable bool grown_ = false;
  mutable std::vector<HKEY> keys_;
  mutable std::vector<REGSAM> access_;
};

struct FaultCase {
  const char* label;
  Fault fault;
  bool write;           // false: read
  const char* outcome;  // "true"/"false" for a read, "written" for a write, or the error text
  size_t keys;          // keys the operation opens
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.label; }

// The store holds "1"; decoys holding "0" lie where a fallback below another key would look or write.
class ForegroundSettingFault : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    StoreFlag(registry_.root(), kSettingsPath, kSz1);
    StoreFlag(registry_.root(), L"Software\\Tessavik\\Settings", kSz0);
    StoreFlag(registry_.root(), L"Morvane\\Settings", kSz0);
    StoreFlag(registry_.root(), L"Settings", kSz0);
    before_ = Tree(registry_.root());
  }
  ScratchRegistry registry_;
  std::vector<std::string> before_;
};

TEST_P(ForegroundSettingFault, FailsWithItsMessageAndClosesEveryKey) {
  const FaultCase& c = GetParam();
  FaultyRegistry faulty(c.fault);
  const std::string outcome = c.write ? WriteOutcome(false, faulty) : ReadOutcome(faulty);
  EXPECT_EQ(faulty.StillOpen(), 0);
  EXPECT_EQ(faulty.KeysHandedOut(), c.keys);
  EXPECT_TRUE(faulty.AllWithFullAccess());
  EXPECT_EQ(outcome, c.outcome);
  if (outcome == "written") {
    EXPECT_EQ(Lookup(registry_.root(), kSettingsPath), kSz0);
  } else {
    EXPECT_EQ(Tree(registry_.root()), before_) << "a read or a failed write changed the store";
  }
}

const char kMakerKeyError[] = "Erzeugung von Schlüssel Software\\Tessavik mißlungen";
const char kProductKeyError[] = "Erzeugung von Schlüssel Morvane mißlungen";

INSTANTIATE_TEST_SUITE_P(
    Cases, ForegroundSettingFault,
    testing::Values(
        FaultCase{"read", Fault::kNone, false, "true", 3},
        FaultCase{"read_maker_key_not_created", Fault::kCreateMaker, false, kMakerKeyError, 0},
        FaultCase{"read_product_key_not_created", Fault::kCreateProduct, false, kProductKeyError, 1},
        FaultCase{"read_settings_not_opened", Fault::kOpenSettings, false, "false", 2},
        FaultCase{"read_size_not_queried", Fault::kQuerySize, false, "Fehler beim Holen der Daten für 'AlwaysOnTop'",
                  3},
        FaultCase{"read_data_not_read", Fault::kQueryData, false, "Fehler beim Holen der Daten für 'AlwaysOnTop'", 3},
        FaultCase{"read_value_grew_meanwhile", Fault::kValueGrew, false, "true", 3},
        FaultCase{"write", Fault::kNone, true, "written", 3},
        FaultCase{"write_maker_key_not_created", Fault::kCreateMaker, true, kMakerKeyError, 0},
        FaultCase{"write_product_key_not_created", Fault::kCreateProduct, true, kProductKeyError, 1},
        FaultCase{"write_settings_not_created", Fault::kCreateSettings, true,
                  "Erzeugung von Schlüssel Settings mißlungen", 2},
        FaultCase{"write_value_not_set", Fault::kSetValue, true, "Fehler beim Setzen der Daten für 'AlwaysOnTop'", 3}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

// Without the upper keys nothing at all may appear: no "Settings" or value below another key or the root.
TEST(ForegroundSettingStore, WriteWithoutUpperKeyCreatesNoSettingsAnywhere) {
  for (Fault fault : {Fault::kCreateMaker, Fault::kCreateProduct}) {
    ScratchRegistry registry;
    FaultyRegistry faulty(fault);
    EXPECT_NE(WriteOutcome(true, faulty), "written");
    EXPECT_EQ(faulty.StillOpen(), 0);
    const std::vector<std::string> expected = fault == Fault::kCreateMaker
                                                  ? std::vector<std::string>{}
                                                  : std::vector<std::string>{"Software", "Software\\Tessavik"};
    EXPECT_EQ(Tree(registry.root()), expected);
  }
}

}  // namespace
