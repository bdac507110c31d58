// The ETP (eligible termination payment) payment summary: two pages of the
// same form, the payee's personal record copy and the payee's tax return copy.
#ifndef QUILLMARK_FORMS_ETP_H_
#define QUILLMARK_FORMS_ETP_H_

#include "forms/layout.h"
#include "reader/fields.h"

namespace quillmark {

// Heading and form twice, then the end of the job: every type 3 record is one
// two-page job. A record too short for the form stops at the first missing
// field (RunError) with the job left open for the driver to abandon.
void PrintEtpSummary(Layout& layout, const Fields& fields);
// The frame and everything below the heading, starting from the caption's
// position (115, 0).
void PrintEtpForm(Layout& layout, const Fields& fields);

}  // namespace quillmark

#endif  // QUILLMARK_FORMS_ETP_H_
