// Test support: runs a program the way a user's shell would, with its input
// from a text and its outputs kept apart, or in the background.
#ifndef COMMON_TESTING_TEST_PROCESS_H_
#define COMMON_TESTING_TEST_PROCESS_H_

#include <spawn.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace common::test {

// Changes to the test's own environment for a program: a value sets the
// variable (an empty one too), nothing removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// `changes` with DISPLAY and WAYLAND_DISPLAY removed unless they set them:
// the program then talks on stdin and stdout, whatever desktop the tests run
// on.
EnvironmentChanges WithoutDesktop(EnvironmentChanges changes);

// The test's own environment with `changes` made, as "NAME=value" entries.
std::vector<std::string> EnvironmentWith(const EnvironmentChanges& changes);

struct ProcessResult {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out, err;
};

// Runs argv[0] with argv in folder cwd (the test's own when empty), stdin
// reading input through a pipe, stdout and stderr kept apart. The program
// starts with every signal at its default and none blocked, whatever the
// test process does with them.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::string& cwd = "", const EnvironmentChanges& env = {});

// Starts argv[0] with argv in the background with `actions` done first (and
// destroyed), every signal at its default and none blocked. Returns its
// process id; throws std::runtime_error when it cannot start.
pid_t SpawnProcess(const std::vector<std::string>& argv, const EnvironmentChanges& env,
                   posix_spawn_file_actions_t& actions);

// Starts argv[0] with argv in the background, stdin from /dev/null, stdout
// and stderr into the file `output`. Returns its process id.
pid_t StartProcess(const std::vector<std::string>& argv, const EnvironmentChanges& env,
                   const std::string& output);

// The lines of text, without their newlines.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace common::test

#endif  // COMMON_TESTING_TEST_PROCESS_H_
