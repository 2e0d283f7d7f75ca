// A save refused for want of rights is told apart from the refusals the program owes, so the dialog can offer
// administrator rights for the one and not for the other; the message is the same either way.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "core/error.h"
#include "core/line_list.h"
#include "core/safe_save.h"
#include "support/memory_files.h"

using testing_support::MemoryFiles;

namespace {
const std::wstring kFolder = L"C:\\Programme\\Anlage";
const std::wstring kTarget = L"C:\\Programme\\Anlage\\ZVS7DRV.CFG";
const std::string kShown = "C:\\Programme\\Anlage\\ZVS7DRV.CFG";
const std::string kCannotCreate = "Datei C:\\Programme\\Anlage\\ZVS7DRV.CFG kann nicht erstellt werden";

enum class Kind { kNone, kDenied, kOwed };

struct Refusal {
  const char* name;
  std::function<void(MemoryFiles&)> prepare;
  Kind kind;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

// Every call named `call` fails with `error`.
std::function<std::uint32_t(const char*)> Always(std::string call, std::uint32_t error) {
  return [call, error](const char* name) -> std::uint32_t { return call == name ? error : 0; };
}

class SaveRefusalKind : public testing::TestWithParam<Refusal> {};

TEST_P(SaveRefusalKind, IsAccessDeniedOnlyForWantOfRights) {
  MemoryFiles files;
  files.folders.insert(kFolder);
  files.Put(kTarget, "IPAddress=1.1.1.1\r\n");
  GetParam().prepare(files);
  const std::string before = files.Get(kTarget);
  LineList list;
  list.SetText("IPAddress=10.0.0.2\r\n");
  Kind found = Kind::kNone;
  std::string message;
  std::string path;
  try {
    SaveListTo(files, list, kTarget, kShown);
  } catch (const AccessDeniedError& e) {
    found = Kind::kDenied;
    message = e.what();
    path = e.Path();
  } catch (const UserError& e) {
    found = Kind::kOwed;
    message = e.what();
  }
  EXPECT_EQ(found, GetParam().kind);
  EXPECT_EQ(message, kCannotCreate);
  if (found == Kind::kDenied) {
    EXPECT_EQ(path, kShown);
  }
  EXPECT_EQ(files.Get(kTarget), before) << "the target must stay as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SaveRefusalKind,
    testing::Values(
        // The Program Files case: the file exists, the user may not open it for writing.
        Refusal{"FileNotWritable", [](MemoryFiles& f) { f.fault = Always("OpenExclusive", 5); }, Kind::kDenied},
        Refusal{"NewFileInFolderNotWritable",
                [](MemoryFiles& f) {
                  f.Delete(kTarget);
                  f.read_only_folders.insert(kFolder);
                },
                Kind::kDenied},
        Refusal{"RenameDenied", [](MemoryFiles& f) { f.fault = Always("MoveOver", 5); }, Kind::kDenied},
        Refusal{"AttributesDenied", [](MemoryFiles& f) { f.fault = Always("Attributes", 5); }, Kind::kDenied},
        Refusal{"ReadOnly", [](MemoryFiles& f) { f.Put(kTarget, "IPAddress=1.1.1.1\r\n", 0x1); }, Kind::kOwed},
        Refusal{"Hidden", [](MemoryFiles& f) { f.Put(kTarget, "IPAddress=1.1.1.1\r\n", 0x2); }, Kind::kOwed},
        Refusal{"System", [](MemoryFiles& f) { f.Put(kTarget, "IPAddress=1.1.1.1\r\n", 0x4); }, Kind::kOwed},
        Refusal{"HeldByAnotherProgram", [](MemoryFiles& f) { f.fault = Always("OpenExclusive", 32); }, Kind::kOwed}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });
}  // namespace
