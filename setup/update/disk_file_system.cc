#include "update/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <system_error>
#include <vector>

#include "common/pending_file.h"
#include "common/write_all.h"
#include "config/configuration.h"
#include "config/state_folder.h"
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
  DiskFolder(std::string path, std::string route, const FileIdentity& identity, UniqueFd fd,
             LinkTrust trust)
      : Folder(std::move(path), std::move(route), identity), fd_(std::move(fd)), trust_(trust) {}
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

FileFacts FactsOf(const struct stat& st) {
  return {IdentityOf(st), S_ISREG(st.st_mode), static_cast<unsigned>(st.st_mode & 07777),
          static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(st.st_nlink)};
}

FileOwnership OwnershipOf(const struct stat& st) {
  return {st.st_mode & 07777u, st.st_uid, st.st_gid};
}

std::shared_ptr<const Folder> MakeFolder(std::string path, std::string route, UniqueFd fd,
                                         LinkTrust trust) {
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(path);
  return std::make_shared<DiskFolder>(std::move(path), std::move(route), IdentityOf(st),
                                      std::move(fd), trust);
}

std::string JoinPath(const std::string& folder, const std::string& relative) {
  if (relative.starts_with('/')) return relative;
  if (folder.empty() || folder.back() == '/') return folder + relative;
  return folder + "/" + relative;
}

