/*
 * Checks ReadConfiguration, the path helpers and the start-up installation checks against update
 * lists and corvale.ini files written into a temporary directory. Each ConfigurationTest fixture
 * writes corvale.ini under dir_/inst, points KXWINIPATH at it, and reads an update list named
 * after the installer dir_/pkg/setup. ErrorOf turns a ConfigurationError into its message so that
 * refusals compare as plain strings. PrepareInstallationTest adds the lock and backup checks,
 * which need a state folder and run only after a successful read.
 */
#include "config/configuration.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "testing/test_run_files.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied into old_ before setenv or unsetenv can change or free the string
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Restores the variable to the value it had before construction, or removes it if it was unset
  // then.
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Held as a pointer and not copied, so the name string must outlive this object; every caller
  // passes a string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// An installation with corvale.ini and a package folder with an installer
// named `setup` (the file itself is never run here).
class ConfigurationTest : public testing::Test {
 protected:
  // dir_ is declared before kxwinipath_, so the directory exists before this initialiser uses it.
  // Destruction runs in reverse, so the variable is restored before the directory is removed.
  // setenv copies the temporary path string.
  ConfigurationTest() : kxwinipath_("KXWINIPATH", (dir_ / "inst").c_str()) {
    // The "\r\n" line ends match the style of a file written on Windows.
    WriteFile(dir_ / "inst/corvale.ini", "[CORVALE]\r\nEP=" + Ep() + "\r\n");
  }
  std::string Ep() const { return dir_ / "inst"; }
  std::filesystem::path Installer() const { return dir_ / "pkg/setup"; }
  std::string List() const { return dir_ / "pkg/setup.ini"; }
  // Rewrites the update list on each call, so a test can read several lists in turn with the same
  // fixture.
  Configuration Read(const std::string& update_list) {
    WriteFile(List(), update_list);
    return ReadConfiguration(Installer());
  }
  // Any exception other than ConfigurationError propagates and fails the test.
  std::string ErrorOf(const std::string& update_list) {
    try {
      Read(update_list);
    } catch (const ConfigurationError& error) {
      return error.what();
    }
    return "no error";
  }

  TempDir dir_;
  ScopedVariable kxwinipath_;
};

// Builds consecutive FILEnn keys with values Fn.dat. For example, Files(1, 2) gives
// "FILE01=F1.dat\nFILE02=F2.dat\n". From 100 up the key has three digits: "FILE100=F100.dat" is 17
// characters, well within the 32-byte buffer.
std::string Files(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "FILE%02d=F%d.dat\n", i, i);
    text += line;
  }
  return text;
}

TEST_F(ConfigurationTest, TheWorkedExampleGivesThreeEntriesInFileOrder) {
  ScopedVariable root("SystemRoot", "/srv/winnt");
  // FILE02 comes before FILE01 in the text, but the entries follow the key numbers. Backslashes
  // become slashes and each folder gains a trailing "/".
  Configuration config = Read(
      "[Reports]\r\nFOLDER=Reports\r\nFILE02=Rep.hlp\r\nFILE01=Rep.dll\r\n"
      "[Controls]\r\nFOLDER=%SystemRoot%\\System32\r\nFILE01=Grid.ocx\r\n");
  EXPECT_EQ(config.ep_folder, Ep());
  EXPECT_EQ(config.installer_folder, (dir_ / "pkg"));
  // LastEntry is the index of the last entry, so 2 means three entries.
  ASSERT_EQ(config.LastEntry(), 2);
  const std::vector<UpdateEntry>& e = config.entries;
  EXPECT_EQ(e[0].system, "Reports");
  EXPECT_EQ(e[0].folder, "Reports/");
  EXPECT_EQ(e[0].file, "Rep.dll");
  EXPECT_EQ(e[1].system, "Reports");
  EXPECT_EQ(e[1].folder, "Reports/");
  EXPECT_EQ(e[1].file, "Rep.hlp");
  EXPECT_EQ(e[2].system, "Controls");
  EXPECT_EQ(e[2].folder, "%SystemRoot%/System32/");
  EXPECT_EQ(e[2].file, "Grid.ocx");
  EXPECT_EQ(ResolveTargetFolder(config.ep_folder, e[2].folder), "/srv/winnt/System32/");
}

