#include "win/folder_trust.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/texts.h"
#include "support/win_fixtures.h"
#include "win/text.h"

using namespace testing_support;

namespace {

std::wstring UserSidText(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return L"?";
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
  std::wstring result = text ? text : L"?";
  LocalFree(text);
  return result;
}

// The token of this user as a standard user has it under UAC: Administrators for denying only. Wine gives its
// user Administrators enabled, with which every DACL that grants Administrators grants the user too.
TokenHandle StandardUserToken() {
  TokenHandle own;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY, own.put()))
    return {};
  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
  SID_AND_ATTRIBUTES deny_only = {admins, 0};
  TokenHandle restricted;
  if (!CreateRestrictedToken(own.get(), 0, 1, &deny_only, 0, nullptr, 0, nullptr, restricted.put())) return {};
  TokenHandle impersonation;
  if (!DuplicateToken(restricted.get(), SecurityImpersonation, impersonation.put())) return {};
  return impersonation;
}

// "%U" in `sddl` stands for the token's user.
ACCESS_MASK ChangeableBySddl(std::wstring sddl, HANDLE token, ACCESS_MASK rights) {
  for (size_t at = sddl.find(L"%U"); at != std::wstring::npos; at = sddl.find(L"%U")) {
    sddl.replace(at, 2, UserSidText(token));
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    ADD_FAILURE() << "bad SDDL " << Narrow(sddl);
    return 0;
  }
  const ACCESS_MASK changeable = ChangeableRights(descriptor, token, rights);
  LocalFree(descriptor);
  return changeable;
}

struct DescriptorCase {
  const char* what;
  const wchar_t* sddl;
  bool changeable;  // by folder_rights::kChange
};

// Program Files as Windows sets it up, what Wine shows for Unix modes, and the ways an ordinary user gets in.
const DescriptorCase kDescriptorCases[] = {
    {"administrators' folder", L"O:SYG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)", false},
    {"owned by Administrators", L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)", false},
    {"Wine: root's 0755 seen by a user", L"O:ANG:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;AN)(A;OICI;0x1200a9;;;WD)", false},
    {"Wine: root's 0777 seen by a user", L"O:ANG:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;AN)(A;OICI;0x1301ff;;;WD)", true},
    {"Everyone generic all", L"O:SYG:SYD:P(A;;FA;;;SY)(A;;GA;;;WD)", true},
    {"Everyone generic write", L"O:SYG:SYD:P(A;;FA;;;SY)(A;;GW;;;WD)", true},
    {"Users modify", L"O:SYG:SYD:P(A;;FA;;;SY)(A;;0x1301bf;;;BU)", true},
    {"Authenticated Users create files", L"O:SYG:SYD:P(A;;FA;;;SY)(A;;0x100002;;;AU)", true},
    {"INTERACTIVE create folders", L"O:SYG:SYD:P(A;;FA;;;SY)(A;;0x100004;;;IU)", true},
    {"LOCAL delete children", L"O:SYG:SYD:P(A;;FA;;;SY)(A;;0x100040;;;S-1-2-0)", true},
    {"Domain Users write attributes", L"O:SYG:SYD:P(A;;FA;;;SY)(A;;0x100100;;;S-1-5-21-1-2-3-513)", true},
    {"Everyone change rights", L"O:SYG:SYD:P(A;;FA;;;SY)(A;;WD;;;WD)", true},
    {"Everyone full, for children only", L"O:SYG:SYD:P(A;;FA;;;SY)(A;OICIIO;FA;;;WD)(A;;FRFX;;;WD)", false},
    {"empty DACL", L"O:SYG:SYD:P", false},
    {"owned by the user", L"O:%UG:SYD:P(A;;FA;;;SY)(A;;FRFX;;;WD)", true},
    {"owned by the user, owner rights read only", L"O:%UG:SYD:P(A;;FA;;;SY)(A;;FR;;;OW)", true},
    {"owned by Users", L"O:BUG:SYD:P(A;;FA;;;SY)(A;;FRFX;;;WD)", true},
    {"the user may delete it", L"O:SYG:SYD:P(A;;FA;;;SY)(A;;0x110000;;;%U)", true},
    {"the user denied every change first", L"O:SYG:SYD:P(D;;0xd0156;;;%U)(A;;FA;;;%U)", false},
    {"the user denied writing only", L"O:SYG:SYD:P(D;;FW;;;%U)(A;;FA;;;%U)", true},
};

void PrintTo(const DescriptorCase& c, std::ostream* out) { *out << c.what; }

class FolderTrustDescriptor : public testing::TestWithParam<DescriptorCase> {};

