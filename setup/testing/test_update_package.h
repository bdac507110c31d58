// An update package and an installation in a temporary folder, and the built
// installer run over them as a user would: answers written to its stdin as
// the run goes, its stdout collected, signals sent to it.
#ifndef SETUP_TESTING_TEST_UPDATE_PACKAGE_H_
#define SETUP_TESTING_TEST_UPDATE_PACKAGE_H_

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "testing/test_run_files.h"

namespace setup::runtest {

// How a package's installer is to run: as shipped, or halting at the change
// SETUP_TEST_KILL_AT or SETUP_TEST_PAUSE_AT names. Both are the tests' build
// of the program (testing/test_halting_setup.cc), which runs as shipped when
// no halt is asked for and keeps its state in the package's temporary
// folder, never in the system's. kShippedProgram is the shipped program
// itself, which keeps root's state in the system's folder: it is run as the
// service account kServiceAccount (HandToServiceAccount), whose state home
// is in the package's temporary folder.
enum class Installer { kShipped, kHalting, kShippedProgram };

// The fake service account that owns an installation in the tests.
inline constexpr unsigned kServiceAccount = 1234;

// Where a package and its installation are made: the system's temporary
// folder, or a file system in memory (/dev/shm, where there is one) for the
// tests that run the installer hundreds of times and look only at what a
// kill leaves behind. A kill loses nothing the kernel holds, so the flushes
// to the disk, the slow part of a run on a real disk, play no part there.
enum class Storage { kDisk, kMemory };

class UpdatePackage {
 public:
  // A copy of the built installer in <temp>/package, corvale.ini in
  // <temp>/ini naming <temp>/ep, which is created empty.
  explicit UpdatePackage(Installer installer = Installer::kShipped,
                         Storage storage = Storage::kDisk);

  // Writes the update list, package/setup.ini.
  void WriteList(const std::string& text) const;
  // Writes an update file into the package.
  void WriteUpdate(const std::string& name, const std::string& content, mode_t mode = 0644) const;
  // An update file that the checks before the first change find and the
  // copy does not (the crash tests' build only): the failure dialog, as a
  // file removed in between brings it.
  void WriteGoneUpdate(const std::string& name);
  // Writes the package's manifest, package/setup.sums, for the update files
  // `names` as they are now.
  void WriteManifest(const std::vector<std::string>& names) const;

  std::string Program() const { return package + "/setup"; }
  // Gives every file of the package and the installation to
  // kServiceAccount, and runs the installer as that account from now on.
  void HandToServiceAccount();
  // What the installer is started through (empty: started itself).
  std::vector<std::string> launcher;
  // KXWINIPATH, plus whatever the test adds.
  common::test::EnvironmentChanges environment;

  common::test::TempDir temp;
  std::string ep;
  std::string package;
  std::string state;  // where the installer keeps its journal and lock
  std::string log;    // where it keeps its record of every run
};

// The installer running in the background, stdin a pipe, stdout a file.
class RunningSetup {
 public:
  RunningSetup(const std::string& program, const common::test::EnvironmentChanges& environment,
               const std::vector<std::string>& arguments = {});
  ~RunningSetup();
  RunningSetup(const RunningSetup&) = delete;
  RunningSetup& operator=(const RunningSetup&) = delete;

  // Waits (at most 30 s) until the output holds `text` `count` times.
  bool WaitForOutput(const std::string& text, int count = 1);
  // Writes `line` and a newline to the program's stdin.
  void Answer(const std::string& line) { Input(line + "\n"); }
  void Input(const std::string& text);
  // Waits at most `seconds` for the program to end; false, with the program
  // killed, when it did not.
  bool WaitForEnd(int seconds);
  // Waits until the program stops itself (true) or ends (false).
  bool WaitUntilStopped();
  void Signal(int signal_number);
  // Closes stdin, waits for the end; returns the exit status, or minus the
  // signal that ended it.
  int Finish();
  std::string Output() const;
  std::string Errors() const;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string output_path_;
  common::test::TempDir output_folder_;
};

// Runs the installer to its end with all answers given at once.
struct SetupResult {
  int status;  // exit status, or minus the signal that ended the program
  std::string output;
  std::string errors;
};
SetupResult RunSetup(const UpdatePackage& package, const std::string& answers,
                     const common::test::EnvironmentChanges& extra_environment = {},
                     const std::vector<std::string>& arguments = {});

}  // namespace setup::runtest

#endif  // SETUP_TESTING_TEST_UPDATE_PACKAGE_H_
