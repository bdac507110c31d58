#include "update/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <system_error>
#include <vector>

#include "common/pending_file.h"
#include "update/folder_walk.h"

namespace setup {
namespace {

[[noreturn]] void ThrowErrno(const std::string& path) { throw FileError::FromErrno(errno, path); }
[[noreturn]] void Throw(int error, const std::string& path) {
  throw FileError::FromErrno(error, path);
}

// A folder the disk opened: its descriptor, and whose links it follows.
class DiskFolder : public Folder {
 public:
  DiskFolder(std::string path, const FileIdentity& identity, UniqueFd fd, LinkTrust trust)
      : Folder(std::move(path), identity), fd_(std::move(fd)), trust_(trust) {}
  int fd() const { return fd_.get(); }
  const LinkTrust& trust() const { return trust_; }

 private:
  UniqueFd fd_;
  LinkTrust trust_;
};

const DiskFolder& OnDisk(const Folder& folder) {
  const auto* disk = dynamic_cast<const DiskFolder*>(&folder);
  if (disk == nullptr) throw std::invalid_argument("not a folder on the disk: " + folder.path());
  return *disk;
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
          st.st_uid, st.st_gid};
}

FileOwnership OwnershipOf(const struct stat& st) {
  return {st.st_mode & 07777u, st.st_uid, st.st_gid};
}

std::shared_ptr<const Folder> MakeFolder(std::string path, UniqueFd fd, LinkTrust trust) {
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(path);
  return std::make_shared<DiskFolder>(std::move(path), IdentityOf(st), std::move(fd), trust);
}

std::string JoinPath(const std::string& folder, const std::string& relative) {
  if (relative.starts_with('/')) return relative;
  if (folder.empty() || folder.back() == '/') return folder + relative;
  return folder + "/" + relative;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The error for a name that holds something other than a regular file.
int NotARegularFile(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return EINVAL;
}

// fchmodat2 (Linux 6.6) sets a mode through a path-only descriptor itself;
// system call numbers from 424 on are the same on every architecture but
// Alpha.
#if defined(SYS_fchmodat2)
constexpr long kFchmodat2 = SYS_fchmodat2;
#elif defined(__linux__) && !defined(__alpha__)
constexpr long kFchmodat2 = 452;
#else
constexpr long kFchmodat2 = -1;
#endif

// The mode is changed through the descriptor of the very file looked at,
// whatever its name holds by now. The kernel refuses fchmod on a path-only
// descriptor and fchmodat cannot refuse a link; fchmodat2 takes the
// descriptor where the kernel has it, and otherwise the descriptor's /proc
// name, which reaches the same inode at the cost of a longer lookup.
void SetModeOf(int file, mode_t mode, const std::string& path) {
  static bool descriptor_calls = kFchmodat2 >= 0;
  if (descriptor_calls) {
    if (::syscall(kFchmodat2, file, "", mode, AT_EMPTY_PATH) == 0) return;
    if (errno != ENOSYS && errno != EPERM && errno != EINVAL) ThrowErrno(path);
    // Not there, or refused by a filter: the /proc name gives the real
    // error, if there is one.
    if (errno == ENOSYS) descriptor_calls = false;
  }
  // The folder of the process's descriptors is looked up once, each
  // descriptor's name in it then.
  static const int descriptors = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  char name[40];
  if (descriptors >= 0) {
    std::snprintf(name, sizeof name, "%d", file);
    if (::fchmodat(descriptors, name, mode, 0) != 0) ThrowErrno(path);
    return;
  }
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", file);
  if (::chmod(name, mode) != 0) ThrowErrno(path);
}

// The source of a copy: a regular file, opened without following a link and
// without waiting (a FIFO would block an open for reading until a writer
// came). Looked at before it is opened, so that no device is opened at all.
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
void ApplyOwnership(int fd, const FileOwnership& ownership, const std::string& destination) {
  if (::fchown(fd, ownership.owner, ownership.group) != 0 && errno != EPERM) {
    ThrowErrno(destination);
  }
  if (::fchmod(fd, ownership.mode) != 0) ThrowErrno(destination);
}

}  // namespace

std::shared_ptr<const Folder> DiskFileSystem::OpenInstallation(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) ThrowErrno(path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(path);
  return std::make_shared<DiskFolder>(path, IdentityOf(st), std::move(fd), LinkTrust{st.st_uid});
}

std::shared_ptr<const Folder> DiskFileSystem::OpenFolder(const Folder& from,
                                                         const std::string& path) {
  const DiskFolder& start = OnDisk(from);
  std::string shown = JoinPath(from.path(), path);
  int links_left = kMaxLinks;
  UniqueFd fd = OpenFolderAlong(start.fd(), path, start.trust(), &links_left, shown);
  return MakeFolder(std::move(shown), std::move(fd), start.trust());
}

FolderContents DiskFileSystem::ListFolder(const Folder& folder) {
  // A descriptor of its own for the listing, which reads to the end of it.
  int fd = ::openat(OnDisk(folder).fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(folder.path());
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int error = errno;
    ::close(fd);
    Throw(error, folder.path());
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
  if (error != 0) Throw(error, folder.path());
  std::sort(contents.files.begin(), contents.files.end());
  std::sort(contents.subfolders.begin(), contents.subfolders.end());
  return contents;
}

std::shared_ptr<const Folder> DiskFileSystem::OpenSubfolder(const Folder& folder,
                                                            const std::string& name) {
  const DiskFolder& parent = OnDisk(folder);
  std::string path = JoinPath(folder.path(), name);
  UniqueFd fd(::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return nullptr;
    ThrowErrno(path);
  }
  return MakeFolder(std::move(path), std::move(fd), parent.trust());
}

// The file is opened without following a link and looked at through its
// descriptor, which the mode is then set through: what was looked at is
// what changes. (A look by name first would spare writable files the open,
// but costs read-only ones a second lookup, and those are what the scan is
// for.)
void DiskFileSystem::MakeNormal(const FileLocation& file) {
  int folder = OnDisk(*file.folder).fd();
  struct stat st;
  UniqueFd at(::openat(folder, file.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (at.get() < 0) ThrowErrno(file.Path());
  if (::fstat(at.get(), &st) != 0) ThrowErrno(file.Path());
  if (!S_ISREG(st.st_mode) || !IsReadOnly(st)) return;
  SetModeOf(at.get(), (st.st_mode & 07777) | S_IWUSR, file.Path());
  Checkpoint();
}

LocatedFile DiskFileSystem::Locate(const std::shared_ptr<const Folder>& folder,
                                   const std::string& name) {
  const std::string shown = FileLocation{folder, name}.Path();
  // A name with a "/" would be looked up through folders the link rule
  // never saw.
  if (name.find('/') != std::string::npos) Throw(EINVAL, shown);
  FileLocation at{folder, name};
  int links_left = kMaxLinks;
  for (;;) {
    const DiskFolder& disk = OnDisk(*at.folder);
    LookedAt looked;
    try {
      looked = LookWithoutFollowing(disk.fd(), at.name, disk.trust(), &links_left, shown);
    } catch (const FileError& error) {
      if (error.number() == ENOENT) return {at, false};
      throw;
    }
    if (!looked.link) {
      if (!S_ISREG(looked.st.st_mode)) Throw(NotARegularFile(looked.st), shown);
      return {at, true};
    }
    // A trusted link: on to the name it holds, in the folder it names.
    const std::string& text = *looked.link;
    std::size_t slash = text.rfind('/');
    std::string base = slash == std::string::npos ? text : text.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") Throw(EISDIR, shown);
    if (slash != std::string::npos) {
      std::string folder_path = slash == 0 ? "/" : text.substr(0, slash);
      UniqueFd fd = OpenFolderAlong(disk.fd(), folder_path, disk.trust(), &links_left, shown);
      at.folder = MakeFolder(JoinPath(at.folder->path(), folder_path), std::move(fd), disk.trust());
    }
    at.name = base;
  }
}

void DiskFileSystem::BackUp(const FileLocation& from, const FileLocation& to, Backup* made) {
  struct stat source;
  UniqueFd in = OpenSource(from, &source);
  made->original = OwnershipOf(source);
  FileOwnership backup = made->original;
  backup.mode |= S_IWUSR;
  CopyTo(
      in.get(), source, to, Placement::kNew,
      [&backup](const struct stat*, const struct stat&) { return backup; }, &made->copy);
}

void DiskFileSystem::Install(const FileLocation& from, const FileLocation& to,
                             Placement placement) {
  struct stat source;
  UniqueFd in = OpenSource(from, &source);
  CopyTo(
      in.get(), source, to, placement,
      [&source](const struct stat* replaced, const struct stat& folder) {
        if (replaced != nullptr) return OwnershipOf(*replaced);
        return FileOwnership{source.st_mode & 01777u, folder.st_uid, folder.st_gid};
      },
      nullptr);
}

void DiskFileSystem::Restore(const FileLocation& from, const FileLocation& to,
                             const Backup& backup) {
  struct stat source;
  UniqueFd in = OpenSource(from, &source);
  if (IdentityOf(source) != backup.copy) Throw(ESTALE, from.Path());
  CopyTo(
      in.get(), source, to, Placement::kReplace,
      [&backup](const struct stat*, const struct stat&) { return backup.original; }, nullptr);
}

void DiskFileSystem::CopyTo(int in, const struct stat& source, const FileLocation& to,
                            Placement placement, const OwnershipRule& ownership_rule,
                            FileIdentity* written) {
  const DiskFolder& folder = OnDisk(*to.folder);
  const std::string destination = to.Path();
  struct stat old;
  bool replaces = ::fstatat(folder.fd(), to.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replaces && errno != ENOENT) ThrowErrno(destination);
  if (replaces && placement == Placement::kNew) Throw(EEXIST, destination);
  if (replaces && !S_ISREG(old.st_mode)) Throw(NotARegularFile(old), destination);
  if (replaces && IsReadOnly(old)) Throw(EACCES, destination);
  struct stat folder_st;
  if (::fstat(folder.fd(), &folder_st) != 0) ThrowErrno(destination);
  FileOwnership ownership = ownership_rule(replaces ? &old : nullptr, folder_st);

  common::PendingFile out = CreateTemporary(folder.fd(), to.name, destination);
  bool renamed = false;
  try {
    Checkpoint();
    CopyData(in, out.fd(), destination);
    Checkpoint();
    ApplyOwnership(out.fd(), ownership, destination);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out.fd(), times) != 0) ThrowErrno(destination);
    if (written != nullptr) {
      struct stat st;
      if (::fstat(out.fd(), &st) != 0) ThrowErrno(destination);
      *written = IdentityOf(st);
    }
    out.Flush();
    out.Close();
    Checkpoint();
    if (placement == Placement::kNew) {
      out.CommitNew();
    } else {
      out.Commit();
    }
    renamed = true;
    Checkpoint();
    if (::fsync(folder.fd()) != 0) ThrowErrno(destination);
    Checkpoint();
  } catch (const std::system_error& error) {
    // Only the steps before the rename report this way.
    out.Discard();
    throw FileError::FromErrno(error.code().value(), destination);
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

void DiskFileSystem::Delete(const FileLocation& file, const std::optional<FileIdentity>& only) {
  int folder = OnDisk(*file.folder).fd();
  struct stat st;
  if (::fstatat(folder, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ThrowErrno(file.Path());
  }
  if (S_ISDIR(st.st_mode)) Throw(EISDIR, file.Path());
  if (S_ISREG(st.st_mode) && IsReadOnly(st)) Throw(EACCES, file.Path());
  if (only && IdentityOf(st) != *only) Throw(ESTALE, file.Path());
  if (::unlinkat(folder, file.name.c_str(), 0) != 0) ThrowErrno(file.Path());
  Checkpoint();
}

}  // namespace setup
