// The checks before the first change through the built installer: a package
// file that is not the one its manifest describes is refused with nothing
// touched, a package without a manifest installs with one warning, and a dry
// run lists what would change and changes nothing.
#include <unistd.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/test_run_files.h"
#include "testing/test_update_package.h"

namespace setup::runtest {
namespace {

using common::test::ReadFile;
using common::test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

// An installation with one file to replace and a package that replaces it
// and adds another, its manifest made from the files as written.
class PackageCheckProgramTest : public testing::Test {
 protected:
  PackageCheckProgramTest() {
    package_.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=New.dll\r\n");
    WriteFile(package_.ep + "/Bin/A.dll", "old A");
    package_.WriteUpdate("A.dll", "the new A, 19 bytes");
    package_.WriteUpdate("New.dll", "new");
  }

  void WriteManifest() { package_.WriteManifest({"A.dll", "New.dll"}); }

  SetupResult Run(const std::string& answers, const std::vector<std::string>& arguments = {}) {
    return RunSetup(package_, answers, {}, arguments);
  }

  UpdatePackage package_;
};

TEST_F(PackageCheckProgramTest, APackageAsItsManifestDescribesItInstalls) {
  WriteManifest();
  SetupResult result = Run("ok\nok\n");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(ReadFile(package_.ep + "/Bin/A.dll"), "the new A, 19 bytes");
}

// The damage the manifest is there for: each is refused, naming the file,
// before anything changes.
TEST_F(PackageCheckProgramTest, ATruncatedOrAlteredPackageFileIsRefusedWithNothingChanged) {
  struct Case {
    const char* what;
    std::string content;
    std::string error;
  };
  const Case cases[] = {
      {"truncated to 5 of its 19 bytes", "the n", " has 5 bytes, not the 19 that "},
      {"the same size, other bytes", "the new A, 19 bytez",
       " does not have the SHA-256 digest that "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteManifest();
    package_.WriteUpdate("A.dll", c.content);
    auto before = Snapshot(package_.ep);
    SetupResult result = Run("ok\nok\n");
    EXPECT_EQ(result.status, 2);
    std::string error = "The package file " + package_.package + "/A.dll" + c.error +
                        package_.package + "/setup.sums";
    EXPECT_THAT(result.output, HasSubstr("(X) The update procedure cannot continue.\n\n" + error));
    EXPECT_THAT(result.errors, HasSubstr("setup: The update procedure cannot continue. " + error));
    EXPECT_EQ(Snapshot(package_.ep), before);
    EXPECT_EQ(NamesIn(package_.ep + "/Bin"), std::vector<std::string>{"A.dll"});
    package_.WriteUpdate("A.dll", "the new A, 19 bytes");
  }
}

TEST_F(PackageCheckProgramTest, APackageWithoutAManifestInstallsWithOneWarning) {
  SetupResult result = Run("ok\nok\n");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.errors, "setup: warning: no manifest " + package_.package +
                            "/setup.sums: the package's files are installed unchecked\n");
  EXPECT_EQ(ReadFile(package_.ep + "/Bin/New.dll"), "new");
}

TEST_F(PackageCheckProgramTest, ADryRunListsWhatWouldChangeAndChangesNothing) {
  WriteManifest();
  auto before = Snapshot(package_.ep);
  // No box waits for an answer: nothing is read.
  SetupResult result = Run("", {"--dry-run"});
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_EQ(result.output, "Package test-update 1.0, checked against " + package_.package +
                            "/setup.sums\n"
                            "Would replace " +
                            package_.ep + "/Bin/A.dll (5 bytes) with A.dll (19 bytes)\n" +
                            "Would create " + package_.ep +
                            "/Bin/New.dll (3 bytes) from New.dll\n" +
                            "Dry run: 1 file to replace, 1 to create; nothing was changed.\n");
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(Snapshot(package_.ep), before);
  EXPECT_EQ(NamesIn(package_.ep + "/Bin"), std::vector<std::string>{"A.dll"});
}

TEST_F(PackageCheckProgramTest, ADryRunReportsWhatTheRunWouldRefuse) {
  WriteManifest();
  package_.WriteUpdate("New.dll", "changed");
  auto before = Snapshot(package_.ep);
  SetupResult result = Run("", {"--dry-run"});
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.errors, HasSubstr(package_.package + "/New.dll has 7 bytes, not the 3"));
  EXPECT_THAT(result.output, Not(HasSubstr("Would ")));
  EXPECT_EQ(Snapshot(package_.ep), before);
}

}  // namespace
}  // namespace setup::runtest
