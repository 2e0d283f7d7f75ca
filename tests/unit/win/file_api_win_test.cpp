// The listing of the real file calls: what the model patch and the clean-up of a save's leftovers see.

#include "config/file_api_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/win_fixtures.h"

using namespace testing_support;

namespace {

// Sorts the entries because the test does not rely on List's order; pairs sort by name, then by
// the folder flag.
std::vector<std::pair<std::wstring, bool>> Sorted(const std::vector<FolderEntry>& entries) {
  std::vector<std::pair<std::wstring, bool>> sorted;
  for (const FolderEntry& entry : entries) sorted.emplace_back(entry.name, entry.is_folder);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

TEST(Win32FileApiList, GivesFilesAndFoldersMatchingThePatternWithoutDotEntries) {
  TempDir dir;
  WriteBytes(dir / L"a.mqx", "a");
  WriteBytes(dir / L"b.txt", "b");
  ASSERT_TRUE(CreateDirectoryW((dir / L"ordner.mqx").c_str(), nullptr));
  WriteBytes(dir / L"versteckt.mqx", "c");
  ASSERT_TRUE(SetFileAttributesW((dir / L"versteckt.mqx").c_str(), FILE_ATTRIBUTE_HIDDEN));
  Win32FileApi files;
  std::vector<FolderEntry> entries;
  // A zero return means success; the pattern matches folders and hidden files alike.
  EXPECT_EQ(files.List(dir.path(), L"*.mqx", entries), 0u);
  EXPECT_EQ(Sorted(entries), (std::vector<std::pair<std::wstring, bool>>{
                                 {L"a.mqx", false}, {L"ordner.mqx", true}, {L"versteckt.mqx", false}}));
  entries.clear();
  EXPECT_EQ(files.List(dir.path(), L"*", entries), 0u);
  // "*" gives the three .mqx entries plus b.txt.
  EXPECT_EQ(entries.size(), 4u);  // no "." or ".."
}

TEST(Win32FileApiList, NothingMatchingIsNoErrorAMissingFolderIsOne) {
  TempDir dir;
  Win32FileApi files;
  std::vector<FolderEntry> entries;
  EXPECT_EQ(files.List(dir.path(), L"*.mqx", entries), 0u);
  EXPECT_TRUE(entries.empty());
  // A missing folder is reported as the Windows error code, returned as a uint32_t.
  EXPECT_EQ(files.List(dir / L"fehlt", L"*.mqx", entries), static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
}

TEST(Win32FileApiList, ListsADrivesRootWhoseNameEndsWithItsSeparator) {
  wchar_t windows[MAX_PATH];
  // More than three characters ensures a folder name follows the root.
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 3u);
  const std::wstring root(windows, 3);  // "C:\"
  Win32FileApi files;
  std::vector<FolderEntry> entries;
  // Using the Windows folder's own name as the pattern should match exactly one folder in the
  // root, and the root keeps its trailing separator.
  EXPECT_EQ(files.List(root, std::wstring(windows + 3), entries), 0u);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].is_folder);
}

}  // namespace
