/*
 * Tests how PdfFolder writes a file through a pending file: Create makes a temporary file beside
 * the final name, Write fills it, and Commit renames it over an older file of that name. Two files
 * pending for one name get different temporary names. A file dropped before Commit leaves nothing,
 * and neither does a process stopped by SIGINT, SIGTERM or SIGHUP. Each test works in a folder of
 * its own under the temp directory, which is removed before and after.
 */
#include "printers/pdf_folder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "run_error.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

class PdfFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the folders of concurrent test runs apart, and remove_all clears
    // whatever an earlier run left under the same name.
    dir_ = fs::temp_directory_path() / ("quillmark-pending-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Entries() const {
    return static_cast<int>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
  const std::string final_ = "payroll-0001.pdf";
  // Base "payroll" in dir_, so the files are named payroll-0001.pdf and so on.
  PdfFolder Folder() const { return PdfFolder(PdfOutput{(dir_ / "payroll").string(), 0644}); }
};

TEST_F(PdfFolderTest, AFileIsWrittenBesideItsFinalNameAndRenamedOverIt) {
  std::ofstream(dir_ / final_) << "old";
  PdfFolder folder = Folder();
  auto file = folder.Create(final_);
  EXPECT_TRUE(fs::exists(dir_ / file->temporary_name()));
  folder.Write(*file, final_, "new", 3);
  // The old file and the temporary one, so the new bytes have not replaced the old ones yet.
  EXPECT_EQ(Entries(), 2);
  folder.Commit(*file, final_);
  // The rename took the temporary name away and replaced the old file.
  EXPECT_EQ(Entries(), 1);
  std::ifstream in(dir_ / final_);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
}

TEST_F(PdfFolderTest, ATemporaryNameInTheWayIsNotTouched) {
  PdfFolder folder = Folder();
  auto first = folder.Create(final_);
  // The second file must pick another temporary name rather than take over the first's.
  auto second = folder.Create(final_);
  EXPECT_NE(first->temporary_name(), second->temporary_name());
}

TEST_F(PdfFolderTest, AnAbandonedFileLeavesNothing) {
  PdfFolder folder = Folder();
  { auto file = folder.Create(final_); }
  EXPECT_EQ(Entries(), 0);
}

TEST_F(PdfFolderTest, AStopSignalTakesTheTemporaryFileWithIt) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // The child makes the file and raises the signal, so the parent can look at the folder once
    // the child is gone.
    pid_t pid = ::fork();
    if (pid == 0) {
      PdfFolder folder = Folder();
      auto file = folder.Create(final_);
      ::raise(sig);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child must die of the signal itself rather than exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "dies of the signal " << sig;
    EXPECT_EQ(Entries(), 0) << sig;
  }
}

}  // namespace
}  // namespace quillmark
