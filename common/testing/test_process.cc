/*
 * Runs programs for tests, either to completion with piped stdin, stdout and stderr, or in the
 * background. RunProcess and StartProcess each build a file-actions list for descriptors 0 to 2
 * and hand it to SpawnProcess, which merges the EnvironmentChanges into the inherited environment,
 * resets signals through SpawnAttributes, spawns and destroys the list. RunProcess then feeds the
 * input and collects both outputs with Exchange before it waits for the exit status.
 */
#include "common/testing/test_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace common::test {
namespace {

// Pointers into `strings`, ended by a null pointer, for the exec calls.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What a program run by the tests starts with: the test's ignored SIGPIPE
// or blocked signals are none of its business.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Without both flags set below, the default set and the mask stored here would not be applied
    // in the child.
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Feeds input and drains both outputs at once, so that neither side waits
// on a full pipe.
void Exchange(int in, const std::string& input, int out, int err, ProcessResult& result) {
  std::size_t written = 0;
  // With nothing to send, stdin is closed at once so the program sees end of file instead of
  // waiting for input.
  if (input.empty()) close(in), in = -1;
  if (in >= 0) fcntl(in, F_SETFL, O_NONBLOCK);
  // poll skips negative descriptors, so a closed input or output drops out of the array by getting
  // -1.
  pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_outputs = 2;
  while (open_outputs > 0) {
    // Refreshed each round because the previous round may have closed the input.
    fds[2].fd = in;
    if (poll(fds, 3, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts as readable: the read then returns 0 and retires the stream, which is how
      // open_outputs reaches 0.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_outputs;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      }
    }
    if (in >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // Never more than the pipe takes at once: a blocked write would keep
      // the program's output from being read.
      ssize_t n = write(in, input.data() + written, input.size() - written);
      if (n < 0 && errno == EAGAIN) continue;
      if (n > 0) written += static_cast<std::size_t>(n);
      // A failed write such as EPIPE, once the program has exited, also ends the input; e.g. 1 MiB
      // for cat goes through many partial writes between reads of its output.
      if (n <= 0 || written == input.size()) close(in), in = -1;
    }
  }
  if (in >= 0) close(in);
}

}  // namespace

// try_emplace keeps a value the caller already gave, e.g. {"DISPLAY": ":5"} stays ":5" and only
// WAYLAND_DISPLAY is removed.
EnvironmentChanges WithoutDesktop(EnvironmentChanges changes) {
  changes.try_emplace("DISPLAY", std::nullopt);
  changes.try_emplace("WAYLAND_DISPLAY", std::nullopt);
  return changes;
}

std::vector<std::string> EnvironmentWith(const EnvironmentChanges& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    // Any name in changes is dropped here, then added back below only with a value: {"A": nullopt,
    // "B": ""} drops A and B and adds "B=".
    if (!changes.contains(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : changes)
    if (value) entries.push_back(name + "=" + *value);
  return entries;
}

pid_t SpawnProcess(const std::vector<std::string>& argv, const EnvironmentChanges& env,
                   posix_spawn_file_actions_t& actions) {
  // Copied because PointersTo needs mutable strings while argv is const.
  std::vector<std::string> args = argv;
  std::vector<std::string> entries = EnvironmentWith(env);
  SpawnAttributes attributes;
  pid_t pid;
  // The path is used as given, with no PATH search; the temporary pointer vectors live until the
  // end of this full expression, so through the call.
  int error = posix_spawn(&pid, args.at(0).c_str(), &actions, attributes.get(),
                          PointersTo(args).data(), PointersTo(entries).data());
  // Destroyed on success and failure alike, so callers must not destroy it again.
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(error));
  return pid;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::string& cwd, const EnvironmentChanges& env) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps every pipe end out of the child except the copies dup2 puts on 0 to 2;
  // otherwise the child would hold its own stdin's write end and never see end of file.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  try {
    pid = SpawnProcess(argv, env, actions);
  } catch (...) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    throw;
  }
  // The parent drops the child's ends so that its reads see end of file once the program closes
  // its outputs.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A program that ends without reading all of its input is no failure of
  // the run: the write then fails instead of ending the test.
  signal(SIGPIPE, SIG_IGN);
  ProcessResult result;
  Exchange(in[1], input, out[0], err[0], result);
  int status = 0;
  waitpid(pid, &status, 0);
  // E.g. a program killed by SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

pid_t StartProcess(const std::vector<std::string>& argv, const EnvironmentChanges& env,
                   const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The dup2 comes after the open, so stderr shares stdout's open file and offset and the two
  // interleave instead of overwriting each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  return SpawnProcess(argv, env, actions);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A trailing newline makes no empty last line: "a\nb\n" gives {"a","b"}, "a\n\nb" gives
  // {"a","","b"}, and empty text gives none.
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace common::test
