#include "ui/printer_list.h"

#include <QPrinterInfo>

namespace quillmark {

PrinterList ListPrinters() {
  PrinterList list;
  QString default_name = QPrinterInfo::defaultPrinterName();
  for (const QString& name : QPrinterInfo::availablePrinterNames()) {
    list.cups_names.push_back(name.toStdString());
    if (name == default_name) list.default_entry = static_cast<int>(list.cups_names.size());
  }
  return list;
}

}  // namespace quillmark
