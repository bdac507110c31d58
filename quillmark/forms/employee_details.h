// The employee details sheet: a framed page of employer and employee details
// and a list of named amounts in sections.
#ifndef QUILLMARK_FORMS_EMPLOYEE_DETAILS_H_
#define QUILLMARK_FORMS_EMPLOYEE_DETAILS_H_

#include "forms/layout.h"
#include "reader/fields.h"

namespace quillmark {

// Prints a type 2 record as one job and ends it. A list too long for one page
// goes on over further pages of the same job, each a full sheet headed by
// the section in progress. A record shorter than 12 fields, or whose list
// ends on a name without its amount, throws RunError with the job unended.
void PrintEmployeeDetails(Layout& layout, const Fields& fields);

}  // namespace quillmark

#endif  // QUILLMARK_FORMS_EMPLOYEE_DETAILS_H_
