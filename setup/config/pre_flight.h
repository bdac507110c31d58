// What is checked before the first change, so that an update that cannot
// complete is refused with nothing touched rather than found out half way:
// every package file is there and a regular file, every target folder is
// there and a folder, and, run by a user other than root, that user may
// change every folder and file the update writes. The same pass tells what
// the run would replace and create, for `setup --dry-run`.
#ifndef SETUP_CONFIG_PRE_FLIGHT_H_
#define SETUP_CONFIG_PRE_FLIGHT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "config/configuration.h"

namespace setup {

// One target as it stands before the run.
struct PlannedChange {
  std::string target;  // the installed file's path
  std::string source;  // the package file's path
  bool replaces = false;
  std::uint64_t old_size = 0;  // when it replaces
  std::uint64_t new_size = 0;
};

// Throws ConfigurationError naming the first file or folder that fails.
// Returns one change per distinct target, in the order of the update list.
std::vector<PlannedChange> CheckBeforeTheFirstChange(const Configuration& config);

}  // namespace setup

#endif  // SETUP_CONFIG_PRE_FLIGHT_H_
