/*
 * Runs the same cases against quillmark::PendingFile directly, which takes a whole final path and
 * a mode. It is written through fd() and shows its temporary path through temp_path(). The file is
 * checked for sitting beside its final name, for having a temporary name of its own, for leaving
 * nothing when dropped, and for being removed when a stop signal ends the process.
 */
#include "printers/pending_file.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

class PendingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quillmark-pending-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    final_ = (dir_ / "payroll-0001.pdf").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Entries() const {
    return static_cast<int>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
  std::string final_;
};

TEST_F(PendingFileTest, IsWrittenBesideItsFinalNameAndRenamedOverIt) {
  std::ofstream(final_) << "old";
  PendingFile file(final_, 0644);
  // The temporary file is in the final name's folder, so Commit renames within one folder.
  EXPECT_EQ(fs::path(file.temp_path()).parent_path(), dir_);
  ASSERT_EQ(::write(file.fd(), "new", 3), 3);
  // Before Commit the old file is untouched and the temporary file sits beside it.
  EXPECT_EQ(Entries(), 2);
  file.Commit();
  EXPECT_EQ(Entries(), 1);
  std::ifstream in(final_);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
}

TEST_F(PendingFileTest, ATemporaryNameInTheWayIsNotTouched) {
  PendingFile first(final_, 0644);
  // Made for the same final path while the first is still pending.
  PendingFile second(final_, 0644);
  EXPECT_NE(first.temp_path(), second.temp_path());
}

TEST_F(PendingFileTest, AnAbandonedFileLeavesNothing) {
  { PendingFile file(final_, 0644); }
  // Destroyed without Commit, the temporary file is removed.
  EXPECT_EQ(Entries(), 0);
}

TEST_F(PendingFileTest, AStopSignalTakesTheTemporaryFileWithIt) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // Made in the child only, so the parent's folder count shows whether the signal took the
      // file away.
      PendingFile file(final_, 0644);
      ::raise(sig);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "dies of the signal " << sig;
    EXPECT_EQ(Entries(), 0) << sig;
  }
}

}  // namespace
}  // namespace quillmark
