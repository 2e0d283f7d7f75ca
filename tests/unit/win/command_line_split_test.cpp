// The program splits its own command line (so its start loads no shell32): the split must be Windows' own.

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.h"

namespace {

// Reference split from CommandLineToArgvW; it drops argv[0], the program, and frees the array the
// call allocated with LocalFree.
std::vector<std::wstring> WindowsSplit(const std::wstring& line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return args;
}

TEST(SplitCommandLine, IsWindowsOwn) {
  // Covers quoted paths, tabs, empty quotes, backslashes before quotes, doubled quotes and an
  // unclosed quote.
  const std::wstring lines[] = {
      L"spskonfig.exe",
      L"spskonfig.exe /show",
      L"\"C:\\Program Files\\Anlage\\spskonfig.exe\" /IPAddress=1.2.3.4  /AlwaysOnTop=1",
      L"C:\\a\\spskonfig.exe\t\"/IPAddress=10.0.0.1 (Halle S\u00fcd)\"",
      L"x /IPAddress=a\\\\b \"\"",
      L"x \"a\\\"b\" c\\\\\"d e\"",
      L"x a\"b c\"d",
      L"x \"a\"\"b\"",
      L"x \"open",
      L"x \\\\\\\"a \\\\\\\\\"b c\"",
  };
  for (const std::wstring& line : lines)
    EXPECT_EQ(SplitCommandLine(line), WindowsSplit(line)) << testing::PrintToString(line);
}

// Round trip: arguments holding quotes, an empty string and trailing backslashes, joined by
// JoinArguments, must come back unchanged from Windows' split.
TEST(SplitCommandLine, WindowsTakesBackWhatJoinArgumentsJoined) {
  const std::vector<std::wstring> args = {L"/IPAddress=a\"b", L"",     L"c d\\",
                                          L"\\\\\"",          L"e\\f", L"/IPAddress=S\u00fcd 1"};
  EXPECT_EQ(WindowsSplit(L"spskonfig.exe " + JoinArguments(args)), args);
}

}  // namespace
