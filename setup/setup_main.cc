#include "setup_main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "common/stop_signals.h"
#include "config/configuration.h"
#include "exit_status.h"
#include "start_up.h"
#include "ui/front_end.h"
#include "ui/front_end_loader.h"
#include "update/update_run.h"

namespace setup {
namespace {

// While the files change, a stop signal asks the run to end at a safe point
// rather than killing it between a backup and an install.
int RunUpdate(const Configuration& config, FrontEnd& front_end, FileSystem& files) {
  common::StopSignals stop_signals;
  UpdateRun run(config, front_end, files);
  run.SetStopCheck(&common::StopSignals::Requested);
  return run.Run();
}

// Whatever the run did not expect (memory running out, say) ends here, in
// a box and the exit status of any other stop rather than an abort. By then
// the objects of the run have removed their temporary files and let go of
// the lock.
int ShowUnexpectedStop(FrontEnd& front_end, const std::string& reason) {
  try {
    front_end.ShowMessage(ConfigurationErrorBox(reason));
  } catch (...) {
    std::fputs(("setup: " + reason + "\n").c_str(), stderr);
  }
  return kExitStopped;
}

int RunInstaller(FrontEnd& front_end, const std::filesystem::path& installer, FileSystem& files) {
  int exit_status = kExitSuccess;
  std::optional<Configuration> config = StartUp(front_end, installer, exit_status);
  if (!config) return exit_status;

  // ---- Hand-over to the update run -------------------------------------
  // The configuration is complete and the installation locked (the lock
  // lives in `config` until the run returns); the update run takes it from
  // here and its result is the exit status.
  return RunUpdate(*config, front_end, files);
}

}  // namespace

int SetupMain(int argc, char** argv, FileSystem& files) {
  // A reader that goes away must not kill the installer in the middle of
  // an update: writes to it just fail.
  std::signal(SIGPIPE, SIG_IGN);

  std::error_code error;
  std::filesystem::path installer = std::filesystem::read_symlink("/proc/self/exe", error);
  // Windows where a display answers, the terminal everywhere else; the
  // logic is the same for both.
  std::unique_ptr<FrontEnd> front_end = MakeFrontEnd(argc, argv, installer);

  try {
    return RunInstaller(*front_end, installer, files);
  } catch (const std::bad_alloc&) {
    return ShowUnexpectedStop(*front_end, ErrorLine(ENOMEM, std::strerror(ENOMEM)));
  } catch (const std::exception& unexpected) {
    return ShowUnexpectedStop(*front_end, unexpected.what());
  } catch (...) {
    return ShowUnexpectedStop(*front_end, "Unknown error");
  }
}

}  // namespace setup
