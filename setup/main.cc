// setup: installs an update package over the installed management system.
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>

#include "configuration.h"
#include "exit_status.h"
#include "front_end.h"
#include "start_up.h"
#include "terminal_front_end.h"
#include "update_on_disk.h"

int main() {
  // A reader that goes away must not kill the installer in the middle of
  // an update: writes to it just fail.
  std::signal(SIGPIPE, SIG_IGN);

  std::error_code error;
  std::filesystem::path installer =
      std::filesystem::read_symlink("/proc/self/exe", error);
  std::unique_ptr<setup::FrontEnd> front_end = setup::MakeTerminalFrontEnd();

  int exit_status = setup::kExitSuccess;
  std::optional<setup::Configuration> config =
      setup::StartUp(*front_end, installer, exit_status);
  if (!config) return exit_status;

  // ---- Hand-over to the update run -------------------------------------
  // The configuration is complete and the installation locked (the lock
  // lives in `config` until the process ends); the update run takes it from
  // here and its result is the exit status.
  return setup::RunUpdateOnDisk(*config, *front_end);
}
