// Walking a path on the disk one folder at a time, under the rule for links
// (LinkTrust): a link the rule trusts is followed, any other link is refused
// (ELOOP) before anything is opened through it. Each step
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

// Whose links are followed. Run by root, only a link that root made and that
// nobody else could have put where it is: owned by root, with one name only
// (a hard link to it could lie anywhere), in a folder of root's that nobody
// else may change (no write bit for group or others, or the sticky bit, which
// keeps others from renaming root's entries). Run by another user, links of
// root and of the installation's owner, with one name.
struct LinkTrust {
  unsigned installation_owner = 0;
  bool as_root = false;
  // Whether files of `owner` count as written by root or the installation's
  // owner.
  bool Trusts(unsigned owner) const { return owner == 0 || owner == installation_owner; }
  // Whether the link looked at as `link`, found in the folder looked at as
  // `folder`, is followed.
  bool Follows(const struct stat& link, const struct stat& folder) const;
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
