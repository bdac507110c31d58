#include "common/testing/test_process.h"

#include <signal.h>

#include <string>

#include <gtest/gtest.h>

namespace common::test {
namespace {

TEST(RunProcessTest, AnEmptyValueSetsAVariableAndNothingRemovesIt) {
  setenv("TARNWICK_TEST_KEPT", "kept", 1);
  setenv("TARNWICK_TEST_REMOVED", "there", 1);
  ProcessResult r =
      RunProcess({"/usr/bin/env"}, "", "",
                 {{"TARNWICK_TEST_EMPTY", ""}, {"TARNWICK_TEST_REMOVED", std::nullopt}});
  unsetenv("TARNWICK_TEST_KEPT");
  unsetenv("TARNWICK_TEST_REMOVED");
  std::vector<std::string> lines = SplitLines(r.out);
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("TARNWICK_TEST_EMPTY="));
  EXPECT_TRUE(has("TARNWICK_TEST_KEPT=kept"));
  EXPECT_EQ(r.out.find("TARNWICK_TEST_REMOVED"), std::string::npos);
}

// More input than a pipe holds, while the program answers as it reads.
TEST(RunProcessTest, InputOfAnySizeReachesTheProgramWhole) {
  std::string input;
  for (int i = 0; input.size() < (1u << 20); ++i) input += std::to_string(i) + "\n";
  ProcessResult r = RunProcess({"/bin/cat"}, input, "/");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, input);
  EXPECT_EQ(r.err, "");
}

// The tests ignore SIGPIPE; a program they run must not inherit that.
TEST(RunProcessTest, TheProgramStartsWithDefaultSignals) {
  signal(SIGPIPE, SIG_IGN);
  ProcessResult r = RunProcess({"/bin/sh", "-c", "kill -PIPE $$; exit 3"}, "", "/");
  EXPECT_EQ(r.status, 128 + SIGPIPE);
}

}  // namespace
}  // namespace common::test