TEST_F(ConfigurationTest, FileKeysRunFromFile01ToTheFirstMissingNumber) {
  // Gap stops at the missing FILE03, so FILE04 is never read. FILE1 is not FILE01. An empty FILE02
  // counts as missing, so FILE03 is never read either. The result is three entries in all.
  Configuration config = Read(
      "[Gap]\nFOLDER=A\nFILE01=One\nFILE02=Two\nFILE04=Four\n"
      "[OneDigit]\nFOLDER=B\nFILE1=Never\n"
      "[NoFiles]\nFOLDER=C\n"
      "[EmptyEnds]\nFOLDER=D\nFILE01=x\nFILE02=\nFILE03=Never\n");
  ASSERT_EQ(config.LastEntry(), 2);
  EXPECT_EQ(config.entries[0].file, "One");
  EXPECT_EQ(config.entries[1].file, "Two");
  EXPECT_EQ(config.entries[2].system, "EmptyEnds");
  EXPECT_EQ(config.entries[2].file, "x");
}

TEST_F(ConfigurationTest, NumbersGoOnPastTwoDigits) {
  // Files(1, 100) gives 100 entries, at indexes 0 to 99.
  Configuration config = Read("[Many]\nFOLDER=A\n" + Files(1, 100));
  ASSERT_EQ(config.LastEntry(), 99);
  EXPECT_EQ(config.entries[98].file, "F99.dat");
  EXPECT_EQ(config.entries[99].file, "F100.dat");
}

TEST_F(ConfigurationTest, SectionsWithoutFile01GiveAnEmptyList) {
  // B has no FILE01, so its FILE02 is never reached. With no entries at all, LastEntry is -1.
  Configuration config = Read("[A]\nFOLDER=A\n[B]\nFOLDER=B\nFILE02=x\n");
  EXPECT_EQ(config.LastEntry(), -1);
}

TEST_F(ConfigurationTest, ExactlyOneHundredAndOneFilesAreAccepted) {
  // 60 + 41 = 101 entries (LastEntry 100) is the limit. 60 + 42 = 102 is refused, with the update
  // list's path in the message.
  EXPECT_EQ(Read("[A]\nFOLDER=A\n" + Files(1, 60) + "[B]\nFOLDER=B\n" + Files(1, 41)).LastEntry(),
            100);
  EXPECT_EQ(ErrorOf("[A]\nFOLDER=A\n" + Files(1, 60) + "[B]\nFOLDER=B\n" + Files(1, 42)),
            "Too many files to install in " + List());
}

TEST_F(ConfigurationTest, BackslashesInKxwinipathEpAndFolderReadAsSlashes) {
  std::string windows_style = Ep();
  // Writes EP and KXWINIPATH in Windows style. The corvale.ini below also uses a lower-case
  // section and key, blanks around "=" and a quoted value, all of which the reader accepts.
  std::replace(windows_style.begin(), windows_style.end(), '/', '\\');
  ScopedVariable kxwinipath("KXWINIPATH", (windows_style + "\\").c_str());
  WriteFile(dir_ / "inst/corvale.ini", "[corvale]\nep = \"" + windows_style + "\\\"\n");
  Configuration config = Read("[Bin]\nFOLDER=Bin\\Tools\\\nFILE01=a.exe\n");
  // The trailing backslash of the quoted EP survives as a trailing "/".
  EXPECT_EQ(config.ep_folder, Ep() + "/");
  EXPECT_EQ(config.entries[0].folder, "Bin/Tools/");
  // An EP ending in a separator gives a doubled one, which names the same
  // folder and is kept.
  EXPECT_EQ(ResolveTargetFolder(config.ep_folder, config.entries[0].folder), Ep() + "//Bin/Tools/");
}

