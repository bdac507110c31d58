// The installation's configuration as the start-up sequence hands it to the
// update run: where the installed system lives, where the update package
// lives, and the update entries, one per file to install. The update run only
// reads it.
//
// Paths use "/" only: every "\" of KXWINIPATH, EP and FOLDER values has been
// turned into "/" when read, and every folder value ends in "/".
//
// Kept stable for the update run: add to it, never change what is here.
#ifndef SETUP_CONFIG_CONFIGURATION_H_
#define SETUP_CONFIG_CONFIGURATION_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/installation_lock.h"

namespace setup {

// At most this many sections in the update list, and this many update
// entries in all.
inline constexpr int kMaxEntries = 101;

// The largest update list read: far more than 101 sections of 101 files
// need, and little enough to read whole.
inline constexpr std::size_t kMaxUpdateListBytes = std::size_t{1} << 20;

// The journal a run keeps in the EP folder (update/journal.h). No update
// entry may name it, and the attribute scan passes it by.
inline constexpr std::string_view kJournalName = ".setup-journal";

// One file to install: the parallel UpdateSystems / UpdateFolders /
// UpdateFiles tables at one index.
struct UpdateEntry {
  std::string system;  // the section name, shown as the system
  std::string folder;  // the section's FOLDER value, ending in "/"
  std::string file;    // a plain file name, never a path
};

// A package file as the package's manifest lists it (config/manifest.h).
struct ManifestFile {
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

struct Configuration {
  // EpFolder: the root folder of the installed system, exactly as read (no
  // separator appended).
  std::string ep_folder;
  // The folder that holds the installer; update files are taken from it.
  std::string installer_folder;
  // Entries 0 to LastEntry(), in the order of the update list.
  std::vector<UpdateEntry> entries;
  // Setup's own folder for the run's journal and the installation's lock
  // (config/state_folder.h), outside the installation.
  std::string state_folder;
  // Holds the installation's lock for as long as any copy of the
  // configuration lives; empty when none was taken (tests, or an EP folder
  // that cannot be opened, which the attribute scan then reports).
  std::shared_ptr<const InstallationLock> lock;
  // The size and SHA-256 digest of each package file, by name, as the
  // package's manifest (at manifest_path) gives them; empty without one.
  // Each copy is compared with it before it takes its name.
  std::map<std::string, ManifestFile> package_files;
  std::string manifest_path;
  // Whether every package file was read and found as the manifest gives it
  // before the update run began; when not, the run itself checks each
  // before its first change, as it writes the file ahead beside its target
  // (update/update_run.h).
  bool package_read = false;

  int LastEntry() const { return static_cast<int>(entries.size()) - 1; }
};

// A configuration error: what() is the ErrorText the error exit shows.
class ConfigurationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a FOLDER value names its folder: "%NAME%rest" puts the value of the
// environment variable NAME in place of "%NAME%"; anything else lies below the
// EP folder. The one place that reads the "%" form: the configuration checks
// it and ResolveTargetFolder resolves it from what this finds.
struct FolderSpelling {
  enum class Form { kBelowEp, kVariable, kUnclosedVariable };
  Form form = Form::kBelowEp;
  std::string variable;  // kVariable: NAME
  std::string rest;      // kVariable: what follows the closing "%"
};
FolderSpelling ReadFolderSpelling(const std::string& folder);

// Turns an entry's folder value into an absolute target folder ending in
// "/": "%NAME%rest" gives the variable's value (empty when undefined) and
// rest; anything else is appended to the EP folder after a "/" (an EP ending
// in "/" gives a doubled "/", kept). A "%" without its closing "%" throws
// ConfigurationError; the configuration never holds one.
std::string ResolveTargetFolder(const std::string& ep_folder, const std::string& folder);

// The folders a plain FOLDER value goes down from EP, with "." and ".."
// worked out by name: "Bin/./Old/../New/" gives "Bin/New", EP itself "".
// Nothing when the value climbs out of EP or holds a NUL byte: it names no
// folder of the installation.
std::optional<std::string> FolderBelowEp(const std::string& folder);

// The update list next to the installer: <folder>/<name without extension>.ini.
std::filesystem::path UpdateListPath(const std::filesystem::path& installer);

// Reads KXWINIPATH and corvale.ini for the installer at `installer` (the
// executable's path, links resolved): the EP folder and the installer's
// folder, no entries. Throws ConfigurationError with the ErrorText of the
// first step that fails. Touches nothing, takes no lock.
Configuration ReadInstallation(const std::filesystem::path& installer);

// Reads the update list of the installer at `installer` into
// `config.entries`. Throws ConfigurationError as ReadInstallation does.
void ReadUpdateList(const std::filesystem::path& installer, Configuration& config);

// ReadInstallation, then ReadUpdateList.
Configuration ReadConfiguration(const std::filesystem::path& installer);

// Takes the installation's lock in `config.state_folder` into
// `config.lock`. Throws ConfigurationError while another run holds it, or
// when the state folder is not to be trusted.
void TakeInstallationLock(Configuration& config);

// Refuses backups left in the way by an earlier run (one that left no
// journal: an older program, or somebody by hand): a copy over one would
// lose the only original. Names every one. Throws ConfigurationError.
void CheckNoBackupsInTheWay(const Configuration& config);

}  // namespace setup

#endif  // SETUP_CONFIG_CONFIGURATION_H_
