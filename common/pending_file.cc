/*
 * Carries out PendingFile: exclusive creation under a caller-chosen temporary name, the optional
 * fsync and close, and a final rename that either replaces the final name or refuses to, each done
 * relative to the folder descriptor. When removed_on_stop is set, each step that creates, renames
 * or removes the temporary file runs with the stop signals held and updates the one name the stop
 * handler would remove. Failures become std::system_error carrying the errno value.
 */
#include "common/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "common/stop_signals.h"

namespace common {
namespace {

[[noreturn]] void ThrowError(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// A file system that cannot rename without replacing still links without
// replacing; the temporary name then goes separately. Returns the error
// number, 0 when done.
int RenameNoReplace(int folder_fd, const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE fails with EEXIST when the final name exists; only EINVAL or ENOSYS, meaning
  // the flag is not supported, lead to the link route.
  if (renameat2(folder_fd, from.c_str(), folder_fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // linkat refuses any existing target, a link naming nothing included, so the check and the new
  // name remain one step; the file has two names until the unlink.
  if (linkat(folder_fd, from.c_str(), folder_fd, to.c_str(), 0) != 0) return errno;
  // A failed unlink is ignored here, since the final name is already in place.
  unlinkat(folder_fd, from.c_str(), 0);
  return 0;
}

}  // namespace

PendingFile::PendingFile(int folder_fd, std::string final_name, PendingFileOptions options)
    : folder_fd_(folder_fd),
      final_name_(std::move(final_name)),
      removed_on_stop_(options.removed_on_stop) {
  // Each try takes a fresh name; EEXIST moves on to the next, any other error throws at once. With
  // kMaxTries of 1000, attempts 0 to 999 are tried.
  for (unsigned attempt = 0; attempt < kMaxTries; ++attempt) {
    std::string candidate = options.temporary_name(attempt);
    std::optional<StopSignalsHeld> held;
    // The signals stay held from before the open until RemoveFileOnStop has recorded the name, so
    // a stop cannot end the process with the new file unrecorded.
    if (removed_on_stop_) held.emplace();
    int fd = openat(folder_fd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    options.mode);
    if (fd >= 0) {
      fd_ = fd;
      temporary_name_ = std::move(candidate);
      if (removed_on_stop_) RemoveFileOnStop(folder_fd_, temporary_name_);
      return;
    }
    // errno is saved before the message string is built, since building it could change errno.
    int error = errno;
    if (error != EEXIST) ThrowError(error, "cannot create a file beside " + final_name_);
  }
  ThrowError(EEXIST, "every temporary name beside " + final_name_ + " is taken");
}

PendingFile::~PendingFile() { Discard(); }

void PendingFile::Flush() {
  if (fsync(fd_) != 0) {
    int error = errno;
    ThrowError(error, "cannot flush " + temporary_name_);
  }
}

void PendingFile::Close() {
  // fd_ becomes -1 even when close fails, so neither Rename nor Discard closes the descriptor a
  // second time.
  int error = close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  if (error != 0) ThrowError(error, "cannot close " + temporary_name_);
}

void PendingFile::Commit() { Rename(true); }

void PendingFile::CommitNew() { Rename(false); }

void PendingFile::Rename(bool replace) {
  std::optional<StopSignalsHeld> held;
  if (removed_on_stop_) held.emplace();
  int error = 0;
  // After Close() fd_ is -1 and this close is skipped; a close that fails here prevents the
  // rename.
  if (fd_ >= 0 && close(fd_) != 0) error = errno;
  fd_ = -1;
  if (error == 0 && replace &&
      renameat(folder_fd_, temporary_name_.c_str(), folder_fd_, final_name_.c_str()) != 0)
    error = errno;
  if (error == 0 && !replace) error = RenameNoReplace(folder_fd_, temporary_name_, final_name_);
  if (error != 0) {
    // After a failed close or rename the temporary name still exists, and Discard removes it
    // before the error is thrown.
    Discard();
    ThrowError(error, "cannot rename " + temporary_name_ + " to " + final_name_);
  }
  // The file now lives under the final name, so the stop handler must no longer unlink the
  // temporary name.
  if (removed_on_stop_) KeepFileOnStop(folder_fd_, temporary_name_);
  temporary_name_.clear();
}

void PendingFile::Discard() {
  // An empty name means the file was committed or discarded already, which turns the destructor's
  // call after Commit into nothing.
  if (temporary_name_.empty()) return;
  std::optional<StopSignalsHeld> held;
  if (removed_on_stop_) held.emplace();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  unlinkat(folder_fd_, temporary_name_.c_str(), 0);
  if (removed_on_stop_) KeepFileOnStop(folder_fd_, temporary_name_);
  temporary_name_.clear();
}

}  // namespace common
