// The installer as the crash tests run it: the program's own SetupMain, on a
// disk that halts the process right after its n-th change (a temporary file
// created, filled, flushed or renamed, a folder flushed, a mode set, a file
// deleted), as a power cut or `kill -9` would at any point of a run.
//   SETUP_TEST_KILL_AT=n       ends it there with SIGKILL;
//   SETUP_TEST_PAUSE_AT=n      stops it there with SIGSTOP until it is
//                              continued;
//   SETUP_TEST_FAIL_AT=n       throws std::bad_alloc there, as memory
//                              running out would;
//   SETUP_TEST_KILL_AT_STEP=n  ends it with SIGKILL after its n-th step of
//                              any kind: a change as above, a chunk a copy
//                              wrote, a flush of the journal;
//   SETUP_TEST_COPY_CHUNK=b    copies b bytes at a time, so that small files
//                              take several chunks;
//   SETUP_TEST_POWER_RECORD=p  records in p what each flush made lasting,
//                              for a power cut (testing/test_power_cut.h);
//   SETUP_TEST_SKIP_FLUSH=k    with it, leaves out every flush of kind k
//                              ("journal", "folder", "file"), as a program
//                              that forgot it would;
//   SETUP_TEST_GONE=name       has the package file `name` gone by the time
//                              it is copied, as if removed after the checks
//                              before the first change;
//   SETUP_TEST_STATE_FOLDER=p  keeps the journal and the lock in p, not in
//                              setup-state beside the folder it was run
//                              from (never the system's own state folder);
//                              the log of runs is p.log, beside it.
// Built for the tests only; the shipped program knows nothing of these. Every
// test that runs the installer runs this build, so that none of them writes
// the system's state folder.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "setup_main.h"
#include "testing/test_power_cut.h"
#include "update/disk_file_system.h"

namespace {

// The disk, with one file that is there for the checks and gone for the
// copy.
class DiskLosingAFile : public setup::DiskFileSystem {
 public:
  explicit DiskLosingAFile(std::string gone) : gone_(std::move(gone)) {}

  setup::LocatedFile Locate(const std::shared_ptr<const setup::Folder>& folder,
                            const std::string& name) override {
    setup::LocatedFile located = DiskFileSystem::Locate(folder, name);
    if (!gone_.empty() && name == gone_) located.exists = false;
    return located;
  }

 private:
  std::string gone_;
};

long Number(const char* variable) {
  const char* value = std::getenv(variable);
  return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

void HaltAtChange(setup::DiskFileSystem& disk, long kill_at, long pause_at, long fail_at) {
  disk.SetCheckpoint([kill_at, pause_at, fail_at, changes = 0L]() mutable {
    ++changes;
    if (changes == kill_at) ::raise(SIGKILL);
    if (changes == pause_at) ::raise(SIGSTOP);
    if (changes == fail_at) throw std::bad_alloc();
  });
}

void HaltAtStep(setup::DiskFileSystem& disk, long kill_at) {
  if (kill_at <= 0) return;
  disk.SetStepCheckpoint([kill_at, steps = 0L]() mutable {
    if (++steps == kill_at) ::raise(SIGKILL);
  });
}

std::string StateFolder() {
  if (const char* folder = std::getenv("SETUP_TEST_STATE_FOLDER"); folder && *folder) return folder;
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return (program.parent_path().parent_path() / "setup-state").string();
}

}  // namespace

int main(int argc, char** argv) {
  const char* gone = std::getenv("SETUP_TEST_GONE");
  DiskLosingAFile disk(gone == nullptr ? "" : gone);
  HaltAtChange(disk, Number("SETUP_TEST_KILL_AT"), Number("SETUP_TEST_PAUSE_AT"),
               Number("SETUP_TEST_FAIL_AT"));
  HaltAtStep(disk, Number("SETUP_TEST_KILL_AT_STEP"));
  if (const char* record = std::getenv("SETUP_TEST_POWER_RECORD"); record && *record) {
    const char* skip = std::getenv("SETUP_TEST_SKIP_FLUSH");
    setup::test::RecordFlushes(disk, record, skip == nullptr ? "" : skip);
  }
  if (long chunk = Number("SETUP_TEST_COPY_CHUNK"); chunk > 0) disk.SetCopyChunk(chunk);
  if (Number("SETUP_TEST_BACKUPS_BY_COPY") > 0) disk.SetBackupsByLink(false);
  std::string state = StateFolder();
  return setup::SetupMain(argc, argv, disk, state, state + ".log");
}
