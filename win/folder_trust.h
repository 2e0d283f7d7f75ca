#pragma once
// Whether the run with administrator rights may save in a folder: only where no ordinary user can change what
// lies in the folder, nor put another folder in its place by changing one above it. Someone who could would
// plant files or links there for the privileged run to write through.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "win/handle.h"

// A token for AccessCheck (an impersonation token), closed when it goes.
using TokenHandle = UniqueHandle<HANDLE, KernelHandleTraits>;

namespace folder_rights {
// Rights on the folder itself that change it: create files (and so links) or subfolders, delete or rename what
// is in it, write its extended attributes or attributes (with them a reparse point, hidden, read-only), delete
// or rename the folder, change its rights or owner. Reading, listing and traversing do not.
constexpr ACCESS_MASK kChange = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
// Rights on a folder above it that let one rename the way to the folder away and put another folder there.
// Creating new entries alone does not: every user may make folders in C:\.
constexpr ACCESS_MASK kReplace = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
}  // namespace folder_rights

// The part of `rights` that someone without administrator rights may use on an object with the security
// descriptor `descriptor` (owner, group and DACL): what AccessCheck grants `token` (an impersonation token),
// all of `rights` when the owner is the token's user or one of its enabled groups (an owner may always change
// the rights), and what the DACL's allowing entries that apply to the object itself grant to a group every
// ordinary user belongs to (Everyone, Users, Authenticated Users, INTERACTIVE, LOCAL, Domain Users, ...;
// regardless of denying entries). A missing (NULL) DACL, an ordinary group as owner or a failed check give
// all of `rights`. 0: nobody without administrator rights may.
ACCESS_MASK ChangeableRights(PSECURITY_DESCRIPTOR descriptor, HANDLE token, ACCESS_MASK rights);

// The folder and every folder above it up to its root ("C:\", "\\server\share\" or their "\\?\" forms), the
// folder first, without a separator at the end except at the root. `folder` is absolute and normalised.
std::vector<std::wstring> FolderAndAbove(const std::wstring& folder);

// Why the run with administrator rights must not save in `folder` (absolute) when `token`'s user started it,
// as the message to show (UTF-8), or nothing when neither that user nor any ordinary user can change the folder
// (folder_rights::kChange) or a folder above it (folder_rights::kReplace). A null `token` (the starter is
// unknown) and rights that cannot be read are reasons too.
std::optional<std::string> UntrustedFolderReason(const std::wstring& folder, HANDLE token);

// The id of the process that started this one, or 0 when Windows does not tell (under Wine: a program started
// from a Unix shell). A program started with the verb "runas" has the program that asked as its parent.
DWORD ParentProcessId();
// An impersonation token of process `pid` for AccessCheck when that process was started no later than this one
// (the id of a process that ended may name a newer one), else none: gone, newer, or its token unreadable.
TokenHandle TokenOfEarlierProcess(DWORD pid);
// The token of the user who started this process: TokenOfEarlierProcess(ParentProcessId()).
TokenHandle StarterToken();
// This process's own token as an impersonation token; none when it cannot be read.
TokenHandle OwnToken();

// Whether the run with administrator rights may save in a folder, for one user: an interface, asked for real by
// Win32FolderTrust; a test answers for folders of its own, which its user can always change.
class FolderTrustApi {
 public:
  virtual ~FolderTrustApi() = default;
  // As UntrustedFolderReason: the message, or nothing when the folder may be trusted.
  virtual std::optional<std::string> UntrustedReason(const std::wstring& folder) const = 0;
};

// UntrustedFolderReason against the token of `token_source` (StarterToken or OwnToken), taken when a folder is
// first asked about: the start of a run that never asks pays nothing for it.
class Win32FolderTrust : public FolderTrustApi {
 public:
  explicit Win32FolderTrust(TokenHandle (*token_source)()) : token_source_(token_source) {}
  std::optional<std::string> UntrustedReason(const std::wstring& folder) const override {
    if (!asked_) {
      token_ = token_source_();
      asked_ = true;
    }
    return UntrustedFolderReason(folder, token_.get());
  }

 private:
  TokenHandle (*token_source_)();
  mutable TokenHandle token_;
  mutable bool asked_ = false;
};
