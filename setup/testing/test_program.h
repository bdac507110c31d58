// Runs the built installer as a user would, with stdin a pipe carrying the
// answers, and collects what it wrote and how it ended.
#ifndef SETUP_TESTING_TEST_PROGRAM_H_
#define SETUP_TESTING_TEST_PROGRAM_H_

#include <map>
#include <optional>
#include <string>

namespace setup::test {

struct ProgramResult {
  std::string out;       // stdout
  std::string err;       // stderr
  int exit_status = -1;  // -1 when it did not exit normally
};

// Runs `program` with this process's environment, where `environment`
// sets a variable (a value) or removes it (nothing). DISPLAY and
// WAYLAND_DISPLAY are removed unless `environment` sets them: the program
// then talks on stdin and stdout, whatever desktop the tests run on.
ProgramResult RunProgram(const std::string& program, const std::string& input,
                         const std::map<std::string, std::optional<std::string>>& environment);

}  // namespace setup::test

#endif  // SETUP_TESTING_TEST_PROGRAM_H_
