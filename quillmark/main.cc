// quillmark <export file>: prints the payroll's year-end export file, one
// print job per record, on a printer chosen in the printer dialog.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "common/display_check.h"
#include "run.h"
#include "ui/qt_front_end.h"
#include "ui/terminal_front_end.h"

namespace {

constexpr const char* kVersion = "quillmark " QUILLMARK_VERSION;

constexpr const char* kUsage =
    "usage: quillmark <export file>\n"
    "Prints every record of the payroll's export file as its own print job\n"
    "(PAYG payment summaries, employee details sheets, ETP payment summaries)\n"
    "on a printer chosen in the printer dialog, or as PDF files.\n"
    "A path with blanks may be given without quotes.\n"
    "Exit status: 0 done, 1 cancelled in the printer dialog, 2 stopped by an error.\n";

// Qt reports on stderr things a user of this program cannot act on (missing
// runtime folders and the like); stderr is kept for the program's own lines.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg || !qEnvironmentVariableIsEmpty("QUILLMARK_QT_DEBUG"))
    std::cerr << "quillmark: Qt: " << message.toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return quillmark::kExitStopped;
  }
  if (args.size() == 1 && args[0] == "--help") {
    std::cout << kUsage;
    return quillmark::kExitDone;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << kVersion << "\n";
    return quillmark::kExitDone;
  }
  // An unquoted path with blanks arrives in pieces.
  std::string path = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) path += " " + args[i];

  qInstallMessageHandler(QuietQtMessages);
  // Windows when a desktop answers, the terminal otherwise; without a
  // display Qt still measures and paints, off screen.
  bool window = common::DisplayAnswers();
  if (!window) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt takes options such as -display from its arguments: give it none of
  // the user's, which are the path.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);

  std::unique_ptr<quillmark::FrontEnd> front_end;
  if (window)
    front_end = std::make_unique<quillmark::QtFrontEnd>();
  else
    front_end = std::make_unique<quillmark::TerminalFrontEnd>(std::cin, std::cout);
  return quillmark::Main(path, *front_end, std::cout, std::cerr);
}
