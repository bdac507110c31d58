// Which file a name or a descriptor leads to: its device and inode, the
// same for every name of a file and different for every other file.
#ifndef COMMON_FILE_ID_H_
#define COMMON_FILE_ID_H_

#include <sys/stat.h>
#include <sys/types.h>

namespace common {

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;

  static FileId Of(const struct stat& st) { return {st.st_dev, st.st_ino}; }
  friend bool operator==(const FileId&, const FileId&) = default;
};

}  // namespace common

#endif  // COMMON_FILE_ID_H_
