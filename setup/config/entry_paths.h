// Where one update entry's file comes from and where it goes, worked out from
// the configuration in one place: the update run copies, backs up, restores
// and clears with these paths, and the progress window only shows them.
#ifndef SETUP_CONFIG_ENTRY_PATHS_H_
#define SETUP_CONFIG_ENTRY_PATHS_H_

#include <string>

#include "config/configuration.h"

namespace setup {

struct EntryPaths {
  std::string source;         // the update file, in the installer's folder
  std::string target_folder;  // absolute, ending in "/": the window's "To Folder"
  std::string target;         // the installed file: target folder and file name
  std::string backup;         // its backup: target folder, "OLD", file name
};

// The paths of entry `entry` (0 to config.LastEntry()). Throws
// ConfigurationError for a folder that ReadConfiguration refuses (a "%"
// without its closing "%").
EntryPaths PathsFor(const Configuration& config, int entry);

}  // namespace setup

#endif  // SETUP_CONFIG_ENTRY_PATHS_H_
