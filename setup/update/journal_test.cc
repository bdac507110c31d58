#include "update/journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace setup {
namespace {

using ::testing::ElementsAre;
namespace records = journal_records;

// Words with the bytes the escaping must carry: blanks, line ends, "%",
// "~", control characters, bytes that are not ASCII, and nothing at all.
const std::string kOddRoute = "Pay roll/100% ~done\n\r\t\x01/\xC3\xA9t\xE9";
const std::string kOddName = ".Rep.dll.setup-a b%";

TargetPlace OddPlace() {
  return {"", "Rep dll", "/srv/My Folder/", kOddRoute, kOddName, "/abs/route", "OLDRep dll"};
}

std::string WholeJournal() {
  return records::Header() + records::Writable({kOddRoute, 0444, {kOddName, "b"}}) +
         records::Phase(JournalPhase::kCopying) + records::Target(0, OddPlace()) +
         records::Temporary(records::CopyRole::kBackup, 0, "/abs/route", kOddName) +
         records::TemporaryIs({0, 77, 0, 0}) +
         records::BackupMade(0, {{04755, 1001, 1002}, {0, 123456789012ULL, 7, 8}},
                             {04755, 5000000000ULL}) +
         records::Temporary(records::CopyRole::kInstall, 0, kOddRoute, ".x") +
         records::InstalledAs(0, {0, 42, 0, 0}) + records::InstalledAs(0, {0, 43, 0, 0}) +
         records::Phase(JournalPhase::kRollingBack) +
         records::Temporary(records::CopyRole::kRestore, 0, kOddRoute, ".y") +
         records::BackupDeleting(0) + records::CreatedRemoving(0);
}

TEST(JournalTest, EveryRecordReadsBackAsItWasWritten) {
  std::string text = WholeJournal();
  JournalState state = ReadJournal(text);
  EXPECT_EQ(state.phase, JournalPhase::kRollingBack);
  EXPECT_THAT(state.made_writable, ElementsAre(WritableFiles{kOddRoute, 0444, {kOddName, "b"}}));
  ASSERT_EQ(state.targets.size(), 1u);
  const JournaledTarget& target = state.targets[0];
  const TargetPlace place = OddPlace();
  EXPECT_EQ(target.place.system, place.system);
  EXPECT_EQ(target.place.file, place.file);
  EXPECT_EQ(target.place.shown_folder, place.shown_folder);
  EXPECT_EQ(target.place.route, place.route);
  EXPECT_EQ(target.place.name, place.name);
  EXPECT_EQ(target.place.backup_route, place.backup_route);
  EXPECT_EQ(target.place.backup_name, place.backup_name);
  ASSERT_TRUE(target.backup);
  EXPECT_EQ(target.backup->original, (FileOwnership{04755, 1001, 1002}));
  EXPECT_EQ(target.backup->copy, (FileIdentity{0, 123456789012ULL, 7, 8}));
  ASSERT_TRUE(target.backup_shape);
  EXPECT_EQ(target.backup_shape->mode, 04755u);
  EXPECT_EQ(target.backup_shape->size, 5000000000ULL);
  EXPECT_TRUE(target.install_begun);
  EXPECT_THAT(target.installed_as,
              ElementsAre(FileIdentity{0, 42, 0, 0}, FileIdentity{0, 43, 0, 0}));
  EXPECT_TRUE(target.backup_deleting);
  EXPECT_THAT(state.temporaries,
              ElementsAre(JournaledTemporary{"/abs/route", kOddName, FileIdentity{0, 77, 0, 0}},
                          JournaledTemporary{kOddRoute, ".x", std::nullopt},
                          JournaledTemporary{kOddRoute, ".y", std::nullopt}));
  EXPECT_EQ(state.whole_length, text.size());
  EXPECT_TRUE(state.MayHaveChanged());
  // One record a line, whatever the words hold.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
}

// A backup by link is the original's identity, mode and size; a backup by
// copy made after the link was refused takes its place.
TEST(JournalTest, ALinkedBackupReadsBackAsTheOriginalItself) {
  FileFacts original;
  original.identity = {0, 987654321ULL, 1001, 1002};
  original.mode = 0640;
  original.size = 77;
  std::string linked = records::Header() + records::Target(0, OddPlace()) +
                       records::BackupLinked(0, original);
  JournalState state = ReadJournal(linked);
  ASSERT_EQ(state.targets.size(), 1u);
  ASSERT_TRUE(state.targets[0].backup);
  EXPECT_TRUE(state.targets[0].backup->linked);
  EXPECT_EQ(state.targets[0].backup->copy, original.identity);
  EXPECT_EQ(state.targets[0].backup->original, (FileOwnership{0640, 1001, 1002}));
  ASSERT_TRUE(state.targets[0].backup_shape);
  EXPECT_EQ(state.targets[0].backup_shape->size, 77u);
  EXPECT_TRUE(state.MayHaveChanged());

  state = ReadJournal(linked + records::BackupMade(0, {{0640, 1001, 1002}, {0, 5, 1001, 1002}},
                                                   {0640, 77}));
  ASSERT_TRUE(state.targets[0].backup);
  EXPECT_FALSE(state.targets[0].backup->linked);
  EXPECT_EQ(state.targets[0].backup->copy.inode, 5u);
}

// A crash can cut the last record anywhere: it is left out, and so is all
// it would have said; what a later run appends goes after the whole ones.
TEST(JournalTest, ATornLastRecordIsLeftOutWhereverItIsCut) {
  std::string whole = records::Header() + records::Target(0, OddPlace());
  std::string last = records::Temporary(records::CopyRole::kInstall, 0, kOddRoute, ".x");
  for (std::size_t cut = 0; cut < last.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
    JournalState state = ReadJournal(whole + last.substr(0, cut));
    EXPECT_EQ(state.whole_length, whole.size());
    ASSERT_EQ(state.targets.size(), 1u);
    EXPECT_FALSE(state.targets[0].install_begun);
    EXPECT_TRUE(state.temporaries.empty());
    EXPECT_FALSE(state.MayHaveChanged());
  }
}

// Bytes changed in a record (a disk that wrote garbage, a hand that
// edited it) end the journal there: nothing after it is acted on.
TEST(JournalTest, ADamagedRecordEndsTheJournalThere) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  std::string first = records::Header() + records::Writable({"Bin", 0444, {"a.dll"}});
  std::string damaged = records::Writable({"Bin", 0444, {"b.dll"}});
  damaged[damaged.size() - 3] = 'D';  // the name now reads b.dDl
  std::string later = records::Writable({"Bin", 0444, {"c.dll"}});
  JournalState state = ReadJournal(first + damaged + later);
  EXPECT_THAT(state.made_writable, ElementsAre(WritableFiles{"Bin", 0444, {"a.dll"}}));
  EXPECT_EQ(state.whole_length, first.size());
}