TEST_F(ConfigurationTest, TheUpdateListIsNamedAfterTheInstallerWithoutExtension) {
  // Only the last extension is replaced, and a name without one simply gains ".ini".
  EXPECT_EQ(UpdateListPath("/opt/pkg/setup"), "/opt/pkg/setup.ini");
  EXPECT_EQ(UpdateListPath("/opt/pkg/setup.bin"), "/opt/pkg/setup.ini");
  EXPECT_EQ(UpdateListPath("/opt/pkg/update.v2.run"), "/opt/pkg/update.v2.ini");
}

TEST_F(ConfigurationTest, FileValuesMustBePlainFileNames) {
  // The checks reject anything with a separator of either kind, an absolute path, and the names
  // "." and "..".
  for (std::string bad :
       {"../corvale.ini", "sub/Rep.dll", "sub\\Rep.dll", "/etc/passwd", ".", ".."}) {
    EXPECT_EQ(ErrorOf("[Reports]\nFOLDER=Reports\nFILE01=ok.dll\nFILE02=" + bad + "\n"),
              "Key value FILE02 in section Reports is not a file name in " + List())
        << bad;
  }
  // Names that merely contain or start with dots are plain file names, so both entries are kept.
  EXPECT_EQ(Read("[R]\nFOLDER=R\nFILE01=...\nFILE02=.hidden\n").LastEntry(), 1);
}

TEST_F(ConfigurationTest, PercentFoldersMustCloseAndNameADefinedVariable) {
  ScopedVariable undefined("TARNWICK_UNDEFINED", nullptr);
  // The first "%" must have a partner. Without one, the value is refused during the read, not only
  // when it is resolved.
  EXPECT_EQ(ErrorOf("[Ctl]\nFOLDER=%SystemRoot\\System32\nFILE01=a\n"),
            "Key value FOLDER in section Ctl has no closing % in " + List());
  EXPECT_EQ(ErrorOf("[Ctl]\nFOLDER=%TARNWICK_UNDEFINED%\\x\nFILE01=a\n"),
            "Key value FOLDER in section Ctl names the undefined environment "
            "variable TARNWICK_UNDEFINED in " +
                List());
  // Checked whether or not the section names a file.
  EXPECT_EQ(ErrorOf("[Ctl]\nFOLDER=%\n"),
            "Key value FOLDER in section Ctl has no closing % in " + List());
  // A "%" later in the value is part of the folder's name.
  EXPECT_EQ(Read("[Ctl]\nFOLDER=Reports%1\nFILE01=a\n").entries[0].folder, "Reports%1/");
}

// An empty variable would put the folder at the root of the file system,
// just as an undefined one did; Windows knows no empty variables at all.
TEST_F(ConfigurationTest, APercentFolderNamingAnEmptyVariableIsRefused) {
  // An empty variable gets the same message as an undefined one.
  ScopedVariable empty("TARNWICK_EMPTY", "");
  EXPECT_EQ(ErrorOf("[Ctl]\nFOLDER=%TARNWICK_EMPTY%\\x\nFILE01=a\n"),
            "Key value FOLDER in section Ctl names the undefined environment "
            "variable TARNWICK_EMPTY in " +
                List());
}

