#pragma once
// The program's command line for scripts, read from its arguments: what a run is asked to do. No Windows
// header: the arguments come already split (CommandLineToArgvW) and the texts of a bad line are made by the
// caller from the kind of mistake and the argument it names.

#include <optional>
#include <string>
#include <vector>

enum class RunMode {
  kDialog,     // no argument: the dialog
  kSet,        // /IPAddress=<address> and/or /AlwaysOnTop=0|1: what OK does, without a window
  kShow,       // /show: the stored values
  kUsage,      // /?: the usage text
  kFilesOnly,  // /ModelFlag=0|1|keep, the run the dialog starts with administrator rights: the file steps only
  kBad,        // anything else
};

enum class CommandLineMistake { kNone, kUnknownOption, kMissingValue, kDoubledOption, kBadFlag, kMixedModes };

struct CommandLine {
  RunMode mode = RunMode::kDialog;
  std::optional<std::wstring> address;  // /IPAddress=
  std::optional<bool> always_on_top;    // /AlwaysOnTop=
  bool patch_models = false;            // /ModelFlag=0|1 (not keep): the model files get model_flag
  bool model_flag = false;
  CommandLineMistake mistake = CommandLineMistake::kNone;
  std::wstring wrong_argument;  // the argument the mistake is about
};

// Option names without regard to case, "/" or "-" before them, values after the first "=". Each option at
// most once; /show and /? stand alone; an empty value counts as missing (a script's unset variable).
CommandLine ParseCommandLine(const std::vector<std::wstring>& args);

// The arguments of the run that does the file steps still to do with administrator rights: the address into
// the configuration file when given, the model files with `model_flag` when given. That run never writes the
// registry, which may be another user's there.
std::vector<std::wstring> FilesOnlyArguments(const std::optional<std::wstring>& address,
                                             std::optional<bool> model_flag);

// The arguments after the program's name in a process's command line, split as CommandLineToArgvW splits
// them (done here so the program loads no shell32 at its start).
std::vector<std::wstring> SplitCommandLine(const std::wstring& line);

// One command line that CommandLineToArgvW splits back into exactly `args` (quotes and back slashes escaped
// by its rules).
std::wstring JoinArguments(const std::vector<std::wstring>& args);
