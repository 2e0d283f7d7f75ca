// The handlers with real files and a scratch registry: what opening, OK, Abbrechen and the close box write,
// in which order, and what a failure leaves behind.

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>

#include "dialog_fixture.h"

using namespace gui_testing;

namespace {

const char kConfig[] = "Port=102\nIPAddress=192.168.0.1\nTimeout=500";
const char kConfigAfterOk[] = "Port=102\r\nIPAddress=192.168.0.1\r\nTimeout=500\r\n";

class HandlerTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    WriteBytes(config_, kConfig);
    WriteBytes(model_, ModelFile("0"));
  }

  std::wstring model_ = models_ + L"\\Anlage.mqx";
};

TEST_F(HandlerTest, OpeningShowsTheAddressAndTheStoredFlag) {
  StoreSetting(L"1");
  TForm1& form = Open();
  EXPECT_EQ(form.Edit1.Text(), L"192.168.0.1");
  EXPECT_TRUE(form.OnTopCB.Checked());
  EXPECT_TRUE(AlwaysOnTopFlag);
  EXPECT_TRUE(InitialAlwaysOnTopFlag);
  EXPECT_TRUE(boxes_.empty());
  // Opening writes nothing.
  EXPECT_EQ(ReadBytes(config_), kConfig);
}

TEST_F(HandlerTest, OkWithoutChangeRewritesTheConfigurationAndTheSettingButNoModelFile) {
  TForm1& form = Open();
  Click(form.Button1.Handle());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(ReadBytes(config_), kConfigAfterOk);
  EXPECT_EQ(StoredSetting(), L"0");
  EXPECT_EQ(ReadBytes(model_), ModelFile("0"));
  EXPECT_EQ(CurrentDirectory(), program_);
  EXPECT_FALSE(IsOpen());
  EXPECT_TRUE(quit_);
}

TEST_F(HandlerTest, TickingAndUntickingTouchesNoModelFile) {
  TForm1& form = Open();
  Click(form.OnTopCB.Handle());
  EXPECT_TRUE(AlwaysOnTopFlag);
  Click(form.OnTopCB.Handle());
  EXPECT_FALSE(AlwaysOnTopFlag);
  Click(form.Button1.Handle());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(ReadBytes(model_), ModelFile("0"));
  EXPECT_EQ(StoredSetting(), L"0");
  EXPECT_FALSE(IsOpen());
}

TEST_F(HandlerTest, OkWithTheFlagChangedPatchesEveryModelFileThenStoresTheFlag) {
  const std::wstring second = models_ + L"\\Zweite.mqx";
  WriteBytes(second, ModelFile("0"));
  TForm1& form = Open();
  form.Edit1.SetText(L"10.0.0.5");
  Click(form.OnTopCB.Handle());
  Click(form.Button1.Handle());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(ReadBytes(config_), "Port=102\r\nIPAddress=10.0.0.5\r\nTimeout=500\r\n");
  EXPECT_EQ(ReadBytes(model_), PatchedModelFile("1"));
  EXPECT_EQ(ReadBytes(second), PatchedModelFile("1"));
  EXPECT_EQ(StoredSetting(), L"1");
  EXPECT_FALSE(IsOpen());
}

TEST_F(HandlerTest, UntickingAStoredFlagWritesZeroEverywhere) {
  StoreSetting(L"1");
  WriteBytes(model_, ModelFile("1"));
  TForm1& form = Open();
  Click(form.OnTopCB.Handle());
  Click(form.Button1.Handle());
  EXPECT_EQ(ReadBytes(model_), PatchedModelFile("0"));
  EXPECT_EQ(StoredSetting(), L"0");
}

// Abbrechen and the close box write nothing; the settings store keeps at most the keys that reading creates.
struct LeaveCase {
  const char* name;
  void (*leave)(TForm1& form);
};

