// The window as the user sees it: frame, places and sizes at 96 and 144 dpi, texts, font, tab order, the
// default button and who owns the taskbar button; where it goes on screens too small for its place.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "core/layout.h"
#include "dialog_fixture.h"
#include "win/gdi.h"

using namespace gui_testing;

namespace {

// Room for the window at its own place: 1280 x 1024 with a task bar along the bottom.
constexpr RECT kLargeWorkArea = {0, 0, 1280, 994};

struct Layout {
  int dpi;
  SIZE client;
  RECT label;  // left, top, right, bottom within the client area
  RECT edit;
  RECT ok;
  RECT cancel;
  RECT check;
  int font_height;
};

// The 96-dpi layout and the same scaled by 1.5, halves rounded up.
const Layout kLayouts[] = {
    {96,
     {292, 101},
     {16, 20, 162, 33},
     {16, 40, 185, 61},
     {208, 12, 283, 35},
     {208, 44, 283, 67},
     {16, 72, 181, 89},
     -11},
    {144,
     {438, 152},
     {24, 30, 243, 50},
     {24, 60, 278, 92},
     {312, 18, 425, 53},
     {312, 66, 425, 101},
     {24, 108, 272, 134},
     -17},
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.dpi << " dpi"; }

RECT ClientRectOf(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string Show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The size of `text` in the control's own font.
SIZE TextExtentIn(HWND control, const std::wstring& text) {
  win::ScopedGetDC dc(control);
  win::ScopedSelectObject font(dc.get(), reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE extent = {};
  GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
  return extent;
}

class LayoutTest : public DialogTest, public testing::WithParamInterface<Layout> {
 protected:
  TForm1& OpenAtDpi() {
    screen_ = std::make_unique<FixedScreen>(GetParam().dpi, kLargeWorkArea);
    return Open(*screen_);
  }

  std::unique_ptr<FixedScreen> screen_;
};

TEST_P(LayoutTest, WindowAndControlsSitWhereTheLayoutPutsThem) {
  const Layout& expected = GetParam();
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  TForm1& form = OpenAtDpi();

  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, expected.client.cx);
  EXPECT_EQ(client.bottom, expected.client.cy);

  // The position is in screen pixels and not scaled.
  RECT outer;
  GetWindowRect(form.Handle(), &outer);
  EXPECT_EQ(outer.left, 751);
  EXPECT_EQ(outer.top, 401);

  // The label starts where the layout puts it and widens when its font needs more room.
  RECT label = ClientRectOf(form.Label1.Handle());
  EXPECT_EQ(label.left, expected.label.left);
  EXPECT_EQ(label.top, expected.label.top);
  EXPECT_GE(label.right, expected.label.right);
  EXPECT_GE(label.bottom, expected.label.bottom);
  EXPECT_EQ(Show(ClientRectOf(form.Edit1.Handle())), Show(expected.edit));
  EXPECT_EQ(Show(ClientRectOf(form.Button1.Handle())), Show(expected.ok));
  EXPECT_EQ(Show(ClientRectOf(form.Button2.Handle())), Show(expected.cancel));
  EXPECT_EQ(Show(ClientRectOf(form.OnTopCB.Handle())), Show(expected.check));
}

TEST_P(LayoutTest, FontIsScaledAndTheLabelsTextFitsIt) {
  const Layout& expected = GetParam();
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  TForm1& form = OpenAtDpi();

  for (HWND control : {form.Label1.Handle(), form.Edit1.Handle(), form.Button1.Handle(), form.Button2.Handle(),
                       form.OnTopCB.Handle()}) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW info = {};
    ASSERT_TRUE(font && GetObjectW(font, sizeof info, &info));
    EXPECT_EQ(info.lfHeight, expected.font_height);
    EXPECT_EQ(info.lfCharSet, DEFAULT_CHARSET);
  }

  // The label's text is drawn whole on one line within the label's width.
  const SIZE extent = TextExtentIn(form.Label1.Handle(), WindowText(form.Label1.Handle()));
  RECT rect = ClientRectOf(form.Label1.Handle());
  EXPECT_LE(extent.cx, rect.right - rect.left);
  EXPECT_LE(extent.cy, rect.bottom - rect.top);
}

TEST_P(LayoutTest, ButtonAndCheckBoxTextsFitBesideTheirFrameAndBox) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  TForm1& form = OpenAtDpi();
  const int dpi = GetParam().dpi;
  // A push button draws its text inside a frame of two pixels and a focus rectangle inset by a further two on
  // each side at 96 dpi; a check box draws a box of 13 pixels at 96 dpi and a gap before its text.
  for (HWND button : {form.Button1.Handle(), form.Button2.Handle()}) {
    const SIZE extent = TextExtentIn(button, WindowText(button));
    const RECT rect = ClientRectOf(button);
    EXPECT_LE(extent.cx + 2 * layout::Scale(4, dpi), rect.right - rect.left) << Narrow(WindowText(button));
  }
  HWND check = form.OnTopCB.Handle();
  const SIZE extent = TextExtentIn(check, WindowText(check));
  const RECT rect = ClientRectOf(check);
  EXPECT_LE(layout::Scale(13, dpi) + layout::Scale(4, dpi) + extent.cx, rect.right - rect.left);
  EXPECT_LE(extent.cy, rect.bottom - rect.top);
}

