/*
 * Builds the one-line stderr report for a message box and wraps another front end so that line is
 * written before each box and recorded with its answer. ReportLine chooses the text, OnOneLine
 * flattens it and Escaped makes control bytes visible.
 */
#include "ui/box_report.h"

#include <cstdio>
#include <string_view>

namespace setup {
namespace {

constexpr std::string_view kPrefix = "setup: ";

const char* NameOf(Button button) {
  switch (button) {
    case Button::kOk: return "OK";
    case Button::kCancel: return "Cancel";
    case Button::kRetry: return "Retry";
  }
  return "";
}

// The box's lines joined by one blank, empty lines dropped.
std::string OnOneLine(const std::string& text) {
  std::string line;
  bool break_pending = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Any run of breaks becomes one blank, and only between pieces of text: "a\r\n\r\nb" gives
      // "a b", while leading or trailing breaks add nothing.
      break_pending = !line.empty();
      continue;
    }
    if (break_pending) line += ' ';
    break_pending = false;
    line += text[i];
  }
  return line;
}

// A name with an escape sequence in it must not reach the terminal as one.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Covers bytes below 0x20 and DEL; a tab becomes the four characters \x09.
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string ReportLine(const MessageBox& box, const std::string& report) {
  std::string text = report;
  if (text.empty() && box.icon == Icon::kCritical) text = box.text;
  if (text.empty()) return "";
  return std::string(kPrefix) + Escaped(OnOneLine(text));
}

Button ReportingFrontEnd::ShowMessage(const MessageBox& box) {
  std::string line = ReportLine(box, next_report_);
  // Cleared before showing, so a report covers the next box alone.
  next_report_.clear();
  if (!line.empty()) err_ << line << '\n' << std::flush;
  Button chosen = shown_->ShowMessage(box);
  if (record_ && !line.empty()) record_(line.substr(kPrefix.size()) + " [" + NameOf(chosen) + "]");
  return chosen;
}

}  // namespace setup
