// How many records a run will print, counted before it starts, for the
// progress to show a total: a pass that reads the lines and their types and
// lays out nothing.
#ifndef QUILLMARK_RECORD_COUNT_H_
#define QUILLMARK_RECORD_COUNT_H_

#include <cstdint>
#include <optional>

#include "options.h"
#include "reader/export_reader.h"

namespace quillmark {

// The records from the reader's position to the end whose type names a
// document, of those lines (all without them). Stops at the first record
// the run would stop at (a type that is no number, a line that cannot be
// read), which the run itself then reports: the count is what a run could
// print at most.
std::int64_t CountRecordsToPrint(ExportReader& reader, const std::optional<LineList>& lines);

}  // namespace quillmark

#endif  // QUILLMARK_RECORD_COUNT_H_
