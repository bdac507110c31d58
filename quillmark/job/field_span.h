// Where the fields of a record stand in a text printed from them. A form
// prints most fields on their own, but some lines are composed of several
// (a name line: first, other and family name); what goes wrong on the page
// is told by the number of the field it came from, so each stretch of text
// keeps its field's number.
#ifndef QUILLMARK_JOB_FIELD_SPAN_H_
#define QUILLMARK_JOB_FIELD_SPAN_H_

#include <cstddef>

namespace quillmark {

// Bytes [begin, end) of a text came from field `field` of the record,
// numbered from 0 as the record counts them (0 is the record type).
struct FieldSpan {
  int field = -1;
  std::size_t begin = 0, end = 0;

  bool operator==(const FieldSpan&) const = default;
};

}  // namespace quillmark

#endif  // QUILLMARK_JOB_FIELD_SPAN_H_
