/*
 * Shows a message box as lines on the output stream: a title line, an icon mark, the escaped text,
 * then a prompt built from the buttons, answered by reading lines from the input. Unattended, it
 * prints the fixed answer instead of reading. Before each box, the progress rows are cleared.
 * MakeTerminalFrontEnd wires it to the standard streams and decides escapes and echo from whether
 * they are terminals.
 */
#include "ui/terminal_front_end.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/stop_signals.h"
#include "ui/shown_text.h"

namespace setup {
namespace {

std::vector<Button> ButtonsOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk: return {Button::kOk};
    case Buttons::kOkCancel: return {Button::kOk, Button::kCancel};
    case Buttons::kRetryCancel: return {Button::kRetry, Button::kCancel};
  }
  return {Button::kOk};
}

std::string NameOf(Button button) {
  switch (button) {
    case Button::kOk: return "OK";
    case Button::kCancel: return "Cancel";
    case Button::kRetry: return "Retry";
  }
  return "";
}

std::string ButtonsLine(const std::vector<Button>& buttons) {
  std::string line;
  for (Button button : buttons) {
    std::string name = NameOf(button);
    if (!line.empty()) line += " / ";
    // The first letter, bracketed, is the key to type: Retry and Cancel give "[R]etry / [C]ancel:
    // ".
    line += "[" + name.substr(0, 1) + "]" + name.substr(1);
  }
  return line + ": ";
}

std::string IconMark(Icon icon) {
  switch (icon) {
    case Icon::kNone: return "";
    case Icon::kInformation: return "(i) ";
    case Icon::kCritical: return "(X) ";
  }
  return "";
}

std::string WithNewlines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // ShownText has already escaped every lone CR and LF, so only pairs arrive here, and each
    // becomes one newline.
    if (text.compare(i, 2, "\r\n") == 0) {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  return text;
}

std::string TrimAnswer(std::string line) {
  // Drops the CR left by input with CRLF line ends before spaces and tabs are trimmed.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  std::size_t end = line.size();
  while (end > start && blank(line[end - 1])) --end;
  return line.substr(start, end - start);
}

std::optional<Button> Chosen(const std::string& answer, const std::vector<Button>& buttons) {
  // A bare Enter picks the first button, OK or Retry.
  if (answer.empty()) return buttons.front();
  std::string wanted = Lowercase(answer);
  for (Button button : buttons) {
    std::string name = Lowercase(NameOf(button));
    // The full name or its first letter, in any case: "r" and "RETRY" give Retry, while "re" gives
    // nothing.
    if (wanted == name || wanted == name.substr(0, 1)) return button;
  }
  return std::nullopt;
}

Button AtEndOfInput(const std::vector<Button>& buttons) {
  for (Button button : buttons)
    if (button == Button::kCancel) return button;
  return Button::kOk;
}

// The answer an unattended run gives: go on where the box lets it, and no
// Retry that could loop for ever.
Button Unattended(Buttons buttons) {
  return buttons == Buttons::kRetryCancel ? Button::kCancel : Button::kOk;
}

// Cursor movement only where the terminal says it understands it.
bool TerminalTakesEscapes() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

int TerminalColumns() {
  winsize size{};
  // Falls back to 80 when stdout is no terminal or reports a width of zero.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(std::istream& in, std::ostream& out, bool echoes_input,
                                   std::unique_ptr<TerminalProgress> progress)
    : in_(in), out_(out), echoes_input_(echoes_input), progress_(std::move(progress)) {}

Button TerminalFrontEnd::ShowMessage(const MessageBox& box) {
  // Without this, the box would be written over the progress rows.
  progress_->ClearRows();
  std::vector<Button> buttons = ButtonsOf(box.buttons);
  out_ << "== " << ShownText(box.title) << " ==\n"
       << IconMark(box.icon) << WithNewlines(ShownText(box.text, true)) << '\n';
  if (unattended_) {
    Button answer = Unattended(box.buttons);
    out_ << ButtonsLine(buttons) << NameOf(answer) << '\n' << std::flush;
    return answer;
  }
  // After kUnusableAnswers lines naming no button, it answers as at end of input, so endless
  // unusable input cannot keep the box open.
  for (int unusable = 0; unusable < kUnusableAnswers; ++unusable) {
    out_ << ButtonsLine(buttons) << std::flush;
    if (std::optional<Button> button = ReadAnswer(buttons)) return *button;
  }
  return AtEndOfInput(buttons);
}

// Nothing when the line names no button.
std::optional<Button> TerminalFrontEnd::ReadAnswer(const std::vector<Button>& buttons) {
  std::string line;
  // Checked before reading, so a stop already noted starts no blocking read.
  bool stop = stop_requested_ && stop_requested_();
  bool read = !stop && static_cast<bool>(std::getline(in_, line));
  // A signal ends a read the way end of input does; asked again, so that
  // the line read just before it is not taken as the answer.
  if (stop_requested_ && stop_requested_()) read = false;
  // End of input typed on a terminal echoes nothing either.
  if (!echoes_input_ || !read) out_ << '\n';
  if (!read) {
    out_ << std::flush;
    return AtEndOfInput(buttons);
  }
  return Chosen(TrimAnswer(line), buttons);
}

std::unique_ptr<TerminalFrontEnd> MakeTerminalFrontEnd(bool unattended) {
  // Input counts as echoed only when both streams are terminals, since only then do the typed
  // answer and its newline appear on screen.
  bool out_is_terminal = isatty(STDOUT_FILENO) == 1;
  bool in_is_terminal = isatty(STDIN_FILENO) == 1;
  auto progress = std::make_unique<TerminalProgress>(
      std::cout, out_is_terminal && TerminalTakesEscapes(), TerminalColumns,
      [] { return std::chrono::steady_clock::now(); });
  auto front_end = std::make_unique<TerminalFrontEnd>(
      std::cin, std::cout, out_is_terminal && in_is_terminal, std::move(progress));
  front_end->SetUnattended(unattended);
  // Stop signals end a waiting prompt as end of input does.
  front_end->SetStopCheck(&common::StopSignals::Requested);
  return front_end;
}

}  // namespace setup
