#include "ui/saved_warnings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/file_id.h"
#include "common/pending_file.h"
#include "common/unique_fd.h"
#include "common/write_all.h"

namespace quillmark {
namespace {

// The file a name leads to, when there is one.
bool IdOf(const std::string& path, common::FileId& id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  id = common::FileId::Of(st);
  return true;
}

}  // namespace

std::string SaveWarnings(const std::string& path, const std::vector<std::string>& lines,
                         const std::string& export_path) {
  common::FileId target, exported;
  if (IdOf(path, target) && IdOf(export_path, exported) && target == exported)
    return "The warnings cannot replace the export file. Choose another name.";
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  common::UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) return "Cannot open the folder " + folder + ": " + std::strerror(errno);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  try {
    common::PendingFile file(
        folder_fd.get(), name,
        {[&name](unsigned i) { return "." + name + ".saving-" + std::to_string(i); }, 0600, false});
    if (int error = common::WriteAll(file.fd(), text.data(), text.size()); error != 0)
      throw std::system_error(error, std::generic_category());
    file.Flush();
    file.Commit();
  } catch (const std::system_error& e) {
    return "Cannot save " + path + ": " + std::strerror(e.code().value());
  }
  return "";
}

}  // namespace quillmark
