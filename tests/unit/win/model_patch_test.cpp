#include "config/model_patch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "support/error_of.h"
#include "support/instant_files.h"
#include "support/model_files.h"
#include "support/win_fixtures.h"

using namespace testing_support;

namespace {
using Shape = ModelLayout;

// A model file's lines: distinct fillers with blanks, tabs and code page bytes, the marker, the three
// counts, "X" on the flag line and two lines after it.
std::vector<std::string> ModelLines(Shape s, const std::string& marker = "Bibliothek=vantori.dll") {
  return testing_support::ModelLines(s, marker, "X", 2,
                                     [](size_t i) { return "Zeile\t" + std::to_string(i) + " \xE4\xDF "; });
}

// Bytes with every kind of terminator in turn and an unterminated last line (lines are never empty, so
// no CR of one line meets the LF of the next).
std::string MixedBytes(const std::vector<std::string>& lines) {
  static const char* const kTerminators[] = {"\r\n", "\n", "\r"};
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    bytes += lines[i];
    if (i + 1 < lines.size()) bytes += kTerminators[i % 3];
  }
  return bytes;
}

// What a patched file holds: the same lines with CR LF after each and the flag on its line. Spelled out
// here, not joined by the line list that the patch itself writes with.
std::string Patched(std::vector<std::string> lines, Shape s, bool flag) {
  lines[static_cast<size_t>(s.Flag())] = flag ? "1" : "0";
  return TerminatedBy(lines, "\r\n");
}

std::wstring CurrentDirectory() {
  wchar_t buffer[MAX_PATH];
  DWORD size = GetCurrentDirectoryW(MAX_PATH, buffer);
  return std::wstring(buffer, size);
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH];
  DWORD size = GetFullPathNameW(path.c_str(), MAX_PATH, buffer, nullptr);
  return std::wstring(buffer, size);
}

// A model file the test wrote, with what it held and what it holds once patched.
struct ModelFile {
  std::wstring name;
  std::string original;
  std::string patched;
};

// A folder tree root\model\start: the program starts in "start", the model files lie in "model", and
// root holds a model file that no patch may reach. The test process's working directory is restored.
class ModelPatch : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_directory_ = CurrentDirectory();
    ASSERT_TRUE(CreateDirectoryW(model_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(start_.c_str(), nullptr));
    WriteBytes(root_ / L"oben.mqx", outside_);
    WriteBytes(start_ + L"\\start.mqx", outside_);
  }
  void TearDown() override {
    SetCurrentDirectoryW(saved_directory_.c_str());
    EXPECT_EQ(ReadBytes(root_ / L"oben.mqx"), outside_);
    EXPECT_EQ(ReadBytes(start_ + L"\\start.mqx"), outside_);
  }

  std::wstring InModel(const std::wstring& name) const { return model_ + L"\\" + name; }

  std::string PatchError(const std::wstring& start, bool flag) { return PatchError(start, flag, files_); }
  std::string PatchError(const std::wstring& start, bool flag, FileApi& files) {
    return ErrorOf([&] { PatchModelFiles(start, flag, files); });
  }

  ModelFile Write(const std::wstring& name, Shape s, bool flag, const std::string& marker = "Bibliothek=vantori.dll") {
    auto lines = ModelLines(s, marker);
    ModelFile file{name, MixedBytes(lines), Patched(lines, s, flag)};
    WriteBytes(InModel(name), file.original);
    return file;
  }

  // The model folder's "*.mqx" entries in the order the search gives them.
  std::vector<std::wstring> SearchOrder() const { return SearchNames(InModel(L"*.mqx")); }

  std::wstring saved_directory_;
  TempDir root_;
  std::wstring model_ = root_ / L"model";
  std::wstring start_ = model_ + L"\\start";
  // A valid model file outside the model folder: patching it would mean the wrong folder was searched.
  std::string outside_ = MixedBytes(ModelLines({0, 0, 0, 0}));
  FileHandle held_;     // a handle a test keeps open on a model file
  InstantFiles files_;  // a model file kept in use is refused at once
};

TEST_F(ModelPatch, WorkedExampleIsPatchedAtLine100AndEveryOtherLineKeepsItsBytes) {
  for (bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    ModelFile file = Write(L"anlage.mqx", {10, 2, 1, 3}, flag);
    PatchModelFiles(start_, flag, files_);
    EXPECT_EQ(ReadBytes(InModel(L"anlage.mqx")), file.patched);
    EXPECT_EQ(FullPath(CurrentDirectory()), FullPath(model_));
  }
}

