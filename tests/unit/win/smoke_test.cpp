#include <gtest/gtest.h>

#include "support/win_fixtures.h"

using namespace testing_support;

TEST(WinFixtures, TempDirAndScratchRegistryWork) {
  TempDir dir;
  WriteBytes(dir / L"a.txt", "x\r\n");
  EXPECT_EQ(ReadBytes(dir / L"a.txt"), "x\r\n");
  ScratchRegistry registry;
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExW(registry.root(), L"Software\\Probe", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}
