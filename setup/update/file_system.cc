/*
 * FileError keeps the error number, its text and the path apart for the failure dialog, and joins
 * them as "path: text" for what(); FileLocation::Path gives the paths that messages name.
 */
#include "update/file_system.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace setup {

FileError::FileError(int number, std::string description, std::string path)
    : std::runtime_error(path.empty() ? description : path + ": " + description),
      number_(number),
      description_(std::move(description)),
      path_(std::move(path)) {}

FileError FileError::FromErrno(int number, const std::string& path) {
  return FileError(number, std::strerror(number), path);
}

std::string FileLocation::Path() const {
  const std::string& folder_path = folder->path();
  // A folder path that already ends in a slash gets no second one: "/" and "etc" give "/etc"; an
  // empty folder path gives the bare name.
  if (folder_path.empty() || folder_path.back() == '/') return folder_path + name;
  return folder_path + "/" + name;
}

FileError OtherNamesError(const std::string& path) {
  return FileError(EMLINK, "Too many links (the file has other names: hard links)", path);
}

}  // namespace setup
