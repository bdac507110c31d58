#include "update/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>
#include <vector>

#include "common/pending_file.h"

namespace setup {
namespace {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void ThrowErrno(const std::string& path) { throw FileError::FromErrno(errno, path); }

void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *name = path;
  } else {
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The name a copy is written under before it takes the destination's name: a
// hidden name that says whose it is, cut so that it fits NAME_MAX.
std::string TemporaryName(const std::string& name) {
  static std::mt19937_64 random{std::random_device{}()};
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix = ".setup-";
  for (int i = 0; i < 8; ++i) suffix += kDigits[random() % 36];
  return "." + name.substr(0, NAME_MAX - 1 - suffix.size()) + suffix;
}

// Creates the temporary file exclusively, so that it never opens somebody
// else's file; a name already taken just means another try.
common::PendingFile CreateTemporary(int folder_fd, const std::string& name,
                                    const std::string& destination) {
  try {
    return common::PendingFile(
        folder_fd, name,
        {.temporary_name = [&name](unsigned) { return TemporaryName(name); }, .mode = 0600});
  } catch (const std::system_error& error) {
    throw FileError::FromErrno(error.code().value(), destination);
  }
}

// Fallback for file systems without in-kernel copies.
void CopyByBuffer(int in, int out, const std::string& destination) {
  std::vector<char> buffer(4 << 20);
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowErrno(destination);
    if (got == 0) return;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out, buffer.data() + done, got - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) ThrowErrno(destination);
      done += put;
    }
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
bool CopyInKernel(int out, off_t& copied, const std::string& destination, Call call) {
  for (;;) {
    ssize_t n = call();
    if (n > 0) {
      StartWriteBack(out, copied, n);
      copied += n;
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (copied > 0 || !IsUnsupportedCopy(errno)) ThrowErrno(destination);
    return false;
  }
}

// Copies the whole content in the kernel when it can (no trip through user
// memory), falling back to sendfile and then to plain reads and writes.
void CopyData(int in, int out, const std::string& destination) {
  constexpr std::size_t kChunk = std::size_t{64} << 20;
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  off_t copied = 0;
  if (CopyInKernel(out, copied, destination,
                   [&] { return ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0); }))
    return;
  if (CopyInKernel(out, copied, destination, [&] { return ::sendfile(out, in, nullptr, kChunk); }))
    return;
  CopyByBuffer(in, out, destination);
}

// Gives the file away to its owner and group (when the process may; an
// ordinary user cannot, and the copy then stays the user's), then the mode,
// which must come after: a change of owner clears the set-id bits.
void ApplyOwnership(int fd, const FileOwnership& ownership, bool set_owner,
                    const std::string& destination) {
  if (set_owner && ::fchown(fd, ownership.owner, ownership.group) != 0 && errno != EPERM) {
    ThrowErrno(destination);
  }
  if (::fchmod(fd, ownership.mode) != 0) ThrowErrno(destination);
}

}  // namespace

DiskFileSystem::~DiskFileSystem() {
  if (listed_fd_ >= 0) ::close(listed_fd_);
}

FolderContents DiskFileSystem::ListFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(folder);
  // The directory stream gets a descriptor of its own, so that `fd` can stay
  // open for the files' modes.
  DIR* dir = ::fdopendir(::dup(fd));
  if (dir == nullptr) {
    int error = errno;
    ::close(fd);
    throw FileError::FromErrno(error, folder);
  }
  FolderContents contents;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (type == DT_REG) contents.files.push_back(std::move(name));
    if (type == DT_DIR) contents.subfolders.push_back(std::move(name));
  }
  int error = errno;
  ::closedir(dir);
  if (error != 0) {
    ::close(fd);
    throw FileError::FromErrno(error, folder);
  }
  if (listed_fd_ >= 0) ::close(listed_fd_);
  listed_fd_ = fd;
  listed_folder_ = folder;
  while (listed_folder_.size() > 1 && listed_folder_.back() == '/') listed_folder_.pop_back();
  std::sort(contents.files.begin(), contents.files.end());
  std::sort(contents.subfolders.begin(), contents.subfolders.end());
  return contents;
}

