/*
 * Tests PendingFile in a real temporary folder, which the fixture opens once as an O_PATH
 * descriptor and hands to every file. Names() lists the folder sorted, so a test can check that no
 * temporary name is left behind; ErrorOf turns a thrown std::system_error into its error number, 0
 * when nothing was thrown. Temporary names come from Named, which appends the attempt number to a
 * stem, so the first try for "t" is t0 and the second t1.
 */
#include "common/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class PendingFileTest : public ::testing::Test {
 protected:
  // O_PATH suffices because PendingFile only uses the descriptor as the folder for calls relative
  // to it.
  PendingFileTest() : folder_fd_(open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~PendingFileTest() override { close(folder_fd_); }

  static PendingFileOptions Named(const std::string& stem, mode_t mode = 0600) {
    return {.temporary_name = [stem](unsigned attempt) { return stem + std::to_string(attempt); },
            .mode = mode};
  }

  static void Write(const PendingFile& file, const std::string& text) {
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_EQ(write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  int ErrorOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const std::system_error& error) {
      return error.code().value();
    }
    return 0;
  }

  test::TempDir dir_;
  int folder_fd_;
};

TEST_F(PendingFileTest, IsWrittenBesideItsFinalNameWithItsModeAndRenamedOverIt) {
  WriteFile(dir_ / "report.pdf", "old");
  // With umask 022, the requested mode 0666 becomes 0644, which is what the last check of this
  // test expects.
  mode_t umask_before = umask(022);
  PendingFile file(folder_fd_, "report.pdf", Named(".report.tmp", 0666));
  umask(umask_before);
  EXPECT_EQ(file.temporary_name(), ".report.tmp0");
  Write(file, "new");
  file.Flush();
  // After Flush the temporary file sits beside the final one under its own name.
  EXPECT_EQ(Names(), (std::vector<std::string>{".report.tmp0", "report.pdf"}));
  EXPECT_EQ(ReadFile(dir_ / "report.pdf"), "old") << "not before the rename";
  file.Close();
  file.Commit();
  EXPECT_EQ(Names(), (std::vector<std::string>{"report.pdf"}));
  EXPECT_EQ(ReadFile(dir_ / "report.pdf"), "new");
  EXPECT_EQ(fs::status(dir_ / "report.pdf").permissions(), static_cast<fs::perms>(0644));
}

TEST_F(PendingFileTest, ANameInTheWayIsLeftAloneAndTheNextOneTried) {
  WriteFile(dir_ / "t0", "somebody else's");
  PendingFile file(folder_fd_, "final", Named("t"));
  EXPECT_EQ(file.temporary_name(), "t1");
  EXPECT_EQ(ReadFile(dir_ / "t0"), "somebody else's");

  // Every try yields t0, so all 1000 tries meet EEXIST and the constructor throws EEXIST without
  // touching t0.
  PendingFileOptions always_taken{.temporary_name = [](unsigned) { return std::string("t0"); }};
  // The object is built and destroyed within the lambda; only its constructor is under test.
  EXPECT_EQ(ErrorOf([&] { PendingFile(folder_fd_, "final", always_taken); }), EEXIST);
  EXPECT_EQ(ReadFile(dir_ / "t0"), "somebody else's");
}

// Whatever step the object ends after, short of the rename, the final name
// is as it was and no temporary file is left.
TEST_F(PendingFileTest, EndedBeforeItsRenameItLeavesNothing) {
  // Each step is the last before destruction: after Close the destructor removes the file without
  // closing it again, and after Discard it does nothing.
  const std::vector<std::function<void(PendingFile&)>> kLastSteps = {
      [](PendingFile&) {},
      [](PendingFile& file) { Write(file, "half"); },
      [](PendingFile& file) { file.Flush(); },
      [](PendingFile& file) { file.Close(); },
      [](PendingFile& file) { file.Discard(); },
  };
  WriteFile(dir_ / "final", "old");
  // Every round takes t0 again, which is only free because the previous round left nothing behind.
  for (std::size_t i = 0; i < kLastSteps.size(); ++i) {
    {
      PendingFile file(folder_fd_, "final", Named("t"));
      Write(file, "new");
      kLastSteps[i](file);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"final"})) << "step " << i;
    EXPECT_EQ(ReadFile(dir_ / "final"), "old") << "step " << i;
  }
}

