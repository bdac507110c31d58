// setup: installs an update package over the installed management system.
#include "config/state_folder.h"
#include "setup_main.h"
#include "update/disk_file_system.h"

int main(int argc, char** argv) {
  setup::DiskFileSystem disk;
  return setup::SetupMain(argc, argv, disk, setup::DefaultStateFolder(),
                          setup::DefaultRunLogPath());
}
