#include "update/update_on_disk.h"

#include <signal.h>

#include <cstdlib>
#include <string>

#include "common/stop_signals.h"
#include "update/disk_file_system.h"
#include "update/update_run.h"

namespace setup {
namespace {

long ChangeNumberFrom(const char* variable) {
  const char* value = std::getenv(variable);
  return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

// Raises `signal_number` at the n-th change to the disk: a kill at an exact
// point of the run, as a power cut or `kill -9` would come at any point.
void HaltAtChange(DiskFileSystem& files) {
  long kill_at = ChangeNumberFrom("SETUP_TEST_KILL_AT");
  long pause_at = ChangeNumberFrom("SETUP_TEST_PAUSE_AT");
  if (kill_at <= 0 && pause_at <= 0) return;
  files.SetCheckpoint([kill_at, pause_at, changes = 0L]() mutable {
    ++changes;
    if (changes == kill_at) ::raise(SIGKILL);
    if (changes == pause_at) ::raise(SIGSTOP);
  });
}

}  // namespace

int RunUpdateOnDisk(const Configuration& config, FrontEnd& front_end) {
  common::StopSignals signals;
  DiskFileSystem files;
  HaltAtChange(files);
  UpdateRun run(config, front_end, files);
  run.SetStopCheck(&common::StopSignals::Requested);
  return run.Run();
}

}  // namespace setup