TEST_F(PendingFileTest, ARenameThatFailsLeavesTheFinalNameAndNoTemporary) {
  // A non-empty directory holding the final name makes the replacing rename fail with EISDIR.
  fs::create_directories(dir_ / "final/inside");
  PendingFile file(folder_fd_, "final", Named("t"));
  Write(file, "new");
  EXPECT_EQ(ErrorOf([&] { file.Commit(); }), EISDIR);
  // The failed Commit removed t0, and the directory is untouched.
  EXPECT_EQ(Names(), (std::vector<std::string>{"final"}));
  EXPECT_TRUE(fs::is_directory(dir_ / "final/inside"));
}

// Whatever holds the final name, even a link naming nothing, stays as it
// was: nothing is written through it, and the new file goes with the error.
TEST_F(PendingFileTest, ACommitOfANewFileLeavesWhateverHasTheNameAlone) {
  WriteFile(dir_ / "elsewhere", "not to be written");
  // A regular file, a link to an existing file, a link to nothing and an empty directory; each
  // must make CommitNew fail with EEXIST.
  const std::vector<std::function<void()>> kInTheWay = {
      [&] { WriteFile(dir_ / "final", "old"); },
      [&] { fs::create_symlink(dir_ / "elsewhere", dir_ / "final"); },
      [&] { fs::create_symlink(dir_ / "nothing", dir_ / "final"); },
      [&] { fs::create_directory(dir_ / "final"); },
  };
  for (std::size_t i = 0; i < kInTheWay.size(); ++i) {
    kInTheWay[i]();
    auto before = test::SnapshotTree(dir_.path());
    PendingFile file(folder_fd_, "final", Named("t"));
    Write(file, "new");
    EXPECT_EQ(ErrorOf([&] { file.CommitNew(); }), EEXIST) << "case " << i;
    // The snapshot was taken before the PendingFile existed, so equality also shows its temporary
    // file was removed.
    EXPECT_EQ(test::SnapshotTree(dir_.path()), before) << "case " << i;
    // remove_all removes a link itself, not what it points to, so elsewhere stays for the next
    // case.
    fs::remove_all(dir_ / "final");
  }
  PendingFile file(folder_fd_, "final", Named("t"));
  Write(file, "new");
  file.CommitNew();
  EXPECT_EQ(Names(), (std::vector<std::string>{"elsewhere", "final"}));
  EXPECT_EQ(ReadFile(dir_ / "final"), "new");
}

// The folder is the one opened, wherever it is by now.
TEST_F(PendingFileTest, EverythingHappensInTheFolderOpened) {
  // Moving the folder while its descriptor is open shows that the descriptor, not the path,
  // decides where the file goes.
  const fs::path moved = dir_.path().string() + "-moved";
  fs::rename(dir_.path(), moved);
  {
    PendingFile file(folder_fd_, "final", Named("t"));
    Write(file, "new");
    file.Commit();
  }
  fs::rename(moved, dir_.path());
  EXPECT_EQ(ReadFile(dir_ / "final"), "new");

  fs::remove_all(dir_.path());
  // The removed folder is still open but takes no new file, and the exclusive create fails with
  // ENOENT.
  EXPECT_EQ(ErrorOf([&] { PendingFile(folder_fd_, "final", Named("t")); }), ENOENT);
  // Recreated so that dir_ names a folder again when the test ends.
  fs::create_directory(dir_.path());
}

}  // namespace
}  // namespace common
