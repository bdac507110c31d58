// The printers a run can choose from: the PDF printer first, then every CUPS
// destination in the order Qt lists them, each with its state.
#ifndef QUILLMARK_UI_PRINTER_LIST_H_
#define QUILLMARK_UI_PRINTER_LIST_H_

#include <string>
#include <vector>

namespace quillmark {

struct PrinterList {
  std::vector<std::string> cups_names;
  // For each queue, what the dialog says of its state beside its name
  // ("stopped: toner low"); empty for a queue that prints and takes jobs.
  std::vector<std::string> cups_notes;
  // Entry of the default: 0 for the PDF printer, i + 1 for cups_names[i].
  int default_entry = 0;
};

// The CUPS default destination as CUPS determines it (LPDEST and PRINTER
// included) is the default; without one, the PDF printer.
PrinterList ListPrinters();

}  // namespace quillmark

#endif  // QUILLMARK_UI_PRINTER_LIST_H_