INSTANTIATE_TEST_SUITE_P(Dpi, LayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& param_info) {
                           return "Dpi" + std::to_string(param_info.param.dpi);
                         });

struct Placement {
  const char* name;
  RECT work_area;
  POINT place;  // the window's top-left corner, unless it is flush with the work area's edge:
  bool at_right_edge;
  bool at_bottom_edge;
};

void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

const Placement kPlacements[] = {
    {"RoomForItsPlace", {0, 0, 1280, 1024}, {751, 401}, false, false},
    {"NarrowScreen", {0, 0, 1024, 768}, {0, 401}, true, false},
    {"SmallScreen", {0, 0, 800, 600}, {0, 401}, true, false},
    {"LowScreen", {0, 0, 800, 480}, {0, 0}, true, true},
    {"TaskBarOnTheRight", {0, 0, 1000, 1024}, {0, 401}, true, false},
    {"ScreenSmallerThanTheWindow", {0, 20, 200, 100}, {0, 20}, false, false},
    {"MonitorRightOfThePlace", {1280, 0, 2560, 1024}, {1280, 401}, false, false},
    {"MonitorBelowThePlace", {0, 1024, 1280, 2048}, {751, 1024}, false, false},
};

class PlacementTest : public DialogTest, public testing::WithParamInterface<Placement> {};

TEST_P(PlacementTest, WindowKeepsItsPlaceOrMovesJustEnoughIntoTheWorkArea) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  FixedScreen screen(96, GetParam().work_area);
  TForm1& form = Open(screen);
  RECT outer;
  GetWindowRect(form.Handle(), &outer);
  const Placement& placement = GetParam();
  const RECT& work = placement.work_area;
  EXPECT_EQ(outer.left, placement.at_right_edge ? work.right - (outer.right - outer.left) : placement.place.x);
  EXPECT_EQ(outer.top, placement.at_bottom_edge ? work.bottom - (outer.bottom - outer.top) : placement.place.y);
  // The size is the layout's whatever the place.
  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, 292);
  EXPECT_EQ(client.bottom, 101);
  form_.reset();  // before the screen goes
}