TEST_F(ConfigurationTest, ValuesTooLongToReadWholeAreRefused) {
  // 127 characters is one over kMaxValueCharacters (126). This applies to FOLDER and FILEnn keys
  // alike, and 126 characters is accepted.
  EXPECT_EQ(ErrorOf("[Rep]\nFOLDER=" + std::string(127, 'f') + "\n"),
            "Key value FOLDER in section Rep is too long in " + List());
  EXPECT_EQ(ErrorOf("[Rep]\nFOLDER=R\nFILE01=" + std::string(127, 'f') + "\n"),
            "Key value FILE01 in section Rep is too long in " + List());
  EXPECT_EQ(Read("[Rep]\nFOLDER=" + std::string(126, 'f') + "\nFILE01=a\n").entries[0].folder,
            std::string(126, 'f') + "/");
  // EP is "/" plus 126 characters, 127 in all. The error names corvale.ini rather than the update
  // list, even though the list has no files.
  WriteFile(dir_ / "inst/corvale.ini", "[CORVALE]\nEP=/" + std::string(126, 'e') + "\n");
  EXPECT_EQ(ErrorOf("[Rep]\nFOLDER=R\n"),
            "Key value EP in section CORVALE is too long in " + (dir_ / "inst/corvale.ini"));
}

// A plain folder is joined to EP: one that climbs out of it, or holds a NUL
// byte that would cut its path short, names no folder of the installation.
TEST_F(ConfigurationTest, FoldersThatLeaveTheInstallationAreRefused) {
  ScopedVariable root("SystemRoot", "/srv/winnt");
  const std::string kLeaves = "Key value FOLDER in section Sys leaves the installation folder in ";
  // Each case is one FOLDER value and the error it should give.
  struct Case {
    std::string folder;
    std::string error;  // empty: accepted
  };
  // clang-format off
  const Case kCases[] = {
      {"..\\outside",                     kLeaves + List()},
      {"Bin/../../outside",               kLeaves + List()},
      {"./..",                            kLeaves + List()},
      {"Bin/..\\..",                      kLeaves + List()},
      {std::string("Bin\0/../..", 10),    kLeaves + List()},
      {std::string("%SystemRoot%\0x", 14), kLeaves + List()},
      {"Bin/../Reports",                  ""},
      {".",                               ""},
      {"a/b/../../c/..",                  ""},
      {"..x/y..",                         ""},
      {"%SystemRoot%\\..\\other",         ""},
  };
  // clang-format on
  for (const Case& c : kCases) {
    // Only the folder changes between cases; the section and its single file stay the same.
    std::string error = ErrorOf("[Sys]\nFOLDER=" + c.folder + "\nFILE01=a.dll\n");
    EXPECT_EQ(error, c.error.empty() ? "no error" : c.error) << c.folder;
  }
}

TEST(FolderBelowEpTest, WorksOutDotsByNameAndRefusesWhatClimbsOut) {
  // Dots are worked out from the text alone, and repeated or trailing separators collapse. For
  // example, "Bin/./Old/../New/" gives "Bin/New".
  EXPECT_EQ(FolderBelowEp("Bin/./Old/../New/"), "Bin/New");
  EXPECT_EQ(FolderBelowEp("//Bin//Tools/"), "Bin/Tools");
  // An empty result names EP itself, which is still accepted; nullopt means refused.
  EXPECT_EQ(FolderBelowEp("./"), "");
  EXPECT_EQ(FolderBelowEp("a/.."), "");
  EXPECT_EQ(FolderBelowEp("../"), std::nullopt);
  EXPECT_EQ(FolderBelowEp("a/../../a/"), std::nullopt);
  // The explicit length keeps the bytes after the NUL, so the NUL is part of the folder's name.
  EXPECT_EQ(FolderBelowEp(std::string("a\0b/", 4)), std::nullopt);
}

