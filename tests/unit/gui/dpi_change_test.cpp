// The dialog moved to a monitor of another scale (WM_DPICHANGED, sent where the process is per-monitor aware):
// laid out again as it is created at that dpi, in a font made anew, at the place Windows suggests. Wine 8 has
// no per-monitor dpi and never sends the message, so the tests send it themselves, to a dialog that is not
// shown: the X window manager's late answers to earlier moves would otherwise move it under the test's eyes.

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog_fixture.h"

using namespace gui_testing;

namespace {

constexpr RECT kLargeWorkArea = {0, 0, 1280, 994};

HFONT FontOf(HWND window) { return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)); }

LONG FontHeightOf(HWND window) {
  LOGFONTW info = {};
  GetObjectW(FontOf(window), sizeof info, &info);
  return info.lfHeight;
}

std::vector<HWND> ControlsOf(TForm1& form) {
  return {form.Label1.Handle(), form.Edit1.Handle(), form.Button1.Handle(), form.Button2.Handle(),
          form.OnTopCB.Handle()};
}

// The client area, and each control's rectangle in it and its font's height, as one line to compare.
std::string GeometryOf(TForm1& form) {
  RECT client;
  GetClientRect(form.Handle(), &client);
  std::string geometry = "client " + std::to_string(client.right) + "x" + std::to_string(client.bottom);
  for (HWND control : ControlsOf(form)) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
    geometry += "; " + Narrow(WindowText(control)) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                std::to_string(r.right) + "," + std::to_string(r.bottom) + " font " +
                std::to_string(FontHeightOf(control));
  }
  return geometry;
}

// What Windows sends: the new dpi in both halves of wparam, and a rectangle for the window at `place`.
void SendDpiChanged(HWND window, int dpi, POINT place) {
  RECT suggested;
  GetWindowRect(window, &suggested);
  OffsetRect(&suggested, place.x - suggested.left, place.y - suggested.top);
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

class DpiChangeTest : public DialogTest {
 protected:
  // Creates the dialog (FormCreate runs) without showing it.
  TForm1& Create(const win::Screen& screen) {
    form_ = std::make_unique<TForm1>([config = config_] { return config; }, files_, screen);
    Form1 = form_.get();
    form_->Create();
    return *form_;
  }
};

POINT TopLeftOf(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return {r.left, r.top};
}

TEST_F(DpiChangeTest, DpiChangeGivesTheGeometryAndFontOfAFormCreatedAtThatDpi) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  std::map<int, std::string> created;
  for (int dpi : {96, 120, 144, 192}) {
    FixedScreen screen(dpi, kLargeWorkArea);
    created[dpi] = GeometryOf(Create(screen));
    form_.reset();  // before the screen goes
    Pump();
  }

  FixedScreen screen(96, kLargeWorkArea);
  TForm1& form = Create(screen);
  for (int dpi : {144, 120, 192, 96}) {
    SendDpiChanged(form.Handle(), dpi, {400, 300});
    Pump();
    EXPECT_EQ(GeometryOf(form), created[dpi]) << "after the change to " << dpi << " dpi";
    EXPECT_EQ(form.Dpi(), dpi);
    const POINT place = TopLeftOf(form.Handle());
    EXPECT_EQ(place.x, 400);
    EXPECT_EQ(place.y, 300);
  }
  // Still the dialog it was: the field keeps its text.
  EXPECT_EQ(WindowText(form.Edit1.Handle()), L"192.168.0.1");
  form_.reset();
}

TEST_F(DpiChangeTest, DpiChangeKeepsTheSuggestedPlaceWithinTheWorkArea) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  FixedScreen screen(96, {0, 0, 1024, 768});
  TForm1& form = Create(screen);
  SendDpiChanged(form.Handle(), 192, {900, 700});
  Pump();
  RECT outer;
  GetWindowRect(form.Handle(), &outer);
  EXPECT_EQ(outer.right, 1024);
  EXPECT_EQ(outer.bottom, 768);
  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, 584);  // 292 and 101 at 200 %
  EXPECT_EQ(client.bottom, 202);
  form_.reset();
}

TEST_F(DpiChangeTest, FiftyDpiChangesLeaveNoFontOrOtherGdiObjectBehind) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  FixedScreen screen(96, kLargeWorkArea);
  TForm1& form = Create(screen);
  const DWORD gdi_objects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  std::vector<HFONT> fonts_held;
  const int dpis[] = {144, 120, 192, 168, 96};
  for (int change = 0; change < 50; ++change) {
    fonts_held.push_back(FontOf(form.Label1.Handle()));
    SendDpiChanged(form.Handle(), dpis[change % 5], {751, 401});
    Pump();
  }
  // Wine 8 counts no GDI objects (GetGuiResources answers 0 there); the fonts below show it there too.
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi_objects);
  for (HFONT font : fonts_held) EXPECT_EQ(GetObjectType(font), 0u) << "a font of an earlier dpi is still there";
  const HFONT font = FontOf(form.Label1.Handle());
  EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
  for (HWND control : ControlsOf(form)) EXPECT_EQ(FontOf(control), font);
  EXPECT_EQ(FontHeightOf(form.Label1.Handle()), -11);
  form_.reset();
}

}  // namespace
