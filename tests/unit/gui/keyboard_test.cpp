// The keys through the application's message step: Tab, Enter with and without modifiers, Escape; the
// default look following the focus; the focus kept across deactivation.

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>

#include "dialog_fixture.h"

using namespace gui_testing;

namespace {

// Bytes written to the configuration file before each open; the Cancel and Nothing cases expect
// exactly these bytes afterwards.
const char kConfig[] = "Port=102\nIPAddress=192.168.0.1\n";
// What the Ok cases expect after the commit: the same two lines, each with a CR LF terminator.
const char kConfigAfterOk[] = "Port=102\r\nIPAddress=192.168.0.1\r\n";

// Focus picks the control that holds the focus before the key; Outcome picks which block of
// expectations runs.
enum class Focus { Edit, Ok, Cancel, CheckBox };
enum class Outcome { Ok, Cancel, Nothing };

// One row per parameterised case; the name serves both as the printed parameter and as the
// generated test name.
struct KeyCase {
  const char* name;
  Focus focus;
  UINT key;
  // Given as {Shift, Ctrl, Alt}, the order the case names use; {} means no modifier is held.
  Modifiers held;
  Outcome outcome;
};

// Plain Enter presses Ok from the edit, the check box and Ok itself, but presses Cancel when
// Cancel has the focus; any held modifier stops Enter, and Escape never closes the dialog.
const KeyCase kKeyCases[] = {
    {"EnterInEditPressesOk", Focus::Edit, VK_RETURN, {}, Outcome::Ok},
    {"EnterOnCheckBoxPressesOk", Focus::CheckBox, VK_RETURN, {}, Outcome::Ok},
    {"EnterOnOkPressesOk", Focus::Ok, VK_RETURN, {}, Outcome::Ok},
    {"EnterOnCancelPressesCancel", Focus::Cancel, VK_RETURN, {}, Outcome::Cancel},
    {"ShiftEnterInEditPressesNothing", Focus::Edit, VK_RETURN, {true, false, false}, Outcome::Nothing},
    {"CtrlEnterInEditPressesNothing", Focus::Edit, VK_RETURN, {false, true, false}, Outcome::Nothing},
    {"AltEnterInEditPressesNothing", Focus::Edit, VK_RETURN, {false, false, true}, Outcome::Nothing},
    {"ShiftEnterOnCancelPressesNothing", Focus::Cancel, VK_RETURN, {true, false, false}, Outcome::Nothing},
    {"CtrlEnterOnCheckBoxPressesNothing", Focus::CheckBox, VK_RETURN, {false, true, false}, Outcome::Nothing},
    {"EscapeInEditDoesNothing", Focus::Edit, VK_ESCAPE, {}, Outcome::Nothing},
    {"EscapeOnCancelDoesNothing", Focus::Cancel, VK_ESCAPE, {}, Outcome::Nothing},
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyTest : public DialogTest, public testing::WithParamInterface<KeyCase> {
 protected:
  // Maps a Focus value to the form's control handle; the final nullptr is reached only for a value
  // outside the enum.
  HWND ControlFor(Focus focus) const {
    switch (focus) {
      case Focus::Edit:
        return form_->Edit1.Handle();
      case Focus::Ok:
        return form_->Button1.Handle();
      case Focus::Cancel:
        return form_->Button2.Handle();
      case Focus::CheckBox:
        return form_->OnTopCB.Handle();
    }
    return nullptr;
  }
};

TEST_P(KeyTest, PressesTheRightButtonOrNone) {
  const KeyCase& c = GetParam();
  // The file gets known bytes before Open, so each outcome can check whether it was rewritten.
  WriteBytes(config_, kConfig);
  Open();
  HWND control = ControlFor(c.focus);
  FocusOn(control);
  // ASSERT rather than EXPECT: every outcome depends on which control holds the focus, so a failed
  // focus move stops the case here.
  ASSERT_EQ(GetFocus(), control);

  PressKey(control, c.key, c.held);

  switch (c.outcome) {
    case Outcome::Ok:
      EXPECT_FALSE(IsOpen());
      EXPECT_TRUE(quit_);
      EXPECT_EQ(ReadBytes(config_), kConfigAfterOk);
      EXPECT_EQ(StoredSetting(), L"0");
      break;
    case Outcome::Cancel:
      EXPECT_FALSE(IsOpen());
      EXPECT_TRUE(quit_);
      EXPECT_EQ(ReadBytes(config_), kConfig);
      EXPECT_EQ(StoredSetting(), L"<none>");
      break;
    case Outcome::Nothing:
      EXPECT_TRUE(IsOpen());
      EXPECT_FALSE(quit_);
      EXPECT_EQ(ReadBytes(config_), kConfig);
      EXPECT_EQ(StoredSetting(), L"<none>");
      // After an ignored key the focus stays put, and Enter on the check box must not toggle it.
      EXPECT_EQ(GetFocus(), control);
      EXPECT_FALSE(form_->OnTopCB.Checked());
      break;
  }
  // No case may leave anything in the fixture's boxes_.
  EXPECT_TRUE(boxes_.empty());
}

// Test names are built from the case names, so those names must stay unique and usable as
// identifiers.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTest, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(DialogTest, TabWalksEditOkCancelCheckBoxAndShiftTabWalksBack) {
  WriteBytes(config_, kConfig);
  TForm1& form = Open();
  // Focus starts in the edit, so four Tabs walk Ok, Cancel, the check box and wrap back to the
  // edit.
  const HWND forward[] = {form.Button1.Handle(), form.Button2.Handle(), form.OnTopCB.Handle(), form.Edit1.Handle()};
  for (HWND next : forward) {
    PressKey(GetFocus(), VK_TAB);
    EXPECT_EQ(GetFocus(), next);
  }
  // Shift+Tab from the edit goes back one stop, to the check box.
  PressKey(GetFocus(), VK_TAB, {true, false, false});
  EXPECT_EQ(GetFocus(), form.OnTopCB.Handle());
  EXPECT_TRUE(IsOpen());
}

TEST_F(DialogTest, TheFocusedButtonLooksLikeTheDefaultAndOkDoesOtherwise) {
  WriteBytes(config_, kConfig);
  TForm1& form = Open();
  // Masks the style with BS_TYPEMASK so only the button type is compared, not the other style
  // bits.
  auto type = [](const win::Button& button) { return GetWindowLongW(button.Handle(), GWL_STYLE) & BS_TYPEMASK; };

  // Two Tabs move the focus from the edit through Ok to Cancel.
  PressKey(GetFocus(), VK_TAB);
  PressKey(GetFocus(), VK_TAB);
  ASSERT_EQ(GetFocus(), form.Button2.Handle());
  EXPECT_EQ(type(form.Button2), BS_DEFPUSHBUTTON);
  EXPECT_EQ(type(form.Button1), BS_PUSHBUTTON);

  // Once the focus leaves the buttons for the check box, Ok takes the default look back from
  // Cancel.
  PressKey(GetFocus(), VK_TAB);
  ASSERT_EQ(GetFocus(), form.OnTopCB.Handle());
  EXPECT_EQ(type(form.Button1), BS_DEFPUSHBUTTON);
  EXPECT_EQ(type(form.Button2), BS_PUSHBUTTON);
}

TEST_F(DialogTest, EnterAfterTabbingToCancelPressesCancel) {
  WriteBytes(config_, kConfig);
  TForm1& form = Open();
  PressKey(GetFocus(), VK_TAB);
  PressKey(GetFocus(), VK_TAB);
  ASSERT_EQ(GetFocus(), form.Button2.Handle());
  // Enter goes to Cancel even though Ok is the dialog's default button, because Cancel holds the
  // focus.
  PressKey(GetFocus(), VK_RETURN);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(ReadBytes(config_), kConfig);
  EXPECT_EQ(StoredSetting(), L"<none>");
}

TEST_F(DialogTest, SpaceOnTheCheckBoxTogglesTheFlag) {
  WriteBytes(config_, kConfig);
  TForm1& form = Open();
  FocusOn(form.OnTopCB.Handle());
  PressKey(form.OnTopCB.Handle(), VK_SPACE);
  EXPECT_TRUE(form.OnTopCB.Checked());
  // Space ticks the box and sets AlwaysOnTopFlag, while InitialAlwaysOnTopFlag keeps its value
  // from the open.
  EXPECT_TRUE(AlwaysOnTopFlag);
  EXPECT_FALSE(InitialAlwaysOnTopFlag);
}

TEST_F(DialogTest, FocusComesBackToTheSameControlAfterAnotherWindowWasActive) {
  WriteBytes(config_, kConfig);
  TForm1& form = Open();
  FocusOn(form.OnTopCB.Handle());

  ASSERT_EQ(GetFocus(), form.OnTopCB.Handle());
  // WindowHandle owns the popup, so it is destroyed when the test ends.
  WindowHandle other(
      CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(BringToFront(other.get()));
  // Confirms the other window really took the focus; otherwise the restore checked below would
  // prove nothing.
  ASSERT_NE(GetFocus(), form.OnTopCB.Handle());

  ASSERT_TRUE(BringToFront(form.Handle()));
  // The focus comes back through messages sent on activation, so they must be pumped before the
  // check.
  PumpUntil([&form] { return GetFocus() == form.OnTopCB.Handle(); });
  EXPECT_EQ(GetFocus(), form.OnTopCB.Handle());
}

}  // namespace
