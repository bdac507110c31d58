// A PDF file written under a temporary name in the folder of its final name
// and renamed over it when complete (common::PendingFile), so that no reader
// ever sees half a file. Whatever ends the run early (an error, an
// interrupt, a hang-up, a terminate signal) takes the temporary file with it.
#ifndef QUILLMARK_PRINTERS_PENDING_FILE_H_
#define QUILLMARK_PRINTERS_PENDING_FILE_H_

#include <sys/types.h>

#include <optional>
#include <string>

#include "common/pending_file.h"

namespace quillmark {

class PendingFile {
 public:
  // Creates the temporary file exclusively, with mode less the umask, under
  // a short name of its own: any final name the folder takes fits. Throws
  // RunError when the folder cannot take it.
  PendingFile(std::string final_path, mode_t mode);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  int fd() const { return file_->fd(); }
  std::string temp_path() const { return folder_ + file_->temporary_name(); }

  // Closes the file and renames it over the final name. Throws RunError;
  // the temporary file is gone either way.
  void Commit();

 private:
  std::string final_path_;
  std::string folder_;  // with its slash; empty for the current folder
  int folder_fd_ = -1;
  std::optional<common::PendingFile> file_;
};

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_PENDING_FILE_H_
