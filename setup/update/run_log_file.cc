// The log of runs on the disk. It lies where only root (or the account
// running setup) writes, but its name is looked at as if anyone could have
// put something there: a link is never followed, and a file that is not
// one setup would have made is refused before a byte goes to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/unique_fd.h"
#include "config/configuration.h"
#include "update/file_system.h"
#include "update/run_log.h"

namespace setup {
namespace {

using common::UniqueFd;

// What a log may allow: its owner reads and writes it, its group may read.
constexpr mode_t kMostOpenMode = 0640;

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw ConfigurationError("The log of runs " + path + " cannot be used: " + why);
}

// The folder the log is in, made (0700) where missing: a user's state home
// may not exist yet. The system's /var/log always does.
UniqueFd OpenLogFolder(const std::filesystem::path& folder, const std::string& path) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 && errno == ENOENT) {
    std::filesystem::path made;
    for (const std::filesystem::path& name : folder) {
      made /= name;
      if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) Refuse(path, std::strerror(errno));
    }
    fd = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (fd.get() < 0) Refuse(path, std::strerror(errno));
  return fd;
}

// Never waits on a FIFO and never follows a link; made only where nothing
// is, so that a file made meanwhile by someone else is looked at, not
// taken over.
UniqueFd OpenOrCreate(int folder, const std::string& name, const std::string& path) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 2; ++attempt) {
    UniqueFd fd(::openat(folder, name.c_str(), kFlags));
    if (fd.get() >= 0) return fd;
    if (errno == ELOOP) Refuse(path, "it is a symbolic link");
    if (errno != ENOENT) Refuse(path, std::strerror(errno));
    fd = UniqueFd(::openat(folder, name.c_str(), kFlags | O_CREAT | O_EXCL, 0600));
    if (fd.get() >= 0) return fd;
    if (errno != EEXIST) Refuse(path, std::strerror(errno));
  }
  Refuse(path, std::strerror(EEXIST));
}

void CheckLogFile(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) Refuse(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Refuse(path, "it is not a regular file");
  if (st.st_uid != ::geteuid()) Refuse(path, "it belongs to another account");
  if (st.st_nlink != 1) Refuse(path, "it has other names (hard links)");
  if ((st.st_mode & 07777 & ~kMostOpenMode) != 0) Refuse(path, "other accounts may open it");
}

class DiskRunLogFile : public RunLogFile {
 public:
  DiskRunLogFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  // A regular file takes the whole entry in one write; only a full disk
  // or a signal cuts it, and the rest then follows at once.
  void Append(const std::string& lines) override {
    std::size_t done = 0;
    while (done < lines.size()) {
      ssize_t wrote = ::write(fd_.get(), lines.data() + done, lines.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) throw FileError::FromErrno(errno, path_);
      done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd_.get()) != 0) throw FileError::FromErrno(errno, path_);
  }

 private:
  UniqueFd fd_;
  std::string path_;
};

}  // namespace

std::unique_ptr<RunLogFile> OpenRunLogFile(const std::string& path) {
  std::filesystem::path log(path);
  if (!log.is_absolute() || !log.has_filename()) Refuse(path, "it is not an absolute path");
  UniqueFd folder = OpenLogFolder(log.parent_path(), path);
  UniqueFd fd = OpenOrCreate(folder.get(), log.filename().string(), path);
  CheckLogFile(fd.get(), path);
  return std::make_unique<DiskRunLogFile>(std::move(fd), path);
}

}  // namespace setup
