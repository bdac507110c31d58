// The journal file on the disk, and the disk's calls that open and create it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "config/configuration.h"
#include "config/state_folder.h"
#include "update/disk_file_system.h"
#include "update/disk_folder.h"

namespace setup {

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

}  // namespace setup
