#include "win/folder_trust.h"

#include <aclapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/paths.h"
#include "core/texts.h"
#include "win/full_path.h"
#include "win/text.h"

namespace {

// What the file system means by GENERIC_* in a file's or folder's ACE.
GENERIC_MAPPING FileMapping() { return {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS}; }

// A SID from its parts, on the stack: S-1-<authority>-<sub>...
class WellKnownSid {
 public:
  WellKnownSid(BYTE authority, std::initializer_list<DWORD> subs) {
    SID_IDENTIFIER_AUTHORITY id = {{0, 0, 0, 0, 0, authority}};
    InitializeSid(sid(), &id, static_cast<BYTE>(subs.size()));
    BYTE i = 0;
    for (DWORD sub : subs) *GetSidSubAuthority(sid(), i++) = sub;
  }
  PSID sid() { return bytes_; }

 private:
  alignas(DWORD) BYTE bytes_[SECURITY_MAX_SID_SIZE] = {};
};

// Groups that every ordinary user of a machine, or every user of its domain, belongs to.
bool IsOrdinaryUsersGroup(PSID sid) {
  WellKnownSid groups[] = {
      {1, {0}},                                                     // Everyone
      {2, {0}},                                                     // LOCAL
      {2, {1}},                                                     // CONSOLE LOGON
      {5, {4}},                                                     // INTERACTIVE
      {5, {11}},                                                    // Authenticated Users
      {5, {14}},                                                    // REMOTE INTERACTIVE LOGON
      {5, {15}},                                                    // This Organization
      {5, {113}},                                                   // Local account
      {5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}},   // Users
      {5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_GUESTS}},  // Guests
  };
  for (WellKnownSid& group : groups) {
    if (EqualSid(sid, group.sid())) return true;
  }
  // Domain Users and Domain Guests of any domain; on a machine outside a domain its group "None" holds every
  // local user.
  static SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  if (std::memcmp(GetSidIdentifierAuthority(sid), &nt, sizeof nt) != 0) return false;
  const BYTE count = *GetSidSubAuthorityCount(sid);
  if (count < 2 || *GetSidSubAuthority(sid, 0) != SECURITY_NT_NON_UNIQUE) return false;
  const DWORD rid = *GetSidSubAuthority(sid, count - 1u);
  return rid == DOMAIN_GROUP_RID_USERS || rid == DOMAIN_GROUP_RID_GUESTS;
}

// The SID and mask of an allowing ACE, whatever its layout; false for other ACEs.
bool AllowingAce(const ACE_HEADER* header, ACCESS_MASK& mask, PSID& sid) {
  switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
      auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
      mask = ace->Mask;
      sid = const_cast<DWORD*>(&ace->SidStart);
      return true;
    }
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
      auto* ace = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(header);
      mask = ace->Mask;
      // The GUIDs are there only when their flags say so; the SID follows them.
      auto* at = reinterpret_cast<const BYTE*>(&ace->ObjectType);
      if (ace->Flags & ACE_OBJECT_TYPE_PRESENT) at += sizeof(GUID);
      if (ace->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) at += sizeof(GUID);
      sid = const_cast<BYTE*>(at);
      return true;
    }
    default:
      return false;
  }
}

// The rights the DACL grants ordinary users' groups on the object itself (inherit-only entries are for its
// children), GENERIC_* bits mapped. Denying entries are not subtracted: such a DACL is refused anyway.
ACCESS_MASK GrantedToOrdinaryUsers(const ACL* dacl) {
  ACCESS_MASK granted = 0;
  GENERIC_MAPPING mapping = FileMapping();
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(const_cast<ACL*>(dacl), i, &ace)) return FILE_ALL_ACCESS;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    ACCESS_MASK mask = 0;
    PSID sid = nullptr;
    if ((header->AceFlags & INHERIT_ONLY_ACE) || !AllowingAce(header, mask, sid)) continue;
    if (!IsValidSid(sid) || !IsOrdinaryUsersGroup(sid)) continue;
    MapGenericMask(&mask, &mapping);
    granted |= mask;
  }
  return granted;
}

// What AccessCheck grants the token at most; all on a failed check.
ACCESS_MASK GrantedToToken(PSECURITY_DESCRIPTOR descriptor, HANDLE token) {
  GENERIC_MAPPING mapping = FileMapping();
  // Room for the privileges the check may name (SeTakeOwnership, SeSecurity).
  alignas(PRIVILEGE_SET) BYTE privileges[sizeof(PRIVILEGE_SET) + 8 * sizeof(LUID_AND_ATTRIBUTES)];
  DWORD privileges_size = sizeof privileges;
  ACCESS_MASK granted = 0;
  BOOL status = FALSE;
  if (!AccessCheck(descriptor, token, MAXIMUM_ALLOWED, &mapping, reinterpret_cast<PRIVILEGE_SET*>(privileges),
                   &privileges_size, &granted, &status)) {
    return FILE_ALL_ACCESS;
  }
  return status ? granted : 0;
}

