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

// The run's own line list and state, as the dialog holds them. `place` refers to the members: never copied.
struct RunState {
  RunState() = default;
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  LineList lines;
  bool loaded = false;
  bool has_address_line = false;
  int address_line_index = 0;
  CommitPlace place{
      lines, {loaded, has_address_line, address_line_index}, ConfigFilePath(), WorkingDirectory(), RealFileApi()};

  // The address the dialog would show: the configuration file's, empty without an address line.
  std::string StoredAddress() {
    return LoadDriverConfig(lines, place.config, place.config_path, place.files).value_or("");
  }
};

// /show: what the dialog would show, read in the dialog's order (the flag, then the file).
void ShowValues() {
  const bool flag = ReadForegroundSetting();
  RunState run;
  const std::string address = run.StoredAddress();
  Write(STD_OUTPUT_HANDLE,
        "IPAddress=" + WideToUtf8(CodePageToWide(address)) + "\nAlwaysOnTop=" + (flag ? "1" : "0") + "\n");
}

// /IPAddress and /AlwaysOnTop: OK with these values, an option not given keeping its stored value.
void SetValues(const CommandLine& line) {
  const bool stored_flag = ReadForegroundSetting();
  const bool flag = line.always_on_top.value_or(stored_flag);
  RunState run;
  const std::string address = line.address ? WideToCodePage(*line.address) : run.StoredAddress();
  SaveFileSteps(run.place, {address, flag != stored_flag ? std::optional<bool>(flag) : std::nullopt});
  WriteForegroundSetting(flag);
}

// The run the dialog started with administrator rights: the file steps it names, never the registry, which
// here may be the administrator's.
void SaveFilesOnly(const CommandLine& line) {
  RunState run;
  FileSteps steps;
  if (line.address) steps.address = WideToCodePage(*line.address);
  if (line.patch_models) steps.model_flag = line.model_flag;
  SaveFileSteps(run.place, steps);
}

// Its error goes to the user who answered the dialog's question, in the box the dialog would show.
void ShowErrorBox(const std::string& message) {
  MessageBoxW(nullptr, win::ErrorBoxText(Utf8ToWide(message)).c_str(), text::kTitle,
              MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
}
}  // namespace

std::vector<std::wstring> ProgramArguments() { return SplitCommandLine(GetCommandLineW()); }

int RunCommandLine(const CommandLine& line) {
  try {
    switch (line.mode) {
      case RunMode::kUsage:
        Write(STD_OUTPUT_HANDLE, msg::Usage());
        return kDone;
      case RunMode::kBad:
        Write(STD_ERROR_HANDLE, MistakeText(line) + "\n\n" + msg::Usage());
        return kBadCommandLine;
      case RunMode::kShow:
        ShowValues();
        return kDone;
      case RunMode::kSet:
        SetValues(line);
        return kDone;
      case RunMode::kFilesOnly:
        try {
          SaveFilesOnly(line);
        } catch (...) {
          ShowErrorBox(win::CurrentErrorMessage());
          return kFailed;
        }
        return kDone;
      case RunMode::kDialog:
        break;
    }
  } catch (...) {
    // The message as the error box says it, with its period.
    Write(STD_ERROR_HANDLE, WideToUtf8(win::ErrorBoxText(Utf8ToWide(win::CurrentErrorMessage()))) + "\n");
    return kFailed;
  }
  return kFailed;
}
