/*
 * Tests both checks against real files in a fresh temporary folder per case, so no case's changes
 * reach the next. Each case changes one thing about a new corvale.ini or installation folder. It
 * then expects either no error or a message that begins with the path and a reason. The cases that
 * chown or lchown to uid 1234 need the test to run with the right to change owners.
 */
#include "config/trust_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "config/configuration.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;

// Returns the ConfigurationError text, or "" when the check returns normally; any other exception
// passes through to the test.
std::string ErrorOf(void (*check)(const std::string&), const std::string& path) {
  try {
    check(path);
  } catch (const ConfigurationError& error) {
    return error.what();
  }
  return "";
}

// Adapts CheckTrustedFile to ErrorOf's one-argument function pointer, with the corvale.ini size
// limit.
void CheckIni(const std::string& path) { CheckTrustedFile(path, kMaxCorvaleIniBytes); }

// The service account owns the installation and may plant anything there;
// corvale.ini says where root installs.
TEST(CheckTrustedFileTest, RefusesAFileAnotherAccountCouldHaveWritten) {
  // plant changes the freshly written file or its folder before the check; an empty reason means
  // the check must pass.
  struct Case {
    const char* what;
    void (*plant)(const TempDir& temp, const std::string& ini);
    std::string reason;  // empty: accepted
  };
  const Case kCases[] = {
      {"root's file", [](const TempDir&, const std::string&) {}, ""},
      {"a link", [](const TempDir& t, const std::string& ini) {
         std::filesystem::rename(ini, t / "ini/real.ini");
         std::filesystem::create_symlink(t / "ini/real.ini", ini);
       }, "it is a symbolic link"},
      {"a FIFO", [](const TempDir&, const std::string& ini) {
         std::filesystem::remove(ini);
         ASSERT_EQ(::mkfifo(ini.c_str(), 0644), 0);
       }, "it is not a regular file"},
      {"over 1 MiB", [](const TempDir&, const std::string& ini) {
         // One byte over the limit: 1048577 > 1048576, and SizeText prints the limit as "1 MiB".
         std::filesystem::resize_file(ini, (1 << 20) + 1);
       }, "it is larger than 1 MiB"},
      {"the account's file", [](const TempDir&, const std::string& ini) {
         ASSERT_EQ(::chown(ini.c_str(), 1234, 1234), 0);
       }, "it belongs to another account than root"},
      {"group-writable", [](const TempDir&, const std::string& ini) {
         ASSERT_EQ(::chmod(ini.c_str(), 0664), 0);
       }, "other accounts may write it"},
      {"world-writable", [](const TempDir&, const std::string& ini) {
         ASSERT_EQ(::chmod(ini.c_str(), 0646), 0);
       }, "other accounts may write it"},
      {"in the account's folder", [](const TempDir& t, const std::string&) {
         ASSERT_EQ(::chown((t / "ini").c_str(), 1234, 1234), 0);
       }, "other accounts may change the folder "},
      {"in a folder anyone may write", [](const TempDir& t, const std::string&) {
         ASSERT_EQ(::chmod((t / "ini").c_str(), 0777), 0);
       }, "other accounts may change the folder "},
      {"in a folder anyone may write, with the sticky bit", [](const TempDir& t,
                                                              const std::string&) {
         // OthersMayWrite ignores write bits while the sticky bit is set, so this folder is
         // accepted.
         ASSERT_EQ(::chmod((t / "ini").c_str(), 01777), 0);
       }, ""},
      {"reached by the account's link", [](const TempDir& t, const std::string&) {
         std::filesystem::rename(t / "ini", t / "real");
         std::filesystem::create_directory_symlink(t / "real", t / "ini");
         // lchown changes the link itself, not real/. The written step t/ini is that link, and its
         // owner 1234 is refused.
         ASSERT_EQ(::lchown((t / "ini").c_str(), 1234, 1234), 0);
       }, "other accounts may change the folder "},
  };
  for (const Case& c : kCases) {
    TempDir temp;
    std::string ini = temp / "ini/corvale.ini";
    WriteFile(ini, "[CORVALE]\nEP=/srv\n", 0644);
    // Sets the ini folder to 0755 before plant, so the umask cannot leave it group-writable and
    // refuse the cases meant to pass.
    ASSERT_EQ(::chmod((temp / "ini").c_str(), 0755), 0);
    c.plant(temp, ini);
    std::string error = ErrorOf(CheckIni, ini);
    if (c.reason.empty()) {
      EXPECT_EQ(error, "") << c.what;
    } else {
      // Position 0 means the message must begin with the path and reason. The folder cases'
      // reasons end at "folder " because the folder's name follows.
      EXPECT_EQ(error.find(ini + " cannot be trusted: " + c.reason), 0u) << c.what << ": " << error;
    }
  }
}

TEST(CheckInstallationFolderTest, RefusesAFolderAnyoneMayWriteWithoutTheStickyBit) {
  struct Case {
    const char* what;
    unsigned ep_mode;
    unsigned parent_mode;
    bool refused;
  };
  const Case kCases[] = {
      {"the account's own folder", 0755, 0755, false},
      {"anyone may write it", 0777, 0755, true},
      {"its group may write it", 0775, 0755, true},
      {"anyone may write it, sticky", 01777, 0755, false},
      {"anyone may write the folder it is in", 0755, 0777, true},
  };
  for (const Case& c : kCases) {
    TempDir temp;
    std::string ep = temp / "srv/ep";
    std::filesystem::create_directories(ep);
    // ep is owned by 1234 in every case; CheckInstallationFolder does not test owners, so only the
    // modes decide the outcome.
    ASSERT_EQ(::chown(ep.c_str(), 1234, 1234), 0);
    ASSERT_EQ(::chmod(ep.c_str(), c.ep_mode), 0);
    ASSERT_EQ(::chmod((temp / "srv").c_str(), c.parent_mode), 0);
    std::string error = ErrorOf(CheckInstallationFolder, ep);
    EXPECT_EQ(!error.empty(), c.refused) << c.what << ": " << error;
    if (c.refused) {
      // Both refusal wordings start with "The installation folder " followed by ep, so ep must
      // appear in each.
      EXPECT_NE(error.find(ep), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace setup
