// The update run as the program runs it: on the disk, with the stop signals.
#ifndef SETUP_UPDATE_UPDATE_ON_DISK_H_
#define SETUP_UPDATE_UPDATE_ON_DISK_H_

#include "config/configuration.h"
#include "ui/front_end.h"

namespace setup {

// Returns the exit status. For the crash tests, SETUP_TEST_KILL_AT=n kills
// the process with SIGKILL right after its n-th change to the disk, and
// SETUP_TEST_PAUSE_AT=n stops it there with SIGSTOP until it is continued.
int RunUpdateOnDisk(const Configuration& config, FrontEnd& front_end);

}  // namespace setup

#endif  // SETUP_UPDATE_UPDATE_ON_DISK_H_
