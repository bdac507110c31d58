/*
 * Works out, from the configuration, the source, target folder, target and backup paths of one
 * update entry.
 */
#include "config/entry_paths.h"

namespace setup {
namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
  // Avoids a doubled "/" when installer_folder already ends in one.
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

EntryPaths PathsFor(const Configuration& config, int entry) {
  // at() throws std::out_of_range for an index outside the entries.
  const UpdateEntry& update = config.entries.at(entry);
  // The resolved folder ends in "/", so the names below are appended directly.
  std::string folder = ResolveTargetFolder(config.ep_folder, update.folder);
  return {InFolder(config.installer_folder, update.file), folder, folder + update.file,
          folder + "OLD" + update.file};
}

}  // namespace setup
