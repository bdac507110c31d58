/*
 * Checks RecoveryClosing, which turns a RecoveryReport into the closing text of a recovery,
 * against a table of cases. Each case's `what` is streamed into a failing expectation's message,
 * so the failing case is named.
 */
#include "start_up.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

TEST(RecoveryClosingTest, SaysWhatTheRecoveryDidOrThatNothingNeededIt) {
  struct Case {
    const char* what;
    RecoveryReport report;
    std::string closing;
  };
  // Going by the expected texts, a report holds whether the update was finished, the paths put
  // back, the new paths removed, the backups deleted and the read-only modes put back. In the
  // first case, each put-back and removed path gets its own line before the summary of 2, 1 and 3.
  // A count of 1 reads "file" and 0 reads "files", and the newline inside a name is shown as \x0A.
  const Case cases[] = {
      {"undone",
       {false, {"/ep/Bin/A.dll", "/ep/Bin/B.dll"}, {"/ep/Bin/New.dll"}, 0, 3},
       "Put back /ep/Bin/A.dll\nPut back /ep/Bin/B.dll\nRemoved /ep/Bin/New.dll\n"
       "Recovered: the interrupted update was undone: 2 files put back as before, 1 new file "
       "removed, and the read-only mode of 3 files put back."},
      {"finished",
       {true, {}, {}, 1, 0},
       "Recovered: the interrupted update had installed every file; setup finished it and "
       "deleted 1 backup."},
      {"nothing changed",
       {false, {}, {}, 0, 0},
       "Recovered: the interrupted update had changed nothing; nothing needed putting back."},
      {"a name with a control character",
       {false, {"/ep/a\nb"}, {}, 0, 0},
       "Put back /ep/a\\x0Ab\nRecovered: the interrupted update was undone: 1 file put back as "
       "before, 0 new files removed, and the read-only mode of 0 files put back."},
  };
  for (const Case& c : cases) EXPECT_EQ(RecoveryClosing(c.report), c.closing) << c.what;
}

}  // namespace
}  // namespace setup