// The clearing deletes each entry's backup: a file installed under the
// backup name of another file in the same folder would go with it.
TEST_F(ConfigurationTest, AFileNamedAsAnotherFilesBackupIsRefused) {
  // Names the Reports folder by absolute path through a variable, so a "%" folder can resolve to
  // the same place as a plain one.
  ScopedVariable reports("TARNWICK_REPORTS", (Ep() + "/Reports").c_str());
  const std::string kError = " is the backup name of another file in ";
  // The error names whichever key holds the OLD-prefixed name, whether it comes before or after
  // the file it shadows.
  EXPECT_EQ(ErrorOf("[Rep]\nFOLDER=Reports\nFILE01=Rep.dll\nFILE02=OLDRep.dll\n"),
            "Key value FILE02 in section Rep" + kError + List());
  EXPECT_EQ(ErrorOf("[Rep]\nFOLDER=Reports\nFILE01=OLDRep.dll\nFILE02=Rep.dll\n"),
            "Key value FILE01 in section Rep" + kError + List());
  // Folders are compared after resolution: ".\Bin\..\Reports\" is the same folder as Reports.
  EXPECT_EQ(ErrorOf("[Rep]\nFOLDER=Reports\nFILE01=Rep.dll\n"
                    "[Old]\nFOLDER=.\\Bin\\..\\Reports\\\nFILE01=OLDRep.dll\n"),
            "Key value FILE01 in section Old" + kError + List());
  // A "%" folder that resolves to EP/Reports also matches the plain Reports folder.
  EXPECT_EQ(ErrorOf("[Rep]\nFOLDER=Reports\nFILE01=Rep.dll\n"
                    "[Old]\nFOLDER=%TARNWICK_REPORTS%\nFILE01=OLDRep.dll\n"),
            "Key value FILE01 in section Old" + kError + List());
  // In another folder, or another name, it is a file like any other.
  EXPECT_EQ(Read("[Rep]\nFOLDER=Reports\nFILE01=Rep.dll\n"
                 "[Old]\nFOLDER=Archive\nFILE01=OLDRep.dll\nFILE02=OLDRep.hlp\n")
                .LastEntry(),
            2);
}

// An update list is a few kilobytes; a huge one was read whole, once for
// every key, and one of 4 GiB ended the program with an abort.
TEST_F(ConfigurationTest, AnUpdateListLargerThanOneMebibyteIsRefused) {
  std::string list = "[Rep]\nFOLDER=Reports\nFILE01=Rep.dll\n";
  // The list totals exactly kMaxUpdateListBytes: the entry text, plus "; " (2 bytes), plus the
  // x's, plus "\n" (1 byte). The filler line is a comment, so it adds no keys.
  std::string filler = "; " + std::string(kMaxUpdateListBytes - list.size() - 3, 'x') + "\n";
  // At exactly the limit the list is read and its single entry kept.
  EXPECT_EQ(Read(list + filler).LastEntry(), 0);
  // One more byte is refused.
  EXPECT_EQ(ErrorOf(list + filler + "\n"), "The update list " + List() + " is too large");
  // Sparse: no disk needed for it.
  ASSERT_EQ(truncate(List().c_str(), off_t{4} << 30), 0);
  // The size check rejects the file without reading it whole.
  try {
    ReadConfiguration(Installer());
    FAIL() << "a 4 GiB update list was read";
  } catch (const ConfigurationError& error) {
    EXPECT_EQ(std::string(error.what()), "The update list " + List() + " is too large");
  }
}

TEST_F(ConfigurationTest, AnUpdateListThatIsAFifoIsNotWaitedOn) {
  std::filesystem::create_directories(dir_ / "pkg");
  // Puts a FIFO where the update list belongs.
  ASSERT_EQ(mkfifo(List().c_str(), 0600), 0);
  try {
    // The FIFO has no writer, so only a non-blocking open lets this call return at all. It is then
    // treated like a missing file.
    ReadConfiguration(Installer());
    FAIL() << "a FIFO was read as the update list";
  } catch (const ConfigurationError& error) {
    EXPECT_EQ(std::string(error.what()), "Invalid or non-existant initialisation file: " + List());
  }
}

