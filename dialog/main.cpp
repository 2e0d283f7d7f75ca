// The program's start: the application, the dialog as its main window, the message loop.

#include <windows.h>

#include "dialog/Unit1.h"
#include "win/application.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  win::Application& application = win::Application::Instance();
  application.Initialize(instance);
  TForm1 form;
  Form1 = &form;
  form.Create();
  if (!form.Handle()) return 1;
  application.SetMainForm(&form);
  form.Show();
  int exit_code = application.Run();
  Form1 = nullptr;
  return exit_code;
}
