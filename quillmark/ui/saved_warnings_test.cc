#include "ui/saved_warnings.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t ModeOf(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(SavedWarningsTest, TheListIsSavedOneALineAndPrivateEvenOverAnOpenFile) {
  common::test::TempDir temp;
  const fs::path saved = temp / "warnings.txt";
  std::ofstream(saved) << "an older list\n";
  fs::permissions(saved, fs::perms(0644));
  const std::vector<std::string> lines = {"NGUYEN Thanh (line 7): the address runs into \"X\"",
                                          "DE SILVA Anjali (line 9): the tax file number ..."};
  EXPECT_EQ(SaveWarnings(saved.string(), lines, temp / "payroll.txt"), "");
  EXPECT_EQ(Contents(saved), lines[0] + "\n" + lines[1] + "\n");
  EXPECT_EQ(ModeOf(saved), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1)
      << "no temporary file left";
}

TEST(SavedWarningsTest, NeitherTheExportFileNorAMissingFolderIsWritten) {
  common::test::TempDir temp;
  const fs::path exported = temp / "payroll.txt";
  std::ofstream(exported) << "1\tthe records\n";
  fs::create_symlink(exported, temp / "link.txt");
  for (const fs::path& name : {exported, fs::path(temp / "link.txt")}) {
    EXPECT_NE(SaveWarnings(name.string(), {"a warning"}, exported.string()), "") << name;
    EXPECT_EQ(Contents(exported), "1\tthe records\n") << name;
  }
  EXPECT_NE(SaveWarnings((temp.path() / "missing" / "warnings.txt").string(), {"a warning"},
                         exported.string()),
            "");
}

}  // namespace
}  // namespace quillmark
