// Modes on the disk: what counts as read-only, and a mode set through the
// descriptor of the very file looked at, never again by its name.
#ifndef SETUP_UPDATE_FILE_MODES_H_
#define SETUP_UPDATE_FILE_MODES_H_

#include <sys/stat.h>

#include <optional>

#include "common/unique_fd.h"
#include "update/file_system.h"
#include "update/folder_walk.h"

namespace setup {

inline bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// A file with more than one name may be a hard link to a file outside the
// installation (where the kernel lets anyone make one): it is never written,
// replaced or given the write bit.
inline bool HasOtherNames(const struct stat& st) { return st.st_nlink > 1; }

// The error for a name that holds something other than a regular file.
inline int NotARegularFile(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return EINVAL;
}

// The mode is changed through the descriptor of the very file looked at,
// whatever its name holds by now; `at` names the file in messages.
void SetModeOf(int file, mode_t mode, const FileLocation& at);

// A read-only file the scan holds by a path-only descriptor.
class DiskHeldFile : public HeldFile {
 public:
  DiskHeldFile(unsigned mode, UniqueFd fd) : HeldFile(mode), fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// The file at `file`, opened without following a link, as a path-only
// descriptor; nothing when no file has that name.
std::optional<UniqueFd> LookAt(const FileLocation& file, struct stat* st);

}  // namespace setup

#endif  // SETUP_UPDATE_FILE_MODES_H_
