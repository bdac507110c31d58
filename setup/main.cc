// setup: installs an update package over the installed management system.
#include <QApplication>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/display_check.h"
#include "config/configuration.h"
#include "exit_status.h"
#include "start_up.h"
#include "ui/front_end.h"
#include "ui/qt_front_end.h"
#include "ui/terminal_front_end.h"
#include "update/update_on_disk.h"

int main(int argc, char** argv) {
  // A reader that goes away must not kill the installer in the middle of
  // an update: writes to it just fail.
  std::signal(SIGPIPE, SIG_IGN);

  std::error_code error;
  std::filesystem::path installer = std::filesystem::read_symlink("/proc/self/exe", error);
  // Windows where a display answers, the terminal everywhere else; the
  // logic is the same for both.
  std::unique_ptr<QApplication> application;
  std::unique_ptr<setup::FrontEnd> front_end;
  if (common::DisplayAnswers()) {
    application = std::make_unique<QApplication>(argc, argv);
    front_end = std::make_unique<setup::QtFrontEnd>();
  } else {
    front_end = setup::MakeTerminalFrontEnd();
  }

  int exit_status = setup::kExitSuccess;
  std::optional<setup::Configuration> config = setup::StartUp(*front_end, installer, exit_status);
  if (!config) return exit_status;

  // ---- Hand-over to the update run -------------------------------------
  // The configuration is complete and the installation locked (the lock
  // lives in `config` until the process ends); the update run takes it from
  // here and its result is the exit status.
  return setup::RunUpdateOnDisk(*config, *front_end);
}
