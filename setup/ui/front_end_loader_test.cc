// The installer where a display answers, with its window module absent or
// not fit to be loaded: the update runs in the terminal, one stderr line
// says why the module was passed over, and no Qt library is loaded unless
// the module had to be looked inside. Runs on the window tests' private X
// server.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "testing/test_update_package.h"

namespace setup {
namespace {

using runtest::RunningSetup;
using runtest::UpdatePackage;

bool MapsQt(pid_t pid) {
  std::string maps = common::test::ReadFile("/proc/" + std::to_string(pid) + "/maps");
  EXPECT_NE(maps.find("libc.so"), std::string::npos) << "the maps were not read";
  return maps.find("libQt6") != std::string::npos;
}

struct ModuleCase {
  const char* name;
  // Puts something at the module's place, `module`.
  std::function<void(const std::string& module)> place;
  // What the stderr line says after "is not used: "; empty for no line.
  std::string refusal;
  bool loads_qt;
  bool needs_root = false;  // to give the module another owner
};

void CopyModule(const std::string& from, const std::string& module, mode_t mode) {
  std::filesystem::copy_file(from, module);
  ASSERT_EQ(::chmod(module.c_str(), mode), 0);
}

TEST(FrontEndLoaderTest, AModuleNotFitToLoadLeavesTheRunToTheTerminal) {
  // clang-format off
  const ModuleCase cases[] = {
      {"absent", [](const std::string&) {}, "", false},
      {"group-writable",
       [](const std::string& module) { CopyModule(SETUP_WINDOW_MODULE, module, 0775); },
       "it is writable by group or others", false},
      {"writable by others",
       [](const std::string& module) { CopyModule(SETUP_WINDOW_MODULE, module, 0757); },
       "it is writable by group or others", false},
      {"another user's",
       [](const std::string& module) {
         CopyModule(SETUP_WINDOW_MODULE, module, 0755);
         ASSERT_EQ(::chown(module.c_str(), 4321, 4321), 0);
       },
       "it is owned by user 4321, neither root nor the owner of setup", false, true},
      {"a link to the module",
       [](const std::string& module) { std::filesystem::create_symlink(SETUP_WINDOW_MODULE, module); },
       "it is a symbolic link", false},
      {"a FIFO",
       [](const std::string& module) { ASSERT_EQ(::mkfifo(module.c_str(), 0644), 0); },
       "it is not a regular file", false},
      {"not a library",
       [](const std::string& module) {
         common::test::WriteFile(module, std::string(4096, 'x'), 0755);
       },
       "it cannot be loaded: invalid ELF header", false},
      {"of another version",
       [](const std::string& module) { CopyModule(SETUP_OTHER_VERSION_MODULE, module, 0755); },
       "it was built for version 0.0.0-other, setup is version " SETUP_VERSION, true},
  };
  // clang-format on
  for (const ModuleCase& test : cases) {
    SCOPED_TRACE(test.name);
    if (test.needs_root && ::geteuid() != 0) continue;
    UpdatePackage package;
    package.WriteList("[Reports]\r\nFOLDER=Reports\r\nFILE01=Rep.dll\r\n");
    package.WriteUpdate("Rep.dll", "new report library");
    package.WriteManifest({"Rep.dll"});
    common::test::WriteFile(package.ep + "/Reports/Rep.dll", "old report library");
    std::string module = package.package + "/setup-qt.so";
    test.place(module);
    std::filesystem::create_directory(package.temp / "runtime");
    std::filesystem::permissions(package.temp / "runtime", std::filesystem::perms::owner_all);
    common::test::EnvironmentChanges environment = package.environment;
    environment["DISPLAY"] = std::getenv("DISPLAY");
    environment["XDG_RUNTIME_DIR"] = package.temp / "runtime";

    RunningSetup setup(package.Program(), environment);
    ASSERT_TRUE(setup.WaitForOutput("[O]K / [C]ancel: "));
    setup.Answer("ok");
    ASSERT_TRUE(setup.WaitForOutput("Your update has completed successfully.")) << setup.Output();
    ASSERT_TRUE(setup.WaitForOutput("[O]K: "));
    // Paused at the last box, with the whole run behind it.
    EXPECT_EQ(MapsQt(setup.pid()), test.loads_qt);
    setup.Answer("");
    EXPECT_EQ(setup.Finish(), 0);
    EXPECT_EQ(setup.Errors(), test.refusal.empty()
                                  ? ""
                                  : "setup: " + module + " is not used: " + test.refusal + "\n");
    EXPECT_EQ(common::test::ReadFile(package.ep + "/Reports/Rep.dll"), "new report library");
  }
}

// What a server without Qt must have for the installer to start at all.
TEST(FrontEndLoaderTest, TheInstallerLinksNoQtLibrary) {
  common::test::ProcessResult ldd = common::test::RunProcess({"/usr/bin/ldd", SETUP_BIN}, "");
  ASSERT_EQ(ldd.status, 0) << ldd.err;
  EXPECT_NE(ldd.out.find("libc.so"), std::string::npos) << ldd.out;
  EXPECT_EQ(ldd.out.find("libQt"), std::string::npos) << ldd.out;
}

}  // namespace
}  // namespace setup
