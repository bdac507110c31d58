#include "ui/terminal_dialog.h"

#include <algorithm>

namespace quillmark {
namespace {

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
    out << "  " << (i + 1) << ") " << entries[i];
    if (!note.empty()) out << " (" << note << ")";
    out << "\n";
  }
  for (;;) {
    out << "Printer [" << (default_entry + 1) << "]: " << std::flush;
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    std::string answer = Trim(line);
    if (answer.empty()) return default_entry;
    std::string lower = Lower(answer);
    if (lower == "c" || lower == "cancel") return std::nullopt;
    if (std::optional<int> entry = EntryNumber(answer, count)) return entry;
    if (std::optional<int> entry = QueueNamed(answer, entries, first_queue)) return entry;
    out << "Please answer with a number from 1 to " << count << ", or c to cancel.\n";
  }
}

}  // namespace quillmark
