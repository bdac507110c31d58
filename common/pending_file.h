// A file written under a temporary name in the folder of its final name and
// renamed over it when complete, so that no reader ever sees half a file and
// a failure leaves the final name as it was. Everything is done relative to
// the folder's descriptor: the folder is looked up once, and a path changed
// meanwhile cannot send the file elsewhere.
//
// The steps are the caller's to take in order: create (the constructor),
// write to fd(), Flush() when the data must be on the disk before the new
// name is, Close(), Commit(). Whatever ends the object before Commit() takes
// the temporary file with it.
#ifndef COMMON_PENDING_FILE_H_
#define COMMON_PENDING_FILE_H_

#include <sys/types.h>

#include <functional>
#include <string>

namespace common {

struct PendingFileOptions {
  // The temporary name for each try (0, 1, ...); the next try comes when a
  // name is taken. Called at most kMaxTries times.
  std::function<std::string(unsigned attempt)> temporary_name;
  // The file's mode at creation, less the umask.
  mode_t mode = 0600;
  // A stop signal that ends the process removes the temporary file first
  // (RemoveFileOnStop, common/stop_signals.h).
  bool removed_on_stop = false;
};

class PendingFile {
 public:
  static constexpr unsigned kMaxTries = 1000;

  // Creates the temporary file exclusively (O_EXCL) in the folder open as
  // `folder_fd`, which must stay open while the object lives. Throws
  // std::system_error with the error number when the folder cannot take it
  // (EEXIST when every name tried was taken).
  PendingFile(int folder_fd, std::string final_name, PendingFileOptions options);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  int fd() const { return fd_; }
  const std::string& temporary_name() const { return temporary_name_; }

  // Writes the file's data to the disk (fsync). Throws std::system_error.
  void Flush();
  // Closes the file, reporting the error a delayed write may surface only
  // here. Throws std::system_error.
  void Close();
  // Closes the file when still open and renames it over the final name.
  // Throws std::system_error; the temporary file is gone either way.
  void Commit();
  // As Commit, but only where nothing has the final name: whatever is there
  // (a file, a folder, a link) stays as it is, and the error is EEXIST. The
  // check and the rename are one step, so nothing can come in between.
  void CommitNew();
  // Removes the temporary file; nothing when there is none any more.
  void Discard();

 private:
  void Rename(bool replace);

  int folder_fd_;
  std::string final_name_;
  bool removed_on_stop_;
  std::string temporary_name_;  // empty once committed or discarded
  int fd_ = -1;
};

}  // namespace common

#endif  // COMMON_PENDING_FILE_H_
