// The printer dialog on a terminal: a numbered list and one question.
//
//   Select Printer For PAYGW Summaries
//     1) PDF files  ./payroll-NNNN.pdf
//     2) office-laser (default)
//   Printer [2]:
#ifndef QUILLMARK_UI_TERMINAL_DIALOG_H_
#define QUILLMARK_UI_TERMINAL_DIALOG_H_

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillmark {

// Asks until the answer is a number from 1 to the number of entries
// (leading zeros allowed), an empty line (the default), "c", "cancel" (any
// case) or the end of input (cancel), or the name of a queue: the entries
// from first_queue on are queue names, and an answer names the one it
// equals, else the only one it equals ignoring case. Blanks around the
// answer and a trailing carriage return do not count; a line of more than
// a few hundred bytes is no answer. Entries are shown with their control
// characters escaped (EscapeControlCharacters). Returns the chosen
// entry from 0, or nothing when cancelled. default_entry counts from 0.
// notes[i], when there and not empty, is shown after entry i in brackets
// ("office-laser (stopped: toner low)"), after "default" for the default.
std::optional<int> AskForPrinter(std::istream& in, std::ostream& out, const std::string& title,
                                 const std::vector<std::string>& entries, int default_entry,
                                 int first_queue, const std::vector<std::string>& notes = {});

}  // namespace quillmark

#endif  // QUILLMARK_UI_TERMINAL_DIALOG_H_
