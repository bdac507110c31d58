#include "update/answering_window.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "testing/test_scripted_front_end.h"

namespace setup {
namespace {

// A window whose events are counted as they are processed.
class CountingWindow : public test::ScriptedFrontEnd {
 public:
  void ProcessPendingEvents() override { ++processed; }
  std::atomic<int> processed{0};
};

// The work goes on only once the window has been let answer a few times
// meanwhile: on one thread it would wait for that in vain (and give up).
TEST(RunWhileAnsweringTest, TheWindowAnswersWhileTheWorkRuns) {
  CountingWindow window;
  bool answered_meanwhile = false;
  RunWhileAnswering(window, [&] {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (window.processed < 3 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    answered_meanwhile = window.processed >= 3;
  });
  EXPECT_TRUE(answered_meanwhile);
}

TEST(RunWhileAnsweringTest, WhatTheWorkThrowsComesOutHere) {
  CountingWindow window;
  EXPECT_THROW(RunWhileAnswering(window, [] { throw std::runtime_error("disk full"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace setup