// Plain folders are appended to EP as they stand. A separator already at the end of EP is kept, so
// the path gets a doubled slash.
TEST(ResolveTargetFolderTest, RelativeFoldersGoBelowTheEpFolder) {
  EXPECT_EQ(ResolveTargetFolder("/srv/mgmt", "Reports/"), "/srv/mgmt/Reports/");
  EXPECT_EQ(ResolveTargetFolder("/srv/mgmt/", "Bin/"), "/srv/mgmt//Bin/");
  EXPECT_EQ(ResolveTargetFolder("/srv/mgmt", "a/b/c/"), "/srv/mgmt/a/b/c/");
}

TEST(ResolveTargetFolderTest, PercentFoldersTakeTheVariableAndEndInASlash) {
  ScopedVariable root("SystemRoot", "/srv/winnt");
  ScopedVariable slash("TARNWICK_SLASHED", "/srv/shared/");
  ScopedVariable undefined("TARNWICK_UNDEFINED", nullptr);
  EXPECT_EQ(ResolveTargetFolder("/ep", "%SystemRoot%/System32/"), "/srv/winnt/System32/");
  EXPECT_EQ(ResolveTargetFolder("/ep", "%SystemRoot%/System32"), "/srv/winnt/System32/");
  EXPECT_EQ(ResolveTargetFolder("/ep", "%SystemRoot%"), "/srv/winnt/");
  EXPECT_EQ(ResolveTargetFolder("/ep", "%TARNWICK_SLASHED%"), "/srv/shared/");
  // An undefined variable expands to nothing here, so the folder lands at the file-system root;
  // ReadConfiguration refuses such folders earlier.
  EXPECT_EQ(ResolveTargetFolder("/ep", "%TARNWICK_UNDEFINED%/x"), "/x/");
  // Variable names are case-sensitive.
  EXPECT_EQ(ResolveTargetFolder("/ep", "%SYSTEMROOT%/x/"), "/x/");
  // A missing closing "%" throws here as well.
  EXPECT_THROW(ResolveTargetFolder("/ep", "%SystemRoot/x/"), ConfigurationError);
}

// Adds the two checks that need the installation on disk.
class PrepareInstallationTest : public ConfigurationTest {
 protected:
  // The checks that need the installation itself, in the order the
  // start-up makes them around the recovery: the lock, then the backups.
  void PrepareInstallation(Configuration& config) {
    // The lock file lives under this state folder, outside the installation.
    config.state_folder = dir_ / "state";
    TakeInstallationLock(config);
    CheckNoBackupsInTheWay(config);
  }
};

TEST_F(PrepareInstallationTest, ABackupLeftInTheWayIsRefused) {
  ScopedVariable shared("TARNWICK_SHARED", (dir_ / "shared").c_str());
  // One plain folder below EP, and one "%" folder outside it.
  Configuration config = Read(
      "[Reports]\nFOLDER=Reports\nFILE01=Rep.dll\n"
      "[Shared]\nFOLDER=%TARNWICK_SHARED%\nFILE01=Grid.ocx\n");
  // OLDRep.hlp is not the backup name of Rep.dll (that would be OLDRep.dll), so both files are
  // left alone and the check passes.
  WriteFile(dir_ / "inst/Reports/Rep.dll", "old");
  WriteFile(dir_ / "inst/Reports/OLDRep.hlp", "another file's backup");
  EXPECT_NO_THROW(PrepareInstallation(config));

  // Releases the first lock so that the second call fails on the backup, not on the lock.
  config.lock.reset();
  // OLDGrid.ocx is Grid.ocx's backup name in the Shared entry's folder.
  WriteFile(dir_ / "shared/OLDGrid.ocx", "left by an interrupted update");
  try {
    PrepareInstallation(config);
    FAIL() << "the backup in the way was not seen";
  } catch (const ConfigurationError& error) {
    EXPECT_EQ(std::string(error.what()), "A backup from an earlier update is in the way: " +
                                             (dir_ / "shared") + "/OLDGrid.ocx");
  }
}

