// The ETP payment summary as the printed form shows it, for the tests of the
// document and of its real output: every item of a page in drawing order at
// its absolute position, and a sample record.
#ifndef QUILLMARK_TESTING_TEST_ETP_FORM_H_
#define QUILLMARK_TESTING_TEST_ETP_FORM_H_

#include <string>
#include <vector>

#include "reader/fields.h"

namespace quillmark::etp_form {

enum class Edge {
  kLeft,           // (x, y) is the top-left corner
  kRight,          // x is where the text ends
  kAfterPrevious,  // continues the line of the item before it
};

struct Expected {
  const char* label;  // nullptr for a value
  int field;
  float x, y;
  float points;
  bool bold;
  Edge edge;

  std::string Text(const Fields& fields) const {
    return label ? label : fields[static_cast<std::size_t>(field)];
  }
};

// Every text of one copy, in drawing order, for a record whose death-benefit
// code (field 30) is code.
std::vector<Expected> Page(const char* caption, const std::string& code);
inline constexpr const char* kFirstCaption = "Payee's Personal Record Copy";
inline constexpr const char* kSecondCaption = "Payee's Tax Return Copy";

// A full 34-field record: values distinct from each other and from the labels.
std::vector<std::string> Record(const std::string& code);

}  // namespace quillmark::etp_form

#endif  // QUILLMARK_TESTING_TEST_ETP_FORM_H_
