// The documents of the export file, by record type.
#ifndef QUILLMARK_FORMS_DOCUMENTS_H_
#define QUILLMARK_FORMS_DOCUMENTS_H_

#include "forms/layout.h"
#include "reader/fields.h"

namespace quillmark {

// Prints one record as one print job and ends the job itself.
using PrintDocument = void (*)(Layout& layout, const Fields& fields);

struct Document {
  int type;          // the record type that selects it
  const char* name;  // in job titles: "quillmark - <name> <line>"
  PrintDocument print;
  // The payee's names as the document prints them (the employee's on the
  // employee details sheet).
  int surname_field;
  int first_name_field;
};

// The document of a record type already read as a number, or nullptr for a
// number that names no document (such records are skipped).
const Document* DocumentForType(double record_type);

}  // namespace quillmark

#endif  // QUILLMARK_FORMS_DOCUMENTS_H_