// A route goes on from the installation folder, whose own route is empty.
std::string JoinRoute(const std::string& route, const std::string& relative) {
  if (route.empty()) return relative;
  return JoinPath(route, relative);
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
// `at` names the file in messages; its path is made only for one.
void SetModeOf(int file, mode_t mode, const FileLocation& at) {
  // The scan's batches change modes on a second thread.
  static std::atomic<bool> descriptor_calls = kFchmodat2 >= 0;
  if (descriptor_calls.load(std::memory_order_relaxed)) {
    if (::syscall(kFchmodat2, file, "", mode, AT_EMPTY_PATH) == 0) return;
    if (errno != ENOSYS && errno != EPERM && errno != EINVAL) ThrowErrno(at.Path());
    // Not there, or refused by a filter: the /proc name gives the real
    // error, if there is one.
    if (errno == ENOSYS) descriptor_calls.store(false, std::memory_order_relaxed);
  }
  // The folder of the process's descriptors is looked up once, each
  // descriptor's name in it then.
  static const int descriptors = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  char name[40];
  if (descriptors >= 0) {
    std::snprintf(name, sizeof name, "%d", file);
    if (::fchmodat(descriptors, name, mode, 0) != 0) ThrowErrno(at.Path());
    return;
  }
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", file);
  if (::chmod(name, mode) != 0) ThrowErrno(at.Path());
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
std::optional<UniqueFd> LookAt(const FileLocation& file, struct stat* st) {
  UniqueFd at(
      ::openat(OnDisk(*file.folder).fd(), file.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (at.get() < 0 && errno == ENOENT) return std::nullopt;
  if (at.get() < 0) ThrowErrno(file.Path());
  if (::fstat(at.get(), st) != 0) ThrowErrno(file.Path());
  return at;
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
// else's file; a name already taken just means another try. The witness
// hears of each name before it is created.
common::PendingFile CreateTemporary(int folder_fd, const std::string& name,
                                    const std::string& destination, CopyWitness* witness) {
  try {
    return common::PendingFile(folder_fd, name,
                               {.temporary_name =
                                    [&name, witness](unsigned) {
                                      std::string temporary = TemporaryName(name);
                                      if (witness != nullptr) witness->WillCreate(temporary);
                                      return temporary;
                                    },
                                .mode = 0600});
  } catch (const std::system_error& error) {
    throw FileError::FromErrno(error.code().value(), destination);
  }
}

// The witness hears which file the temporary is before a byte is in it.
void TellCreated(int fd, const std::string& destination, CopyWitness* witness) {
  if (witness == nullptr) return;
  struct stat st;
  if (::fstat(fd, &st) != 0) ThrowErrno(destination);
  witness->Created(IdentityOf(st));
}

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

bool NotSupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// A list of names or a value of the file's extended attributes, read again
// when it grew between the question of its size and the read.
template <typename Read>
std::string ReadAttributeText(Read read, const std::string& path) {
  for (;;) {
    ssize_t size = read(nullptr, 0);
    if (size < 0 && NotSupported(errno)) return {};
    if (size < 0) ThrowErrno(path);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size == 0) return text;
    ssize_t got = read(text.data(), text.size());
    if (got >= 0) {
      text.resize(static_cast<std::size_t>(got));
      return text;
    }
    if (errno != ERANGE) ThrowErrno(path);
  }
}

// Gives `out` every extended attribute of `in`: user attributes, ACLs,
// capabilities, security labels. What the destination's file system does
// not keep is left out, and so are the namespaces an ordinary user may not
// write (as the owner it may not give away).
void CopyExtendedAttributes(int in, int out, const std::string& destination) {
  std::string names = ReadAttributeText(
      [in](char* list, std::size_t size) { return ::flistxattr(in, list, size); }, destination);
  for (std::size_t at = 0; at < names.size();) {
    std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty()) continue;
    std::string value = ReadAttributeText(
        [in, &name](char* data, std::size_t size) {
          return ::fgetxattr(in, name.c_str(), data, size);
        },
        destination);
    if (::fsetxattr(out, name.c_str(), value.data(), value.size(), 0) == 0) continue;
    int error = errno;
    bool privileged = !name.starts_with("user.");
    if (NotSupported(error) ||
        (privileged && (error == EPERM || error == EACCES) && ::geteuid() != 0))
      continue;
    Throw(error, destination);
  }
}

// Gives the file away to its owner and group (when the process may; an
// ordinary user cannot, and the copy then stays the user's), then, when
// asked, the source's extended attributes, then the mode. The order
// matters: a change of owner clears the set-id bits and the capabilities,
// and setting an ACL sets the mode's bits from it; the mode set last puts
// the owner's, the group's and the others' bits of the ACL right too.
void ApplyOwnership(int fd, const FileOwnership& ownership, int attributes_from,
                    const std::string& destination) {
  if (::fchown(fd, ownership.owner, ownership.group) != 0 && errno != EPERM) {
    ThrowErrno(destination);
  }
  if (attributes_from >= 0) CopyExtendedAttributes(attributes_from, fd, destination);
  if (::fchmod(fd, ownership.mode) != 0) ThrowErrno(destination);
}

// Files this process may hold open at once, raised towards what the system
// allows: the scan holds the read-only files of a whole batch, and each
// batch costs a flush of the journal.
std::size_t DescriptorsAvailable() {
  constexpr rlim_t kWanted = 65536;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kWanted) {
    // Root may raise the ceiling too; anyone may go up to it.
    struct rlimit raised = {kWanted, std::max(kWanted, limit.rlim_max)};
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
      raised = limit;
      raised.rlim_cur = std::min(kWanted, limit.rlim_max);
      if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) raised = limit;
    }
    limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? kWanted : static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

std::shared_ptr<const Folder> DiskFileSystem::OpenInstallation(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) ThrowErrno(path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(path);
  return std::make_shared<DiskFolder>(path, "", IdentityOf(st), std::move(fd),
                                      LinkTrust{st.st_uid});
}

std::shared_ptr<const Folder> DiskFileSystem::OpenFolder(const Folder& from,
                                                         const std::string& path) {
  const DiskFolder& start = OnDisk(from);
  std::string shown = JoinPath(from.path(), path);
  int links_left = kMaxLinks;
  UniqueFd fd = OpenFolderAlong(start.fd(), path, start.trust(), &links_left, shown);
  return MakeFolder(std::move(shown), JoinRoute(from.route(), path), std::move(fd), start.trust());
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
  return MakeFolder(std::move(path), JoinRoute(folder.route(), name), std::move(fd),
                    parent.trust());
}

void DiskFileSystem::MakeNormal(const FileLocation& file) {
  if (std::unique_ptr<HeldFile> held = HoldIfReadOnly(file)) MakeWritable(file, *held);
}

// The file is opened without following a link and looked at through its
// descriptor, which the mode is later set through: what was looked at is
// what changes. (A look by name first would spare writable files the open,
// but costs read-only ones a second lookup, and those are what the scan is
// for.)
std::unique_ptr<HeldFile> DiskFileSystem::HoldIfReadOnly(const FileLocation& file) {
  struct stat st;
  std::optional<UniqueFd> at = LookAt(file, &st);
  if (!at) Throw(ENOENT, file.Path());
  if (!S_ISREG(st.st_mode) || !IsReadOnly(st)) return nullptr;
  return std::make_unique<DiskHeldFile>(st.st_mode & 07777, std::move(*at));
}

void DiskFileSystem::MakeWritable(const FileLocation& file, const HeldFile& held) {
  const auto& disk = dynamic_cast<const DiskHeldFile&>(held);
  SetModeOf(disk.fd(), held.mode() | S_IWUSR, file);
  Checkpoint();
}

// What may be open but a reserve for the run's folders, copies and journal.
std::size_t DiskFileSystem::MaxHeldFiles() {
  constexpr std::size_t kReserve = 512;
  if (max_held_files_ == 0) {
    std::size_t available = DescriptorsAvailable();
    max_held_files_ = available > 2 * kReserve ? available - kReserve : available / 2;
  }
  return max_held_files_;
}

// The second thread's flushes set the pace: a batch of a few hundred files
// costs about as much to flush as to look at, so the batches are as large
// as two held at once allow, up to about 10,000 files (measured best here),
// so that a limit raised to 65,536 still leaves batches to overlap. A test
// that halts the program at a counted step needs the steps in one order: it
// gets one thread.
std::size_t DiskFileSystem::ScanBatchAlongside() {
  constexpr std::size_t kLargestBatch = 10000;
  if (checkpoint_ || step_checkpoint_) return 0;
  return std::clamp<std::size_t>(MaxHeldFiles() / 2, 1, kLargestBatch);
}

void DiskFileSystem::PutBackMode(const FileLocation& file, unsigned mode) {
  struct stat st;
  std::optional<UniqueFd> at = LookAt(file, &st);
  if (!at || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != (mode | S_IWUSR)) return;
  SetModeOf(at->get(), mode, file);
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
      at.folder =
          MakeFolder(JoinPath(at.folder->path(), folder_path),
                     JoinRoute(at.folder->route(), folder_path), std::move(fd), disk.trust());
    }
    at.name = base;
  }
}

