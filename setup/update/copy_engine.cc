#include "update/copy_engine.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/write_all.h"
#include "update/disk_folder.h"
#include "update/extended_attributes.h"
#include "update/file_modes.h"

namespace setup {
namespace {

// Fallback for file systems without in-kernel copies.
void CopyByBuffer(int in, int out, std::size_t chunk, const std::string& destination,
                  const std::function<void()>& after_chunk) {
  std::vector<char> buffer(std::min(chunk, std::size_t{4} << 20));
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowErrno(destination);
    if (got == 0) return;
    if (int error = common::WriteAll(out, buffer.data(), static_cast<std::size_t>(got)))
      Throw(error, destination);
    after_chunk();
  }
}

bool IsUnsupportedCopy(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

// Starts writing what was just copied to the disk without waiting for it, so
// that the disk works while the next chunk is copied and the flush at the
// end has little left to do. Only a hint: the flush reports any error.
void StartWriteBack(int out, off_t from, off_t length) {
  ::sync_file_range(out, from, length, SYNC_FILE_RANGE_WRITE);
}

// Moves chunks with one in-kernel call until the end of the file. Returns
// false, having copied nothing, when the call does not work between these
// two files, so that the caller can try the next way.
template <typename Call>
bool CopyInKernel(int out, off_t& copied, const std::string& destination,
                  const std::function<void()>& after_chunk, Call call) {
  for (;;) {
    ssize_t n = call();
    if (n > 0) {
      StartWriteBack(out, copied, n);
      copied += n;
      after_chunk();
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (copied > 0 || !IsUnsupportedCopy(errno)) ThrowErrno(destination);
    return false;
  }
}

}  // namespace

UniqueFd OpenSource(const FileLocation& from, struct stat* st) {
  const DiskFolder& folder = OnDisk(*from.folder);
  std::string path = from.Path();
  if (::fstatat(folder.fd(), from.name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) ThrowErrno(path);
  if (!S_ISREG(st->st_mode)) Throw(NotARegularFile(*st), path);
  UniqueFd in(::openat(folder.fd(), from.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.get() < 0) ThrowErrno(path);
  if (::fstat(in.get(), st) != 0) ThrowErrno(path);
  if (!S_ISREG(st->st_mode)) Throw(NotARegularFile(*st), path);
  // A regular file after all: its reads may wait for the disk as usual.
  if (::fcntl(in.get(), F_SETFL, O_RDONLY) != 0) ThrowErrno(path);
  return in;
}

// Copies the whole content in the kernel when it can (no trip through user
// memory), falling back to sendfile and then to plain reads and writes.
void CopyData(int in, int out, std::size_t chunk, const std::string& destination,
              const std::function<void()>& after_chunk) {
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  off_t copied = 0;
  if (CopyInKernel(out, copied, destination, after_chunk,
                   [&] { return ::copy_file_range(in, nullptr, out, nullptr, chunk, 0); }))
    return;
  if (CopyInKernel(out, copied, destination, after_chunk,
                   [&] { return ::sendfile(out, in, nullptr, chunk); }))
    return;
  CopyByBuffer(in, out, chunk, destination, after_chunk);
}

void ApplyOwnership(int fd, const FileOwnership& ownership, int attributes_from,
                    const std::string& destination) {
  if (::fchown(fd, ownership.owner, ownership.group) != 0 && errno != EPERM) {
    ThrowErrno(destination);
  }
  if (attributes_from >= 0) CopyExtendedAttributes(attributes_from, fd, destination);
  if (::fchmod(fd, ownership.mode) != 0) ThrowErrno(destination);
}

}  // namespace setup
