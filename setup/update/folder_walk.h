// Walking a path on the disk one folder at a time, under the rule for links:
// a link owned by root or by the installation's owner is followed, any other
// link is refused (ELOOP) before anything is opened through it. Each step
// opens the next name relative to the folder opened before it, so a name
// swapped for a link midway cannot take the walk anywhere else.
#ifndef SETUP_UPDATE_FOLDER_WALK_H_
#define SETUP_UPDATE_FOLDER_WALK_H_

#include <sys/stat.h>

#include <optional>
#include <string>

#include "common/unique_fd.h"

namespace setup {

using common::UniqueFd;

// Whose links are followed.
struct LinkTrust {
  unsigned installation_owner = 0;
  bool Trusts(unsigned owner) const { return owner == 0 || owner == installation_owner; }
};

// As many links as one path may take, as the kernel allows.
inline constexpr int kMaxLinks = 40;

// Opens, for reading, the folder `path` leads to from the folder open as
// `start` (an absolute path starts at the root). Trusted links along it are
// followed, at most `*links_left` of them in all. Throws FileError naming
// `shown`.
UniqueFd OpenFolderAlong(int start, const std::string& path, const LinkTrust& trust,
                         int* links_left, const std::string& shown);

// What a name holds, looked at without following it.
struct LookedAt {
  UniqueFd at;  // a path-only descriptor of the name itself
  struct stat st;
  std::optional<std::string> link;  // the text of a trusted link
};

// Looks at `name` in the folder open as `folder`; for a link, takes one of
// `*links_left`. Throws FileError naming `shown`: ELOOP for an untrusted
// link or one link too many, the lookup's own error otherwise.
LookedAt LookWithoutFollowing(int folder, const std::string& name, const LinkTrust& trust,
                              int* links_left, const std::string& shown);

}  // namespace setup

#endif  // SETUP_UPDATE_FOLDER_WALK_H_