TEST_P(FolderTrustDescriptor, CountsWhatOrdinaryUsersMayChange) {
  const TokenHandle token = StandardUserToken();
  ASSERT_TRUE(token);
  const ACCESS_MASK changeable = ChangeableBySddl(GetParam().sddl, token.get(), folder_rights::kChange);
  EXPECT_EQ(changeable != 0, GetParam().changeable) << std::hex << changeable;
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderTrustDescriptor, testing::ValuesIn(kDescriptorCases),
                         [](const testing::TestParamInfo<DescriptorCase>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c) name += isalnum(*c) ? *c : '_';
                           return name;
                         });

// A descriptor owned by SYSTEM, built by hand where Wine's SDDL falls short: a NULL DACL (everybody may do
// everything), an object entry (its SID behind a GUID).
class BuiltDescriptor {
 public:
  explicit BuiltDescriptor(bool with_dacl) {
    DWORD size = sizeof system_;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system_, &size);
    InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&descriptor_, system_, FALSE);
    SetSecurityDescriptorGroup(&descriptor_, system_, FALSE);
    InitializeAcl(acl(), sizeof acl_, ACL_REVISION_DS);
    SetSecurityDescriptorDacl(&descriptor_, TRUE, with_dacl ? acl() : nullptr, FALSE);
  }
  PACL acl() { return reinterpret_cast<PACL>(acl_); }
  PSECURITY_DESCRIPTOR get() { return &descriptor_; }

 private:
  SECURITY_DESCRIPTOR descriptor_;
  alignas(DWORD) BYTE system_[SECURITY_MAX_SID_SIZE];
  alignas(DWORD) BYTE acl_[512];
};

TEST(FolderTrust, ANullDaclLetsEverybodyChange) {
  const TokenHandle token = StandardUserToken();
  ASSERT_TRUE(token);
  BuiltDescriptor null_dacl(false);
  EXPECT_EQ(ChangeableRights(null_dacl.get(), token.get(), folder_rights::kChange), folder_rights::kChange);
}

TEST(FolderTrust, CountsObjectEntriesForEveryone) {
  const TokenHandle token = StandardUserToken();
  ASSERT_TRUE(token);
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
  GUID object_type = {0xbf967a86, 0x0de6, 0x11d0, {0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2}};
  // Laid out by hand: Wine has no AddAccessAllowedObjectAce.
  alignas(DWORD) BYTE ace[sizeof(ACCESS_ALLOWED_OBJECT_ACE) + SECURITY_MAX_SID_SIZE] = {};
  auto* object_ace = reinterpret_cast<ACCESS_ALLOWED_OBJECT_ACE*>(ace);
  object_ace->Header.AceType = ACCESS_ALLOWED_OBJECT_ACE_TYPE;
  object_ace->Mask = FILE_ADD_FILE;
  object_ace->Flags = ACE_OBJECT_TYPE_PRESENT;
  object_ace->ObjectType = object_type;
  const DWORD sid_offset = offsetof(ACCESS_ALLOWED_OBJECT_ACE, InheritedObjectType);
  CopySid(SECURITY_MAX_SID_SIZE, ace + sid_offset, everyone);
  object_ace->Header.AceSize = static_cast<WORD>(sid_offset + GetLengthSid(everyone));
  BuiltDescriptor descriptor(true);
  ASSERT_TRUE(AddAce(descriptor.acl(), ACL_REVISION_DS, MAXDWORD, ace, object_ace->Header.AceSize));
  // Windows' AccessCheck passes over object entries and the walk of the DACL finds it; Wine's fails on them,
  // which counts every right.
  EXPECT_NE(ChangeableRights(descriptor.get(), token.get(), folder_rights::kChange) & FILE_ADD_FILE, 0u);
}

TEST(FolderTrust, AFolderAboveCountsOnlyWhatReplacesTheOneBelow) {
  const TokenHandle token = StandardUserToken();
  ASSERT_TRUE(token);
  // C:\ as Windows sets it up: every user may make folders in it, but not remove or rename what is there.
  const wchar_t* drive_root =
      L"O:SYG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;0x100004;;;AU)";
  EXPECT_EQ(ChangeableBySddl(drive_root, token.get(), folder_rights::kReplace), 0u);
  EXPECT_EQ(ChangeableBySddl(drive_root, token.get(), folder_rights::kChange), DWORD{FILE_ADD_SUBDIRECTORY});
  EXPECT_EQ(ChangeableBySddl(L"O:SYG:SYD:P(A;;0x100040;;;BU)", token.get(), folder_rights::kReplace),
            DWORD{FILE_DELETE_CHILD});
}

