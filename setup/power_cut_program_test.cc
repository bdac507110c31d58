// An update cut short by a power failure at any point, then put right by
// the next run, through the built installer over real files: what no flush
// made lasting is lost (testing/test_power_cut.h), and the installation
// must still come back exactly as it was, or exactly as the update left it
// (content, owner, group, mode).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/test_power_cut.h"
#include "testing/test_run_files.h"
#include "testing/test_update_package.h"

namespace setup::runtest {
namespace {

using common::test::WriteFile;

// Replaces two files (one read-only, so the scan touches its mode) and
// creates one, in two folders; a file the update leaves alone stays beside.
void Prepare(UpdatePackage& package) {
  package.WriteList(
      "[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=New.dll\r\n"
      "[Help]\r\nFOLDER=Help\r\nFILE01=Guide.hlp\r\n");
  WriteFile(package.ep + "/Bin/A.dll", "old A", 0640);
  WriteFile(package.ep + "/Help/Guide.hlp", "old guide", 0444);
  WriteFile(package.ep + "/Help/Other.txt", "not in the update", 0444);
  if (::geteuid() == 0) {
    EXPECT_EQ(::chown((package.ep + "/Bin/A.dll").c_str(), 1001, 1002), 0);
  }
  package.WriteUpdate("A.dll", "new A");
  package.WriteUpdate("New.dll", "new dll", 0555);
  package.WriteUpdate("Guide.hlp", "new guide");
  std::filesystem::create_directories(package.state);
  ::chmod(package.state.c_str(), 0700);
}

// What a power failure keeps of a file and what this test asks for: its
// content, owner, group and mode (times and attributes are not modelled).
std::vector<FileState> Kept(const std::string& folder) {
  std::vector<FileState> files = Snapshot(folder);
  for (FileState& file : files) {
    file.modified.clear();
    file.attributes.clear();
  }
  return files;
}

struct PowerCut {
  bool run_ended;  // the run had ended by itself before the power went
  int run_status;
  int recovery_status;
  std::vector<FileState> before;
  std::vector<FileState> recovered;
  std::string output;
};

// Runs the update until its `step`-th step (to its end when it has fewer),
// cuts the power, and lets `setup --recover` put things right. `skip` names
// a kind of flush the run leaves out.
PowerCut CutAndRecover(int step, const std::string& skip, bool backups_by_copy = false) {
  UpdatePackage package(Installer::kHalting, Storage::kMemory);
  Prepare(package);
  PowerCut cut;
  cut.before = Kept(package.ep);
  const std::string record = package.temp / "power";
  setup::test::RecordAsFlushed({package.ep, package.state}, record);
  SetupResult run = RunSetup(package, "ok\n",
                             {{"SETUP_TEST_KILL_AT_STEP", std::to_string(step)},
                              {"SETUP_TEST_POWER_RECORD", record},
                              {"SETUP_TEST_SKIP_FLUSH", skip},
                              {"SETUP_TEST_BACKUPS_BY_COPY", backups_by_copy ? "1" : ""}});
  cut.run_ended = run.status != -SIGKILL;
  cut.run_status = run.status;
  setup::test::CutPower({package.ep, package.state}, record);
  SetupResult recovered = RunSetup(package, "ok\n", {}, {"--recover"});
  cut.output = run.output + "\n--- recovery ---\n" + recovered.output;
  cut.recovery_status = recovered.status;
  cut.recovered = Kept(package.ep);
  return cut;
}

// The installation as an update that nobody interrupts leaves it.
std::vector<FileState> Updated() {
  UpdatePackage package(Installer::kHalting, Storage::kMemory);
  Prepare(package);
  SetupResult result = RunSetup(package, "ok\n");
  EXPECT_EQ(result.status, 0) << result.output;
  return Kept(package.ep);
}

// Whether every power cut, one at each step and one after the run's end,
// leaves the installation as before or as after (after, once the run has
// said it is done). The first step that does not, or 0.
int FirstStepLosingTheInstallation(const std::string& skip) {
  const std::vector<FileState> updated = Updated();
  for (int step = 1; step < 1000; ++step) {
    PowerCut cut = CutAndRecover(step, skip);
    bool sound = cut.run_ended ? cut.recovered == updated
                               : cut.recovered == cut.before || cut.recovered == updated;
    if (!sound) return step;
    if (cut.run_ended) return 0;
  }
  ADD_FAILURE() << "the run never ended";
  return 0;
}

// Backups by link (where the file system makes them) and by copy: every
// step of either way is cut.
class PowerCutEveryStepTest : public ::testing::TestWithParam<bool> {};

TEST_P(PowerCutEveryStepTest, EveryStepRecoversToBeforeOrAfter) {
  const std::vector<FileState> updated = Updated();
  int cuts = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("power cut after step " + std::to_string(step));
    PowerCut cut = CutAndRecover(step, "", GetParam());
    if (cut.run_ended) {
      EXPECT_EQ(cut.run_status, 0) << cut.output;
      EXPECT_EQ(cut.recovered, updated) << cut.output;
      break;
    }
    ++cuts;
    EXPECT_EQ(cut.recovery_status, 0) << cut.output;
    if (cut.recovered != updated) EXPECT_EQ(cut.recovered, cut.before) << cut.output;
    ASSERT_LT(step, 1000) << "the run never ended";
  }
  EXPECT_GE(cuts, 20);
}

INSTANTIATE_TEST_SUITE_P(Backups, PowerCutEveryStepTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ByCopy" : "ByLink"; });

// Each flush the run makes is one a power failure needs: a run without it
// loses or mixes the installation at some step.
TEST(PowerCutTest, EveryKindOfFlushIsNeeded) {
  for (const char* kind : {"journal", "folder", "file"}) {
    SCOPED_TRACE(std::string("without the flushes of kind ") + kind);
    EXPECT_NE(FirstStepLosingTheInstallation(kind), 0);
  }
}

}  // namespace
}  // namespace setup::runtest
