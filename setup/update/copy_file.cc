#include "update/copy_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

#include "update/disk_folder.h"

namespace setup {
namespace {

constexpr unsigned kMaxTries = 1000;

// A hidden name that says whose it is, cut so that it fits NAME_MAX.
std::string TemporaryName(const std::string& name) {
  static std::mt19937_64 random{std::random_device{}()};
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix = ".setup-";
  for (int i = 0; i < 8; ++i) suffix += kDigits[random() % 36];
  return "." + name.substr(0, NAME_MAX - 1 - suffix.size()) + suffix;
}

// File systems without unnamed files say so in one of these.
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

}  // namespace

CopyFile::CopyFile(int folder_fd, std::string final_name, std::string destination,
                   CopyWitness* witness)
    : CopyFile(folder_fd, std::move(final_name), std::move(destination), witness,
               /*named_fallback=*/true) {}

CopyFile::CopyFile(int folder_fd, std::string final_name, std::string destination,
                   CopyWitness* witness, bool named_fallback)
    : folder_fd_(folder_fd),
      final_name_(std::move(final_name)),
      destination_(std::move(destination)),
      witness_(witness) {
  fd_ = common::UniqueFd(::openat(folder_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd_.get() < 0 && !NoUnnamedFiles(errno)) ThrowErrno(destination_);
  // The fallback: exclusively, so that it never opens somebody else's file.
  for (unsigned attempt = 0; fd_.get() < 0 && named_fallback; ++attempt) {
    std::string name = TemporaryName(final_name_);
    if (witness_ != nullptr) witness_->WillCreate(name, std::nullopt);
    fd_ = common::UniqueFd(::openat(folder_fd_, name.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd_.get() >= 0) {
      temporary_name_ = name;
    } else if (errno != EEXIST || attempt + 1 == kMaxTries) {
      ThrowErrno(destination_);
    }
  }
  if (fd_.get() >= 0) Describe();
}

std::unique_ptr<CopyFile> CopyFile::Unnamed(int folder_fd, std::string final_name,
                                            std::string destination) {
  std::unique_ptr<CopyFile> file(new CopyFile(folder_fd, std::move(final_name),
                                              std::move(destination), nullptr,
                                              /*named_fallback=*/false));
  if (file->fd() < 0) return nullptr;
  return file;
}

// Which file it is, for the journal and for the removal of its temporary
// name.
void CopyFile::Describe() {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) {
    int error = errno;
    Discard();
    Throw(error, destination_);
  }
  inode_ = st.st_ino;
  identity_ = IdentityOf(st);
  // Named from the start: which file has the name goes to the journal
  // before a byte is in it.
  if (named() && witness_ != nullptr) {
    try {
      witness_->Created(identity_);
    } catch (...) {
      // A journal that cannot take it: the copy ends before it began.
      Discard();
      throw;
    }
  }
}

CopyFile::~CopyFile() { Discard(); }

int LinkDescriptor(int fd, int folder, const std::string& name) {
  if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, path, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

void CopyFile::LinkAs(const std::string& name) {
  if (int error = LinkDescriptor(fd_.get(), folder_fd_, name); error != 0) {
    Throw(error, destination_);
  }
}

void CopyFile::Name() {
  if (named()) return;
  for (unsigned attempt = 0;; ++attempt) {
    std::string name = TemporaryName(final_name_);
    if (witness_ != nullptr) witness_->WillCreate(name, identity_);
    try {
      LinkAs(name);
      temporary_name_ = name;
      return;
    } catch (const FileError& error) {
      if (error.number() != EEXIST || attempt + 1 == kMaxTries) throw;
    }
  }
}

void CopyFile::Place(Placement placement) {
  Name();
  if (::close(fd_.Release()) != 0) ThrowErrno(destination_);
  const char* from = temporary_name_.c_str();
  const char* to = final_name_.c_str();
  if (placement == Placement::kReplace) {
    if (::renameat(folder_fd_, from, folder_fd_, to) != 0) ThrowErrno(destination_);
  } else if (::renameat2(folder_fd_, from, folder_fd_, to, RENAME_NOREPLACE) != 0) {
    // A file system without the flag: a link fails where a name is taken.
    if (errno != EINVAL && errno != ENOSYS) ThrowErrno(destination_);
    if (::linkat(folder_fd_, from, folder_fd_, to, 0) != 0) ThrowErrno(destination_);
    ::unlinkat(folder_fd_, from, 0);
  }
  temporary_name_.clear();
}

void CopyFile::Discard() {
  if (temporary_name_.empty()) return;
  struct stat st;
  if (::fstatat(folder_fd_, temporary_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_ino == inode_) {
    ::unlinkat(folder_fd_, temporary_name_.c_str(), 0);
  }
  temporary_name_.clear();
}

}  // namespace setup
