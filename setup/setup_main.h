// The installer's whole run, from the welcome box to its exit status, on the
// file system it is given, with its journal and lock in `state_folder` and
// its record of the run appended to the log at `run_log`. The program's main
// gives it the disk, the state folder and the log of the account running it
// (config/state_folder.h); the tests' build of the program gives it a folder
// and a log of the test's and a disk that halts at a chosen change, so that
// the tests go through the very start-up and update the program runs.
#ifndef SETUP_SETUP_MAIN_H_
#define SETUP_SETUP_MAIN_H_

#include <string>

#include "update/file_system.h"

namespace setup {

// Returns the exit status (exit_status.h).
int SetupMain(int argc, char** argv, FileSystem& files, const std::string& state_folder,
              const std::string& run_log);

}  // namespace setup

#endif  // SETUP_SETUP_MAIN_H_
