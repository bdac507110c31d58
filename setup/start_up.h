// The installer's start-up: the welcome box, the progress window loaded
// (hidden, hourglass), the installation found and locked, an interrupted
// update recovered, and the update list read. Every configuration error ends
// here, through one error exit, before anything is touched and before the
// progress window is shown.
#ifndef SETUP_START_UP_H_
#define SETUP_START_UP_H_

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "config/configuration.h"
#include "ui/front_end.h"
#include "update/file_system.h"
#include "update/recovery.h"
#include "update/run_log.h"

namespace setup {

// Where the installer is and where it keeps its state.
struct Places {
  std::filesystem::path installer;  // the executable, links resolved
  std::string state_folder;         // config/state_folder.h
  RunLog* log = nullptr;            // the record of the run; none when null
};

// The configuration to hand to the update run, or nothing when the run ends
// here; `exit_status` then says how (cancelled at the welcome box or at the
// recovery box, a configuration error, a recovery that could not put every
// file back).
std::optional<Configuration> StartUp(FrontEnd& front_end, const Places& places, FileSystem& files,
                                     int& exit_status);

// `setup --recover`: the recovery of an interrupted update alone, without the
// welcome box or an update list. Returns the exit status; `nothing` is set
// when there was nothing to recover, and `report` says what was done.
int RecoverOnly(FrontEnd& front_end, const Places& places, FileSystem& files, bool* nothing,
                RecoveryReport* report);

// The lines `setup --recover` ends with once it has recovered an
// interrupted update: what it put back, or that nothing needed it.
std::string RecoveryClosing(const RecoveryReport& report);

// `setup --dry-run`: the configuration, the checks before the first change
// and the manifest's, then one line per file the update would replace or
// create, on `out`. Changes nothing, and lets go of the lock once the
// checks are done. Returns the exit status.
int DryRun(FrontEnd& front_end, const Places& places, std::ostream& out);

// The error exit's box for `error_text`.
MessageBox ConfigurationErrorBox(const std::string& error_text);
// Shows that box and returns the exit status of a configuration error.
int ConfigurationErrorExit(FrontEnd& front_end, const std::string& error_text);

}  // namespace setup

#endif  // SETUP_START_UP_H_
