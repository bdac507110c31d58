#include "reader/fields.h"

#include <algorithm>

#include "run_error.h"

namespace quillmark {

Fields Fields::Split(std::string_view line) {
  std::vector<std::string> pieces;
  if (line.empty()) return Fields();  // an empty line has no field at all
  // Exactly as many as there are: a line of tabs has a million fields.
  pieces.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1);
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      pieces.emplace_back(line.substr(start));
      break;
    }
    pieces.emplace_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return Fields(std::move(pieces));
}

const std::string& Fields::operator[](std::size_t i) const {
  if (i >= pieces_.size()) {
    throw RunError("record has " + std::to_string(pieces_.size()) + " fields, field " +
                   std::to_string(i) + " is missing");
  }
  return pieces_[i];
}

}  // namespace quillmark
