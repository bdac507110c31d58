// The installer's whole run, from the welcome box to its exit status, on the
// file system it is given. The program's main gives it the disk; the crash
// tests' build of the program gives it a disk that halts at a chosen change,
// so that the tests go through the very start-up and update the program runs.
#ifndef SETUP_SETUP_MAIN_H_
#define SETUP_SETUP_MAIN_H_

#include "update/file_system.h"

namespace setup {

// Returns the exit status (exit_status.h).
int SetupMain(int argc, char** argv, FileSystem& files);

}  // namespace setup

#endif  // SETUP_SETUP_MAIN_H_
