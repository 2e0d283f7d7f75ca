#pragma once
// The configuration dialog: the PLC's address and the foreground flag, written in a fixed order on OK.

#include <string>

#include "config/driver_config.h"
#include "config/line_list.h"
#include "win/form.h"

class TForm1 : public win::Form {
 public:
  // `screen` gives the dpi and the work area; it must outlive the form.
  explicit TForm1(const win::Screen& screen = win::SystemScreen()) : Form(screen) {}
  ~TForm1() override;

  // Creates the window and its controls and runs FormCreate.
  void Create();

  win::Label Label1;
  win::Button Button1;
  win::Button Button2;
  win::Edit Edit1;
  win::CheckBox OnTopCB;

  void FormCreate();
  void FormDestroy();
  void Button1Click();
  void Button2Click();
  void OnTopCBClick();

 private:
  void CreateControls() override;
  void OnCreate() override { FormCreate(); }
  void OnDestroy() override { FormDestroy(); }

  void LoadSettings();
  void SaveSettings();
  void LoadConfiguration();

  int AddressLineIndex = 0;
  // Exists for the whole run, whatever fails in FormCreate, so a later OK always has its line list.
  LineList Lines;
  DriverConfigState ConfigState;
  // The working directory at start; the model folder is its parent.
  std::wstring StartDirectory;
};

extern TForm1* Form1;
// The flag as the user currently has it, and as it was read when the dialog opened.
extern bool AlwaysOnTopFlag;
extern bool InitialAlwaysOnTopFlag;

// Test seam: the configuration file to load and commit instead of the one beside the executable;
// an empty path puts ConfigFilePath() back.
void SetConfigFilePathForTesting(const std::wstring& path);