int DiskFileSystem::FolderHolding(const std::string& path, std::string* name) const {
  std::size_t slash = path.rfind('/');
  if (listed_fd_ < 0 || slash == std::string::npos || slash == 0) return AT_FDCWD;
  std::size_t end = slash;
  while (end > 1 && path[end - 1] == '/') --end;
  if (path.compare(0, end, listed_folder_) != 0 || end != listed_folder_.size()) {
    return AT_FDCWD;
  }
  *name = path.substr(slash + 1);
  return listed_fd_;
}

void DiskFileSystem::MakeNormal(const std::string& path) {
  std::string name = path;
  int folder_fd = FolderHolding(path, &name);
  struct stat st;
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ThrowErrno(path);
  if (!S_ISREG(st.st_mode) || !IsReadOnly(st)) return;
  if (::fchmodat(folder_fd, name.c_str(), (st.st_mode & 07777) | S_IWUSR, 0) != 0) {
    ThrowErrno(path);
  }
  Checkpoint();
}

bool DiskFileSystem::Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileOwnership DiskFileSystem::Ownership(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) ThrowErrno(path);
  return {st.st_mode & 07777u, st.st_uid, st.st_gid};
}

void DiskFileSystem::Copy(const std::string& from, const std::string& to,
                          const std::optional<FileOwnership>& as) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) ThrowErrno(from);
  struct stat source;
  if (::fstat(in.get(), &source) != 0) ThrowErrno(from);
  if (!S_ISREG(source.st_mode)) {
    throw FileError::FromErrno(S_ISDIR(source.st_mode) ? EISDIR : EINVAL, from);
  }

  // A destination that is a link is written through, as a program writing to
  // it would: the link stays, the file it names is replaced.
  std::string destination = to;
  struct stat old;
  bool replaces = ::lstat(destination.c_str(), &old) == 0;
  if (replaces && S_ISLNK(old.st_mode)) {
    if (char* real = ::realpath(to.c_str(), nullptr)) {
      destination = real;
      std::free(real);
      replaces = ::stat(destination.c_str(), &old) == 0;
    } else {
      // A link that names nothing has no file whose ownership to keep; the
      // copy takes its place as a new file.
      replaces = false;
    }
  }
  if (replaces && S_ISDIR(old.st_mode)) throw FileError::FromErrno(EISDIR, to);
  if (replaces && IsReadOnly(old)) throw FileError::FromErrno(EACCES, to);

  std::string folder, name;
  SplitPath(destination, &folder, &name);
  UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) ThrowErrno(to);

  common::PendingFile out = CreateTemporary(folder_fd.get(), name, to);
  bool renamed = false;
  try {
    Checkpoint();
    CopyData(in.get(), out.fd(), to);
    Checkpoint();
    FileOwnership ownership{source.st_mode & 07777u, 0, 0};
    if (as) {
      ownership = *as;
    } else if (replaces) {
      ownership = {old.st_mode & 07777u, old.st_uid, old.st_gid};
    }
    ApplyOwnership(out.fd(), ownership, as.has_value() || replaces, to);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out.fd(), times) != 0) ThrowErrno(to);
    out.Flush();
    out.Close();
    Checkpoint();
    out.Commit();
    renamed = true;
    Checkpoint();
    if (::fsync(folder_fd.get()) != 0) ThrowErrno(to);
    Checkpoint();
  } catch (const std::system_error& error) {
    // Only the steps before the rename report this way.
    out.Discard();
    throw FileError::FromErrno(error.code().value(), to);
  } catch (FileError& error) {
    if (renamed) {
      error.MarkDestinationReplaced();
    } else {
      out.Discard();
    }
    throw;
  } catch (...) {
    if (!renamed) out.Discard();
    throw;
  }
}

void DiskFileSystem::Delete(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) ThrowErrno(path);
  if (S_ISDIR(st.st_mode)) throw FileError::FromErrno(EISDIR, path);
  if (S_ISREG(st.st_mode) && IsReadOnly(st)) throw FileError::FromErrno(EACCES, path);
  if (::unlink(path.c_str()) != 0) ThrowErrno(path);
  Checkpoint();
}

}  // namespace setup