TEST_F(ModelPatch, EachFileIsPatchedAtItsOwnFlagLineOtherFilesAreLeftAlone) {
  std::vector<ModelFile> files = {
      Write(L"a.mqx", {10, 2, 1, 3}, true),
      Write(L"Zweite Anlage.MQX", {0, 0, 4, 7}, true, "LoadLibrary(\"C:\\Prog\\VANTORI.DLL\")"),
      Write(L"d\u00fcsseldorf.mqx", {40, 17, 0, 1}, true, "Vantori.Dll"),
  };
  const std::string other = MixedBytes(ModelLines({10, 2, 1, 3}));
  // "b.mqxalt" matches "*.mqx" through its short name ("B~1.MQX" on Windows, "B~~~~DFL.MQX" under Wine).
  const wchar_t* const others[] = {L"notiz.txt", L"a.mqx.bak", L"b.mq", L"b.mqxalt", L"Halle.MQXA", L"mqx"};
  for (const wchar_t* name : others) WriteBytes(InModel(name), other);

  PatchModelFiles(start_, true, files_);

  for (const auto& file : files) EXPECT_EQ(ReadBytes(InModel(file.name)), file.patched);
  for (const wchar_t* name : others) {
    EXPECT_EQ(ReadBytes(InModel(name)), other);
  }
}

TEST_F(ModelPatch, NoModelFileIsNoError) {
  WriteBytes(InModel(L"notiz.txt"), "vantori.dll\r\n");
  EXPECT_EQ(PatchError(start_, true), "<no error>");
  EXPECT_EQ(ReadBytes(InModel(L"notiz.txt")), "vantori.dll\r\n");
  EXPECT_EQ(FullPath(CurrentDirectory()), FullPath(model_));
}

class ModelPatchError;

// A model file whose patch fails: its bytes, what is done to it after writing, and the error.
struct ErrorCase {
  const char* title;
  std::string bytes;
  std::function<void(ModelPatchError&, const std::wstring&)> prepare;
  std::string error;
};
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.title; }

// Three model files with the failing one among them: the error ends the patch, the failing file keeps
// its bytes and attributes, the files the search gave before it are patched and the later ones untouched.
class ModelPatchError : public ModelPatch, public ::testing::WithParamInterface<ErrorCase> {
 public:
  void SetAttributes(const std::wstring& path, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
    ASSERT_EQ(GetFileAttributesW(path.c_str()) & attributes, attributes);
  }
  void HoldForWriting(const std::wstring& path) {
    held_ = testing_support::HoldForWriting(path);
    ASSERT_TRUE(held_);
  }
  void ReplaceByDirectory(const std::wstring& path) {
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  }
};

std::vector<std::string> WithLine(std::vector<std::string> lines, size_t index, std::string text) {
  lines[index] = std::move(text);
  return lines;
}
const std::vector<std::string> kExample = ModelLines({10, 2, 1, 3});
const std::string kExampleBytes = MixedBytes(kExample);

auto WithAttributes(DWORD attributes) {
  return [attributes](ModelPatchError& t, const std::wstring& path) { t.SetAttributes(path, attributes); };
}

