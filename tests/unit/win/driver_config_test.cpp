/*
 * Runs LoadDriverConfig and CommitDriverAddress against a real file in a temporary folder. Load
 * returns the shown address and fills config_: its lines, loaded, has_address_line and
 * address_line_index. Commit replaces the remembered IPAddress line, or appends one, and rewrites
 * the file with CR LF line ends. The failure cases cover a read-only or hidden file, a NUL byte, a
 * file held open by another writer and a missing file, each checking that the bytes on disk stay
 * as they were. A last test checks that ConfigFilePath resolves next to the executable.
 */
#include "config/driver_config.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/line_list.h"
#include "support/error_of.h"
#include "support/instant_files.h"
#include "support/line_lists.h"
#include "support/win_fixtures.h"
#include "win/handle.h"

using namespace testing_support;

namespace {
using Lines = std::vector<std::string>;
using namespace std::string_literals;

using testing_support::ErrorOf;

class DriverConfigTest : public testing::Test {
 protected:
  // dir_ is declared before path_, so the temporary folder exists before the path is built from
  // it.
  DriverConfigTest() : path_(dir_ / L"ZVS7DRV.CFG") {}

  // The expected error texts include the narrowed path, so they match only this fixture's file.
  std::string OpenError() const { return "Datei " + Narrow(path_) + " kann nicht geöffnet werden"; }
  std::string CreateError() const { return "Datei " + Narrow(path_) + " kann nicht erstellt werden"; }

