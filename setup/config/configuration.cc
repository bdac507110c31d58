#include "config/configuration.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "config/entry_paths.h"
#include "config/ini_file.h"

namespace setup {
namespace {

// Values written on Windows servers separate folders with "\".
std::string WithSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string EndingInSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::string CorvaleIniPath() {
  const char* value = std::getenv("KXWINIPATH");
  if (value == nullptr || *value == '\0')
    throw ConfigurationError("KXWINIPATH environment variable not found.");
  return EndingInSlash(WithSlashes(value)) + "corvale.ini";
}

std::string ReadEpFolder(const std::string& corvale_ini) {
  if (!IsRegularFile(corvale_ini)) throw ConfigurationError(corvale_ini + " not found.");
  std::optional<std::string> ep = ReadIniString("CORVALE", "EP", corvale_ini);
  if (!ep) throw ConfigurationError("EP key value not found in " + corvale_ini);
  return WithSlashes(*ep);
}

// A "%NAME%" folder must close its name and name a defined variable: the
// old installer read an open "%" as garbage and an undefined variable as
// the root of the file system. An empty variable counts as undefined, as
// it does for KXWINIPATH (and as Windows has no empty variables).
void CheckFolderVariable(const std::string& folder, const std::string& section,
                         const std::string& list) {
  FolderSpelling spelling = ReadFolderSpelling(folder);
  if (spelling.form == FolderSpelling::Form::kBelowEp) return;
  if (spelling.form == FolderSpelling::Form::kUnclosedVariable)
    throw ConfigurationError("Key value FOLDER in section " + section + " has no closing % in " +
                             list);
  const char* value = std::getenv(spelling.variable.c_str());
  if (value == nullptr || *value == '\0')
    throw ConfigurationError("Key value FOLDER in section " + section +
                             " names the undefined environment variable " + spelling.variable +
                             " in " + list);
}

std::string ReadFolder(const std::string& section, const std::string& list) {
  std::optional<std::string> folder = ReadIniString(section, "FOLDER", list);
  if (!folder)
    throw ConfigurationError("Key value FOLDER in section " + section + " not found in " + list);
  std::string value = WithSlashes(*folder);
  CheckFolderVariable(value, section, list);
  return EndingInSlash(value);
}

std::string FileKey(int number) {
  char key[16];
  std::snprintf(key, sizeof key, "FILE%02d", number);
  return key;
}

// A FILE value is joined to folders as it stands: a path or "." or ".."
// would reach outside the package and the target folder.
bool IsPlainFileName(const std::string& name) {
  return name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void ReadSectionEntries(const std::string& section, const std::string& list,
                        std::vector<UpdateEntry>& entries) {
  std::string folder = ReadFolder(section, list);
  for (int number = 1;; ++number) {
    std::string key = FileKey(number);
    std::optional<std::string> file = ReadIniString(section, key, list);
    if (!file) return;
    if (!IsPlainFileName(*file))
      throw ConfigurationError("Key value " + key + " in section " + section +
                               " is not a file name in " + list);
    if (entries.size() == static_cast<std::size_t>(kMaxEntries))
      throw ConfigurationError("Too many files to install in " + list);
    entries.push_back({section, folder, *file});
  }
}

}  // namespace

std::filesystem::path UpdateListPath(const std::filesystem::path& installer) {
  std::filesystem::path list = installer.parent_path() / installer.stem();
  list += ".ini";
  return list;
}

Configuration ReadConfiguration(const std::filesystem::path& installer) {
  Configuration config;
  config.installer_folder = installer.parent_path().string();
  config.ep_folder = ReadEpFolder(CorvaleIniPath());

  std::string list = UpdateListPath(installer).string();
  std::vector<std::string> sections = ReadIniSections(list);
  if (sections.empty())
    throw ConfigurationError("Invalid or non-existant initialisation file: " + list);
  for (const std::string& section : sections) ReadSectionEntries(section, list, config.entries);
  return config;
}

void PrepareInstallation(Configuration& config) {
  config.lock = InstallationLock::Take(config.ep_folder);
  for (int entry = 0; entry <= config.LastEntry(); ++entry) {
    std::string backup = PathsFor(config, entry).backup;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(backup, error)))
      throw ConfigurationError("A backup from an earlier update is in the way: " + backup);
  }
}

}  // namespace setup
