#include "ui/terminal_dialog.h"

#include <algorithm>
#include <limits>

#include "message_text.h"

namespace quillmark {
namespace {

// No entry's number or queue's name comes near this; a longer line is no
// answer, and is not kept in memory whole (stdin may be a file of any size).
constexpr std::size_t kMaxAnswerBytes = 512;

// The next line of input without its line feed; nothing at the end of
// input. A line longer than kMaxAnswerBytes is read to its end and comes
// back as `too_long`.
struct AnswerLine {
  std::string text;
  bool too_long = false;
};
std::optional<AnswerLine> ReadAnswerLine(std::istream& in) {
  AnswerLine line;
  bool any = false;
  for (int c; (c = in.get()) != std::istream::traits_type::eof();) {
    any = true;
    if (c == '\n') return line;
    line.text += static_cast<char>(c);
    if (line.text.size() > kMaxAnswerBytes) {
      line.too_long = true;
      line.text.clear();
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      return line;
    }
  }
  if (!any) return std::nullopt;
  return line;
}

std::string Trim(const std::string& line) {
  const char* blanks = " \t\r";
  std::size_t first = line.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  std::size_t last = line.find_last_not_of(blanks);
  return line.substr(first, last - first + 1);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

// The entry a number names, or nothing for text that is not a number in range.
std::optional<int> EntryNumber(const std::string& answer, int count) {
  if (answer.empty()) return std::nullopt;
  long long value = 0;
  for (char c : answer) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > count) return std::nullopt;  // also keeps long answers from overflowing
  }
  if (value < 1) return std::nullopt;
  return static_cast<int>(value - 1);
}

// The queue entry an answer names: the one it equals, else the only one it
// equals ignoring case.
std::optional<int> QueueNamed(const std::string& answer, const std::vector<std::string>& entries,
                              int first_queue) {
  const int count = static_cast<int>(entries.size());
  for (int i = first_queue; i < count; ++i)
    if (entries[i] == answer) return i;
  std::optional<int> found;
  for (int i = first_queue; i < count; ++i) {
    if (Lower(entries[i]) != Lower(answer)) continue;
    if (found) return std::nullopt;  // which one is meant, the answer cannot say
    found = i;
  }
  return found;
}

}  // namespace

std::optional<int> AskForPrinter(std::istream& in, std::ostream& out, const std::string& title,
                                 const std::vector<std::string>& entries, int default_entry,
                                 int first_queue, const std::vector<std::string>& notes) {
  const int count = static_cast<int>(entries.size());
  out << title << "\n";
  for (int i = 0; i < count; ++i) {
    std::string note = i < static_cast<int>(notes.size()) ? notes[i] : "";
    if (i == default_entry) note = note.empty() ? "default" : "default, " + note;
    // The first entry holds the export's path, which may hold anything.
    out << "  " << (i + 1) << ") " << EscapeControlCharacters(entries[i]);
    if (!note.empty()) out << " (" << note << ")";
    out << "\n";
  }
  for (;;) {
    out << "Printer [" << (default_entry + 1) << "]: " << std::flush;
    std::optional<AnswerLine> line = ReadAnswerLine(in);
    if (!line) return std::nullopt;
    std::string answer = Trim(line->text);
    if (line->too_long) answer = "?";  // answers nothing
    if (answer.empty()) return default_entry;
    std::string lower = Lower(answer);
    if (lower == "c" || lower == "cancel") return std::nullopt;
    if (std::optional<int> entry = EntryNumber(answer, count)) return entry;
    if (std::optional<int> entry = QueueNamed(answer, entries, first_queue)) return entry;
    out << "Please answer with a number from 1 to " << count << ", or c to cancel.\n";
  }
}

}  // namespace quillmark
