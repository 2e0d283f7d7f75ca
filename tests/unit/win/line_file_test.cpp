/*
 * Tests LoadLines and SaveLines on real files in a temporary folder. The file calls go through
 * TestFiles, which counts pauses in slept_ms instead of sleeping and can shorten or fail writes.
 * Each test writes the starting bytes, calls load or save, and then checks the resulting list, the
 * bytes on disk, the German error text and the folder's entries. The entry check shows that a save
 * leaves no temporary file behind. Parameterized suites cover round trips, refused saves and short
 * writes, and single tests cover locks, leftovers, long paths and oversized files.
 */
#include "config/line_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/file_api.h"
#include "core/line_list.h"
#include "core/lock_waiter.h"
#include "support/error_of.h"
#include "support/instant_files.h"
#include "support/line_lists.h"
#include "support/win_fixtures.h"
#include "win/handle.h"

using namespace testing_support;

namespace {
using Lines = std::vector<std::string>;
using namespace std::string_literals;

// The names in a folder, sorted: shows a temporary file left behind.
std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
  // The pattern "\*" matches every entry in the folder, and sorting makes the result comparable
  // with a fixed expected vector whatever order the search returns.
  std::vector<std::wstring> names = SearchNames(folder + L"\\*");
  std::sort(names.begin(), names.end());
  return names;
}

using testing_support::ErrorOf;

// A second handle on the file, as another program would hold it.
FileHandle Hold(const std::wstring& path, DWORD access, DWORD share) {
  FileHandle handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A failed open is reported as a test failure, but the helper still returns the handle, invalid,
  // so the caller keeps running.
  EXPECT_TRUE(handle) << "cannot hold the test file";
  return handle;
}

// The real file calls, except that pauses take no time (they are counted) and writes can be made to fail.
class TestFiles : public InstantFiles {
 public:
  // kReal passes the size through, kHalf writes and reports only half the bytes, and kFail writes
  // nothing and returns ERROR_DISK_FULL.
  enum class Writes { kReal, kHalf, kFail };
  Writes writes = Writes::kReal;

  std::uint32_t Write(File file, const char* data, std::uint32_t size, std::uint32_t& written) override {
    // The failure path sets written to 0 so the caller never sees a stale count next to the error.
    if (writes == Writes::kFail) {
      written = 0;
      return ERROR_DISK_FULL;
    }
    // Half for real and reported, as WriteFile does on a full disk.
    return Win32FileApi::Write(file, data, writes == Writes::kHalf ? size / 2 : size, written);
  }
};

class LineFileTest : public testing::Test {
 protected:
  std::wstring Path(const std::wstring& name) const { return dir_ / name; }
  // Narrows each wide character to one byte, so the result matches the message only for ASCII
  // paths; non-ASCII tests therefore call Shown(L"") for the folder part and spell the UTF-8 bytes
  // out themselves.
  std::string Shown(const std::wstring& name) const {
    return std::string(dir_.path().begin(), dir_.path().end()) + "\\" + std::string(name.begin(), name.end());
  }
  std::vector<std::wstring> Entries() const { return FolderEntries(dir_.path()); }

  TempDir dir_;
  // Shared by most tests; a test that needs a fresh pause count or a different write mode builds
  // its own TestFiles.
  TestFiles files_;
};

// ---- Loading and saving bytes through real files ----

