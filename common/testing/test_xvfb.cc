#include "common/testing/test_xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace common::test {
namespace {

constexpr char kXvfb[] = "/usr/bin/Xvfb";
constexpr int kStartTimeoutMs = 20000;

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

bool Xvfb::Installed() { return access(kXvfb, X_OK) == 0; }

// Xvfb writes the number of the display it took to -displayfd once it
// accepts connections: no guessing of free numbers, no waiting by the clock.
// Without -noreset it starts afresh whenever its last client leaves, and
// refuses the next one meanwhile: a program that asks whether the display
// answers is such a client.
Xvfb::Xvfb(const std::string& screen) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe");
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {kXvfb,       "-displayfd", std::to_string(ready[1]),
                                   "-screen",   "0",          screen,
                                   "-nolisten", "tcp",        "-noreset"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int error = posix_spawn(&pid_, kXvfb, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  if (error != 0) {
    close(ready[0]);
    throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(error));
  }
  std::string number;
  pollfd fd{ready[0], POLLIN, 0};
  char c;
  while (poll(&fd, 1, kStartTimeoutMs) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty()) {
    Stop(pid_);
    throw std::runtime_error("Xvfb did not come up");
  }
  display_ = ":" + number;
}

Xvfb::~Xvfb() { Stop(pid_); }

}  // namespace common::test
