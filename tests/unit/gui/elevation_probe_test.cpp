// The probe behind OK's shield: it asks for administrator rights only where this user is refused writing a
// file the program would otherwise write, and it changes nothing. (Refused for want of rights is seen end to
// end as an ordinary user, cli.elevation_*: Wine lets root write anything.)

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dialog/elevation.h"
#include "support/win_fixtures.h"

namespace {
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

FILETIME LastWrite(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

TEST(ShieldProbe, AWritableFileNeedsNoRightsAndIsLeftAsItWas) {
  TempDir dir;
  const std::wstring cfg = dir.path() + L"\\ZVS7DRV.CFG";
  WriteBytes(cfg, "IPAddress=1.2.3.4\r\n");
  FILETIME old_time = {0x12345678, 0x01c00000};
  {
    FileHandle file(CreateFileW(cfg.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    SetFileTime(file.get(), nullptr, nullptr, &old_time);
  }
  EXPECT_FALSE(NeedsAdministratorRights(cfg));
  EXPECT_EQ(ReadBytes(cfg), "IPAddress=1.2.3.4\r\n");
  const FILETIME after = LastWrite(cfg);
  EXPECT_EQ(after.dwLowDateTime, old_time.dwLowDateTime);
  EXPECT_EQ(after.dwHighDateTime, old_time.dwHighDateTime);
}

// What the save refuses on its own, or cannot find, is no case for administrator rights.
TEST(ShieldProbe, RefusedMissingOrFolderNeedsNoRights) {
  TempDir dir;
  const std::wstring cfg = dir.path() + L"\\ZVS7DRV.CFG";
  EXPECT_FALSE(NeedsAdministratorRights(cfg));
  for (DWORD attribute : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    WriteBytes(cfg, "IPAddress=1.2.3.4\r\n");
    SetFileAttributesW(cfg.c_str(), attribute);
    EXPECT_FALSE(NeedsAdministratorRights(cfg)) << attribute;
    SetFileAttributesW(cfg.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(cfg.c_str());
  }
  CreateDirectoryW(cfg.c_str(), nullptr);
  EXPECT_FALSE(NeedsAdministratorRights(cfg));
}
}  // namespace
