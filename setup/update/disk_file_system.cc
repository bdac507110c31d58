#include "update/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "config/sha256.h"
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
  // Linked since the scan looked at it: no longer a file of the
  // installation alone.
  if (HasOtherNames(st)) return;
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

namespace {

// Link refusals that leave the backup to a copy: another file system, one
// without links (or without links for this user), a file with as many
// names as it may have, no /proc to link a descriptor through.
bool LinkRefused(int error) {
  return error == EXDEV || error == EPERM || error == EMLINK || error == EOPNOTSUPP ||
         error == ENOSYS || error == ENOENT;
}

bool SameFolder(const Folder& a, const Folder& b) {
  return a.identity().device == b.identity().device && a.identity().inode == b.identity().inode;
}

}  // namespace

void DiskFileSystem::BackUp(const FileLocation& from, const FileLocation& to, Backup* made,
                            CopyWitness* witness) {
  if (backups_by_link_ && LinkBackUp(from, to, made, witness)) return;
  struct stat source;
  UniqueFd in = OpenSource(from, &source);
  *made = {};
  made->original = OwnershipOf(source);
  FileOwnership backup = made->original;
  backup.mode |= S_IWUSR;
  CopyRule rule{Placement::kNew,
                [&backup](const struct stat*, const struct stat&) { return backup; },
                Attributes::kFromSource, witness};
  rule.hashed = true;
  made->sha256 = CopyTo(in.get(), source, to, rule, &made->copy);
}