const LeaveCase kLeaveCases[] = {
    {"Abbrechen", [](TForm1& form) { SendMessageW(form.Button2.Handle(), BM_CLICK, 0, 0); }},
    {"CloseBox", [](TForm1& form) { SendMessageW(form.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"TaskbarClose", [](TForm1&) { SendMessageW(win::Application::Instance().Handle(), WM_CLOSE, 0, 0); }},
};

void PrintTo(const LeaveCase& c, std::ostream* out) { *out << c.name; }

class LeaveTest : public HandlerTest, public testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTest, WritesNothing) {
  TForm1& form = Open();
  form.Edit1.SetText(L"10.0.0.5");
  Click(form.OnTopCB.Handle());
  GetParam().leave(form);
  Pump();
  EXPECT_FALSE(IsOpen());
  EXPECT_TRUE(quit_);
  EXPECT_EQ(ReadBytes(config_), kConfig);
  EXPECT_EQ(ReadBytes(model_), ModelFile("0"));
  EXPECT_TRUE(KeyExists(L"Software\\Tessavik\\Morvane"));
  EXPECT_FALSE(KeyExists(L"Software\\Tessavik\\Morvane\\Settings"));
  EXPECT_TRUE(boxes_.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveTest, testing::ValuesIn(kLeaveCases),
                         [](const testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

TEST_F(HandlerTest, FailingCommitShowsTheErrorAndStopsTheOkAction) {
  SetFileAttributesW(config_.c_str(), FILE_ATTRIBUTE_READONLY);
  TForm1& form = Open();
  Click(form.OnTopCB.Handle());
  Click(form.Button1.Handle());

  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, L"Datei " + config_ + L" kann nicht erstellt werden.");
  EXPECT_EQ(boxes_[0].caption, L"SPS-Konfigurierung");
  EXPECT_EQ(boxes_[0].flags, static_cast<UINT>(MB_OK | MB_ICONSTOP));
  EXPECT_EQ(boxes_[0].owner, app().Handle());
  EXPECT_TRUE(IsOpen());
  EXPECT_FALSE(quit_);
  EXPECT_EQ(ReadBytes(config_), kConfig);
  EXPECT_EQ(ReadBytes(model_), ModelFile("0"));
  EXPECT_EQ(StoredSetting(), L"<none>");

  // Once the file may be written, OK again goes all the way.
  SetFileAttributesW(config_.c_str(), FILE_ATTRIBUTE_NORMAL);
  Click(form.Button1.Handle());
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(ReadBytes(config_), kConfigAfterOk);
  EXPECT_EQ(ReadBytes(model_), PatchedModelFile("1"));
  EXPECT_EQ(StoredSetting(), L"1");
  EXPECT_FALSE(IsOpen());
}

TEST_F(HandlerTest, FailingModelFileLeavesTheDialogOpenAndTheSettingAsItWas) {
  WriteBytes(model_, "no marker here\n");
  TForm1& form = Open();
  Click(form.OnTopCB.Handle());
  Click(form.Button1.Handle());

  // A message ending in ')' gains no period.
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Listenindex überschreitet das Maximum (1)"});
  EXPECT_TRUE(IsOpen());
  EXPECT_TRUE(form.OnTopCB.Checked());
  EXPECT_TRUE(AlwaysOnTopFlag);
  EXPECT_FALSE(InitialAlwaysOnTopFlag);
  EXPECT_EQ(ReadBytes(config_), kConfigAfterOk);  // written before the patch
  EXPECT_EQ(ReadBytes(model_), "no marker here\n");
  EXPECT_EQ(StoredSetting(), L"<none>");
}

TEST_F(HandlerTest, MissingConfigurationFileIsShownAndTheDialogOpensWithAnEmptyField) {
  DeleteFileW(config_.c_str());
  TForm1& form = Open();
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Datei " + config_ + L" kann nicht geöffnet werden."});
  EXPECT_EQ(boxes_[0].caption, L"SPS-Konfigurierung");
  EXPECT_TRUE(IsOpen());
  EXPECT_EQ(form.Edit1.Text(), L"");

  // OK cannot write a file it could not read: the same error again, nothing written, still open.
  Click(form.Button1.Handle());
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_FALSE(testing_support::Exists(config_));
  EXPECT_EQ(StoredSetting(), L"<none>");
  EXPECT_TRUE(IsOpen());
}

TEST_F(HandlerTest, AnAddressLineThatOkAppendedIsReplacedByTheNextOk) {
  WriteBytes(config_, "Port=102\n");
  WriteBytes(model_, "no marker here\n");
  TForm1& form = Open();
  EXPECT_EQ(form.Edit1.Text(), L"");
  form.Edit1.SetText(L"10.0.0.5");
  Click(form.OnTopCB.Handle());
  Click(form.Button1.Handle());
  // The configuration is written before the model file fails, and the dialog stays open.
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Listenindex überschreitet das Maximum (1)"});
  EXPECT_EQ(ReadBytes(config_), "Port=102\r\nIPAddress=10.0.0.5\r\n");
  ASSERT_TRUE(IsOpen());

  WriteBytes(model_, ModelFile("0"));
  form.Edit1.SetText(L"10.0.0.6");
  Click(form.Button1.Handle());
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(ReadBytes(config_), "Port=102\r\nIPAddress=10.0.0.6\r\n");
  EXPECT_FALSE(IsOpen());
}

TEST_F(HandlerTest, AConfigurationFileUnreadableAtOpeningIsReadAgainByOk) {
  {
    FileHandle writer = testing_support::HoldForWriting(config_);
    ASSERT_TRUE(writer);
    Open();
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Datei " + config_ + L" kann nicht geöffnet werden."});
  EXPECT_EQ(form_->Edit1.Text(), L"");

  // Meanwhile the file gained a line: OK writes the address into what the file holds now.
  WriteBytes(config_, "Port=102\nRack=0\nIPAddress=192.168.0.1\n");
  form_->Edit1.SetText(L"10.0.0.5");
  Click(form_->Button1.Handle());
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(ReadBytes(config_), "Port=102\r\nRack=0\r\nIPAddress=10.0.0.5\r\n");
  EXPECT_FALSE(IsOpen());
}

TEST_F(HandlerTest, FailingSettingsStillLoadTheConfigurationAndALaterOkWorks) {
  const DWORD stored = 1;
  StoreSetting(REG_DWORD, &stored, sizeof stored);
  TForm1& form = Open();
  // The message ends in an apostrophe, which is below '.': no period.
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Ungültiger Datentyp für 'AlwaysOnTop'"});
  EXPECT_EQ(form.Edit1.Text(), L"192.168.0.1");
  EXPECT_FALSE(form.OnTopCB.Checked());
  EXPECT_TRUE(IsOpen());

  form.Edit1.SetText(L"10.0.0.7");
  Click(form.Button1.Handle());
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(ReadBytes(config_), "Port=102\r\nIPAddress=10.0.0.7\r\nTimeout=500\r\n");
  EXPECT_EQ(ReadBytes(model_), ModelFile("0"));
  EXPECT_EQ(StoredSetting(), L"0");
  EXPECT_FALSE(IsOpen());
}

TEST_F(HandlerTest, TheFieldReachesTheFileAsBytesOfTheCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of code page 1252";
  WriteBytes(config_,
             "IPAddress=Gr\xf6\xdf"
             "e\n");
  TForm1& form = Open();
  EXPECT_EQ(form.Edit1.Text(), L"Größe");
  form.Edit1.SetText(L"Tür 1");
  Click(form.Button1.Handle());
  EXPECT_EQ(ReadBytes(config_), "IPAddress=T\xfcr 1\r\n");
}

}  // namespace
