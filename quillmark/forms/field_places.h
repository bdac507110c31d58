// Where a record's field stands on its document, in the words an officer
// reads on the form ("the address", "the payer's name"): the desktop's
// warnings name the place, not the field's number.
#ifndef QUILLMARK_FORMS_FIELD_PLACES_H_
#define QUILLMARK_FORMS_FIELD_PLACES_H_

#include <string>

namespace quillmark {

// The place of field `field` of a record of type record_type (1, 2 or 3);
// "field N" for a field the form has no name for.
std::string FieldPlace(int record_type, int field);

}  // namespace quillmark

#endif  // QUILLMARK_FORMS_FIELD_PLACES_H_
