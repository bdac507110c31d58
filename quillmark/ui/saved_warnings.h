// The desktop's list of warnings saved to a file the officer names: as
// private as the export's documents (mode 0600), written whole under a
// temporary name and renamed over the name, never over the export file.
#ifndef QUILLMARK_UI_SAVED_WARNINGS_H_
#define QUILLMARK_UI_SAVED_WARNINGS_H_

#include <string>
#include <vector>

namespace quillmark {

// Writes the lines, one a line, to path. Returns "" when written,
// otherwise why not, in words for a message box; a file of that name is
// then left as it was.
std::string SaveWarnings(const std::string& path, const std::vector<std::string>& lines,
                         const std::string& export_path);

}  // namespace quillmark

#endif  // QUILLMARK_UI_SAVED_WARNINGS_H_