// The name is linked to the inode looked at through a descriptor, never
// looked up again: what gets the second name is the file checked to have
// one name only. A name taken by another link in between shows in the count
// afterwards, and the backup's name goes again.
bool DiskFileSystem::LinkBackUp(const FileLocation& from, const FileLocation& to, Backup* made,
                                CopyWitness* witness) {
  if (from.folder->identity().device != to.folder->identity().device) return false;
  const std::string path = from.Path();
  const std::string destination = to.Path();
  UniqueFd at(
      ::openat(OnDisk(*from.folder).fd(), from.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (at.get() < 0) ThrowErrno(path);
  struct stat st;
  if (::fstat(at.get(), &st) != 0) ThrowErrno(path);
  if (!S_ISREG(st.st_mode)) Throw(NotARegularFile(st), path);
  if (HasOtherNames(st)) throw OtherNamesError(path);
  // A read-only file is not replaced; a copy of it is the run's own file
  // to delete again, where a second name of it would not be.
  if (IsReadOnly(st)) return false;
  *made = {OwnershipOf(st), IdentityOf(st), true, {}};
  if (witness != nullptr) witness->WillLink(FactsOf(st), made->original);
  const int folder = OnDisk(*to.folder).fd();
  if (int error = LinkDescriptor(at.get(), folder, to.name); error != 0) {
    if (error == EEXIST || !LinkRefused(error)) Throw(error, destination);
    *made = {};
    return false;
  }
  Checkpoint();
  if (::fstat(at.get(), &st) != 0 || st.st_nlink != 2) {
    // Linked by someone else as well: not a file to take a backup of.
    struct stat named;
    if (::fstatat(folder, to.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        IdentityOf(named) == made->copy) {
      ::unlinkat(folder, to.name.c_str(), 0);
    }
    *made = {};
    throw OtherNamesError(path);
  }
  // The second name is on the disk before the new file can take the first.
  if (int error = FlushToDisk(folder, Flush::kFolder); error != 0) {
    FileError flush = FileError::FromErrno(error, destination);
    flush.MarkDestinationReplaced();
    throw flush;
  }
  Checkpoint();
  return true;
}

namespace {

// The staged content as the disk holds it: its file without a name, open in
// the folder it was made in, and what the package file was when copied.
class DiskStagedCopy : public StagedCopy {
 public:
  DiskStagedCopy(std::shared_ptr<const Folder> folder, std::unique_ptr<CopyFile> file,
                 const struct stat& source, std::string sha256, unsigned long long size)
      : folder_(std::move(folder)),
        file_(std::move(file)),
        source_(source),
        sha256_(std::move(sha256)),
        size_(size) {}
  const std::string& sha256() const override { return sha256_; }
  unsigned long long size() const override { return size_; }

  // The file, for an install into the folder it was made in (however that
  // folder was opened since); null when it was taken already or lies
  // elsewhere.
  std::unique_ptr<CopyFile> TakeFor(const Folder& folder) {
    if (!file_ || !SameFolder(*folder_, folder)) return nullptr;
    return std::move(file_);
  }
  const struct stat& source() const { return source_; }

 private:
  std::shared_ptr<const Folder> folder_;  // keeps the file's folder open
  std::unique_ptr<CopyFile> file_;
  struct stat source_;
  std::string sha256_;
  unsigned long long size_;
};

}  // namespace

std::unique_ptr<StagedCopy> DiskFileSystem::Stage(const FileLocation& from, const FileLocation& to) {
  const std::string destination = to.Path();
  struct stat source;
  UniqueFd in = OpenSource(from, &source);
  std::unique_ptr<CopyFile> out =
      CopyFile::Unnamed(OnDisk(*to.folder).fd(), to.name, destination);
  if (!out) return nullptr;
  Sha256 digest;
  CopyData(in.get(), out->fd(), copy_chunk_, destination, [this] { Step(); }, &digest);
  struct stat written;
  if (::fstat(out->fd(), &written) != 0) ThrowErrno(destination);
  // Its data is on the disk while the run goes on, so that installing it
  // later costs a flush of its attributes only; its pages in memory are
  // let go, as after any copy.
  if (int error = FlushToDisk(out->fd(), Flush::kCopiedFile); error != 0) {
    Throw(error, destination);
  }
  ::posix_fadvise(out->fd(), 0, 0, POSIX_FADV_DONTNEED);
  return std::make_unique<DiskStagedCopy>(to.folder, std::move(out), source, digest.Finish(),
                                          static_cast<unsigned long long>(written.st_size));
}

std::string DiskFileSystem::Install(const FileLocation& from, const FileLocation& to,
                                    const InstallRule& install, CopyWitness* witness) {
  auto* staged = dynamic_cast<DiskStagedCopy*>(install.staged);
  std::unique_ptr<CopyFile> ahead = staged ? staged->TakeFor(*to.folder) : nullptr;
  struct stat source;
  UniqueFd in;
  if (ahead) {
    source = staged->source();
  } else {
    in = OpenSource(from, &source);
  }
  CopyRule rule{install.placement,
                [&source](const struct stat* replaced, const struct stat& folder) {
                  if (replaced != nullptr) return OwnershipOf(*replaced);
                  return FileOwnership{source.st_mode & 01777u, folder.st_uid, folder.st_gid};
                },
                Attributes::kFromReplaced, witness};
  rule.hashed = true;
  rule.sha256 = install.sha256;
  rule.linked_backup = install.linked_backup;
  rule.source = from.Path();
  WrittenAhead written_ahead;
  if (ahead) written_ahead = {std::move(ahead), staged->sha256()};
  return CopyTo(in.get(), source, to, rule, nullptr, std::move(written_ahead));
}

void DiskFileSystem::Restore(const FileLocation& from, const FileLocation& to, const Backup& backup,
                             CopyWitness* witness) {
  if (backup.linked) {
    RenameBack(from, to, backup);
    return;
  }
  struct stat source;
  UniqueFd in = OpenSource(from, &source);
  if (IdentityOf(source) != backup.copy) Throw(ESTALE, from.Path());
  CopyTo(in.get(), source, to,
         {Placement::kReplace,
          [&backup](const struct stat*, const struct stat&) { return backup.original; },
          Attributes::kFromSource, witness},
         nullptr);
}

// The original under its backup's name is renamed over what has the
// target's name: its content, owner, mode, attributes and times are its
// own, and no byte is written. A backup that still shares its inode with
// the target (the install never took the name) has nothing to rename.
void DiskFileSystem::RenameBack(const FileLocation& from, const FileLocation& to,
                                const Backup& backup) {
  const int backup_folder = OnDisk(*from.folder).fd();
  const int target_folder = OnDisk(*to.folder).fd();
  struct stat target;
  bool replaces = ::fstatat(target_folder, to.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replaces && errno != ENOENT) ThrowErrno(to.Path());
  struct stat st;
  if (::fstatat(backup_folder, from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Renamed back already, by a rollback that was cut short after it.
    if (errno == ENOENT && replaces && IdentityOf(target) == backup.copy) return;
    ThrowErrno(from.Path());
  }
  if (!S_ISREG(st.st_mode) || IdentityOf(st) != backup.copy) Throw(ESTALE, from.Path());
  if (replaces && IdentityOf(target) == backup.copy && st.st_nlink == 2) return;
  if (HasOtherNames(st)) throw OtherNamesError(from.Path());
  if (replaces && !S_ISREG(target.st_mode)) Throw(NotARegularFile(target), to.Path());
  if (::renameat(backup_folder, from.name.c_str(), target_folder, to.name.c_str()) != 0) {
    ThrowErrno(to.Path());
  }
  Checkpoint();
  if (int error = FlushToDisk(target_folder, Flush::kFolder); error != 0) Throw(error, to.Path());
  if (!SameFolder(*from.folder, *to.folder)) {
    if (int error = FlushToDisk(backup_folder, Flush::kFolder); error != 0) {
      Throw(error, from.Path());
    }
  }
  Checkpoint();
}

// Looked at through a path-only descriptor and opened for reading through
// that descriptor's /proc name: whatever is put under the name meanwhile (a
// FIFO, a device), only the file looked at is ever opened. Without /proc,
// opened by its name without waiting and checked afterwards.
UniqueFd DiskFileSystem::OpenReplaced(const FileLocation& to, const struct stat& old) {
  const int folder = OnDisk(*to.folder).fd();
  UniqueFd at(::openat(folder, to.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (at.get() < 0) ThrowErrno(to.Path());
  struct stat st;
  if (::fstat(at.get(), &st) != 0) ThrowErrno(to.Path());
  // Another file put in its place since it was looked at.
  if (IdentityOf(st) != IdentityOf(old) || !S_ISREG(st.st_mode)) Throw(ESTALE, to.Path());
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", at.get());
  UniqueFd fd(::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0 && errno == ENOENT) {
    fd = UniqueFd(
        ::openat(folder, to.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() >= 0 && (::fstat(fd.get(), &st) != 0 || IdentityOf(st) != IdentityOf(old))) {
      Throw(ESTALE, to.Path());
    }
  }
  // The process may not read it (an ordinary user's run): its attributes
  // are not the process's to carry over.
  if (fd.get() < 0 && errno == EACCES) return fd;
  if (fd.get() < 0) ThrowErrno(to.Path());
  return fd;
}

std::string DiskFileSystem::CopyTo(int in, const struct stat& source, const FileLocation& to,
                                   const CopyRule& rule, FileIdentity* written,
                                   WrittenAhead ahead) {
  const DiskFolder& folder = OnDisk(*to.folder);
  const std::string destination = to.Path();
  struct stat old;
  bool replaces = ::fstatat(folder.fd(), to.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replaces && errno != ENOENT) ThrowErrno(destination);
  if (replaces && rule.placement == Placement::kNew) Throw(EEXIST, destination);
  if (replaces && !S_ISREG(old.st_mode)) Throw(NotARegularFile(old), destination);
  if (replaces && IsReadOnly(old)) Throw(EACCES, destination);
  const bool own_second_name =
      rule.linked_backup && IdentityOf(old) == *rule.linked_backup && old.st_nlink == 2;
  if (replaces && HasOtherNames(old) && !own_second_name) throw OtherNamesError(destination);
  struct stat folder_st;
  if (::fstat(folder.fd(), &folder_st) != 0) ThrowErrno(destination);
  FileOwnership ownership = rule.ownership(replaces ? &old : nullptr, folder_st);

  UniqueFd replaced;
  if (replaces && rule.attributes == Attributes::kFromReplaced) replaced = OpenReplaced(to, old);
  const int attributes_from = rule.attributes == Attributes::kFromSource ? in : replaced.get();
  const bool with_capabilities = rule.attributes == Attributes::kFromSource;
  const bool data_written = ahead.file != nullptr;
  std::unique_ptr<CopyFile> made;
  if (data_written) {
    made = std::move(ahead.file);
    made->SetWitness(rule.witness);
  } else {
    made = std::make_unique<CopyFile>(folder.fd(), to.name, destination, rule.witness);
  }
  CopyFile& out = *made;
  // A file that has a name already gets its owner and mode before its data.
  if (out.named()) {
    ApplyOwnership(out.fd(), ownership, attributes_from, destination, with_capabilities);
  }
  bool renamed = false;
  std::optional<Sha256> digest;
  if (rule.hashed && !data_written) digest.emplace();
  std::string sha256 = ahead.sha256;
  try {
    Checkpoint();
    if (!data_written) {
      CopyData(in, out.fd(), copy_chunk_, destination, [this] { Step(); },
               digest ? &*digest : nullptr);
    }
    if (digest) sha256 = digest->Finish();
    if (rule.sha256 && sha256 != *rule.sha256) {
      throw FileError(EBADMSG,
                      "The file changed while it was copied: what was copied is not what the "
                      "package's manifest gives",
                      rule.source);
    }
    Checkpoint();
    // Again after the data, which took any capabilities away.
    ApplyOwnership(out.fd(), ownership, attributes_from, destination, with_capabilities);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out.fd(), times) != 0) ThrowErrno(destination);
    struct stat st;
    if (::fstat(out.fd(), &st) != 0) ThrowErrno(destination);
    if (written != nullptr) *written = IdentityOf(st);
    if (int error = FlushToDisk(out.fd(), Flush::kCopiedFile); error != 0) {
      Throw(error, destination);
    }
    // On the disk now: its pages in memory are let go, so that the next
    // copy does not have to push other files out for room (the files it
    // replaced stay until the end of the run, as backups). The source's
    // stay: a package file is often read again.
    ::posix_fadvise(out.fd(), 0, 0, POSIX_FADV_DONTNEED);
    out.Name();
    Checkpoint();
    if (rule.witness != nullptr) rule.witness->WillRename(FactsOf(st), OwnershipOf(source));
    out.Place(rule.placement);
    renamed = true;
    Checkpoint();
    if (int error = FlushToDisk(folder.fd(), Flush::kFolder); error != 0) {
      Throw(error, destination);
    }
    Checkpoint();
  } catch (FileError& error) {
    if (renamed) error.MarkDestinationReplaced();
    throw;
  }
  return sha256;
}

int DiskFileSystem::FlushToDisk(int fd, Flush what) {
  if (flusher_) return flusher_(fd, what);
  int done = what == Flush::kJournalData ? ::fdatasync(fd) : ::fsync(fd);
  return done == 0 ? 0 : errno;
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
  // The journal moves on once this returns: a deletion a power failure
  // undid would leave a file nothing records.
  if (int error = FlushToDisk(folder, Flush::kFolder); error != 0) Throw(error, file.Path());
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
  if (int error = FlushToDisk(folder, Flush::kFolder); error != 0) Throw(error, file.Path());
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
    std::shared_ptr<const Folder> folder = OpenFolder(from, path);
    LocatedFile file = Locate(folder, name);
    SpaceTaken taken{file.at.folder, 0};
    struct stat st;
    if (file.exists && ::fstatat(OnDisk(*file.at.folder).fd(), file.at.name.c_str(), &st,
                                 AT_SYMLINK_NOFOLLOW) == 0) {
      taken.bytes = static_cast<unsigned long long>(st.st_blocks) * 512;
      // The backup goes beside the name the entry gives; the C library
      // knows the file systems that allow a file one name only.
      taken.backup_by_link = backups_by_link_ &&
                             folder->identity().device == file.at.folder->identity().device &&
                             ::fpathconf(OnDisk(*folder).fd(), _PC_LINK_MAX) > 1;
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