  TempDir dir_;
  std::wstring path_;
  // What the dialog holds.
  DriverConfig config_;
  // The alias is declared after config_ and so binds to an already-built member.
  LineList& lines_ = config_.lines;
  InstantFiles files_;  // a file kept in use is refused at once
};

// ---- Load shows the address, commit writes it back byte for byte ----

struct RoundTrip {
  const char* name;
  std::string before;
  // nullopt when the file has no IPAddress line.
  std::optional<std::string> shown;
  std::string typed;
  std::string after;
};

void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class DriverConfigRoundTrip : public DriverConfigTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(DriverConfigRoundTrip, LoadShowsValueAndCommitWritesLine) {
  const RoundTrip& c = GetParam();
  WriteBytes(path_, c.before);
  EXPECT_EQ(LoadDriverConfig(config_, path_, files_), c.shown);
  EXPECT_TRUE(config_.loaded);
  CommitDriverAddress(config_, c.typed, path_, files_);
  EXPECT_EQ(ReadBytes(path_), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DriverConfigRoundTrip,
    testing::Values(
        RoundTrip{"NewAddress", "A=1\r\nIPAddress=192.168.0.1\r\n", "192.168.0.1", "10.0.0.5",
                  "A=1\r\nIPAddress=10.0.0.5\r\n"},
        RoundTrip{"UneditedBlanks", "IPAddress = 1.2.3.4\r\n", " 1.2.3.4", " 1.2.3.4", "IPAddress= 1.2.3.4\r\n"},
        RoundTrip{"WordWithoutEquals", "IPAddress\r\n", "IPAddress", "1.1.1.1", "IPAddress=1.1.1.1\r\n"},
        RoundTrip{"SecondMatchReplaced", "IPAddress=1.1.1.1\r\nIPAddress=2.2.2.2\r\n", "2.2.2.2", "3.3.3.3",
                  "IPAddress=1.1.1.1\r\nIPAddress=3.3.3.3\r\n"},
        RoundTrip{"LowerCaseLeftAlone", "ipaddress=1.2.3.4\r\nIPAddress=5.6.7.8\r\n", "5.6.7.8", "9.9.9.9",
                  "ipaddress=1.2.3.4\r\nIPAddress=9.9.9.9\r\n"},
        RoundTrip{"EmptyField", "IPAddress=1.2.3.4\r\n", "1.2.3.4", "", "IPAddress=\r\n"},
        // Other lines keep their bytes; terminators become CR LF and the last line gets one.
        RoundTrip{"OtherLinesKept", "[Treiber]\n Port = 102 \rIPAddress=1\n\r\xE4\xDF\t", "1", "192.168.178.20",
                  "[Treiber]\r\n Port = 102 \r\nIPAddress=192.168.178.20\r\n\r\n\xE4\xDF\t\r\n"},
        // Without an address line the new one is appended as the last line; no line is overwritten for it.
        RoundTrip{"NoAddressLineAppends", "Erste Zeile\r\nB=2\r\n", std::nullopt, "10.0.0.5",
                  "Erste Zeile\r\nB=2\r\nIPAddress=10.0.0.5\r\n"},
        RoundTrip{"EmptyFileGetsAddressLine", "", std::nullopt, "10.0.0.5", "IPAddress=10.0.0.5\r\n"}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST_F(DriverConfigTest, AppendedAddressLineIsReplacedOnTheNextCommit) {
  WriteBytes(path_, "A=1\r\n");
  LoadDriverConfig(config_, path_, files_);
  CommitDriverAddress(config_, "1.1.1.1", path_, files_);
  EXPECT_TRUE(config_.has_address_line);
  EXPECT_EQ(config_.address_line_index, 1);
  CommitDriverAddress(config_, "2.2.2.2", path_, files_);
  EXPECT_EQ(ReadBytes(path_), "A=1\r\nIPAddress=2.2.2.2\r\n");
  EXPECT_EQ(LinesOf(lines_), (Lines{"A=1", "IPAddress=2.2.2.2"}));
}

TEST_F(DriverConfigTest, AppendedLineIsNotAddedTwiceAfterAFailedSave) {
  WriteBytes(path_, "A=1\r\n");
  LoadDriverConfig(config_, path_, files_);
  SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY);
  // A read-only file cannot be recreated, so the commit raises CreateError and the file keeps its
  // bytes.
  EXPECT_EQ(ErrorOf([&] { CommitDriverAddress(config_, "1.1.1.1", path_, files_); }), CreateError());
  EXPECT_EQ(ReadBytes(path_), "A=1\r\n");
  SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  // After a failed save, the retry still yields one address line, not two.
  CommitDriverAddress(config_, "2.2.2.2", path_, files_);
  EXPECT_EQ(ReadBytes(path_), "A=1\r\nIPAddress=2.2.2.2\r\n");
}

// ---- A hidden (or read-only, or system) file, and lines cut at a NUL byte, are refused: nothing written ----

TEST_F(DriverConfigTest, CommitOverHiddenFileIsRefusedAndFileKept) {
  WriteBytes(path_, "IPAddress=1.2.3.4\r\n");
  LoadDriverConfig(config_, path_, files_);
  SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_HIDDEN);
  // A hidden file is refused with the same create error, even though it is writable.
  EXPECT_EQ(ErrorOf([&] { CommitDriverAddress(config_, "10.0.0.5", path_, files_); }), CreateError());
  SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(path_), "IPAddress=1.2.3.4\r\n");
}

TEST_F(DriverConfigTest, FileWithNulShowsAddressButIsNotOverwritten) {
  // The s suffix keeps the embedded NUL; a plain literal would end the string at it.
  const std::string bytes = "IPAddress=1.2.3.4\r\nA=1\0rest\r\n"s;
  WriteBytes(path_, bytes);
  // Loading still shows the address that comes before the NUL; only writing is refused.
  EXPECT_EQ(LoadDriverConfig(config_, path_, files_), "1.2.3.4");
  EXPECT_EQ(ErrorOf([&] { CommitDriverAddress(config_, "10.0.0.5", path_, files_); }),
            "Datei " + Narrow(path_) + " enthält ein NUL-Byte und wird nicht überschrieben");
  EXPECT_EQ(ReadBytes(path_), bytes);
}

// ---- The file is only written from its own lines: lines that failed to load are read again at commit ----

TEST_F(DriverConfigTest, UnreadableAtLoadIsReadAgainAtCommit) {
  WriteBytes(path_, "A=1\r\nIPAddress=1.2.3.4\r\n");
  {
    // Holding the file open for writing makes the load fail; the block releases the hold before
    // the file is rewritten.
    FileHandle writer = HoldForWriting(path_);
    ASSERT_TRUE(writer);
    EXPECT_EQ(ErrorOf([&] { LoadDriverConfig(config_, path_, files_); }), OpenError());
  }
  // A failed load leaves the state marked unloaded with an empty list.
  EXPECT_FALSE(config_.loaded);
  EXPECT_EQ(lines_.Count(), 0);

  // Meanwhile the file gained a line; the commit works on what it holds now.
  WriteBytes(path_, "A=1\r\nB=2\r\nIPAddress=1.2.3.4\r\n");
  CommitDriverAddress(config_, "10.0.0.5", path_, files_);
  EXPECT_EQ(ReadBytes(path_), "A=1\r\nB=2\r\nIPAddress=10.0.0.5\r\n");
  EXPECT_TRUE(config_.loaded);
  EXPECT_TRUE(config_.has_address_line);
  // The index comes from the file as read again at commit, where the address is now the third
  // line.
  EXPECT_EQ(config_.address_line_index, 2);
}

TEST_F(DriverConfigTest, ListNotHoldingTheFileIsNeverWritten) {
  WriteBytes(path_, "A=1\r\nIPAddress=1.2.3.4\r\n");
  // The list holds something else, and the state says so: those lines must not reach the file.
  lines_.SetText("model\r\nlines\r\n");
  // With loaded false the commit reads the file afresh and ignores both the list and the stale
  // index 0, so "model" and "lines" never reach disk.
  config_.loaded = false;
  config_.has_address_line = true;
  config_.address_line_index = 0;
  CommitDriverAddress(config_, "10.0.0.5", path_, files_);
  EXPECT_EQ(ReadBytes(path_), "A=1\r\nIPAddress=10.0.0.5\r\n");
}

TEST_F(DriverConfigTest, StillUnreadableAtCommitRaisesOpenErrorAndWritesNothing) {
  WriteBytes(path_, "IPAddress=1.2.3.4\r\n");
  FileHandle writer = HoldForWriting(path_);
  ASSERT_TRUE(writer);
  EXPECT_EQ(ErrorOf([&] { LoadDriverConfig(config_, path_, files_); }), OpenError());
  // Still held open, the commit's own read fails with the open error before anything is written.
  EXPECT_EQ(ErrorOf([&] { CommitDriverAddress(config_, "10.0.0.5", path_, files_); }), OpenError());
  // Releases the hold so the file can be read back.
  writer.reset();
  EXPECT_EQ(ReadBytes(path_), "IPAddress=1.2.3.4\r\n");
  EXPECT_FALSE(config_.loaded);
  EXPECT_EQ(lines_.Count(), 0);
}

TEST_F(DriverConfigTest, MissingAtLoadAndCommitCreatesNoFile) {
  EXPECT_EQ(ErrorOf([&] { LoadDriverConfig(config_, path_, files_); }), OpenError());
  // A commit never creates a missing file; it fails on opening it.
  EXPECT_EQ(ErrorOf([&] { CommitDriverAddress(config_, "10.0.0.5", path_, files_); }), OpenError());
  EXPECT_FALSE(Exists(path_));
}

TEST_F(DriverConfigTest, FailedReloadForgetsTheEarlierLines) {
  WriteBytes(path_, "IPAddress=1.2.3.4\r\n");
  LoadDriverConfig(config_, path_, files_);
  DeleteFileW(path_.c_str());
  // A failed reload clears both loaded and has_address_line, so stale lines from the first load
  // cannot be committed.
  EXPECT_EQ(ErrorOf([&] { LoadDriverConfig(config_, path_, files_); }), OpenError());
  EXPECT_FALSE(config_.loaded);
  EXPECT_FALSE(config_.has_address_line);
}

// ---- Where the configuration file is ----

std::wstring ExeFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring exe(buffer, length);
  // Keeps everything up to and including the last backslash, giving the folder with its trailing
  // separator.
  return exe.substr(0, exe.find_last_of(L'\\') + 1);
}

TEST(ConfigFilePath, LiesBesideTheExecutableWhateverTheWorkingDirectory) {
  const std::wstring expected = ExeFolder() + L"ZVS7DRV.CFG";
  // 12 is the length of "\ZVS7DRV.CFG"; the check also keeps the substr below from starting before
  // the string.
  ASSERT_GT(expected.size(), 12u);
  EXPECT_EQ(ConfigFilePath(), expected);
  EXPECT_EQ(ConfigFilePath().substr(ConfigFilePath().size() - 12), L"\\ZVS7DRV.CFG");

  TempDir elsewhere;
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  // If the change fails, ASSERT ends the test with the working directory untouched.
  ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.path().c_str()));
  const std::wstring moved = ConfigFilePath();
  // The directory is restored before the comparison, so later tests run in the original one.
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(moved, expected);
}
}  // namespace
