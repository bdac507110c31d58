#include "update/copy_engine.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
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

// Copies the bytes [from, to) of `in` to the same place in `out`, in the
// kernel where it can, else through a buffer; stops early where the source
// ends sooner.
void CopySegment(int in, int out, off_t from, off_t to, std::size_t chunk,
                 const std::string& destination, const std::function<void()>& after_chunk,
                 Sha256* digest) {
  off_t in_at = from;
  off_t out_at = from;
  bool in_kernel = digest == nullptr;
  std::vector<char> buffer;
  while (in_at < to) {
    std::size_t want = std::min<std::size_t>(chunk, static_cast<std::size_t>(to - in_at));
    ssize_t n;
    if (in_kernel) {
      n = ::copy_file_range(in, &in_at, out, &out_at, want, 0);
      if (n < 0 && IsUnsupportedCopy(errno)) {
        in_kernel = false;
        continue;
      }
    } else {
      buffer.resize(std::min(want, std::size_t{4} << 20));
      n = ::pread(in, buffer.data(), buffer.size(), in_at);
      if (n > 0 && digest != nullptr) digest->Add(buffer.data(), static_cast<std::size_t>(n));
      for (ssize_t put = 0; n > 0 && put < n;) {
        ssize_t wrote =
            ::pwrite(out, buffer.data() + put, static_cast<std::size_t>(n - put), out_at + put);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) Throw(wrote < 0 ? errno : ENOSPC, destination);
        put += wrote;
      }
      if (n > 0) {
        in_at += n;
        out_at += n;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(destination);
    if (n == 0) return;
    StartWriteBack(out, out_at - n, n);
    after_chunk();
  }
}

// A file with holes (fewer blocks on the disk than its size takes): only its
// data is copied, each stretch to its own place, so that its holes stay
// holes in the copy and a file that takes 4 KiB on the disk never takes a
// gigabyte there. False, having copied nothing, where the file system
// cannot tell data from holes.
bool CopySparse(int in, int out, std::size_t chunk, const std::string& destination,
                const std::function<void()>& after_chunk, Sha256* digest) {
  off_t at = 0;
  for (;;) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;
    if (data < 0 && at == 0 && (errno == EINVAL || errno == EOPNOTSUPP)) return false;
    if (data < 0) ThrowErrno(destination);
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) ThrowErrno(destination);
    if (digest != nullptr) digest->AddZeros(static_cast<unsigned long long>(data - at));
    CopySegment(in, out, data, hole, chunk, destination, after_chunk, digest);
    // Where the source ended sooner than its hole said, the copy ends too.
    at = std::min<off_t>(hole, ::lseek(out, 0, SEEK_END));
    if (at < hole) break;
  }
  // The size as the source has it now, with the hole it ends with.
  struct stat st;
  if (::fstat(in, &st) != 0) ThrowErrno(destination);
  off_t size = st.st_size;
  if (digest != nullptr) {
    // What was hashed stays: a source cut shorter since is not the copy's.
    size = std::max(size, at);
    digest->AddZeros(static_cast<unsigned long long>(size - at));
  }
  if (::ftruncate(out, size) != 0) ThrowErrno(destination);
  return true;
}

bool HasHoles(int in) {
  struct stat st;
  return ::fstat(in, &st) == 0 && st.st_blocks * 512 < st.st_size;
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
              const std::function<void()>& after_chunk, Sha256* digest) {
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (HasHoles(in) && CopySparse(in, out, chunk, destination, after_chunk, digest)) return;
  if (digest != nullptr) {
    CopySegment(in, out, 0, std::numeric_limits<off_t>::max(), chunk, destination, after_chunk,
                digest);
    return;
  }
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
                    const std::string& destination, bool with_capabilities) {
  if (::fchown(fd, ownership.owner, ownership.group) != 0 && errno != EPERM) {
    ThrowErrno(destination);
  }
  if (attributes_from >= 0) {
    CopyExtendedAttributes(attributes_from, fd, destination, with_capabilities);
  }
  if (::fchmod(fd, ownership.mode) != 0) ThrowErrno(destination);
}

}  // namespace setup
