/*
 * Builds the PrinterList from Qt's printer names, reading each queue's state for its note, which
 * is empty when no state is read.
 */
#include "ui/printer_list.h"

#include <QPrinterInfo>

#include "cups/cups_queue.h"

namespace quillmark {

PrinterList ListPrinters() {
  PrinterList list;
  QString default_name = QPrinterInfo::defaultPrinterName();
  for (const QString& name : QPrinterInfo::availablePrinterNames()) {
    list.cups_names.push_back(name.toStdString());
    std::optional<QueueState> state = ReadQueueState(list.cups_names.back());
    list.cups_notes.push_back(state ? QueueStateNote(*state) : "");
    // size() after push_back is the index plus one, as entry 0 is the PDF printer.
    if (name == default_name) list.default_entry = static_cast<int>(list.cups_names.size());
  }
  return list;
}

}  // namespace quillmark