// Whether the descriptor's owner is the token's user or one of its enabled groups, or a group of all users.
bool OwnedByTokenOrOrdinaryUsers(PSECURITY_DESCRIPTOR descriptor, HANDLE token) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) return true;
  if (IsOrdinaryUsersGroup(owner)) return true;
  BOOL member = FALSE;
  if (!CheckTokenMembership(token, owner, &member)) return true;
  return member != FALSE;
}

// The folder's security descriptor (owner, group, DACL), freed when it goes.
struct LocalMemoryTraits {
  static bool IsValid(PSECURITY_DESCRIPTOR p) { return p != nullptr; }
  static void Close(PSECURITY_DESCRIPTOR p) { LocalFree(p); }
};
using SecurityDescriptor = UniqueHandle<PSECURITY_DESCRIPTOR, LocalMemoryTraits>;

DWORD ReadDescriptor(const std::wstring& folder, SecurityDescriptor& descriptor) {
  std::wstring path = CallablePath(folder);
  return GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, nullptr, nullptr, descriptor.put());
}

// The length of the root at the path's start ("C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\"),
// or 0 when the path has no root of these kinds.
size_t RootLength(const std::wstring& path) {
  size_t start = 0;
  bool unc = false;
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    start = 8;
    unc = true;
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    start = 4;
  } else if (path.rfind(L"\\\\", 0) == 0) {
    start = 2;
    unc = true;
  }
  if (!unc) return path.size() >= start + 3 && path[start + 1] == L':' && path[start + 2] == L'\\' ? start + 3 : 0;
  const size_t server_end = path.find(L'\\', start);
  if (server_end == std::wstring::npos || server_end == start) return 0;
  const size_t share_end = path.find(L'\\', server_end + 1);
  if (share_end == server_end + 1) return 0;
  return share_end == std::wstring::npos ? path.size() : share_end + 1;
}

using ProcessHandle = UniqueHandle<HANDLE, KernelHandleTraits>;

TokenHandle ImpersonationTokenOf(HANDLE process) {
  TokenHandle primary;
  if (!OpenProcessToken(process, TOKEN_QUERY | TOKEN_DUPLICATE, primary.put())) return {};
  TokenHandle impersonation;
  if (!DuplicateToken(primary.get(), SecurityImpersonation, impersonation.put())) return {};
  return impersonation;
}

bool CreationTime(HANDLE process, ULONGLONG& time) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  time = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return true;
}

}  // namespace

ACCESS_MASK ChangeableRights(PSECURITY_DESCRIPTOR descriptor, HANDLE token, ACCESS_MASK rights) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!IsValidSecurityDescriptor(descriptor) || !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) ||
      !present || dacl == nullptr) {
    return rights;
  }
  if (OwnedByTokenOrOrdinaryUsers(descriptor, token)) return rights;
  return (GrantedToToken(descriptor, token) | GrantedToOrdinaryUsers(dacl)) & rights;
}

std::vector<std::wstring> FolderAndAbove(const std::wstring& folder) {
  const size_t root = RootLength(folder);
  std::wstring path = folder;
  while (path.size() > root && path.back() == L'\\') path.pop_back();
  std::vector<std::wstring> chain{path};
  while (path.size() > root) {
    const size_t separator = path.find_last_of(L'\\');
    if (separator == std::wstring::npos) break;
    path.resize(std::max(separator, root));
    chain.push_back(path);
  }
  return chain;
}

std::optional<std::string> UntrustedFolderReason(const std::wstring& folder, HANDLE token) {
  if (token == nullptr) return msg::StarterUnknown();
  const std::vector<std::wstring> chain = FolderAndAbove(FullPath(folder));
  for (size_t i = 0; i < chain.size(); ++i) {
    SecurityDescriptor descriptor;
    const DWORD error = ReadDescriptor(chain[i], descriptor);
    if (error != ERROR_SUCCESS) return msg::FolderRightsUnreadable(WideToUtf8(chain[i]), error);
    const ACCESS_MASK rights = i == 0 ? folder_rights::kChange : folder_rights::kReplace;
    if (ChangeableRights(descriptor.get(), token, rights) != 0) return msg::FolderChangeable(WideToUtf8(chain[i]));
  }
  return std::nullopt;
}

DWORD ParentProcessId() {
  using QueryInformationProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  const auto query = reinterpret_cast<QueryInformationProcess>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION info{};
  ULONG size = 0;
  if (query == nullptr || query(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, &size) < 0) return 0;
  return static_cast<DWORD>(info.InheritedFromUniqueProcessId);
}

TokenHandle TokenOfEarlierProcess(DWORD pid) {
  if (pid == 0) return {};
  ProcessHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) process.reset(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
  if (!process) return {};
  // While we hold the handle the id stays this process's; created after us it cannot have started us.
  ULONGLONG theirs = 0;
  ULONGLONG ours = 0;
  if (!CreationTime(process.get(), theirs) || !CreationTime(GetCurrentProcess(), ours) || theirs > ours) return {};
  return ImpersonationTokenOf(process.get());
}

TokenHandle StarterToken() { return TokenOfEarlierProcess(ParentProcessId()); }

TokenHandle OwnToken() { return ImpersonationTokenOf(GetCurrentProcess()); }