TEST_F(PrepareInstallationTest, OneRunAtATimeHoldsTheInstallation) {
  // An entry with no files is enough to take the lock.
  Configuration config = Read("[Reports]\nFOLDER=Reports\n");
  PrepareInstallation(config);
  ASSERT_NE(config.lock, nullptr);

  // The copy starts with the first run's lock and then drops it, as a separate run would start
  // without one.
  Configuration second = config;
  second.lock.reset();
  try {
    // The lock is still held through config, so this call must be refused even from the same
    // process. The message names the process that holds it.
    PrepareInstallation(second);
    FAIL() << "a second run took the installation";
  } catch (const ConfigurationError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Another update of " + Ep() + " is running." + runtest::HeldBy(::getpid()));
  }
  // Once the holder lets go, the same configuration succeeds.
  config.lock.reset();
  EXPECT_NO_THROW(PrepareInstallation(second));
  EXPECT_NE(second.lock, nullptr);
  // No lock file: the installation holds what it held before.
  EXPECT_EQ(common::test::SnapshotTree(Ep()).size(), 1u);
}

// Any account that can read the installation could flock its folder; the
// lock lives where only root can open it.
TEST_F(PrepareInstallationTest, AReaderOfTheInstallationCannotHoldTheLock) {
  Configuration config = Read("[Reports]\nFOLDER=Reports\n");
  // Takes an exclusive flock on the EP directory itself.
  int ep = ::open(Ep().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(ep, 0);
  ASSERT_EQ(::flock(ep, LOCK_EX | LOCK_NB), 0);
  // That lock does not stop the installation lock, which is a separate file.
  EXPECT_NO_THROW(PrepareInstallation(config));
  EXPECT_NE(config.lock, nullptr);
  ::close(ep);
}

// The same installation by another path (a link to it) is the same lock.
TEST_F(PrepareInstallationTest, TheLockFollowsTheFolderNotItsPath) {
  Configuration config = Read("[Reports]\nFOLDER=Reports\n");
  PrepareInstallation(config);
  // A second path to the same EP directory.
  std::filesystem::create_directory_symlink(Ep(), dir_ / "alias");
  Configuration second = config;
  second.lock.reset();
  second.ep_folder = dir_ / "alias";
  // Refused while the first lock is held: the lock is chosen by the folder reached, not by how its
  // path is spelt.
  EXPECT_THROW(PrepareInstallation(second), ConfigurationError);
}

// A lock file another account made (or a link planted there) is never
// shared with it.
TEST_F(PrepareInstallationTest, ALockFileNotOursIsRefused) {
  Configuration config = Read("[Reports]\nFOLDER=Reports\n");
  PrepareInstallation(config);
  config.lock.reset();
  std::string lock;
  // Finds the lock file the first run created in the state folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "state"))
    if (entry.path().filename().string().starts_with("lock-")) lock = entry.path();
  ASSERT_FALSE(lock.empty());
  // Gives the lock file another owner, after which it is no longer accepted.
  ASSERT_EQ(::chown(lock.c_str(), 1234, 1234), 0);
  EXPECT_THROW(PrepareInstallation(config), ConfigurationError);
  ASSERT_EQ(::unlink(lock.c_str()), 0);
  // Replaces the lock file with a dangling symlink.
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), lock.c_str()), 0);
  EXPECT_THROW(PrepareInstallation(config), ConfigurationError);
  // The refusal must not follow the link and create its target.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere"));
}

TEST_F(PrepareInstallationTest, AMissingEpFolderIsLeftToTheAttributeScan) {
  // EP names a folder that does not exist.
  WriteFile(dir_ / "inst/corvale.ini", "[CORVALE]\nEP=" + (dir_ / "gone") + "\n");
  Configuration config = Read("[Reports]\nFOLDER=Reports\nFILE01=a\n");
  // The checks pass without throwing and take no lock.
  EXPECT_NO_THROW(PrepareInstallation(config));
  EXPECT_EQ(config.lock, nullptr);
}

}  // namespace
}  // namespace setup
