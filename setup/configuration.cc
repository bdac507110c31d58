/*
 * Derives paths from the installer's location and takes the installation lock.
 */
#include "configuration.h"

namespace setup {

std::filesystem::path UpdateListPath(const std::filesystem::path& installer) {
  // "/pkg/setup" and "/pkg/setup.bin" both give "/pkg/setup.ini".
  std::filesystem::path list = installer.parent_path() / installer.stem();
  list += ".ini";
  return list;
}

Configuration ReadConfiguration(const std::filesystem::path& installer) {
  Configuration config;
  config.installer_folder = installer.parent_path().string();
  return config;
}

void PrepareInstallation(Configuration& config) {
  // ep_folder must already be set when this is called.
  config.lock = InstallationLock::Take(config.ep_folder);
}

}  // namespace setup
