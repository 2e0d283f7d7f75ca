#include "dialog/command_mode.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "config/driver_config.h"
#include "config/file_api_win.h"
#include "config/foreground_setting.h"
#include "config/model_patch.h"
#include "core/texts.h"
#include "dialog/commit.h"
#include "win/error_box.h"
#include "win/handle.h"
#include "win/registry.h"
#include "win/text.h"

namespace {
enum ExitCode { kDone = 0, kFailed = 1, kBadCommandLine = 2 };

// The console of the program that started this one, opened once when it is needed.
HANDLE ParentConsole() {
  static const FileHandle console = [] {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return FileHandle();
    return FileHandle(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  }();
  return console.get();
}

HANDLE OutputHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return handle;
  return ParentConsole();
}

// Writes UTF-8 text with "\n" line ends to standard output or standard error.
void Write(DWORD which, std::string_view utf8) {
  HANDLE handle = OutputHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;  // nobody reads it
  std::string text;
  for (char c : utf8) {
    if (c == '\n') text += '\r';
    text += c;
  }
  DWORD written = 0;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // A console shows UTF-16 whatever its code page.
    const std::wstring wide = Utf8ToWide(text);
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

// What is wrong with the command line, in German.
std::string MistakeText(const CommandLine& line) {
  const std::string argument = WideToUtf8(line.wrong_argument);
  switch (line.mistake) {
    case CommandLineMistake::kMissingValue:
      return msg::MissingValue(argument);
    case CommandLineMistake::kDoubledOption:
      return msg::DoubledOption(argument);
    case CommandLineMistake::kBadFlag:
      return msg::BadFlag(argument);
    case CommandLineMistake::kMixedModes:
      return msg::MixedModes(argument);
    case CommandLineMistake::kUnknownOption:
    case CommandLineMistake::kNone:
      break;
  }
  return msg::UnknownOption(argument);
}

// The run's own configuration file, as the dialog holds it, and where the file steps write.
class RunState {
 public:
  explicit RunState(ScriptRun& run) : place_(config_, run.files) {
    place_.config_path = run.config_path;
    place_.start_directory = run.start_directory;
  }
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  CommitPlace& Place() { return place_; }

  // The address the dialog would show: the configuration file's, empty without an address line.
  std::string StoredAddress() { return LoadDriverConfig(config_, place_.config_path, place_.files).value_or(""); }

 private:
  DriverConfig config_;
  CommitPlace place_;
};

// /show: what the dialog would show, read in the dialog's order (the flag, then the file).
void ShowValues(ScriptRun& run) {
  const bool flag = ReadForegroundSetting(run.registry);
  RunState state(run);
  const std::string address = state.StoredAddress();
  run.output.Out("IPAddress=" + WideToUtf8(CodePageToWide(address)) + "\nAlwaysOnTop=" + (flag ? "1" : "0") + "\n");
}

// /IPAddress and /AlwaysOnTop: OK with these values, an option not given keeping its stored value.
void SetValues(const CommandLine& line, ScriptRun& run) {
  const bool stored_flag = ReadForegroundSetting(run.registry);
  const bool flag = line.always_on_top.value_or(stored_flag);
  RunState state(run);
  FileSteps steps;
  steps.WithAddress(line.address ? WideToCodePage(*line.address) : state.StoredAddress());
  if (flag != stored_flag) steps.WithModelFlag(flag);
  SaveFileSteps(state.Place(), steps);
  WriteForegroundSetting(flag, run.registry);
}

// The run the dialog started with administrator rights: the file steps it names, never the registry, which
// here may be the administrator's.
void SaveFilesOnly(const CommandLine& line, ScriptRun& run) {
  RunState state(run);
  FileSteps steps;
  if (line.address) steps.WithAddress(WideToCodePage(*line.address));
  if (line.patch_models) steps.WithModelFlag(line.model_flag);
  SaveFileSteps(state.Place(), steps);
}

// Its error goes to the user who answered the dialog's question, in the box the dialog would show.
void ShowErrorBox(ScriptRun& run, const std::string& message) {
  win::ErrorBox box;
  box.text = win::ErrorBoxText(Utf8ToWide(message));
  box.caption = text::kTitle;
  box.flags = MB_OK | MB_ICONSTOP | MB_SETFOREGROUND;
  run.error_boxes.Show(box);
}
}  // namespace

void Win32ScriptOutput::Out(std::string_view utf8) { Write(STD_OUTPUT_HANDLE, utf8); }
void Win32ScriptOutput::Err(std::string_view utf8) { Write(STD_ERROR_HANDLE, utf8); }

std::vector<std::wstring> ProgramArguments() { return SplitCommandLine(GetCommandLineW()); }

int RunCommandLine(const CommandLine& line) {
  Win32ScriptOutput output;
  ScriptRun run(RealFileApi(), RealRegistry(), output, win::RealErrorBoxes());
  run.config_path = ConfigFilePath();
  run.start_directory = WorkingDirectory();
  return RunCommandLine(line, run);
}

int RunCommandLine(const CommandLine& line, ScriptRun& run) {
  try {
    switch (line.mode) {
      case RunMode::kUsage:
        run.output.Out(msg::Usage());
        return kDone;
      case RunMode::kBad:
        run.output.Err(MistakeText(line) + "\n\n" + msg::Usage());
        return kBadCommandLine;
      case RunMode::kShow:
        ShowValues(run);
        return kDone;
      case RunMode::kSet:
        SetValues(line, run);
        return kDone;
      case RunMode::kFilesOnly:
        try {
          SaveFilesOnly(line, run);
        } catch (...) {
          ShowErrorBox(run, win::CurrentErrorMessage());
          return kFailed;
        }
        return kDone;
      case RunMode::kDialog:
        break;
    }
  } catch (...) {
    // The message as the error box says it, with its period.
    run.output.Err(WideToUtf8(win::ErrorBoxText(Utf8ToWide(win::CurrentErrorMessage()))) + "\n");
    return kFailed;
  }
  return kFailed;
}
