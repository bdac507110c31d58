#include "record_count.h"

#include <string>
#include <string_view>

#include "forms/documents.h"
#include "reader/record_type.h"

namespace quillmark {

std::int64_t CountRecordsToPrint(ExportReader& reader, const std::optional<LineList>& lines) {
  std::int64_t count = 0;
  std::string line;
  try {
    while (reader.Next(&line)) {
      if (line.empty()) continue;
      std::optional<double> type = ParseRecordType(std::string_view(line).substr(0, line.find('\t')));
      if (!type) break;
      if (DocumentForType(*type) == nullptr) continue;
      if (!lines || lines->Contains(reader.line_number())) ++count;
    }
  } catch (...) {
    // The run reads the same line and reports it in its own words.
  }
  return count;
}

}  // namespace quillmark
