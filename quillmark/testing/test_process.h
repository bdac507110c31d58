// Test support: runs a program the way a user's shell would, with its input
// from a text and its outputs kept apart.
#ifndef QUILLMARK_TESTING_TEST_PROCESS_H_
#define QUILLMARK_TESTING_TEST_PROCESS_H_

#include <map>
#include <string>
#include <vector>

namespace quillmark {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs argv[0] with argv in folder cwd, stdin reading input (through a
// pipe), stdout and stderr kept separately. env entries are set on top of
// the test's own environment (an empty value unsets the variable).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::string& cwd,
                         const std::map<std::string, std::string>& env = {});

// The lines of text, without their newlines.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace quillmark

#endif  // QUILLMARK_TESTING_TEST_PROCESS_H_
