/*
 * Tests that a journal from the earlier setup always stops the run with advice and leaves the
 * installation untouched. A readable one lists replaced files with their backups and created
 * files. Text that is no journal, a FIFO or a link is still reported as unreadable, and one with
 * only a header just asks to be deleted.
 */
#include "update/earlier_journal.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "config/configuration.h"
#include "update/journal.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;
namespace records = journal_records;

// The account may have written it: whatever it says, the installation is
// left untouched and the administrator is told where to look.
TEST(EarlierJournalTest, IsNeverObeyedAndStopsTheRunWithAdvice) {
  TempDir temp;
  std::string ep = temp / "ep";
  WriteFile(ep + "/Bin/A.dll", "new");
  WriteFile(ep + "/Bin/OLDA.dll", "old");
  // Target 0 has a backup made from A.dll to OLDA.dll, and target 1 has only a temporary install
  // file, so the advice should hold one replaced line and one created line.
  std::string journal =
      records::Header() + records::Phase(JournalPhase::kCopying) +
      records::Target(0, {"Main", "A.dll", ep + "/Bin/", "Bin", "A.dll", "Bin", "OLDA.dll"}) +
      records::BackupMade(0, {{04755, 0, 0}, {0, 1, 0, 0}}, {04755, 3}) +
      records::Target(1, {"Main", "N.dll", ep + "/Bin/", "Bin", "N.dll", "Bin", "OLDN.dll"}) +
      records::Temporary(records::CopyRole::kInstall, 1, "Bin", ".N.dll.setup-aaaaaaaa");
  // Mode 0666, so any account could have written it; it is still only read for advice.
  WriteFile(ep + "/.setup-journal", journal, 0666);
  try {
    CheckNoEarlierJournal(ep);
    FAIL() << "the earlier journal went unnoticed";
  } catch (const ConfigurationError& error) {
    std::string text = error.what();
    EXPECT_THAT(text, HasSubstr(ep + "/.setup-journal was left by an earlier version"));
    EXPECT_THAT(text, HasSubstr(ep + "/Bin/A.dll (its original: " + ep + "/Bin/OLDA.dll)"));
    EXPECT_THAT(text, HasSubstr(ep + "/Bin/N.dll (new with that update)"));
  }
  // Both files keep their contents, so nothing was put back from OLDA.dll.
  EXPECT_EQ(common::test::ReadFile(ep + "/Bin/A.dll"), "new");
  EXPECT_EQ(common::test::ReadFile(ep + "/Bin/OLDA.dll"), "old");
}

TEST(EarlierJournalTest, WhatCannotBeReadIsStillReported) {
  TempDir temp;
  std::string ep = temp / "ep";
  std::string path = ep + "/.setup-journal";
  // Each case plants something different under the journal's name, and none of them can be read as
  // a journal text.
  const struct {
    const char* what;
    void (*plant)(const std::string& path);
  } kCases[] = {
      {"not a journal", [](const std::string& p) { WriteFile(p, "#!/bin/sh\n"); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link", [](const std::string& p) { ASSERT_EQ(::symlink("/etc/shadow", p.c_str()), 0); }},
  };
  // The planted name is removed after each case, so the check at the end sees a folder with no
  // journal and must not throw.
  for (const auto& c : kCases) {
    std::filesystem::create_directories(ep);
    c.plant(path);
    try {
      CheckNoEarlierJournal(ep);
      ADD_FAILURE() << c.what << " went unnoticed";
    } catch (const ConfigurationError& error) {
      EXPECT_THAT(std::string(error.what()), HasSubstr("It cannot be read.")) << c.what;
    }
    std::filesystem::remove(path);
  }
  EXPECT_NO_THROW(CheckNoEarlierJournal(ep));
}

TEST(EarlierJournalTest, OneThatChangedNothingOnlyNeedsDeleting) {
  // A header alone parses but names no targets, so the advice asks only for the deletion and does
  // not call the journal unreadable.
  std::string advice = EarlierJournalAdvice("/ep", "/ep/.setup-journal", records::Header());
  EXPECT_THAT(advice, HasSubstr("It names no file that update replaced."));
  EXPECT_THAT(advice, Not(HasSubstr("cannot be read")));
}

}  // namespace
}  // namespace setup
