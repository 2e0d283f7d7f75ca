// A save replaces the bytes, not the file's identity: the file that takes the old one's name carries its
// rights. Under Wine the DACL stands for the Unix mode (Everyone's entry for the "other" bits), so a file that
// everybody could write stays writable by everybody after a save as root.

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/line_file.h"
#include "support/instant_files.h"
#include "support/line_lists.h"
#include "support/win_fixtures.h"

using namespace testing_support;

namespace {

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

// An access-allowed entry as the test compares it.
struct Entry {
  std::string sid;
  DWORD mask;
  BYTE flags;
  bool operator==(const Entry& other) const { return sid == other.sid && mask == other.mask && flags == other.flags; }
};

void PrintTo(const Entry& e, std::ostream* out) {
  *out << e.sid << " mask 0x" << std::hex << e.mask << " flags 0x" << static_cast<int>(e.flags) << std::dec;
}

std::string SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "<bad sid>";
  const std::unique_ptr<void, LocalFreeDeleter> owned(text);
  return Narrow(text);
}

struct Rights {
  std::vector<Entry> entries;
  bool is_protected = false;
};

Rights RightsOf(const std::wstring& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  Rights rights;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &raw) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot read the rights of the test file";
    return rights;
  }
  const std::unique_ptr<void, LocalFreeDeleter> descriptor(raw);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(raw, &control, &revision);
  rights.is_protected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    rights.entries.push_back({SidText(&allowed->SidStart), allowed->Mask, header->AceFlags});
  }
  return rights;
}

DWORD EveryonesAccess(const Rights& rights) {
  DWORD access = 0;
  for (const Entry& e : rights.entries) {
    if (e.sid == "S-1-1-0") access |= e.mask;
  }
  return access;
}

// Sets the file's DACL from SDDL ("D:P(A;;FA;;;SY)..."), protected or not as the text says.
void SetRights(const std::wstring& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR raw = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &raw, nullptr));
  const std::unique_ptr<void, LocalFreeDeleter> descriptor(raw);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(raw, &present, &dacl, &defaulted));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(raw, &control, &revision);
  const SECURITY_INFORMATION protection =
      (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | protection, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
}

class SaveRightsTest : public testing::Test {
 protected:
  SaveRightsTest() : path_(dir_ / L"ZVS7DRV.CFG") { WriteBytes(path_, "IPAddress=1.1.1.1\r\n"); }

  void Save() { SaveLines(ListOf({"IPAddress=10.0.0.2"}), path_, files_); }

  TempDir dir_;
  std::wstring path_;
  InstantFiles files_;
};

TEST_F(SaveRightsTest, AFileEverybodyMayWriteStaysSoAfterASave) {
  // SYSTEM and the owner full, Everyone reading and writing: Wine makes that the Unix mode's "other" bits.
  SetRights(path_, L"D:P(A;;FA;;;SY)(A;;FA;;;OW)(A;;FRFW;;;WD)");
  ASSERT_NE(EveryonesAccess(RightsOf(path_)) & FILE_WRITE_DATA, 0u) << "Everyone's write not kept by the system";
  Save();
  EXPECT_EQ(ReadBytes(path_), "IPAddress=10.0.0.2\r\n");
  EXPECT_NE(EveryonesAccess(RightsOf(path_)) & FILE_WRITE_DATA, 0u);
  EXPECT_EQ(SearchNames(dir_.path() + L"\\*").size(), 1u);
}

TEST_F(SaveRightsTest, AnExplicitDaclReadsBackTheSameAfterASave) {
  // Two entries of our own, protected from the folder's: SYSTEM and Everyone full. Wine keeps of them what the
  // Unix mode can hold, which still differs from what a new file in the folder gets.
  SetRights(path_, L"D:P(A;;FA;;;SY)(A;;FA;;;WD)");
  const Rights before = RightsOf(path_);
  const std::wstring plain = dir_ / L"neu.cfg";
  WriteBytes(plain, "x");
  ASSERT_NE(before.entries, RightsOf(plain).entries) << "the entries are not kept by the system";
  Save();
  const Rights after = RightsOf(path_);
  EXPECT_EQ(after.entries, before.entries);
  EXPECT_EQ(after.is_protected, before.is_protected);
}

}  // namespace
