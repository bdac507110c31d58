#include "common/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

namespace common {
namespace {

namespace fs = std::filesystem;

// Runs `child` in a process of its own, so that the handlers it installs
// stay there; returns its wait status.
int InChild(const std::function<int()>& child) {
  pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Sends `sig` to this process after `ms` milliseconds.
void SignalLater(int sig, long ms) {
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = sig;
  timer_t timer;
  timer_create(CLOCK_MONOTONIC, &event, &timer);
  itimerspec when{};
  when.it_value.tv_nsec = ms * 1000000;
  timer_settime(timer, 0, &when, nullptr);
}

// A dialog waiting for its answer must see a stop as the end of its input,
// not go on waiting; a closed output must not end the run either.
TEST(StopSignalsTest, AStopIsNotedAndEndsAWaitWhileTheRunGoesOn) {
  for (int sig : kStopSignals) {
    int status = InChild([sig] {
      StopSignals signals;
      int never_written[2];
      if (pipe(never_written) != 0) return 10;
      alarm(10);  // a wait that is resumed ends here, by SIGALRM
      SignalLater(sig, 100);
      char c;
      bool interrupted = read(never_written[0], &c, 1) < 0 && errno == EINTR;
      raise(SIGPIPE);
      return interrupted && StopSignals::Requested() ? 0 : 20;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig << " status " << status;
  }
}

// A run that only asks between its steps has output waiting on a full pipe
// go on after a stop rather than lose it.
TEST(StopSignalsTest, AStopCanLetTheCallItInterruptsGoOn) {
  for (int sig : kStopSignals) {
    int status = InChild([sig] {
      StopSignals signals(StopSignals::Interrupted::kRestartsCall);
      int answer[2];
      if (pipe(answer) != 0) return 10;
      alarm(10);
      // The answer comes after the stop, from a child of its own.
      if (fork() == 0) {
        usleep(300 * 1000);
        _exit(write(answer[1], "y", 1) == 1 ? 0 : 1);
      }
      SignalLater(sig, 100);
      char c = 0;
      bool went_on = read(answer[0], &c, 1) == 1 && c == 'y';
      return went_on && StopSignals::Requested() ? 0 : 20;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig << " status " << status;
  }
}

TEST(StopSignalsTest, WhenTheyEndTheSignalsAreAsBefore) {
  int status = InChild([] {
    { StopSignals signals; }
    raise(SIGTERM);
    return 0;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// The file named last goes; the process ends by the signal all the same,
// unless it was started ignoring it or a StopSignals takes it.
TEST(StopSignalsTest, AStopRemovesTheFileNamedForItThenEndsTheProcess) {
  test::TempDir dir;
  const struct {
    const char* why;
    int sig;
    bool ignored_at_start;
    bool noted;
    bool removed;
  } kCases[] = {
      {"interrupt", SIGINT, false, false, true},
      {"hang-up", SIGHUP, false, false, true},
      {"terminate", SIGTERM, false, false, true},
      {"ignored from the start", SIGHUP, true, false, false},
      {"while a StopSignals lives", SIGTERM, false, true, false},
  };
  for (const auto& c : kCases) {
    test::WriteFile(dir / "first", "");
    test::WriteFile(dir / "pending", "");
    int status = InChild([&] {
      if (c.ignored_at_start) signal(c.sig, SIG_IGN);
      int folder = open(dir.path().c_str(), O_PATH | O_DIRECTORY);
      {
        StopSignalsHeld held;
        RemoveFileOnStop(folder, "first");
        RemoveFileOnStop(folder, "pending");
      }
      if (c.noted) {
        StopSignals signals;
        raise(c.sig);
      } else {
        raise(c.sig);
      }
      return 0;
    });
    bool ended_by_signal = WIFSIGNALED(status) && WTERMSIG(status) == c.sig;
    EXPECT_EQ(ended_by_signal, c.removed) << c.why;
    EXPECT_EQ(!fs::exists(dir / "pending"), c.removed) << c.why;
    EXPECT_TRUE(fs::exists(dir / "first")) << c.why;
  }
}

TEST(StopSignalsTest, AFileKeptIsNotRemoved) {
  test::TempDir dir;
  test::WriteFile(dir / "done", "");
  int status = InChild([&] {
    int folder = open(dir.path().c_str(), O_PATH | O_DIRECTORY);
    {
      StopSignalsHeld held;
      RemoveFileOnStop(folder, "done");
      KeepFileOnStop(folder, "done");
    }
    raise(SIGINT);
    return 0;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(fs::exists(dir / "done"));
}

}  // namespace
}  // namespace common