TEST(FolderTrust, AccessCheckGivesTheOwnerTheRightToChangeTheRights) {
  const TokenHandle token = StandardUserToken();
  ASSERT_TRUE(token);
  std::wstring sddl = L"O:" + UserSidText(token.get()) + L"G:SYD:P(A;;FRFX;;;WD)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  PRIVILEGE_SET privileges;
  DWORD privileges_size = sizeof privileges;
  DWORD granted = 0;
  BOOL status = FALSE;
  ASSERT_TRUE(AccessCheck(descriptor, token.get(), MAXIMUM_ALLOWED, &mapping, &privileges, &privileges_size, &granted,
                          &status));
  LocalFree(descriptor);
  EXPECT_EQ(granted & (READ_CONTROL | WRITE_DAC), DWORD{READ_CONTROL | WRITE_DAC}) << std::hex << granted;
}

struct ChainCase {
  const wchar_t* folder;
  std::vector<std::wstring> chain;
};

TEST(FolderTrust, WalksUpToTheRoot) {
  const ChainCase cases[] = {
      {L"C:\\a\\b", {L"C:\\a\\b", L"C:\\a", L"C:\\"}},
      {L"C:\\a\\b\\", {L"C:\\a\\b", L"C:\\a", L"C:\\"}},
      {L"C:\\", {L"C:\\"}},
      {L"\\\\srv\\share\\a", {L"\\\\srv\\share\\a", L"\\\\srv\\share\\"}},
      {L"\\\\?\\C:\\a", {L"\\\\?\\C:\\a", L"\\\\?\\C:\\"}},
      {L"\\\\?\\UNC\\srv\\share\\a\\b",
       {L"\\\\?\\UNC\\srv\\share\\a\\b", L"\\\\?\\UNC\\srv\\share\\a", L"\\\\?\\UNC\\srv\\share\\"}},
  };
  for (const ChainCase& c : cases) EXPECT_EQ(FolderAndAbove(c.folder), c.chain) << Narrow(c.folder);
}

// Under Wine as root every folder reads as owned by the Wine user, which is the test's user: its own folders.
TEST(FolderTrust, RefusesAFolderOfTheUserEvenWithItsRightsLockedDown) {
  TempDir dir;
  const TokenHandle own = OwnToken();
  ASSERT_TRUE(own);
  EXPECT_EQ(UntrustedFolderReason(dir.path(), own.get()), msg::FolderChangeable(Narrow(dir.path())));

  // Only SYSTEM and Administrators may change it now; its owner still may give itself the rights back.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  std::wstring path = dir.path();
  EXPECT_EQ(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  dacl, nullptr),
            DWORD{ERROR_SUCCESS});
  LocalFree(descriptor);
  const TokenHandle standard = StandardUserToken();
  EXPECT_EQ(UntrustedFolderReason(dir.path() + L"\\", standard.get()), msg::FolderChangeable(Narrow(dir.path())));
}

TEST(FolderTrust, RefusesWithoutAStarterOrWithoutRights) {
  TempDir dir;
  EXPECT_EQ(UntrustedFolderReason(dir.path(), nullptr), msg::StarterUnknown());
  const TokenHandle own = OwnToken();
  const std::wstring missing = dir.path() + L"\\fehlt";
  const std::optional<std::string> reason = UntrustedFolderReason(missing, own.get());
  EXPECT_TRUE(reason == msg::FolderRightsUnreadable(Narrow(missing), ERROR_FILE_NOT_FOUND) ||
              reason == msg::FolderRightsUnreadable(Narrow(missing), ERROR_PATH_NOT_FOUND))
      << reason.value_or("nothing");
}

TEST(FolderTrust, OwnTokenIsThisProcessUser) {
  const TokenHandle own = OwnToken();
  ASSERT_TRUE(own);
  TokenHandle process;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, process.put()));
  EXPECT_EQ(UserSidText(own.get()), UserSidText(process.get()));
}

// A process of this program's, started suspended, and ended when it goes.
class SuspendedChild {
 public:
  SuspendedChild() {
    std::wstring command = L"\"" + ModuleFileName() + L"\" --gtest_list_tests";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                       &info_)) {
      CloseHandle(info_.hThread);
    }
  }
  ~SuspendedChild() { End(); }
  DWORD pid() const { return info_.dwProcessId; }
  void End() {
    if (info_.hProcess == nullptr) return;
    TerminateProcess(info_.hProcess, 0);
    WaitForSingleObject(info_.hProcess, 10000);
    CloseHandle(info_.hProcess);
    info_.hProcess = nullptr;
  }
  static std::wstring ModuleFileName() {
    wchar_t path[MAX_PATH];
    return std::wstring(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  }

 private:
  PROCESS_INFORMATION info_ = {};
};