void DiskFileSystem::BackUp(const FileLocation& from, const FileLocation& to, Backup* made,
                            CopyWitness* witness) {
  struct stat source;
  UniqueFd in = OpenSource(from, &source);
  made->original = OwnershipOf(source);
  FileOwnership backup = made->original;
  backup.mode |= S_IWUSR;
  CopyTo(in.get(), source, to,
         {Placement::kNew, [&backup](const struct stat*, const struct stat&) { return backup; },
          true, witness},
         &made->copy);
}

void DiskFileSystem::Install(const FileLocation& from, const FileLocation& to, Placement placement,
                             CopyWitness* witness) {
  struct stat source;
  UniqueFd in = OpenSource(from, &source);
  CopyTo(in.get(), source, to,
         {placement,
          [&source](const struct stat* replaced, const struct stat& folder) {
            if (replaced != nullptr) return OwnershipOf(*replaced);
            return FileOwnership{source.st_mode & 01777u, folder.st_uid, folder.st_gid};
          },
          false, witness},
         nullptr);
}

void DiskFileSystem::Restore(const FileLocation& from, const FileLocation& to, const Backup& backup,
                             CopyWitness* witness) {
  struct stat source;
  UniqueFd in = OpenSource(from, &source);
  if (IdentityOf(source) != backup.copy) Throw(ESTALE, from.Path());
  CopyTo(in.get(), source, to,
         {Placement::kReplace,
          [&backup](const struct stat*, const struct stat&) { return backup.original; }, true,
          witness},
         nullptr);
}