TEST(JournalTest, OnlyThisProgramsJournalIsRead) {
  // Cut short while it was being created: nothing was changed yet.
  for (std::string text : {"", "setup-jour"}) {
    JournalState state = ReadJournal(text);
    EXPECT_FALSE(state.MayHaveChanged());
    EXPECT_EQ(state.whole_length, 0u);
  }
  for (std::string text : {"setup-journal 2\n", "#!/bin/sh\nrm -rf /\n"}) {
    EXPECT_THROW(ReadJournal(text), UnreadableJournal) << text;
  }
}

// On Retry a target is looked at afresh and may be found elsewhere: its
// number is announced again, and what the first look found is forgotten.
TEST(JournalTest, ATargetAnnouncedAgainTakesThePlaceOfTheFirstAnnouncement) {
  TargetPlace first = OddPlace();
  TargetPlace again = first;
  again.route = "Elsewhere";
  std::string text = records::Header() + records::Target(0, first) +
                     records::BackupMade(0, {{0644, 0, 0}, {0, 9, 0, 0}}, {0644, 1}) +
                     records::Target(0, again) + records::Target(1, first);
  JournalState state = ReadJournal(text);
  ASSERT_EQ(state.targets.size(), 2u);
  EXPECT_EQ(state.targets[0].place.route, "Elsewhere");
  EXPECT_FALSE(state.targets[0].backup);
  // A number out of its turn makes no sense: the journal ends before it.
  std::string skipped = records::Header() + records::Target(1, first);
  EXPECT_TRUE(ReadJournal(skipped).targets.empty());
}

}  // namespace
}  // namespace setup
