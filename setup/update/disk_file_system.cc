#include "update/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "update/copy_engine.h"
#include "update/copy_file.h"
#include "update/descriptor_limits.h"
#include "update/disk_folder.h"
#include "update/file_modes.h"
#include "update/folder_walk.h"

namespace setup {

std::shared_ptr<const Folder> DiskFileSystem::OpenInstallation(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) ThrowErrno(path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(path);
  return std::make_shared<DiskFolder>(path, "", IdentityOf(st), std::move(fd),
                                      LinkTrust{st.st_uid, ::geteuid() == 0});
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
  if (HasOtherNames(st)) throw OtherNamesError(file.Path());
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
      return {at, true, HasOtherNames(looked.st)};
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
  if (replaces && HasOtherNames(old)) throw OtherNamesError(destination);
  struct stat folder_st;
  if (::fstat(folder.fd(), &folder_st) != 0) ThrowErrno(destination);
  FileOwnership ownership = rule.ownership(replaces ? &old : nullptr, folder_st);

  CopyFile out(folder.fd(), to.name, destination, rule.witness);
  const int attributes_from = rule.extended_attributes ? in : -1;
  // A file that has a name already gets its owner and mode before its data.
  if (out.named()) ApplyOwnership(out.fd(), ownership, attributes_from, destination);
  bool renamed = false;
  try {
    Checkpoint();
    CopyData(in, out.fd(), copy_chunk_, destination, [this] { Step(); });
    Checkpoint();
    // Again after the data, which took any capabilities away.
    ApplyOwnership(out.fd(), ownership, attributes_from, destination);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out.fd(), times) != 0) ThrowErrno(destination);
    struct stat st;
    if (::fstat(out.fd(), &st) != 0) ThrowErrno(destination);
    if (written != nullptr) *written = IdentityOf(st);
    if (::fsync(out.fd()) != 0) ThrowErrno(destination);
    out.Name();
    Checkpoint();
    if (rule.witness != nullptr) rule.witness->WillRename(FactsOf(st), OwnershipOf(source));
    out.Place(rule.placement);
    renamed = true;
    Checkpoint();
    if (::fsync(folder.fd()) != 0) ThrowErrno(destination);
    Checkpoint();
  } catch (FileError& error) {
    if (renamed) error.MarkDestinationReplaced();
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

// What an ordinary user may still write: root's copies must not eat the
// reserve the file system keeps for root.
std::optional<unsigned long long> DiskFileSystem::FreeSpace(const Folder& folder) {
  struct statvfs st;
  if (::fstatvfs(OnDisk(folder).fd(), &st) != 0) return std::nullopt;
  return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

std::optional<SpaceTaken> DiskFileSystem::SpaceTakenBy(const Folder& from, const std::string& path,
                                                       const std::string& name) {
  try {
    LocatedFile file = Locate(OpenFolder(from, path), name);
    SpaceTaken taken{file.at.folder, 0};
    struct stat st;
    if (file.exists && ::fstatat(OnDisk(*file.at.folder).fd(), file.at.name.c_str(), &st,
                                 AT_SYMLINK_NOFOLLOW) == 0) {
      taken.bytes = static_cast<unsigned long long>(st.st_blocks) * 512;
    }
    return taken;
  } catch (const FileError&) {
    return std::nullopt;
  }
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
