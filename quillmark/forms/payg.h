// The PAYG payment summary for an individual non-business payee: one page.
#ifndef QUILLMARK_FORMS_PAYG_H_
#define QUILLMARK_FORMS_PAYG_H_

#include "forms/layout.h"
#include "reader/fields.h"

namespace quillmark {

// Footer, title, form, end of job: every type 1 record is one one-page job.
void PrintPaygSummary(Layout& layout, const Fields& fields);
// Everything below the title, starting from the title's position (37, 15).
void PrintPaygForm(Layout& layout, const Fields& fields);

}  // namespace quillmark

#endif  // QUILLMARK_FORMS_PAYG_H_
