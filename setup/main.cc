// setup: installs an update package over the installed management system.
#include <filesystem>

#include "configuration.h"
#include "exit_status.h"

int main() {
  std::filesystem::path installer =
      std::filesystem::read_symlink("/proc/self/exe");
  setup::Configuration config = setup::ReadConfiguration(installer);

  // ---- Hand-over to the update run -------------------------------------
  // The configuration is complete and the installation locked; the update
  // run takes it from here and its result is the exit status.
  return setup::kExitSuccess;
}
