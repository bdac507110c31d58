#include "config/entry_paths.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;

// Sets environment variables for one test and puts the old values back.
class ScopedVariables {
 public:
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedVariables() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// FOLDER values as an update list spells them, read as the installer reads
// them: every entry's paths follow from its folder, however it is written.
TEST(PathsForTest, EveryEntryTakesItsPathsFromItsFolderAsWritten) {
  TempDir dir;
  std::string ep = dir / "inst";
  std::string root = dir / "winnt";
  std::string shared = dir / "shared";
  ScopedVariables variables;
  variables.Set("KXWINIPATH", ep);
  variables.Set("TARNWICK_PATHS_ROOT", root);
  variables.Set("TARNWICK_PATHS_SLASHED", shared + "/");
  WriteFile(dir / "inst/corvale.ini", "[CORVALE]\r\nEP=" + ep + "\r\n");

  struct Row {
    std::string folder_value;   // FOLDER as written in the update list
    std::string target_folder;  // where the entry's file goes
  };
  // clang-format off
  const std::vector<Row> rows = {
      {"Reports",                            ep + "/Reports/"},
      {"Reports/",                           ep + "/Reports/"},
      {"Reports\\",                          ep + "/Reports/"},
      {"Bin\\Tools",                         ep + "/Bin/Tools/"},
      {"Bin\\Tools\\",                       ep + "/Bin/Tools/"},
      {"Reports%1",                          ep + "/Reports%1/"},
      {"%TARNWICK_PATHS_ROOT%",              root + "/"},
      {"%TARNWICK_PATHS_ROOT%\\System32",    root + "/System32/"},
      {"%TARNWICK_PATHS_ROOT%/System32/",    root + "/System32/"},
      // The separator the reader appends doubles the variable's own, as an
      // EP ending in one does: the same folder.
      {"%TARNWICK_PATHS_SLASHED%",           shared + "//"},
      {"%TARNWICK_PATHS_SLASHED%System32\\", shared + "/System32/"},
  };
  // clang-format on
  std::string list;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    list += "[S" + std::to_string(i) + "]\r\nFOLDER=" + rows[i].folder_value + "\r\nFILE01=F" +
            std::to_string(i) + ".dll\r\n";
  }
  WriteFile(dir / "pkg/setup.ini", list);
  Configuration config = ReadConfiguration(dir.path() / "pkg/setup");
  ASSERT_EQ(config.LastEntry() + 1, static_cast<int>(rows.size()));

  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].folder_value);
    std::string file = "F" + std::to_string(i) + ".dll";
    EntryPaths paths = PathsFor(config, static_cast<int>(i));
    EXPECT_EQ(paths.source, dir / ("pkg/" + file));
    EXPECT_EQ(paths.target_folder, rows[i].target_folder);
    EXPECT_EQ(paths.target, rows[i].target_folder + file);
    EXPECT_EQ(paths.backup, rows[i].target_folder + "OLD" + file);
  }
}

}  // namespace
}  // namespace setup
