#include "printers/pdf_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/write_all.h"
#include "run_error.h"

namespace quillmark {
namespace {

// What a name may have where the folder cannot say.
constexpr std::size_t kUsualNameMax = 255;

std::string ErrnoText(int error) { return std::strerror(error); }

// The folder as a message names it: the current one in full.
std::string FolderForMessage(const std::string& folder) {
  if (!folder.empty()) return folder;
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
}

[[noreturn]] void ThrowCannotWriteIn(const std::string& folder, int error) {
  throw RunError("cannot write in " + FolderForMessage(folder) + ": " + ErrnoText(error));
}

// Makes folder and its missing parents, open to their owner only: they
// hold payroll data.
void MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw RunError("cannot make the folder " + part + ": " + ErrnoText(errno));
    if (slash == std::string::npos) return;
  }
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

std::string PdfBaseForExportFile(const std::string& export_path) {
  std::size_t slash = export_path.rfind('/');
  std::string name = slash == std::string::npos ? export_path : export_path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  return name;
}

PdfFolder::PdfFolder(PdfOutput output)
    : output_(std::move(output)), mode_(output_.export_permissions & 0666) {
  std::size_t slash = output_.base.rfind('/');
  folder_ = slash == std::string::npos ? std::string() : output_.base.substr(0, slash + 1);
  stem_ = slash == std::string::npos ? output_.base : output_.base.substr(slash + 1);
}

void PdfFolder::Open() {
  if (fd_.get() >= 0) return;
  if (output_.make_folder && folder_.size() > 1) MakeFolders(folder_.substr(0, folder_.size() - 1));
  // Only a way to the folder: writing in it needs no right to read it.
  fd_ = common::UniqueFd(
      ::open(folder_.empty() ? "." : folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd_.get() < 0) ThrowCannotWriteIn(folder_, errno);
}

std::size_t PdfFolder::name_max() {
  Open();
  long limit = ::fpathconf(fd_.get(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kUsualNameMax;
}

std::vector<std::string> PdfFolder::Names() {
  Open();
  std::vector<std::string> names;
  int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    common::UniqueFd owned(fd);
    return names;
  }
  while (struct dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

void PdfFolder::RefuseToReplaceExport(const std::string& name) {
  Open();
  struct stat st;
  if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  const std::vector<common::FileId>& kept = output_.never_replace;
  if (std::find(kept.begin(), kept.end(), common::FileId::Of(st)) != kept.end())
    throw RunError("the PDF file " + folder_ + name + " would replace the export file");
}

std::unique_ptr<common::PendingFile> PdfFolder::Create(const std::string& name) {
  Open();
  try {
    return std::make_unique<common::PendingFile>(fd_.get(), name, PdfFileOptions(mode_));
  } catch (const std::system_error& error) {
    ThrowCannotWriteIn(folder_, error.code().value());
  }
}

void PdfFolder::Write(common::PendingFile& file, const std::string& name, const char* data,
                      std::size_t size) {
  if (int error = common::WriteAll(file.fd(), data, size); error != 0)
    throw RunError("cannot write " + folder_ + name + ": " + ErrnoText(error));
}

void PdfFolder::Commit(common::PendingFile& file, const std::string& name) {
  // All files are in one folder: the first one open is the way to their
  // file system for the flush at the end.
  if (flush_fd_.get() < 0) {
    flush_fd_ = common::UniqueFd(::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0));
    if (flush_fd_.get() < 0)
      throw RunError("cannot write " + folder_ + name + ": " + ErrnoText(errno));
  }
  try {
    file.Commit();
  } catch (const std::system_error& error) {
    throw RunError("cannot write " + folder_ + name + ": " + ErrnoText(error.code().value()));
  }
}

// One flush of their file system at the end rather than one per file: each
// flush waits for a disk commit, and a run writes a file per record. It
// makes the renames durable as well.
void PdfFolder::FlushToDisk() {
  if (flush_fd_.get() < 0) return;
  if (::syncfs(flush_fd_.get()) != 0)
    throw RunError("cannot flush the PDF files to the disk: " + ErrnoText(errno));
}

}  // namespace quillmark
