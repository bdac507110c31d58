#include "printers/pending_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run_error.h"

namespace quillmark {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one temporary file in existence, for the signal handler. Only changed
// with the stop signals blocked, so the handler never sees half a path.
char g_pending_path[4096];

extern "C" void RemovePendingAndStop(int sig) {
  if (g_pending_path[0] != '\0') ::unlink(g_pending_path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void InstallHandlersOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kStopSignals) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // started to ignore it: keep to that
    struct sigaction sa {};
    sa.sa_handler = RemovePendingAndStop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

// Blocks the stop signals for its lifetime.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void SetPendingPath(const std::string& path) {
  std::size_t n = std::min(path.size(), sizeof g_pending_path - 1);
  std::memcpy(g_pending_path, path.data(), n);
  g_pending_path[n] = '\0';
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PendingFile::PendingFile(std::string final_path) : final_path_(std::move(final_path)) {
  InstallHandlersOnce();
  std::string stem =
      FolderOf(final_path_) + "." + NameOf(final_path_) + "." + std::to_string(::getpid()) + ".";
  for (unsigned attempt = 0;; ++attempt) {
    std::string candidate = stem + std::to_string(attempt) + ".tmp";
    SignalBlock block;
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      fd_ = fd;
      temp_path_ = candidate;
      SetPendingPath(temp_path_);
      return;
    }
    if (errno != EEXIST || attempt > 1000) {
      int error = errno;
      std::string folder = FolderOf(final_path_);
      if (folder.empty()) {
        char cwd[4096];
        folder = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
      }
      throw RunError("cannot write in " + folder + ": " + std::strerror(error));
    }
  }
}

PendingFile::~PendingFile() { Discard(); }

void PendingFile::Discard() {
  if (temp_path_.empty()) return;
  SignalBlock block;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temp_path_.c_str());
  temp_path_.clear();
  g_pending_path[0] = '\0';
}

void PendingFile::Commit() {
  SignalBlock block;
  int error = 0;
  if (::close(fd_) != 0) error = errno;
  fd_ = -1;
  if (error == 0 && ::rename(temp_path_.c_str(), final_path_.c_str()) != 0) error = errno;
  if (error != 0) {
    Discard();
    throw RunError("cannot write " + final_path_ + ": " + std::strerror(error));
  }
  temp_path_.clear();
  g_pending_path[0] = '\0';
}

}  // namespace quillmark
