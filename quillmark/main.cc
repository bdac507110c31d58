// quillmark [options] <export file>: prints the payroll's year-end export
// file, one print job per record, on a printer chosen in the printer dialog
// or named by the options.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "common/display_check.h"
#include "common/fd_output.h"
#include "message_text.h"
#include "options.h"
#include "run.h"
#include "run_error.h"
#include "ui/qt_front_end.h"
#include "ui/terminal_front_end.h"

namespace {

constexpr const char* kVersion = "quillmark " QUILLMARK_VERSION;

constexpr const char* kUsage =
    "usage: quillmark [options] <export file>\n"
    "Prints every record of the payroll's export file as its own print job\n"
    "(PAYG payment summaries, employee details sheets, ETP payment summaries)\n"
    "on a printer chosen in the printer dialog, or as PDF files.\n"
    "A path with blanks may be given without quotes; options come before it,\n"
    "and -- ends them.\n"
    "\n"
    "Options:\n"
    "  --output DIR     PDF files go to DIR, made when missing (private to you)\n"
    "                     quillmark --pdf --output summaries-2026 payroll.txt\n"
    "  --pdf            PDF files, without the printer dialog\n"
    "                     quillmark --pdf payroll.txt\n"
    "  --printer NAME   the print queue NAME, without the printer dialog\n"
    "                     quillmark --printer office-laser payroll.txt\n"
    "  --check          print nothing: tell every line that would fail, and the\n"
    "                   warnings; exit 0 when every record would print\n"
    "                     quillmark --check payroll.txt\n"
    "  --lines LIST     only the records on these lines; PDF files keep their\n"
    "                   numbers of a full run\n"
    "                     quillmark --pdf --lines 3,7-9,12- payroll.txt\n"
    "  --names payee    PDF files named after the payee too:\n"
    "                   payroll-0003-NGUYEN-Thanh.pdf\n"
    "                     quillmark --pdf --names payee payroll.txt\n"
    "  --single-file    every record's pages in one PDF file, payroll.pdf\n"
    "                     quillmark --pdf --single-file payroll.txt\n"
    "  --help           this text\n"
    "  --version        the program's version\n"
    "\n"
    "Exit status: 0 done, 1 cancelled in the printer dialog (nothing printed),\n"
    "2 stopped by an error (or --check found a record that would fail),\n"
    "3 cancelled or interrupted part-way.\n";

// Qt reports on stderr things a user of this program cannot act on (missing
// runtime folders and the like); stderr is kept for the program's own lines.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg || !qEnvironmentVariableIsEmpty("QUILLMARK_QT_DEBUG"))
    std::cerr << "quillmark: Qt: " << message.toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write then fails, and the run says
  // so and removes its temporary file, instead of dying with it left.
  std::signal(SIGXFSZ, SIG_IGN);
  quillmark::Options options;
  try {
    options = quillmark::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const quillmark::RunError& e) {
    std::cerr << "quillmark: " << quillmark::EscapeControlCharacters(e.what())
              << " (see quillmark --help)\n";
    return quillmark::kExitStopped;
  } catch (...) {
    std::cerr << "quillmark: not enough memory for the options\n";
    return quillmark::kExitStopped;
  }
  if (options.action == quillmark::Options::Action::kHelp) {
    std::cout << kUsage;
    return quillmark::kExitDone;
  }
  if (options.action == quillmark::Options::Action::kVersion) {
    std::cout << kVersion << "\n";
    return quillmark::kExitDone;
  }

  // Windows when a desktop answers, the terminal otherwise; without a
  // display Qt still measures and paints, off screen.
  bool window = common::DisplayAnswers();
  if (options.path.empty() && !window) {
    // Without a desktop there is no file-open dialog to ask in.
    std::cerr << "quillmark: no export file given (see quillmark --help)\n";
    return quillmark::kExitStopped;
  }
  qInstallMessageHandler(QuietQtMessages);
  if (!window) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt takes options such as -display from its arguments: give it none of
  // the user's, which are the path.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);

  // The run's own lines, every one whole whatever signals come.
  common::FdOutput out(STDOUT_FILENO), err(STDERR_FILENO);
  std::unique_ptr<quillmark::FrontEnd> front_end;
  if (window) {
    front_end = std::make_unique<quillmark::QtFrontEnd>();
    if (options.path.empty()) {
      std::optional<std::string> chosen = quillmark::QtFrontEnd::ChooseExportFile();
      if (!chosen) return quillmark::kExitCancelled;
      options.path = *chosen;
    }
  } else {
    front_end = std::make_unique<quillmark::TerminalFrontEnd>(std::cin, out, err,
                                                              ::isatty(STDERR_FILENO) == 1);
  }
  return quillmark::Main(options, *front_end, out, err);
}