void DiskFileSystem::CopyTo(int in, const struct stat& source, const FileLocation& to,
                            const CopyRule& rule, FileIdentity* written) {
  const DiskFolder& folder = OnDisk(*to.folder);
  const std::string destination = to.Path();
  struct stat old;
  bool replaces = ::fstatat(folder.fd(), to.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replaces && errno != ENOENT) ThrowErrno(destination);
  if (replaces && rule.placement == Placement::kNew) Throw(EEXIST, destination);
  if (replaces && !S_ISREG(old.st_mode)) Throw(NotARegularFile(old), destination);
  if (replaces && IsReadOnly(old)) Throw(EACCES, destination);
  struct stat folder_st;
  if (::fstat(folder.fd(), &folder_st) != 0) ThrowErrno(destination);
  FileOwnership ownership = rule.ownership(replaces ? &old : nullptr, folder_st);

  common::PendingFile out = CreateTemporary(folder.fd(), to.name, destination, rule.witness);
  bool renamed = false;
  try {
    Checkpoint();
    TellCreated(out.fd(), destination, rule.witness);
    CopyData(in, out.fd(), copy_chunk_, destination, [this] { Step(); });
    Checkpoint();
    ApplyOwnership(out.fd(), ownership, rule.extended_attributes ? in : -1, destination);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out.fd(), times) != 0) ThrowErrno(destination);
    struct stat st;
    if (::fstat(out.fd(), &st) != 0) ThrowErrno(destination);
    if (written != nullptr) *written = IdentityOf(st);
    out.Flush();
    if (rule.witness != nullptr) rule.witness->WillRename(FactsOf(st), OwnershipOf(source));
    out.Close();
    Checkpoint();
    if (rule.placement == Placement::kNew) {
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

bool DiskFileSystem::Discard(const FileLocation& file, const std::vector<FileIdentity>& ours) {
  int folder = OnDisk(*file.folder).fd();
  struct stat st;
  if (::fstatat(folder, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    ThrowErrno(file.Path());
  }
  if (!S_ISREG(st.st_mode)) Throw(NotARegularFile(st), file.Path());
  if (!ours.empty() && std::find(ours.begin(), ours.end(), IdentityOf(st)) == ours.end()) {
    Throw(ESTALE, file.Path());
  }
  if (::unlinkat(folder, file.name.c_str(), 0) != 0) {
    if (errno == ENOENT) return false;
    ThrowErrno(file.Path());
  }
  Checkpoint();
  return true;
}

// The journal, appended to through its own descriptor and removed by its
// name in the state folder only while that name is still it. A
// record is on the disk once the file's data is, and, the first time, the
// folder's entry for the file too.
class DiskJournalFile : public JournalFile {
 public:
  DiskJournalFile(DiskFileSystem& disk, std::shared_ptr<const Folder> state, std::string name,
                  UniqueFd fd, off_t size, bool name_on_disk)
      : disk_(disk),
        state_(std::move(state)),
        name_(std::move(name)),
        fd_(std::move(fd)),
        size_(size),
        name_on_disk_(name_on_disk),
        path_(FileLocation{state_, name_}.Path()) {}

  std::string ReadAll() override {
    std::string text;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
      ssize_t got = ::pread(fd_.get(), buffer, sizeof buffer, at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ThrowErrno(path_);
      if (got == 0) return text;
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
  }

  void Append(const std::string& bytes) override {
    Write(bytes);
    if (int error = Flush(); error != 0) Throw(error, path_);
    disk_.Step();
  }

  void Truncate(std::size_t bytes) override {
    if (::ftruncate(fd_.get(), static_cast<off_t>(bytes)) != 0) ThrowErrno(path_);
    if (::fdatasync(fd_.get()) != 0) ThrowErrno(path_);
    size_ = static_cast<off_t>(bytes);
    broken_ = false;
  }

  // A removal that a power failure undoes would bring back the journal of
  // a run that had ended, and with it a box about an interrupted update.
  // A journal that never held a record needs no flush: found again, it
  // says that nothing was changed.
  void Remove() override {
    int folder = OnDisk(*state_).fd();
    struct stat ours;
    struct stat named;
    if (::fstat(fd_.get(), &ours) != 0) ThrowErrno(path_);
    if (::fstatat(folder, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return;
      ThrowErrno(path_);
    }
    if (IdentityOf(named) != IdentityOf(ours)) return;
    if (::unlinkat(folder, name_.c_str(), 0) != 0) ThrowErrno(path_);
    if (name_on_disk_ && ::fsync(folder) != 0) ThrowErrno(path_);
    disk_.Step();
  }

 private:
  // A write that fails half way is cut off again, so that the records that
  // come later never follow a torn one; when that fails too, nothing more
  // is written.
  void Write(const std::string& bytes) {
    if (broken_) Throw(EIO, path_);
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t put = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                             size_ + static_cast<off_t>(done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        int error = errno;
        if (::ftruncate(fd_.get(), size_) != 0) broken_ = true;
        Throw(error, path_);
      }
      done += static_cast<std::size_t>(put);
    }
    size_ += static_cast<off_t>(bytes.size());
  }

  // The error number, 0 when done.
  int Flush() {
    if (::fdatasync(fd_.get()) != 0) return errno;
    if (!name_on_disk_) {
      if (::fsync(OnDisk(*state_).fd()) != 0) return errno;
      name_on_disk_ = true;
    }
    return 0;
  }

  DiskFileSystem& disk_;
  std::shared_ptr<const Folder> state_;
  std::string name_;
  UniqueFd fd_;
  off_t size_;
  bool name_on_disk_;
  std::string path_;
  bool broken_ = false;
};

std::shared_ptr<const Folder> DiskFileSystem::OpenStateFolder(const std::string& path) {
  UniqueFd fd = setup::OpenStateFolder(path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(path);
  // Nothing is found through it by a route: it is not the installation.
  return std::make_shared<DiskFolder>(path, path, IdentityOf(st), std::move(fd),
                                      LinkTrust{st.st_uid});
}

// Looked at before it is opened, so that a device or a FIFO planted under
// its name is never opened at all; then looked at again through the open
// descriptor, which must be the file looked at. Only this account's own
// journal, as it makes them, is believed: the state folder is its own, and
// a journal of any other shape did not come from a run of setup.
std::unique_ptr<JournalFile> DiskFileSystem::OpenJournal(
    const std::shared_ptr<const Folder>& state, const std::string& name) {
  const DiskFolder& folder = OnDisk(*state);
  const std::string path = FileLocation{state, name}.Path();
  struct stat st;
  if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return nullptr;
    ThrowErrno(path);
  }
  auto refuse = [&path](const std::string& why) {
    throw UntrustedJournal("The journal " + path + " cannot be trusted: " + why);
  };
  if (S_ISLNK(st.st_mode)) refuse("it is a symbolic link");
  if (!S_ISREG(st.st_mode)) refuse("it is not a regular file");
  UniqueFd fd(
      ::openat(folder.fd(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) ThrowErrno(path);
  struct stat opened;
  if (::fstat(fd.get(), &opened) != 0) ThrowErrno(path);
  if (IdentityOf(opened) != IdentityOf(st) || !S_ISREG(opened.st_mode)) {
    refuse("it changed while it was opened");
  }
  if (opened.st_uid != ::geteuid()) refuse("it belongs to another account");
  if ((opened.st_mode & 07777) != 0600) refuse("its mode is not 0600");
  if (opened.st_nlink != 1) refuse("it has other names (hard links)");
  return std::make_unique<DiskJournalFile>(*this, state, name, std::move(fd), opened.st_size,
                                           true);
}

std::unique_ptr<JournalFile> DiskFileSystem::CreateJournal(
    const std::shared_ptr<const Folder>& state, const std::string& name) {
  int folder = OnDisk(*state).fd();
  const std::string path = FileLocation{state, name}.Path();
  UniqueFd fd(
      ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) ThrowErrno(path);
  // The umask may have taken bits, never added them; an explicit mode
  // makes sure of what the next run will check.
  if (::fchmod(fd.get(), 0600) != 0) {
    int error = errno;
    ::unlinkat(folder, name.c_str(), 0);
    Throw(error, path);
  }
  Step();
  // Its name goes to the disk with its first record, before the first
  // change.
  return std::make_unique<DiskJournalFile>(*this, state, name, std::move(fd), 0, false);
}

std::optional<FileFacts> DiskFileSystem::Examine(const FileLocation& file) {
  struct stat st;
  if (::fstatat(OnDisk(*file.folder).fd(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowErrno(file.Path());
  }
  return FactsOf(st);
}

}  // namespace setup
