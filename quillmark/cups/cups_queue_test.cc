#include "cups/cups_queue.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(CupsQueueTest, TheNoteSaysWhatKeepsTheQueueFromPrintingOrTakingJobs) {
  struct Case {
    QueueState state;
    const char* note;
  } cases[] = {
      {{false, true, ""}, ""},
      {{false, true, "warming up"}, ""},  // a message of a queue that prints is no warning
      {{true, true, ""}, "stopped"},
      {{true, true, "toner low"}, "stopped: toner low"},
      {{false, false, ""}, "rejecting jobs"},
      {{false, false, "moved"}, "rejecting jobs: moved"},
      {{true, false, "toner low"}, "stopped, rejecting jobs: toner low"},
      // CUPS's words when no reason was given say nothing more.
      {{true, true, "Paused"}, "stopped"},
      {{false, false, "Rejecting Jobs"}, "rejecting jobs"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QueueStateNote(c.state), c.note)
        << c.state.stopped << c.state.accepting << " " << c.state.message;
}

}  // namespace
}  // namespace quillmark
