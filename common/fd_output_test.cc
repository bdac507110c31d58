#include "common/fd_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace common {
namespace {

extern "C" void Noted(int) {}

// Fills the pipe's buffer, so that the next write waits for a reader;
// returns how many bytes it took.
std::size_t FillPipe(int fd) {
  fcntl(fd, F_SETFL, O_NONBLOCK);
  std::size_t filled = 0;
  char bytes[512] = {};
  for (ssize_t put; (put = write(fd, bytes, sizeof bytes)) > 0;)
    filled += static_cast<std::size_t>(put);
  fcntl(fd, F_SETFL, 0);
  return filled;
}

std::size_t DrainPipe(int fd) {
  std::size_t total = 0;
  char bytes[4096];
  for (ssize_t got; (got = read(fd, bytes, sizeof bytes)) > 0;)
    total += static_cast<std::size_t>(got);
  return total;
}

// A signal that interrupts a write blocked on a full pipe (a pager that
// has stopped reading, say) loses neither that line nor any after it.
TEST(FdOutputTest, LinesWrittenWhileSignalsInterruptThemAllArrive) {
  struct sigaction action {};
  action.sa_handler = Noted;  // without SA_RESTART: the blocked write ends with EINTR
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  sigaction(SIGUSR1, &action, &previous);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::size_t filled = FillPipe(fds[1]);

  const pthread_t writer = pthread_self();
  std::size_t read_back = 0;
  std::thread reader([&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pthread_kill(writer, SIGUSR1);
    }
    read_back = DrainPipe(fds[0]);
  });
  const std::string line(99, 'w');
  bool good = false;
  {
    FdOutput out(fds[1]);
    for (int i = 0; i < 200; ++i) out << line << "\n";
    good = out.good();
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_TRUE(good);
  EXPECT_EQ(read_back - filled, 200u * 100u);
}

TEST(FdOutputTest, AWriteThatFailsLeavesTheStreamFailed) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  signal(SIGPIPE, SIG_IGN);
  FdOutput out(fds[1]);
  out << "nobody reads this\n";
  EXPECT_FALSE(out.good());
  close(fds[1]);
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace common
