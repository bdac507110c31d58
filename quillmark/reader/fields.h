// One record of the export file: the pieces of its line cut at every tab.
#ifndef QUILLMARK_READER_FIELDS_H_
#define QUILLMARK_READER_FIELDS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

class Fields {
 public:
  Fields() = default;
  explicit Fields(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

  // Cuts a decoded line at every tab; no limit, no trimming. An empty line
  // has no field at all, not even field 0.
  static Fields Split(std::string_view line);

  // Field i as text. Throws RunError naming the field when the record is
  // shorter: documents read fields in drawing order, so the first missing
  // one stops the record where the form needs it.
  const std::string& operator[](std::size_t i) const;

  std::size_t size() const { return pieces_.size(); }

 private:
  std::vector<std::string> pieces_;
};

}  // namespace quillmark

#endif  // QUILLMARK_READER_FIELDS_H_