TEST(FolderTrust, NoTokenOfANewerOrEndedProcess) {
  EXPECT_FALSE(TokenOfEarlierProcess(0));
  SuspendedChild child;
  ASSERT_NE(child.pid(), 0u);
  // Started after this process, it cannot be the one that started it: a parent's id given to a new process.
  EXPECT_FALSE(TokenOfEarlierProcess(child.pid()));
  const DWORD gone = child.pid();
  child.End();
  EXPECT_FALSE(TokenOfEarlierProcess(gone));
}

// The child side of the next tests: run alone, with the variable set, it checks that it finds its starter and
// ends with the exit code that says so (gtest's own codes could not tell it from a filter that matched nothing).
constexpr wchar_t kParentVariable[] = L"SPS_FOLDER_TRUST_PARENT";
constexpr UINT kFoundStarter = 42;
constexpr UINT kNoStarter = 43;

TEST(FolderTrustChild, FindsItsStarter) {
  wchar_t parent[32];
  if (GetEnvironmentVariableW(kParentVariable, parent, 32) == 0) GTEST_SKIP() << "the child side of StarterToken";
  const bool parent_right = ParentProcessId() == std::wcstoul(parent, nullptr, 10);
  const TokenHandle starter = StarterToken();
  const TokenHandle own = OwnToken();
  const bool found = parent_right && starter && UserSidText(starter.get()) == UserSidText(own.get());
  ExitProcess(found ? kFoundStarter : kNoStarter);
}

class StarterTokenTest : public testing::Test {
 protected:
  void SetUp() override { SetEnvironmentVariableW(kParentVariable, std::to_wstring(GetCurrentProcessId()).c_str()); }
  void TearDown() override { SetEnvironmentVariableW(kParentVariable, nullptr); }
  static DWORD Wait(HANDLE process) {
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
  }
  static constexpr wchar_t kChildFilter[] = L"--gtest_filter=FolderTrustChild.FindsItsStarter";
};

TEST_F(StarterTokenTest, FoundByAChild) {
  std::wstring command = L"\"" + SuspendedChild::ModuleFileName() + L"\" " + kChildFilter;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  CloseHandle(info.hThread);
  EXPECT_EQ(Wait(info.hProcess), kFoundStarter);
}

// As the program starts its run with administrator rights; under Wine "runas" starts it as the same user.
TEST_F(StarterTokenTest, FoundByAChildStartedWithRunas) {
  const std::wstring file = SuspendedChild::ModuleFileName();
  SHELLEXECUTEINFOW execute = {};
  execute.cbSize = sizeof execute;
  execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  execute.lpVerb = L"runas";
  execute.lpFile = file.c_str();
  execute.lpParameters = kChildFilter;
  execute.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteExW(&execute)) << GetLastError();
  ASSERT_NE(execute.hProcess, nullptr);
  EXPECT_EQ(Wait(execute.hProcess), kFoundStarter);
}

}  // namespace

// Run as an ordinary user (tests/unit/win/folder_trust_as_user.sh, as root, with the folders it makes), where
// Wine shows other users' folders as Windows shows administrators' ones; skipped elsewhere.
class FolderTrustAsUser : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    if (GetEnvironmentVariableW(L"SPS_FOLDER_TRUST_AS_USER", base, MAX_PATH) == 0) {
      GTEST_SKIP() << "run by folder_trust_as_user.sh as an ordinary user";
    }
    base_ = base;
    own_ = OwnToken();
    ASSERT_TRUE(own_);
  }
  std::optional<std::string> Reason(const std::wstring& folder) {
    return UntrustedFolderReason(base_ + L"\\" + folder, own_.get());
  }
  std::string Shown(const std::wstring& folder) { return Narrow(base_ + L"\\" + folder); }

  std::wstring base_;
  TokenHandle own_;
};

TEST_F(FolderTrustAsUser, AcceptsAFolderOfAnotherUserThatOthersMayOnlyRead) {
  EXPECT_EQ(Reason(L"root755"), std::nullopt);
}

TEST_F(FolderTrustAsUser, RefusesAFolderEveryoneMayWrite) {
  EXPECT_EQ(Reason(L"root777"), msg::FolderChangeable(Shown(L"root777")));
}

TEST_F(FolderTrustAsUser, RefusesTheUsersOwnFolder) { EXPECT_EQ(Reason(L"own"), msg::FolderChangeable(Shown(L"own"))); }

TEST_F(FolderTrustAsUser, RefusesAFolderInsideOneEveryoneMayWrite) {
  EXPECT_EQ(Reason(L"root777\\root755"), msg::FolderChangeable(Shown(L"root777")));
}