const ErrorCase kErrorCases[] = {
    {"NoMarker", MixedBytes(WithLine(kExample, 10, "vantori-dll")), nullptr,
     "Listenindex überschreitet das Maximum (103)"},
    {"CountNotAnInteger", MixedBytes(WithLine(kExample, 24, "eins")), nullptr, "'eins' ist kein gültiger Integerwert"},
    {"FlagLineBeyondTheLastLine", MixedBytes(std::vector<std::string>(kExample.begin(), kExample.begin() + 100)),
     nullptr, "Listenindex überschreitet das Maximum (100)"},
    {"NegativeCount", MixedBytes(WithLine(kExample, 24, "-1")), nullptr,
     "Datei Süd.mqx enthält einen ungültigen Zähler (-1)"},
    {"HugeCountNeverWraps", MixedBytes(WithLine(kExample, 24, "$7FFFFFFF")), nullptr,
     "Listenindex überschreitet das Maximum (10737418267)"},
    // The list cut at the NUL still holds the flag line, so only the write is refused.
    {"NulByteAfterTheFlagLine", kExampleBytes + "\r\nRest" + std::string(1, '\0') + "danach\r\n", nullptr,
     "Datei Süd.mqx enthält ein NUL-Byte und wird nicht überschrieben"},
    {"ReadOnly", kExampleBytes, WithAttributes(FILE_ATTRIBUTE_READONLY), "Datei Süd.mqx kann nicht erstellt werden"},
    {"Hidden", kExampleBytes, WithAttributes(FILE_ATTRIBUTE_HIDDEN), "Datei Süd.mqx kann nicht erstellt werden"},
    {"HiddenReadOnly", kExampleBytes, WithAttributes(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
     "Datei Süd.mqx kann nicht erstellt werden"},
    {"System", kExampleBytes, WithAttributes(FILE_ATTRIBUTE_SYSTEM), "Datei Süd.mqx kann nicht erstellt werden"},
    {"HeldOpenForWriting", kExampleBytes, [](ModelPatchError& t, const std::wstring& path) { t.HoldForWriting(path); },
     "Datei Süd.mqx kann nicht geöffnet werden"},
    {"DirectoryNamedLikeAModelFile", kExampleBytes,
     [](ModelPatchError& t, const std::wstring& path) { t.ReplaceByDirectory(path); },
     "Datei Süd.mqx kann nicht geöffnet werden"},
};

TEST_P(ModelPatchError, EndsThePatchLeavingTheFailingFileAndLaterOnesUntouched) {
  const ErrorCase& c = GetParam();
  const std::wstring failing = L"S\u00fcd.mqx";
  std::vector<ModelFile> good = {Write(L"a.mqx", {3, 0, 2, 5}, true), Write(L"z.mqx", {10, 2, 1, 3}, true)};
  WriteBytes(InModel(failing), c.bytes);
  if (c.prepare) c.prepare(*this, InModel(failing));
  ASSERT_FALSE(HasFatalFailure());
  const DWORD attributes = GetFileAttributesW(InModel(failing).c_str());
  const std::vector<std::wstring> order = SearchOrder();
  ASSERT_EQ(order.size(), 3u);

  EXPECT_EQ(PatchError(start_, true), c.error);

  held_.reset();
  EXPECT_EQ(GetFileAttributesW(InModel(failing).c_str()), attributes);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    EXPECT_EQ(ReadBytes(InModel(failing)), c.bytes);
  }
  bool before_failing = true;
  for (const auto& name : order) {
    if (name == failing) {
      before_failing = false;
      continue;
    }
    for (const auto& file : good) {
      if (file.name == name) {
        EXPECT_EQ(ReadBytes(InModel(name)), before_failing ? file.patched : file.original)
            << "file searched " << (before_failing ? "before" : "after") << " the failing one";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelPatchError, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.title; });

TEST_F(ModelPatch, RepeatedPatchAfterAFailureSearchesTheSameFolder) {
  ModelFile good = Write(L"gut.mqx", {10, 2, 1, 3}, true);
  WriteBytes(InModel(L"kaputt.mqx"), MixedBytes(WithLine(kExample, 15, "zwei")));
  EXPECT_EQ(PatchError(start_, true), "'zwei' ist kein gültiger Integerwert");
  EXPECT_EQ(FullPath(CurrentDirectory()), FullPath(model_));

  // Repaired, the next OK from the same start folder patches the model folder again, not its parent.
  ModelFile repaired = Write(L"kaputt.mqx", {10, 2, 1, 3}, true);
  EXPECT_EQ(PatchError(start_, true), "<no error>");
  EXPECT_EQ(ReadBytes(InModel(L"gut.mqx")), good.patched);
  EXPECT_EQ(ReadBytes(InModel(L"kaputt.mqx")), repaired.patched);
  EXPECT_EQ(FullPath(CurrentDirectory()), FullPath(model_));

  // And once more with the other flag: the same files, each still at its own line.
  EXPECT_EQ(PatchError(start_, false), "<no error>");
  EXPECT_EQ(ReadBytes(InModel(L"gut.mqx")), Patched(ModelLines({10, 2, 1, 3}), {10, 2, 1, 3}, false));
}

// A start folder that is gone since the start is an error, not a search wherever the working directory is.
TEST_F(ModelPatch, UnreachableStartFolderIsAnErrorAndNothingIsPatched) {
  ModelFile file = Write(L"anlage.mqx", {10, 2, 1, 3}, true);
  ASSERT_TRUE(SetCurrentDirectoryW(start_.c_str()));
  EXPECT_EQ(PatchError(root_ / L"fehlt", true),
            "In das Verzeichnis " + Narrow(root_ / L"fehlt") + " kann nicht gewechselt werden");
  EXPECT_EQ(ReadBytes(InModel(L"anlage.mqx")), file.original);
}
// A listing that breaks off after its first entry, as one over a network folder that goes away can.
class ListingBreakingOff : public InstantFiles {
 public:
  std::uint32_t List(const std::wstring& folder, const std::wstring& pattern,
                     std::vector<FolderEntry>& entries) override {
    InstantFiles::List(folder, pattern, entries);
    entries.resize(1);
    return ERROR_NETNAME_DELETED;
  }
};

// A listing refused at its start, as in a folder the user may not list.
class ListingRefused : public InstantFiles {
 public:
  std::uint32_t List(const std::wstring&, const std::wstring&, std::vector<FolderEntry>&) override {
    return ERROR_ACCESS_DENIED;
  }
};

// The error is shown and no file is patched, not even one the search gave before it failed.
TEST_F(ModelPatch, FailingSearchIsAnErrorAndNothingIsPatched) {
  std::vector<ModelFile> files = {Write(L"a.mqx", {10, 2, 1, 3}, true), Write(L"b.mqx", {0, 0, 4, 7}, true)};
  ListingBreakingOff breaking_off;
  ListingRefused refused;
  for (FileApi* listing : std::initializer_list<FileApi*>{&breaking_off, &refused}) {
    EXPECT_EQ(PatchError(start_, true, *listing),
              "Verzeichnis " + Narrow(FullPath(model_)) + " kann nicht gelesen werden");
    for (const auto& file : files) EXPECT_EQ(ReadBytes(InModel(file.name)), file.original);
  }
}
}  // namespace
