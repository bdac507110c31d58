#include "printers/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "run_error.h"

namespace quillmark {
namespace {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder as the message names it: the current one in full.
std::string FolderForMessage(const std::string& folder) {
  if (!folder.empty()) return folder;
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
}

[[noreturn]] void ThrowCannotWriteIn(const std::string& folder, int error) {
  throw RunError("cannot write in " + FolderForMessage(folder) + ": " + std::strerror(error));
}

// A short hidden name that says which program and process it belongs to.
// It does not grow with the final name, which may already take all the
// length a name can have.
common::PendingFileOptions PdfFileOptions(mode_t mode) {
  std::string stem = ".quillmark-" + std::to_string(::getpid()) + "-";
  return {.temporary_name =
              [stem](unsigned attempt) { return stem + std::to_string(attempt) + ".tmp"; },
          .mode = mode,
          .removed_on_stop = true};
}

}  // namespace

PendingFile::PendingFile(std::string final_path, mode_t mode)
    : final_path_(std::move(final_path)), folder_(FolderOf(final_path_)) {
  // Only a way to the folder: writing in it needs no right to read it.
  folder_fd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) ThrowCannotWriteIn(folder_, errno);
  try {
    file_.emplace(folder_fd_, NameOf(final_path_), PdfFileOptions(mode));
  } catch (const std::system_error& error) {
    ::close(folder_fd_);
    ThrowCannotWriteIn(folder_, error.code().value());
  }
}

PendingFile::~PendingFile() {
  file_.reset();
  ::close(folder_fd_);
}

void PendingFile::Commit() {
  try {
    file_->Commit();
  } catch (const std::system_error& error) {
    throw RunError("cannot write " + final_path_ + ": " + std::strerror(error.code().value()));
  }
}

}  // namespace quillmark
