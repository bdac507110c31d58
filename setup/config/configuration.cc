#include "config/configuration.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "config/entry_paths.h"
#include "config/ini_file.h"
#include "config/trust_check.h"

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

std::string CorvaleIniPath() {
  const char* value = std::getenv("KXWINIPATH");
  if (value == nullptr || *value == '\0')
    throw ConfigurationError("KXWINIPATH environment variable not found.");
  return EndingInSlash(WithSlashes(value)) + "corvale.ini";
}

std::string ReadEpFolder(const std::string& corvale_ini) {
  // The file says where root installs: only root may have written it.
  CheckTrustedFile(corvale_ini, kMaxCorvaleIniBytes);
  std::optional<IniFile> ini;
  try {
    ini = IniFile::Read(corvale_ini, kMaxCorvaleIniBytes);
  } catch (const IniFileTooLarge&) {
    throw ConfigurationError(corvale_ini + " cannot be trusted: it is larger than 1 MiB");
  }
  std::optional<std::string> ep;
  if (ini) ep = ini->String("CORVALE", "EP");
  if (!ep) throw ConfigurationError("EP key value not found in " + corvale_ini);
  std::string ep_folder = WithSlashes(*ep);
  CheckInstallationFolder(ep_folder);
  return ep_folder;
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

// A plain folder is joined to EP as written: ".." could take the update
// anywhere, and a NUL byte would cut the path short where it is opened.
void CheckFolderStaysInside(const std::string& folder, const std::string& section,
                            const std::string& list) {
  bool below_ep = ReadFolderSpelling(folder).form == FolderSpelling::Form::kBelowEp;
  if (folder.find('\0') != std::string::npos || (below_ep && !FolderBelowEp(folder)))
    throw ConfigurationError("Key value FOLDER in section " + section +
                             " leaves the installation folder in " + list);
}

// The journal in the EP folder is the run's own: no entry may name it, as a
// file or as a folder on the way to one.
void CheckFolderSparesTheJournal(const std::string& folder, const std::string& section,
                                 const std::string& list) {
  if (ReadFolderSpelling(folder).form != FolderSpelling::Form::kBelowEp) return;
  std::optional<std::string> below = FolderBelowEp(folder);
  std::string journal(kJournalName);
  if (below && (*below == journal || below->starts_with(journal + "/")))
    throw ConfigurationError("Key value FOLDER in section " + section +
                             " names the journal of setup in " + list);
}

std::string ReadFolder(const IniFile& ini, const std::string& section, const std::string& list) {
  std::optional<std::string> folder = ini.String(section, "FOLDER");
  if (!folder)
    throw ConfigurationError("Key value FOLDER in section " + section + " not found in " + list);
  std::string value = WithSlashes(*folder);
  CheckFolderVariable(value, section, list);
  CheckFolderStaysInside(value, section, list);
  CheckFolderSparesTheJournal(value, section, list);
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

// Where an entry is written from, for the entries to be read back: its
// section and its FILE key.
struct EntrySource {
  std::string section;
  std::string key;
};

void ReadSectionEntries(const IniFile& ini, const std::string& section, const std::string& list,
                        std::vector<UpdateEntry>& entries, std::vector<EntrySource>& sources) {
  std::string folder = ReadFolder(ini, section, list);
  for (int number = 1;; ++number) {
    std::string key = FileKey(number);
    std::optional<std::string> file = ini.String(section, key);
    if (!file) return;
    if (!IsPlainFileName(*file))
      throw ConfigurationError("Key value " + key + " in section " + section +
                               " is not a file name in " + list);
    if (*file == kJournalName)
      throw ConfigurationError("Key value " + key + " in section " + section +
                               " names the journal of setup in " + list);
    if (entries.size() == static_cast<std::size_t>(kMaxEntries))
      throw ConfigurationError("Too many files to install in " + list);
    entries.push_back({section, folder, *file});
    sources.push_back({section, key});
  }
}

// One spelling for one folder, however a FOLDER value writes it.
std::string NormalFolder(const std::string& ep_folder, const std::string& folder) {
  std::filesystem::path path = ResolveTargetFolder(ep_folder, folder);
  return std::filesystem::absolute(path).lexically_normal().string();
}

// The clearing deletes every backup, so a file installed under another
// entry's backup name would be deleted after a successful update.
void CheckNoTargetIsABackup(const Configuration& config, const std::vector<EntrySource>& sources,
                            const std::string& list) {
  for (std::size_t named = 0; named < config.entries.size(); ++named) {
    const UpdateEntry& entry = config.entries[named];
    for (const UpdateEntry& other : config.entries) {
      if (entry.file != "OLD" + other.file) continue;
      if (NormalFolder(config.ep_folder, entry.folder) !=
          NormalFolder(config.ep_folder, other.folder))
        continue;
      throw ConfigurationError("Key value " + sources[named].key + " in section " +
                               sources[named].section + " is the backup name of another file in " +
                               list);
    }
  }
}

}  // namespace

std::filesystem::path UpdateListPath(const std::filesystem::path& installer) {
  std::filesystem::path list = installer.parent_path() / installer.stem();
  list += ".ini";
  return list;
}

Configuration ReadInstallation(const std::filesystem::path& installer) {
  Configuration config;
  config.installer_folder = installer.parent_path().string();
  config.ep_folder = ReadEpFolder(CorvaleIniPath());
  return config;
}

Configuration ReadConfiguration(const std::filesystem::path& installer) {
  Configuration config = ReadInstallation(installer);
  ReadUpdateList(installer, config);
  return config;
}

void ReadUpdateList(const std::filesystem::path& installer, Configuration& config) {
  std::string list = UpdateListPath(installer).string();
  std::optional<IniFile> ini;
  try {
    ini = IniFile::Read(list, kMaxUpdateListBytes);
  } catch (const IniFileTooLarge&) {
    throw ConfigurationError("The update list " + list + " is too large");
  }
  std::vector<std::string> sections;
  if (ini) sections = ini->Sections();
  if (sections.empty())
    throw ConfigurationError("Invalid or non-existant initialisation file: " + list);
  std::vector<EntrySource> sources;
  for (const std::string& section : sections)
    ReadSectionEntries(*ini, section, list, config.entries, sources);
  CheckNoTargetIsABackup(config, sources, list);
}

void TakeInstallationLock(Configuration& config) {
  config.lock = InstallationLock::Take(config.ep_folder, config.state_folder);
}

void CheckNoBackupsInTheWay(const Configuration& config) {
  std::vector<std::string> in_the_way;
  for (int entry = 0; entry <= config.LastEntry(); ++entry) {
    std::string backup = PathsFor(config, entry).backup;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(backup, error)) &&
        std::find(in_the_way.begin(), in_the_way.end(), backup) == in_the_way.end())
      in_the_way.push_back(backup);
  }
  if (in_the_way.empty()) return;
  if (in_the_way.size() == 1)
    throw ConfigurationError("A backup from an earlier update is in the way: " + in_the_way[0]);
  std::string text = "Backups from an earlier update are in the way:";
  for (const std::string& backup : in_the_way) text += "\r\n" + backup;
  throw ConfigurationError(text);
}

}  // namespace setup