struct RoundTrip {
  const char* name;
  // The bytes written to the file before loading.
  std::string bytes;
  // The lines the load must produce.
  Lines lines;
  // The bytes expected after saving the loaded list back; unused for a list cut at a NUL.
  std::string saved;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class LineFileRoundTrip : public LineFileTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(LineFileRoundTrip, LoadsLinesAndSavesThemWithCrLf) {
  const RoundTrip& c = GetParam();
  WriteBytes(Path(L"f.txt"), c.bytes);
  LineList list;
  // The list starts non-empty, so the expected lines also show that loading replaces the content
  // rather than appending to it.
  list.Add("previous content");
  LoadLines(list, Path(L"f.txt"), files_);
  EXPECT_EQ(LinesOf(list), c.lines);
  if (list.CutAtNul()) return;  // such a list is not saved back (see the NUL test)
  SaveLines(list, Path(L"f.txt"), files_);
  EXPECT_EQ(ReadBytes(Path(L"f.txt")), c.saved);
  // Only the target remains, so the save's temporary file was renamed or removed.
  EXPECT_EQ(Entries(), std::vector<std::wstring>{L"f.txt"});
}

// For example, "a\n\rb" is LF followed by CR, which are two terminators, so it gives an empty
// middle line, while "a\nb\r" ends in a lone CR that adds no empty line. The "s" literal on NulCut
// keeps the bytes after the NUL in the string, and the load then keeps only "a" and "b".
INSTANTIATE_TEST_SUITE_P(Files, LineFileRoundTrip,
                         testing::Values(RoundTrip{"CrLf", "a\r\nb", {"a", "b"}, "a\r\nb\r\n"},
                                         RoundTrip{"LfAndTrailingCr", "a\nb\r", {"a", "b"}, "a\r\nb\r\n"},
                                         RoundTrip{"LfCr", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
                                         RoundTrip{"OnlyCrLf", "\r\n", {""}, "\r\n"}, RoundTrip{"Empty", "", {}, ""},
                                         RoundTrip{"CodePageBytes",
                                                   "\xE4\xF6\xFC\xDF =\t\x80\r\n",
                                                   {"\xE4\xF6\xFC\xDF =\t\x80"},
                                                   "\xE4\xF6\xFC\xDF =\t\x80\r\n"},
                                         RoundTrip{
                                             "BigFile",
                                             std::string(300000, 'x') + "\n" + std::string(100000, 'y'),
                                             {std::string(300000, 'x'), std::string(100000, 'y')},
                                             std::string(300000, 'x') + "\r\n" + std::string(100000, 'y') + "\r\n"},
                                         RoundTrip{"NulCut", "a\r\nb\0c\r\n"s, {"a", "b"}, ""}),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// ---- Loading errors ----

TEST_F(LineFileTest, LoadOfMissingFileNamesThePathAsPassedAndKeepsTheList) {
  // Preloaded so that the final check shows a failed load leaves the list unchanged.
  LineList list = ListOf({"kept"});
  // The path is shown as given, with its ".." and forward slash, not expanded.
  const std::wstring path = dir_.path() + L"\\sub\\..\\/fehlt.cfg";
  // The path is ASCII, so byte-wise narrowing gives exactly the text the message must hold.
  EXPECT_EQ(ErrorOf([&] { LoadLines(list, path, files_); }),
            "Datei " + std::string(path.begin(), path.end()) + " kann nicht geöffnet werden");
  EXPECT_EQ(LinesOf(list), Lines{"kept"});
}

TEST_F(LineFileTest, LoadShowsNonAsciiPathInUtf8) {
  LineList list;
  // For example, the wide character U+00C4 must appear as the two bytes C3 84.
  EXPECT_EQ(ErrorOf([&] { LoadLines(list, Path(L"\u00C4nderung.cfg"), files_); }),
            "Datei " + Shown(L"") + "\xC3\x84nderung.cfg kann nicht geöffnet werden");
}

TEST_F(LineFileTest, LoadOfFileHeldByWriterFails) {
  WriteBytes(Path(L"f.txt"), "a\r\n");
  // The writer lets everybody read along; the load still refuses, because it shares with readers only.
  FileHandle writer = Hold(Path(L"f.txt"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  LineList list = ListOf({"kept"});
  EXPECT_EQ(ErrorOf([&] { LoadLines(list, Path(L"f.txt"), files_); }),
            "Datei " + Shown(L"f.txt") + " kann nicht geöffnet werden");
  EXPECT_EQ(LinesOf(list), Lines{"kept"});
  // The load retries the open with counted pauses until the lock waiter's whole budget is spent,
  // and only then raises the error.
  EXPECT_EQ(files_.slept_ms, LockWaiter::kBudgetMs);  // waited for as a save waits

  // With the writer's handle closed, the same list loads normally, so the refusal came from the
  // lock alone.
  writer.reset();
  LoadLines(list, Path(L"f.txt"), files_);
  EXPECT_EQ(LinesOf(list), Lines{"a"});
}

TEST_F(LineFileTest, LoadSharesWithOtherReaders) {
  WriteBytes(Path(L"f.txt"), "a\r\n");
  // The reader shares only reading, so the load succeeds only if it asks for read access alone and
  // does not ask for write sharing itself.
  FileHandle reader = Hold(Path(L"f.txt"), GENERIC_READ, FILE_SHARE_READ);
  LineList list;
  LoadLines(list, Path(L"f.txt"), files_);
  EXPECT_EQ(LinesOf(list), Lines{"a"});
}

TEST_F(LineFileTest, LoadOfFolderFails) {
  CreateDirectoryW(Path(L"ordner").c_str(), nullptr);
  LineList list;
  EXPECT_EQ(ErrorOf([&] { LoadLines(list, Path(L"ordner"), files_); }),
            "Datei " + Shown(L"ordner") + " kann nicht geöffnet werden");
}

// ---- Saving: refusals leave everything as it was ----

struct Refusal {
  const char* name;
  // Called with the target path after the old bytes are written; handles it opens go into held and
  // stay open for the whole save.
  std::function<void(const std::wstring& path, std::vector<FileHandle>& held)> prepare;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class LineFileRefusal : public LineFileTest, public testing::WithParamInterface<Refusal> {};

TEST_P(LineFileRefusal, SaveRaisesCreateErrorAndChangesNothing) {
  const std::wstring path = Path(L"ziel.cfg");
  WriteBytes(path, "old\r\nbytes");
  std::vector<FileHandle> held;
  GetParam().prepare(path, held);
  // Taken after prepare, so the later comparison shows the failed save kept any attribute prepare
  // set.
  const DWORD attributes = GetFileAttributesW(path.c_str());

  TestFiles files;
  EXPECT_EQ(ErrorOf([&] { SaveLines(ListOf({"new"}), path, files); }),
            "Datei " + Shown(L"ziel.cfg") + " kann nicht erstellt werden");
  // Closes the handles before the file is inspected, so the reads and the attribute reset below
  // are not blocked.
  held.clear();
  EXPECT_EQ(GetFileAttributesW(path.c_str()), attributes);
  // Clears the attribute prepare set before the content and folder checks.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(path), "old\r\nbytes");
  EXPECT_EQ(Entries(), std::vector<std::wstring>{L"ziel.cfg"});
}

void SetAttribute(const std::wstring& path, DWORD attribute) {
  // ASSERT inside a void helper returns only from the helper, and the failure still marks the
  // test.
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), attribute));
  // Guards against a file system that accepts the call but drops the attribute, which would make
  // the case test nothing.
  ASSERT_TRUE(GetFileAttributesW(path.c_str()) & attribute) << "attribute not kept by the file system";
}

// Each case names the thing that blocks the save, and the test suite name is built from that name.
INSTANTIATE_TEST_SUITE_P(
    Targets, LineFileRefusal,
    testing::Values(Refusal{"ReadOnly", [](const std::wstring& p, auto&) { SetAttribute(p, FILE_ATTRIBUTE_READONLY); }},
                    Refusal{"Hidden", [](const std::wstring& p, auto&) { SetAttribute(p, FILE_ATTRIBUTE_HIDDEN); }},
                    Refusal{"System", [](const std::wstring& p, auto&) { SetAttribute(p, FILE_ATTRIBUTE_SYSTEM); }},
                    // Even a reader that lets others write keeps the file in use: writing needs exclusive access.
                    Refusal{"OpenByReader",
                            [](const std::wstring& p, std::vector<FileHandle>& held) {
                              held.push_back(
                                  Hold(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
                            }},
                    Refusal{"OpenByWriter",
                            [](const std::wstring& p, std::vector<FileHandle>& held) {
                              held.push_back(
                                  Hold(p, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
                            }}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(LineFileTest, RefusalOfAFileInUseComesAfterTwoSecondsOfWaiting) {
  const std::wstring path = Path(L"ziel.cfg");
  WriteBytes(path, "old\r\n");
  FileHandle holder = Hold(path, GENERIC_READ, FILE_SHARE_READ);
  TestFiles files;
  EXPECT_EQ(ErrorOf([&] { SaveLines(ListOf({"new"}), path, files); }),
            "Datei " + Shown(L"ziel.cfg") + " kann nicht erstellt werden");
  // The refusal comes only after 2000 ms of counted pauses, which are free in this test.
  EXPECT_EQ(files.slept_ms, 2000u);
}

TEST_F(LineFileTest, SaveOntoFolderIsRefused) {
  CreateDirectoryW(Path(L"ordner").c_str(), nullptr);
  EXPECT_EQ(ErrorOf([&] { SaveLines(ListOf({"new"}), Path(L"ordner"), files_); }),
            "Datei " + Shown(L"ordner") + " kann nicht erstellt werden");
  // The folder keeps its directory attribute, so the save did not replace it with a file.
  EXPECT_EQ(GetFileAttributesW(Path(L"ordner").c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD{FILE_ATTRIBUTE_DIRECTORY});
  EXPECT_EQ(Entries(), std::vector<std::wstring>{L"ordner"});
}

TEST_F(LineFileTest, SaveIntoMissingFolderIsRefused) {
  const std::wstring path = Path(L"fehlt\\neu.cfg");
  EXPECT_EQ(ErrorOf([&] { SaveLines(ListOf({"new"}), path, files_); }),
            "Datei " + std::string(path.begin(), path.end()) + " kann nicht erstellt werden");
  // The test folder stays empty, so the save did not create the missing subfolder.
  EXPECT_TRUE(Entries().empty());
}

TEST_F(LineFileTest, ListCutAtNulIsNotSavedBackAndNothingIsWritten) {
  const std::string bytes = "IPAddress=1.2.3.4\r\nA=1\0binary\r\ntail\r\n"s;
  WriteBytes(Path(L"f.cfg"), bytes);
  LineList list;
  LoadLines(list, Path(L"f.cfg"), files_);
  // The load stopped at the NUL, so the line "binary" and everything after it are gone from the
  // list.
  ASSERT_EQ(LinesOf(list), (Lines{"IPAddress=1.2.3.4", "A=1"}));
  // Editing a line does not clear the cut mark; the save must still refuse.
  list.Put(0, "IPAddress=10.0.0.5");

  EXPECT_EQ(ErrorOf([&] { SaveLines(list, Path(L"f.cfg"), files_); }),
            "Datei " + Shown(L"f.cfg") + " enthält ein NUL-Byte und wird nicht überschrieben");
  // Not over another file either: nothing at all is written.
  EXPECT_EQ(ErrorOf([&] { SaveLines(list, Path(L"other.cfg"), files_); }),
            "Datei " + Shown(L"other.cfg") + " enthält ein NUL-Byte und wird nicht überschrieben");
  // The original file keeps every byte, including those after the NUL.
  EXPECT_EQ(ReadBytes(Path(L"f.cfg")), bytes);
  // other.cfg does not exist, so the second refused save did not create it.
  EXPECT_EQ(Entries(), std::vector<std::wstring>{L"f.cfg"});
}

// ---- Saving: short writes leave the old file whole ----

struct ShortWrite {
  const char* name;
  TestFiles::Writes writes;
  // When false, the target does not exist before the save, and ReadBytes must return "<missing>"
  // afterwards.
  bool target_exists;
};

void PrintTo(const ShortWrite& c, std::ostream* out) { *out << c.name; }

class LineFileShortWrite : public LineFileTest, public testing::WithParamInterface<ShortWrite> {};

TEST_P(LineFileShortWrite, RaisesStreamWriteErrorAndLeavesNoTrace) {
  const ShortWrite& c = GetParam();
  const std::wstring path = Path(L"f.cfg");
  if (c.target_exists) WriteBytes(path, "old line one\r\nold line two\r\n");
  // Snapshot of the folder before the save; an equal listing afterwards shows the partial
  // temporary file was deleted.
  const std::vector<std::wstring> before = Entries();
  TestFiles files;
  files.writes = c.writes;
  EXPECT_EQ(ErrorOf([&] {
              SaveLines(ListOf({"new line one", "new line two", "new line three"}), path, files);
            }),
            "Stream-Schreibfehler");
  // Either the old content intact or still no file at all; a half-written file must never take the
  // target's place.
  EXPECT_EQ(ReadBytes(path), c.target_exists ? "old line one\r\nold line two\r\n" : "<missing>");
  EXPECT_EQ(Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Writes, LineFileShortWrite,
                         testing::Values(ShortWrite{"HalfOverOldFile", TestFiles::Writes::kHalf, true},
                                         ShortWrite{"FailedOverOldFile", TestFiles::Writes::kFail, true},
                                         ShortWrite{"HalfForNewFile", TestFiles::Writes::kHalf, false}),
                         [](const testing::TestParamInfo<ShortWrite>& info) { return std::string(info.param.name); });

// ---- Saving: success ----

TEST_F(LineFileTest, SaveCreatesNewFileWithNormalAttributes) {
  SaveLines(ListOf({"a", "b"}), Path(L"neu.cfg"), files_);
  EXPECT_EQ(ReadBytes(Path(L"neu.cfg")), "a\r\nb\r\n");
  EXPECT_EQ(GetFileAttributesW(Path(L"neu.cfg").c_str()) &
                (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            0u);
  EXPECT_EQ(Entries(), std::vector<std::wstring>{L"neu.cfg"});
}

TEST_F(LineFileTest, SaveReplacesLongerFileWholeAndAgainAfterIt) {
  WriteBytes(Path(L"f.cfg"), std::string(5000, 'z'));
  SaveLines(ListOf({"short"}), Path(L"f.cfg"), files_);
  EXPECT_EQ(ReadBytes(Path(L"f.cfg")), "short\r\n");
  // An empty list saves a zero-byte file, and saving again also truncates what the previous save
  // wrote.
  SaveLines(LineList(), Path(L"f.cfg"), files_);
  EXPECT_EQ(ReadBytes(Path(L"f.cfg")), "");
  EXPECT_EQ(Entries(), std::vector<std::wstring>{L"f.cfg"});
}

TEST_F(LineFileTest, BareNameSavesInTheWorkingDirectory) {
  // Holds the working directory so that the test can restore it after the bare names are resolved.
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.path().c_str()));
  WriteBytes(Path(L"rel.cfg"), "old\r\n");
  SaveLines(ListOf({"new"}), L"rel.cfg", files_);
  SaveLines(ListOf({"x"}), L"rel2.cfg", files_);
  // Restored before the checks, so a failed expectation cannot leave the process in the test
  // folder.
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(ReadBytes(Path(L"rel.cfg")), "new\r\n");
  EXPECT_EQ(ReadBytes(Path(L"rel2.cfg")), "x\r\n");
  // A bare name resolves against the working directory, both for replacing rel.cfg and for
  // creating rel2.cfg.
  EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"rel.cfg", L"rel2.cfg"}));
}

// ---- Saving: brief locks, leftovers, long paths, huge files ----

TEST_F(LineFileTest, ABriefLockOnTheTargetIsWaitedOut) {
  const std::wstring path = Path(L"f.cfg");
  WriteBytes(path, "old\r\n");
  // A share mode of 0 blocks every other open, as a virus scanner briefly can.
  FileHandle scanner = Hold(path, GENERIC_READ, 0);
  TestFiles files;
  files.on_pause = [&] { scanner.reset(); };  // the scanner lets go while the save waits
  SaveLines(ListOf({"new"}), path, files);
  EXPECT_EQ(ReadBytes(path), "new\r\n");
  // The save succeeded after one pause, so the first pause is 10 ms.
  EXPECT_EQ(files.slept_ms, 10u);
  EXPECT_EQ(Entries(), std::vector<std::wstring>{L"f.cfg"});
}

TEST_F(LineFileTest, SaveRemovesLeftoversOfKilledSavesOfTheSameTarget) {
  WriteBytes(Path(L"f.cfg"), "old\r\n");
  WriteBytes(Path(L"f.cfg.1.spstmp"), "killed\r\n");
  WriteBytes(Path(L"F.CFG.17.SPSTMP"), "killed\r\n");
  WriteBytes(Path(L"g.cfg.1.spstmp"), "another target's\r\n");
  SaveLines(ListOf({"new"}), Path(L"f.cfg"), files_);
  EXPECT_EQ(ReadBytes(Path(L"f.cfg")), "new\r\n");
  // Leftovers named "<target>.<n>.spstmp" are matched without regard to case and removed, while
  // the leftover of g.cfg stays.
  EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"f.cfg", L"g.cfg.1.spstmp"}));
}

TEST_F(LineFileTest, SavesAndLoadsBeyondMaxPath) {
  // A folder path of about 300 characters, made through the long form as Windows needs it.
  std::wstring folder = dir_.path();
  // Each pass adds 61 characters, and the loop stops once the folder path reaches 300 characters,
  // beyond MAX_PATH.
  while (folder.size() < 300) {
    folder += L"\\" + std::wstring(60, L'l');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
  }
  const std::wstring path = folder + L"\\ZVS7DRV.CFG";
  // The plain path without the long form prefix is passed, so SaveLines and LoadLines must handle
  // such lengths themselves.
  SaveLines(ListOf({"IPAddress=1.2.3.4"}), path, files_);
  // A second save over an existing file at that depth must also work.
  SaveLines(ListOf({"IPAddress=5.6.7.8", "Rack=0"}), path, files_);
  LineList list;
  LoadLines(list, path, files_);
  EXPECT_EQ(LinesOf(list), (Lines{"IPAddress=5.6.7.8", "Rack=0"}));
  // Listing needs the long form prefix; only the target is found there, so no temporary file is
  // left at that depth.
  EXPECT_EQ(FolderEntries(L"\\\\?\\" + folder), std::vector<std::wstring>{L"ZVS7DRV.CFG"});
}

TEST_F(LineFileTest, AFileTooBigToHoldIsRefusedInGermanAndKeptAsItIs) {
  const std::wstring path = Path(L"riesig.cfg");
  {
    // 1.5 GB without writing them: the file system keeps it sparse.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    // 1536 << 20 is 1,610,612,736 bytes, which is 1.5 GiB, computed as a long long.
    size.QuadPart = 1536ll << 20;
    ASSERT_TRUE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
  }
  LineList list = ListOf({"kept"});
  // The load refuses by size and the list keeps its single line.
  EXPECT_EQ(ErrorOf([&] { LoadLines(list, path, files_); }), "Datei " + Shown(L"riesig.cfg") + " ist zu groß");
  EXPECT_EQ(LinesOf(list), Lines{"kept"});
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  // The size is unchanged, with the high part 0 and the low part 1,610,612,736, so the refused
  // load did not truncate the file.
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.nFileSizeLow, 1536u << 20);
}
}  // namespace