INSTANTIATE_TEST_SUITE_P(Screens, PlacementTest, testing::ValuesIn(kPlacements),
                         [](const testing::TestParamInfo<Placement>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A form of the dialog's size whose texts need more room than its layout gives, as a wider face makes them:
// a button at the right edge and a check box whose text runs past it.
class LongTextForm : public win::Form {
 public:
  explicit LongTextForm(const win::Screen& screen) : Form(screen) {}
  ~LongTextForm() override { DestroyForm(); }

  void Create() {
    Frame frame;
    frame.class_name = L"LongTextForm";
    frame.caption = L"Lange Texte";
    frame.client_width = 292;
    frame.client_height = 101;
    frame.left = 751;
    frame.top = 401;
    frame.font_face = L"MS Sans Serif";
    frame.font_height = -11;
    CreateForm(frame);
  }

  win::Button Apply;
  win::CheckBox Check;

 private:
  void CreateControls() override {
    Apply.Create(*this, {208, 12, 75, 23}, L"Einstellungen übernehmen");
    Check.Create(*this, {16, 72, 165, 17}, L"Modell immer im Vordergrund, auch vor allen anderen Fenstern");
  }
};

TEST_F(DialogTest, WidenedControlsKeepTheirPlaceAndTheFormGrowsToHoldThem) {
  for (const RECT& work_area : {kLargeWorkArea, RECT{0, 0, 800, 600}}) {
    FixedScreen screen(96, work_area);
    LongTextForm form(screen);
    form.Create();

    const RECT apply = ClientRectOf(form.Apply.Handle());
    const RECT check = ClientRectOf(form.Check.Handle());
    EXPECT_EQ(apply.left, 208);
    EXPECT_EQ(apply.top, 12);
    EXPECT_EQ(apply.bottom - apply.top, 23);
    EXPECT_GE(apply.right - apply.left, TextExtentIn(form.Apply.Handle(), WindowText(form.Apply.Handle())).cx + 8);
    EXPECT_EQ(check.left, 16);
    EXPECT_EQ(check.top, 72);
    EXPECT_EQ(check.bottom - check.top, 17);
    EXPECT_GE(check.right - check.left, 13 + 4 + TextExtentIn(form.Check.Handle(), WindowText(form.Check.Handle())).cx);

    // Each keeps its margin to the right edge from the layout: the button its own 9, the check box its 16 on
    // the left; the height holds.
    RECT client;
    GetClientRect(form.Handle(), &client);
    EXPECT_EQ(client.right, std::max(apply.right + 9, check.right + 16));
    EXPECT_EQ(client.bottom, 101);

    // The grown window is placed as a whole: at its place where it fits, moved into the work area otherwise.
    RECT outer;
    GetWindowRect(form.Handle(), &outer);
    EXPECT_EQ(outer.left, std::min(751L, work_area.right - (outer.right - outer.left)));
    EXPECT_EQ(outer.top, 401);
    EXPECT_LE(outer.right, work_area.right);
  }
}

TEST_F(DialogTest, HasADialogFrameOfFixedSizeWithoutMinimiseOrMaximiseBox) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  TForm1& form = Open();
  const LONG style = GetWindowLongW(form.Handle(), GWL_STYLE);
  const LONG ex_style = GetWindowLongW(form.Handle(), GWL_EXSTYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(ex_style & WS_EX_DLGMODALFRAME);
  EXPECT_EQ(GetClassLongPtrW(form.Handle(), GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
}

TEST_F(DialogTest, ShowsItsTexts) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  TForm1& form = Open();
  EXPECT_EQ(WindowText(form.Handle()), L"Konfigurierung");
  EXPECT_EQ(WindowText(form.Label1.Handle()), L"IP-Adresse der benutzten SPS:");
  EXPECT_EQ(WindowText(form.Button1.Handle()), L"OK");
  EXPECT_EQ(WindowText(form.Button2.Handle()), L"Abbrechen");
  EXPECT_EQ(WindowText(form.OnTopCB.Handle()), L"Modell immer im Vordergrund");
  EXPECT_EQ(WindowText(form.Edit1.Handle()), L"192.168.0.1");
}

TEST_F(DialogTest, ApplicationWindowCarriesTheTitleAndOwnsTheForm) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  TForm1& form = Open();
  HWND application = app().Handle();
  EXPECT_EQ(WindowText(application), L"SPS-Konfigurierung");
  EXPECT_EQ(app().Title(), L"SPS-Konfigurierung");
  EXPECT_TRUE(IsWindowVisible(application));
  EXPECT_TRUE(GetWindowLongW(application, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  // Owned and without WS_EX_APPWINDOW: the form has no taskbar button of its own.
  EXPECT_EQ(GetWindow(form.Handle(), GW_OWNER), application);
  EXPECT_FALSE(GetWindowLongW(form.Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
}

TEST_F(DialogTest, TabOrderIsEditOkCancelCheckBox) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  TForm1& form = Open();
  HWND dialog = form.Handle();
  EXPECT_EQ(GetNextDlgTabItem(dialog, form.Edit1.Handle(), FALSE), form.Button1.Handle());
  EXPECT_EQ(GetNextDlgTabItem(dialog, form.Button1.Handle(), FALSE), form.Button2.Handle());
  EXPECT_EQ(GetNextDlgTabItem(dialog, form.Button2.Handle(), FALSE), form.OnTopCB.Handle());
  EXPECT_EQ(GetNextDlgTabItem(dialog, form.OnTopCB.Handle(), FALSE), form.Edit1.Handle());
  EXPECT_FALSE(GetWindowLongW(form.Label1.Handle(), GWL_STYLE) & WS_TABSTOP);
}

TEST_F(DialogTest, OkIsTheDefaultButtonAndNoButtonAnswersToEscape) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  TForm1& form = Open();
  LRESULT default_id = SendMessageW(form.Handle(), DM_GETDEFID, 0, 0);
  EXPECT_EQ(HIWORD(default_id), DC_HASDEFID);
  EXPECT_EQ(LOWORD(default_id), form.Button1.Id());
  EXPECT_EQ(GetWindowLongW(form.Button1.Handle(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(form.Button2.Handle(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  // The dialog manager sends IDCANCEL for Escape and IDOK for Enter without a default: neither is a button.
  for (int id : {IDOK, IDCANCEL}) {
    EXPECT_EQ(GetDlgItem(form.Handle(), id), nullptr) << id;
  }
}

TEST_F(DialogTest, EditFieldHasTheFocusAtStart) {
  WriteBytes(config_, "IPAddress=192.168.0.1\r\n");
  TForm1& form = Open();
  EXPECT_EQ(GetFocus(), form.Edit1.Handle());
  EXPECT_EQ(GetActiveWindow(), form.Handle());
}

}  // namespace
