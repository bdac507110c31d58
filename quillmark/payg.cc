/*
 * Prints the PAYG summary page: a footer and a bold title placed on the layout, then the form
 * through PrintPaygForm, then the end of the surface's job.
 */
#include "payg.h"

namespace quillmark {

void PrintPaygSummary(Layout& layout, const Fields& fields) {
  layout.ResetCursor();
  layout.MoveCursor(15, 272);
  layout.PrintFooter();
  layout.ResetCursor();
  layout.SetFont14Bold();
  layout.MoveCursor(37, 15);
  layout.Print("PAYG Payment Summary - Individual Non Business");
  PrintPaygForm(layout, fields);
  layout.surface().EndJob();
}

void PrintPaygForm(Layout&, const Fields&) {
  // The form's rows come next.
}

}  // namespace quillmark
