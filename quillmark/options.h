// The command line: options first, then the export file's path, which takes
// the rest of the line (an unquoted path with blanks arrives in pieces).
#ifndef QUILLMARK_OPTIONS_H_
#define QUILLMARK_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {

// Line numbers as --lines gives them: "3,7-9", "12-".
class LineList {
 public:
  // Throws RunError naming the part that is not a line, a range "N-M" with
  // M >= N, or an open range "N-".
  static LineList Parse(const std::string& text);

  bool Contains(std::int64_t line) const;

  // The smallest line after last_line that a number or the start of a
  // range names; nothing when every part starts at or before it.
  std::optional<std::int64_t> FirstStartAfter(std::int64_t last_line) const;

 private:
  // Inclusive; an open range ends at the largest line number.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges_;
};

struct Options {
  enum class Action { kPrint, kHelp, kVersion };
  Action action = Action::kPrint;
  std::string path;                    // empty when none was given
  std::optional<std::string> output;   // --output DIR
  bool pdf = false;                    // --pdf
  std::optional<std::string> printer;  // --printer NAME
  bool check = false;                  // --check
  std::optional<LineList> lines;       // --lines LIST
  bool payee_names = false;            // --names payee
  bool single_file = false;            // --single-file
};

// Reads the arguments after the program's name. Throws RunError for an
// unknown option, an option without its value, or options that exclude
// each other.
Options ParseOptions(const std::vector<std::string>& args);

}  // namespace quillmark

#endif  // QUILLMARK_OPTIONS_H_
