// The desktop front end. Tests that show windows (QtWindowOnXvfb) run in a
// second run of this binary on an Xvfb of its own, started by
// QtFrontEndOnXvfbTest; ctest does not list them itself. Screenshots of
// what they show go to the build folder's test-artefacts.
#include "ui/qt_front_end.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "common/testing/test_xvfb.h"
#include "run.h"
#include "testing/test_pdf.h"
#include "testing/test_spooler.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using common::test::ProcessResult;
using common::test::RunProcess;
using common::test::StartProcess;
using common::test::Xvfb;

// The folder for screenshots, given by the build as a compile definition; Screenshot creates it
// when needed.
const std::string kArtefacts = QUILLMARK_TEST_ARTEFACTS;
// The entry in Qt's printer list that writes to a file; ChooseFile selects it by this exact text.
constexpr const char* kPrintToFile = "Print to File (PDF)";

TEST(QtFrontEndTest, AFileChosenInTheDialogNamesThePdfFilesWithoutItsPdf) {
  // Only one final ".pdf" is cut off, whatever its case, so "summaries.pdf.pdf" keeps one. Any
  // other extension stays.
  EXPECT_EQ(PdfBaseForChosenFile("/home/ann/summaries.pdf"), "/home/ann/summaries");
  EXPECT_EQ(PdfBaseForChosenFile("/home/ann/Summaries.PDF"), "/home/ann/Summaries");
  EXPECT_EQ(PdfBaseForChosenFile("summaries.Pdf"), "summaries");
  EXPECT_EQ(PdfBaseForChosenFile("summaries.pdf.pdf"), "summaries.pdf");
  EXPECT_EQ(PdfBaseForChosenFile("summaries.ps"), "summaries.ps");
  EXPECT_EQ(PdfBaseForChosenFile("summaries"), "summaries");
}

TEST(QtFrontEndTest, PrintToFileProposesTheExportsFolderAndNameOrTheOutputFolder) {
  const std::string cwd = fs::current_path().string();
  struct Case {
    std::string path, base, proposed;
  };
  const Case cases[] = {
      {"/home/ann/exports/payroll.txt", "payroll", "/home/ann/exports/payroll.pdf"},
      {"payroll.txt", "payroll", cwd + "/payroll.pdf"},
      {"2026/my payroll.txt", "my payroll", cwd + "/2026/my payroll.pdf"},
      {"/home/ann/exports/payroll.txt", "/srv/summaries/payroll", "/srv/summaries/payroll.pdf"},
      {"/home/ann/exports/payroll.txt", "out/payroll", cwd + "/out/payroll.pdf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProposedPdfFile({c.path, c.base}).toStdString(), c.proposed) << c.path;
}

TEST(QtFrontEndTest, AStopSaysWhichPayeeAndLineAndHowManyRecordsWereAndWereNotPrinted) {
  struct Case {
    RunEnd end;
    std::string text;
  };
  // Builds a RunEnd with only the fields that StoppedRunText reads, leaving every other field at
  // its default.
  auto end = [](std::int64_t line, std::string payee, std::string reason, std::int64_t printed,
                std::int64_t not_printed) {
    RunEnd e;
    e.line = line;
    e.payee = std::move(payee);
    e.reason = std::move(reason);
    e.printed = printed;
    e.not_printed = not_printed;
    return e;
  };
  const Case kCases[] = {
      {end(7, "NGUYEN Thanh", "record has 40 fields, field 77 is missing", 6, 3),
       "Printing stopped at line 7 (NGUYEN Thanh): record has 40 fields, field 77 is missing.\n"
       "6 records were printed; 3 were not."},
      {end(2, "", "empty line", 1, 1),
       "Printing stopped at line 2: empty line.\n1 record was printed; 1 was not."},
      {end(3, "MARSHALL Helen", "cannot write payroll.pdf: File too large", 0, -1),
       "Printing stopped at line 3 (MARSHALL Helen): cannot write payroll.pdf: File too "
       "large.\n0 records were printed."},
  };
  for (const Case& c : kCases) EXPECT_EQ(StoppedRunText(c.end), c.text);
}

// The sample's first record of a type, with its line ending.
std::string SampleRecord(char type) {
  // Opened in binary mode so that a line ending of "\r\n" keeps its '\r'; getline removes only the
  // '\n', which is added back.
  std::ifstream in(std::string(QUILLMARK_SOURCE_DIR) + "/examples/payroll-export.txt",
                   std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 1 && line[0] == type && line[1] == '\t') return line + "\n";
  return "";
}

// The record's first `count` fields as a line of their own, ended as the
// record is: a record too short to print.
std::string FirstFields(const std::string& record, int count) {
  std::size_t end = 0;
  // Each pass moves end one past the next tab. For "1\tA\tB" with count 2, end is 2 and then 4,
  // and substr(0, 3) gives "1\tA".
  for (int field = 0; field < count; ++field) end = record.find('\t', end) + 1;
  // The record's own line ending is kept, so the short line differs from a whole one only in its
  // fields.
  return record.substr(0, end - 1) + (record.ends_with("\r\n") ? "\r\n" : "\n");
}

// Calls act once on the first visible top-level widget of type W, from
// within the modal loop that shows it. The watch ends with owner at the
// latest.
// With a name, only a widget of that object name.
template <typename W>
void WatchFor(QObject* owner, std::function<void(W*)> act, const char* name = nullptr) {
  // The timer is a child of owner, so deleting owner stops any watch that has not fired yet.
  auto* timer = new QTimer(owner);
  // Polls every 50 ms. Timers still fire inside a dialog's modal exec, so act runs while that
  // dialog is showing and blocking the code under test.
  QObject::connect(timer, &QTimer::timeout, [timer, act, name] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      W* shown = qobject_cast<W*>(widget);
      if (shown == nullptr || !shown->isVisible()) continue;
      if (name != nullptr && shown->objectName() != name) continue;
      // The timer stops, and is deleted later, before act runs, so act may block in its own modal
      // loop or start new watches without this one firing again.
      timer->stop();
      timer->deleteLater();
      // Waits until the window is mapped and exposed, so that clicks and screenshots reach a
      // window the X server shows.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
      act(shown);
      return;
    }
  });
  timer->start(50);
}

// What the X server shows of the window, kept as a test artefact.
void Screenshot(QWidget* window, const std::string& name) {
  // The wait runs the event loop, so pending paint events are handled before the grab.
  QTest::qWait(300);  // lets the window paint
  fs::create_directories(kArtefacts);
  // Grabs by window id, which gives what the X server shows, frame excluded.
  QPixmap shot = window->screen()->grabWindow(window->winId());
  EXPECT_TRUE(shot.save(QString::fromStdString(kArtefacts + "/" + name))) << name;
}

template <typename W>
W* Child(QWidget* parent, const char* name) {
  // Searches all descendants by object name. A missing child fails the test and returns null.
  W* child = parent->findChild<W*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The dialog's print-to-file entry, writing to path.
void ChooseFile(QPrintDialog* dialog, const std::string& path) {
  // "printers" and "filename" are object names inside Qt's own printer dialog, which ChoosePrinter
  // opens without the native one.
  auto* printers = Child<QComboBox>(dialog, "printers");
  printers->setCurrentIndex(printers->findText(kPrintToFile));
  Child<QLineEdit>(dialog, "filename")->setText(QString::fromStdString(path));
}

class QtWindowOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    // In the ordinary test run this fixture is skipped; QtFrontEndOnXvfbTest and QtSmallScreenTest
    // run the binary again with the xcb platform on an Xvfb display.
    if (QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "shows windows: QtFrontEndOnXvfbTest runs it on an X server of its own";
  }
  // Deleting watches_ deletes any timer still waiting, so no watch outlives the test and the
  // locals its lambdas capture by reference.
  void TearDown() override { delete watches_; }

  template <typename W>
  void WhenShown(std::function<void(W*)> act) {
    WatchFor<W>(watches_, std::move(act));
  }
  // The message a run ends with.
  void WhenEndMessageShown(std::function<void(QDialog*)> act) {
    WatchFor<QDialog>(watches_, std::move(act), "endMessage");
  }

  // Runs the print of an export file holding records through the window
  // front end.
  int Run(const std::string& records) {
    // The export is written in binary mode so that the records' line endings reach the program as
    // they are.
    export_ = (dir_ / "payroll.txt").string();
    std::ofstream(export_, std::ios::binary) << records;
    // Constructing QtFrontEnd sets the program's window icon; every dialog the run opens must be
    // handled by a watch set before Run, or the run blocks in that dialog.
    QtFrontEnd front_end;
    Options options;
    options.path = export_;
    return Main(options, front_end, out_, err_);
  }

  // Keeps what the end message shows.
  void ReadTheEndMessage(QDialog* box) {
    // The end message is read through the object names and the "icon" property that the EndMessage
    // constructor sets.
    end_message_ = Child<QLabel>(box, "endText")->text().toStdString();
    end_warnings_.clear();
    if (auto* list = box->findChild<QListWidget*>("warnings"))
      for (int i = 0; i < list->count(); ++i)
        end_warnings_.push_back(list->item(i)->text().toStdString());
    end_icon_ =
        static_cast<QMessageBox::Icon>(Child<QLabel>(box, "endIcon")->property("icon").toInt());
    // The "Print the rest" button exists only when the run offered the rest.
    rest_offered_ = box->findChild<QPushButton*>("printRest") != nullptr;
  }
  static void ClickOk(QDialog* box) {
    for (QPushButton* button : box->findChildren<QPushButton*>())
      if (button->text() == "&OK" || button->text() == "OK") return button->click();
    ADD_FAILURE() << "no OK button";
  }
  // Closes the message a run ends with, keeping what it shows.
  void CloseTheEndMessage() {
    // Only registers a watch, so it must be called before the run, or at least before the end
    // message's modal loop begins.
    WhenEndMessageShown([&](QDialog* box) {
      ReadTheEndMessage(box);
      ClickOk(box);
    });
  }

  // Parent of every watch timer; owned by the fixture and deleted in TearDown.
  QObject* watches_ = new QObject;
  std::string end_message_;
  std::vector<std::string> end_warnings_;
  QMessageBox::Icon end_icon_ = QMessageBox::NoIcon;
  bool rest_offered_ = false;
  bool icon_shown_ = false;
  common::test::TempDir temp_;
  // Initialised from temp_, which relies on temp_ being declared, and so constructed, before dir_.
  fs::path dir_ = temp_.path();
  std::string export_;
  // Main writes its stdout and stderr lines to these streams, not to the process's own.
  std::ostringstream out_, err_;
};

TEST_F(QtWindowOnXvfb, CancelInThePrinterDialogEndsTheRunQuietly) {
  std::string title;
  WhenShown<QPrintDialog>([&](QPrintDialog* dialog) {
    title = dialog->windowTitle().toStdString();
    Screenshot(dialog, "printer-dialog.png");
    dialog->reject();
  });
  // Cancelling the printer choice ends the run with kExitCancelled before anything is printed.
  EXPECT_EQ(Run(SampleRecord('1')), kExitCancelled);
  EXPECT_EQ(title, "Select Printer For PAYGW Summaries");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "");
  // Only the export file is left in the folder: no PDF was written.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(QtWindowOnXvfb, ThePrinterAndItsCopiesAreTakenFromTheDialog) {
  if (!CaptureSpooler::CupsdInstalled()) GTEST_SKIP() << "cupsd is not installed";
  CaptureSpooler spooler;
  // The CUPS client is pointed at the test spooler's socket, so the dialog lists its "Capture"
  // printer.
  cupsSetServer(spooler.socket().c_str());
  std::string chosen, refusal;
  WhenShown<QPrintDialog>([&](QPrintDialog* dialog) {
    chosen = Child<QComboBox>(dialog, "printers")->currentText().toStdString();
    // Three copies of page 2, landscape. Qt keeps its page range, but has
    // neither current page nor selection to offer.
    Child<QSpinBox>(dialog, "copies")->setValue(3);
    // A page range, which ChoosePrinter is expected to refuse.
    Child<QRadioButton>(dialog, "printRange")->setChecked(true);
    Child<QSpinBox>(dialog, "from")->setValue(2);
    Child<QSpinBox>(dialog, "to")->setValue(2);
    dialog->printer()->setPageOrientation(QPageLayout::Landscape);
    // Opens the dialog's options panel, so that the screenshot and the checks below see the
    // page-range choices.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->text() == "&Options >>") button->click();
    Screenshot(dialog, "printer-dialog-options.png");
    for (const char* range : {"printCurrentPage", "printSelection"})
      EXPECT_FALSE(Child<QRadioButton>(dialog, range)->isVisibleTo(dialog)) << range;
    dialog->accept();
    // The dialog passed 3 copies and landscape to the printer; the checks below show that the
    // copies reach the spooler and the orientation does not.
    EXPECT_EQ(dialog->printer()->copyCount(), 3);
    EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
    // The range is refused with a word, and the dialog comes back for all
    // pages.
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      refusal = box->text().toStdString();
      WhenShown<QPrintDialog>([&](QPrintDialog* again) {
        Child<QRadioButton>(again, "printAll")->setChecked(true);
        again->accept();
        CloseTheEndMessage();
      });
      // Closing the refusal lets ChoosePrinter's loop show the printer dialog once more.
      box->button(QMessageBox::Ok)->click();
    });
  });
  // A two-page ETP payment summary.
  int status = Run(SampleRecord('3'));
  std::vector<CapturedJob> jobs = spooler.Jobs();
  // Resets the CUPS client to its default server so that later tests do not reach a spooler that
  // is gone.
  cupsSetServer(nullptr);

  EXPECT_EQ(status, kExitDone) << err_.str();
  EXPECT_EQ(chosen, "Capture");
  EXPECT_EQ(refusal,
            "Every record is printed whole: a range of pages cannot be printed. Choose all "
            "pages.");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, "quillmark - ETP payment summary 1");
  EXPECT_EQ(jobs[0].copies, "3") << "asked of the spooler";
  EXPECT_EQ(out_.str(), "Sent 1 job to Capture, 3 copies each\n");
  // The chosen page range and landscape are not passed as job options.
  EXPECT_EQ(jobs[0].options.find("page-ranges"), std::string::npos) << jobs[0].options;
  EXPECT_EQ(jobs[0].options.find("landscape"), std::string::npos) << jobs[0].options;
  EXPECT_EQ(PdfPageCount(jobs[0].pdf), 2);
  std::string info = RunProcess({"/usr/bin/pdfinfo", jobs[0].pdf}, "", "/").out;
  std::smatch size;
  ASSERT_TRUE(
      std::regex_search(info, size, std::regex(R"(Page size: +([0-9.]+) x ([0-9.]+) pts \(A4\))")))
      << info;
  // Width below height: the page is A4 portrait as drawn, whatever orientation the dialog held.
  EXPECT_LT(std::stod(size[1]), std::stod(size[2])) << "portrait";
}

// The chosen file name gives the base of the PDF names and is not written itself; checked below.
TEST_F(QtWindowOnXvfb, PrintToFileNamesTheFilesAfterTheChosenFile) {
  std::string proposed;
  WhenShown<QPrintDialog>([&](QPrintDialog* dialog) {
    proposed = Child<QLineEdit>(dialog, "filename")->text().toStdString();
    // The printer dialog carries the icon set by the QtFrontEnd constructor.
    icon_shown_ = !dialog->windowIcon().isNull();
    ChooseFile(dialog, (dir_ / "Summaries.PDF").string());
    dialog->accept();
  });
  CloseTheEndMessage();
  // Two records give two one-page files, -0001 and -0002.
  EXPECT_EQ(Run(SampleRecord('1') + SampleRecord('2')), kExitDone) << err_.str();
  std::string base = (dir_ / "Summaries").string();
  EXPECT_EQ(out_.str(), "Wrote " + base + "-0001.pdf to " + base + "-0002.pdf\n");
  EXPECT_EQ(proposed, (dir_ / "payroll.pdf").string()) << "the export's folder and name";
  EXPECT_TRUE(icon_shown_);
  // The end message is stdout without its final newline, since ShowDone trims the report.
  EXPECT_EQ(end_message_, out_.str().substr(0, out_.str().size() - 1));
  EXPECT_EQ(end_icon_, QMessageBox::Information);
  EXPECT_EQ(PdfPageCount(base + "-0001.pdf"), 1);
  EXPECT_EQ(PdfPageCount(base + "-0002.pdf"), 1);
  EXPECT_FALSE(fs::exists(dir_ / "Summaries.PDF"));
}

// Copies asked for with print-to-file are not made: the run says so, on
// stderr and in its end message, and writes each file once.
TEST_F(QtWindowOnXvfb, CopiesAskedForPrintToFileAreToldToApplyToPrintersOnly) {
  WhenShown<QPrintDialog>([&](QPrintDialog* dialog) {
    ChooseFile(dialog, (dir_ / "Summaries.pdf").string());
    // Two copies with print-to-file: each PDF is still written once, and the run adds a note.
    Child<QSpinBox>(dialog, "copies")->setValue(2);
    dialog->accept();
  });
  CloseTheEndMessage();
  EXPECT_EQ(Run(SampleRecord('1')), kExitDone) << err_.str();
  const std::string note =
      "quillmark: 2 copies were asked for, but copies apply to printers only: the PDF files hold "
      "each record once";
  EXPECT_EQ(err_.str(), note + "\n");
  // The note shows both on stderr and among the end message's warnings.
  EXPECT_NE(std::find(end_warnings_.begin(), end_warnings_.end(), note), end_warnings_.end())
      << end_message_;
  EXPECT_EQ(PdfPageCount((dir_ / "Summaries-0001.pdf").string()), 1);
}

// The error box says which payee and line stopped the run, and how many
// records were and were not printed, not the stderr line.
TEST_F(QtWindowOnXvfb, AStopNamesThePayeeTheLineAndTheRecordsPrintedAndNot) {
  WhenShown<QPrintDialog>([&](QPrintDialog* dialog) {
    ChooseFile(dialog, (dir_ / "out.pdf").string());
    dialog->accept();
  });
  std::string title;
  WhenEndMessageShown([&](QDialog* box) {
    ReadTheEndMessage(box);
    title = box->windowTitle().toStdString();
    Screenshot(box, "stop-message.png");
    ClickOk(box);
  });
  std::string record = SampleRecord('1');
  EXPECT_EQ(Run(record + FirstFields(record, 11) + record), kExitStopped);
  // stderr keeps its own path:line form, unlike the end message.
  EXPECT_TRUE(err_.str().starts_with("quillmark: " + export_ + ":2: record has ")) << err_.str();
  EXPECT_TRUE(std::regex_match(
      end_message_, std::regex("Printing stopped at line 2 \\([A-Z]+ [A-Za-z]+\\): record "
                               "has [0-9]+ fields, field [0-9]+ is missing\\.\n"
                               "1 record was printed; 2 were not\\.")))
      << end_message_;
  EXPECT_EQ(title, "quillmark");
  // A stopped run's end message shows the critical icon and offers the rest.
  EXPECT_EQ(end_icon_, QMessageBox::Critical);
  EXPECT_TRUE(rest_offered_);
  EXPECT_TRUE(fs::exists(dir_ / "out-0001.pdf"));
}

TEST_F(QtWindowOnXvfb, StartedWithoutAFileItAsksForOne) {
  std::ofstream(dir_ / "payroll.txt") << SampleRecord('1');
  std::string title;
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    title = dialog->windowTitle().toStdString();
    auto* name = Child<QLineEdit>(dialog, "fileNameEdit");
    name->setText(QString::fromStdString((dir_ / "payroll.txt").string()));
    // Return in the file-name field accepts the dialog with that file.
    QTest::keyClick(name, Qt::Key_Return);
  });
  // ChooseExportFile is static: it needs the QApplication, not a QtFrontEnd.
  EXPECT_EQ(QtFrontEnd::ChooseExportFile(), (dir_ / "payroll.txt").string());
  EXPECT_EQ(title, "quillmark: Open the Payroll Export File");

  WhenShown<QFileDialog>([&](QFileDialog* dialog) { dialog->reject(); });
  // A rejected dialog gives no file.
  EXPECT_EQ(QtFrontEnd::ChooseExportFile(), std::nullopt);
}

// A long run shows its progress; Cancel stops it after the job in hand,
// with the files so far, and the end message says where.
TEST_F(QtWindowOnXvfb, CancelInTheProgressDialogStopsBetweenTwoJobs) {
  WhenShown<QPrintDialog>([&](QPrintDialog* dialog) {
    ChooseFile(dialog, (dir_ / "out.pdf").string());
    dialog->accept();
  });
  std::string label, question;
  int bar_maximum = 0;
  WhenShown<QProgressDialog>([&](QProgressDialog* progress) {
    // Gives the next progress update, made at most every 50 ms, time to set the label.
    QTest::qWait(200);  // lets the label show the count
    label = progress->labelText().toStdString();
    bar_maximum = progress->maximum();
    Screenshot(progress, "progress.png");
    // Escape first: the question, answered No, and the run goes on.
    WhenShown<QMessageBox>([&, progress](QMessageBox* ask) {
      question = ask->text().toStdString();
      ask->button(QMessageBox::No)->click();
      // After No, the progress dialog stays open and the run goes on.
      EXPECT_TRUE(progress->isVisible());
      WhenShown<QMessageBox>([&](QMessageBox* again) {
        again->button(QMessageBox::Yes)->click();
        CloseTheEndMessage();
      });
      // Cancel is clicked 100 ms after No, while the second watch is already polling for the
      // question it raises.
      QTimer::singleShot(100, progress, [progress] {
        for (QPushButton* button : progress->findChildren<QPushButton*>())
          if (button->text() == "Cancel") button->click();
      });
    });
    QTest::keyClick(progress, Qt::Key_Escape);
  });
  std::string records;
  // 20000 records, so the run lasts past the dialog's one-second minimum and leaves time for both
  // questions.
  for (int i = 0; i < 20000; ++i) records += SampleRecord('1');
  EXPECT_EQ(Run(records), kExitCancelledPartWay) << err_.str();
  EXPECT_TRUE(std::regex_match(
      label, std::regex("Printed [0-9,]+ of 20,000 \\([0-9]+%\\)(, about [0-9]+ (s|min) left)?")))
      << label;
  // The bar's maximum is the run's total, set when the dialog is made.
  EXPECT_EQ(bar_maximum, 20000);
  EXPECT_EQ(question, "Stop after this record?");
  std::smatch stop;
  const std::string out = out_.str();
  ASSERT_TRUE(std::regex_search(out, stop,
                                std::regex("Cancelled before line ([0-9]+); --lines \\1- prints "
                                           "the rest.\n$")))
      << out_.str();
  // The line named in the cancel message is the first not printed, so the records before it, one
  // per line, were printed.
  int printed = std::stoi(stop[1]) - 1;
  // One PDF for each printed record plus the export file: nothing was written after the stop.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), printed + 1);
  // The desktop offers the rest as a button, not as --lines.
  EXPECT_EQ(end_message_ + "\n",
            std::regex_replace(out_.str(), std::regex("; --lines [0-9]+- prints the rest"), ""));
  EXPECT_TRUE(rest_offered_);
}

// A run waiting on a full queue (its printer stopped, the spooler taking
// two jobs) says so in the progress dialog; Cancel there, answered Yes,
// ends the run at once before the record that waits, offering the rest.
TEST_F(QtWindowOnXvfb, CancelWhileWaitingOnAFullQueueStopsBeforeTheWaitingRecord) {
  if (!CaptureSpooler::CupsdInstalled()) GTEST_SKIP() << "cupsd is not installed";
  // The spooler takes at most two jobs, and the disabled printer with its reason keeps them
  // queued, so the third record has to wait.
  CaptureSpooler spooler({"MaxJobs 2"});
  spooler.Admin({"/usr/sbin/cupsdisable", "-r", "toner low", "Capture"});
  cupsSetServer(spooler.socket().c_str());
  // Declared after the spooler, so it is destroyed first and the 20 s timer below cannot fire once
  // the spooler is gone.
  QObject guard;  // ends the timers below with the spooler
  WhenShown<QPrintDialog>([](QPrintDialog* dialog) { dialog->accept(); });
  std::string waiting, question;
  int bar = -1;
  WhenShown<QProgressDialog>([&](QProgressDialog* progress) {
    auto* poll = new QTimer(progress);
    // Polls the label every 100 ms until ShowWaiting's text appears.
    QObject::connect(poll, &QTimer::timeout, [&, poll, progress] {
      std::string label = progress->labelText().toStdString();
      if (label.find("waiting") == std::string::npos) return;
      poll->stop();
      waiting = label;
      // ShowWaiting sets the bar to the count printed so far, 2 here.
      bar = progress->value();
      Screenshot(progress, "progress-waiting.png");
      WhenShown<QMessageBox>([&](QMessageBox* ask) {
        question = ask->text().toStdString();
        // Registered before Yes is clicked, so that the watch is polling when the end message
        // appears.
        CloseTheEndMessage();
        ask->button(QMessageBox::Yes)->click();
        // Should the run wait on, the printer starts and the run ends
        // whole: a failure, not a hang.
        QTimer::singleShot(20000, &guard, [&] {
          spooler.Admin({"/usr/sbin/cupsenable", "Capture"});
        });
      });
      // Cancel goes to the dialog's stop handler, and the question comes from the KeepUp call
      // inside the wait.
      for (QPushButton* button : progress->findChildren<QPushButton*>())
        if (button->text() == "Cancel") button->click();
    });
    poll->start(100);
  });
  std::string records;
  for (int i = 0; i < 5; ++i) records += SampleRecord('1');
  int status = Run(records);
  spooler.Admin({"/usr/sbin/cupsenable", "Capture"});
  std::vector<CapturedJob> jobs = spooler.Jobs();
  cupsSetServer(nullptr);

  EXPECT_EQ(status, kExitCancelledPartWay) << out_.str() << err_.str();
  // The wait names the printer, this run's jobs in its queue, and the stop reason given to
  // cupsdisable.
  EXPECT_EQ(waiting,
            "Printed 2 records;\nwaiting for Capture to take more jobs (2 of this run's in its "
            "queue; stopped: toner low)");
  EXPECT_EQ(bar, 2) << "of 5";
  EXPECT_EQ(question, "Stop after this record?");
  EXPECT_EQ(out_.str(),
            "Sent 2 jobs to Capture\nCancelled before line 3; --lines 3- prints the rest.\n");
  // The desktop offers the rest as a button, not as --lines.
  EXPECT_EQ(end_message_, "Sent 2 jobs to Capture\nCancelled before line 3.");
  EXPECT_TRUE(rest_offered_);
  EXPECT_EQ(err_.str().find("did not take"), std::string::npos) << err_.str();
  // Only the two jobs taken before the wait reach the spooler.
  EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(QtWindowOnXvfb, TheEndMessageListsTheWarnings) {
  WhenShown<QPrintDialog>([&](QPrintDialog* dialog) {
    ChooseFile(dialog, (dir_ / "out.pdf").string());
    dialog->accept();
  });
  // Save proposes a file beside the export and writes the list there,
  // open to its owner only.
  std::string proposed;
  WhenEndMessageShown([&](QDialog* box) {
    ReadTheEndMessage(box);
    WhenShown<QFileDialog>([&](QFileDialog* save) {
      // value(0) gives an empty string if the dialog has no selection, which fails the check
      // below.
      proposed = save->selectedFiles().value(0).toStdString();
      auto* name = Child<QLineEdit>(save, "fileNameEdit");
      name->setText(QString::fromStdString((dir_ / "saved.txt").string()));
      QTest::keyClick(name, Qt::Key_Return);
    });
    // click blocks in the save dialog's modal loop, which the watch above answers; OK is clicked
    // only after the file is saved.
    Child<QPushButton>(box, "saveWarnings")->click();
    ClickOk(box);
  });
  std::string record = SampleRecord('1');
  // The payer's name (field 5) past the edge: a field whose number no
  // check reads.
  std::size_t tab = 0;
  for (int field = 0; field < 5; ++field) tab = record.find('\t', tab) + 1;
  // 3000 letters at the start of the field after the fifth tab make the payer's name run past the
  // edge of the page, which gives a warning but still prints.
  record.insert(tab, std::string(3000, 'B'));
  EXPECT_EQ(Run(record), kExitDone) << err_.str();
  EXPECT_EQ(end_icon_, QMessageBox::Warning);
  EXPECT_EQ(end_message_,
            "Wrote " + (dir_ / "out-0001.pdf").string() + "\nGave 1 warning, listed below.");
  ASSERT_EQ(end_warnings_.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      end_warnings_[0], std::regex("[A-Z]+ [A-Za-z]+ \\(line 1\\): the payer's name runs past "
                                   "the edge of the page")))
      << end_warnings_[0];
  EXPECT_TRUE(err_.str().ends_with(": warning: field 5 runs past the edge of the page\n"))
      << "stderr keeps its own form: " << err_.str();
  // Proposed beside the export, named after it with "-warnings.txt".
  EXPECT_EQ(proposed, (dir_ / "payroll-warnings.txt").string());
  EXPECT_EQ(common::test::ReadFile(dir_ / "saved.txt"), end_warnings_.at(0) + "\n");
  // The saved file's mode is checked to be read and write for its owner only.
  EXPECT_EQ(fs::status(dir_ / "saved.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A run that ends with warnings only offers no rest.
  EXPECT_FALSE(rest_offered_);
}

// After a stop, "Print the rest" runs the same file on the same printer,
// without the dialog, from the record where the rest begins: here the one
// after the record at fault, whose file keeps its number.
TEST_F(QtWindowOnXvfb, PrintTheRestGoesOnAfterTheRecordThatStoppedTheRun) {
  // Counts printer dialogs: "Print the rest" must reuse the first choice.
  int dialogs = 0;
  WhenShown<QPrintDialog>([&](QPrintDialog* dialog) {
    ++dialogs;
    ChooseFile(dialog, (dir_ / "out.pdf").string());
    dialog->accept();
  });
  std::string first_message;
  WhenEndMessageShown([&](QDialog* box) {
    ReadTheEndMessage(box);
    // Kept, because ReadTheEndMessage runs again for the second end message and overwrites
    // end_message_.
    first_message = end_message_;
    // Registered before the click, which starts the rest; the rest's end message is then read and
    // closed with OK.
    CloseTheEndMessage();
    Child<QPushButton>(box, "printRest")->click();
  });
  std::string record = SampleRecord('1');
  EXPECT_EQ(Run(record + FirstFields(record, 11) + record + record), kExitDone) << err_.str();
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(first_message.starts_with("Printing stopped at line 2")) << first_message;
  const std::string base = (dir_ / "out").string();
  EXPECT_EQ(end_message_, "Wrote " + base + "-0003.pdf to " + base + "-0004.pdf");
  EXPECT_FALSE(rest_offered_);
  for (const char* file : {"out-0001.pdf", "out-0003.pdf", "out-0004.pdf"})
    EXPECT_EQ(PdfPageCount((dir_ / file).string()), 1) << file;
  EXPECT_FALSE(fs::exists(dir_ / "out-0002.pdf"));
}

// Sixty warnings on a screen 800 pixels high: the message, its list and its
// OK button stay on the screen, the list scrolls, and Copy puts every
// warning on the clipboard. Run on such a screen by QtSmallScreenTest.
class QtSmallScreenOnXvfb : public QtWindowOnXvfb {};

TEST_F(QtSmallScreenOnXvfb, SixtyWarningsFitTheScreenAndCanBeCopied) {
  WhenShown<QPrintDialog>([&](QPrintDialog* dialog) {
    ChooseFile(dialog, (dir_ / "out.pdf").string());
    dialog->accept();
  });
  QRect screen, box_rect, ok_rect;
  bool scrolls = false;
  std::string copied;
  WhenEndMessageShown([&](QDialog* box) {
    ReadTheEndMessage(box);
    QTest::qWait(200);
    // The whole screen, 800 pixels high, against the window's frame geometry, which includes the
    // window manager's frame.
    screen = box->screen()->geometry();
    box_rect = box->frameGeometry();
    for (QPushButton* button : box->findChildren<QPushButton*>())
      if (button->text() == "&OK" || button->text() == "OK")
        ok_rect = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    // A visible vertical scroll bar shows that the list scrolls instead of growing past the
    // screen.
    scrolls = Child<QListWidget>(box, "warnings")->verticalScrollBar()->isVisible();
    Screenshot(box, "sixty-warnings.png");
    Child<QPushButton>(box, "copyWarnings")->click();
    // The clipboard is read right after the click: the warnings joined by newlines, with a final
    // one.
    copied = QGuiApplication::clipboard()->text().toStdString();
    ClickOk(box);
  });
  std::string record = SampleRecord('1');
  std::size_t tab = 0;
  for (int field = 0; field < 5; ++field) tab = record.find('\t', tab) + 1;
  record.insert(tab, std::string(3000, 'B'));
  std::string records;
  for (int k = 0; k < 60; ++k) records += record;
  EXPECT_EQ(Run(records), kExitDone) << err_.str();
  EXPECT_EQ(screen.height(), 800);
  EXPECT_EQ(end_warnings_.size(), 60u);
  EXPECT_TRUE(screen.contains(box_rect)) << box_rect.y() << "+" << box_rect.height();
  EXPECT_TRUE(screen.contains(ok_rect)) << ok_rect.y() << "+" << ok_rect.height();
  EXPECT_TRUE(scrolls);
  std::string listed;
  for (const std::string& line : end_warnings_) listed += line + "\n";
  EXPECT_EQ(copied, listed);
  EXPECT_NE(copied.find("(line 60): the payer's name runs past the edge of the page\n"),
            std::string::npos);
}

class QtFrontEndOnXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    // Each test gets an Xvfb of its own, ended with the fixture.
    xvfb_ = std::make_unique<Xvfb>();
  }
  common::test::EnvironmentChanges Desktop() const {
    // WAYLAND_DISPLAY is removed and xcb forced, so Qt draws on the Xvfb display.
    return {{"DISPLAY", xvfb_->display()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", "xcb"}};
  }
  // Whether a window of that title shows on the server within 20 s.
  bool WindowShows(const std::string& title) const {
    // 200 tries at 100 ms apart give the 20 s limit. Each try lists the window tree and looks for
    // the title in quotes.
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::string windows =
          RunProcess({"/usr/bin/xwininfo", "-root", "-tree", "-display", xvfb_->display()}, "", "/")
              .out;
      if (windows.find("\"" + title + "\"") != std::string::npos) return true;
    }
    return false;
  }
  std::unique_ptr<Xvfb> xvfb_;
};

TEST_F(QtFrontEndOnXvfbTest, WindowTestsPass) {
  char self[4096];
  // readlink does not add a terminating NUL, hence the size minus one and the NUL set below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // The binary runs itself again with only the window tests, under a 300 s timeout.
  ProcessResult r = RunProcess({"/usr/bin/timeout", "300", self, "--gtest_filter=QtWindowOnXvfb.*"},
                               "", "/", Desktop());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The count must match the QtWindowOnXvfb tests, ten here; the filter leaves out
  // QtSmallScreenOnXvfb, which ends with a different name.
  EXPECT_NE(r.out.find("[==========] 10 tests from 1 test suite ran."), std::string::npos) << r.out;
  // The screenshots taken by the window tests must exist afterwards.
  for (const char* shot : {"printer-dialog.png", "stop-message.png", "progress.png"})
    EXPECT_TRUE(fs::exists(kArtefacts + "/" + shot)) << shot;
}

TEST(QtSmallScreenTest, WindowTestsPassOnAScreenOf800Pixels) {
  if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  // A screen of 1280 by 800 pixels at 24-bit depth.
  Xvfb xvfb("1280x800x24");
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  ProcessResult r = RunProcess(
      {"/usr/bin/timeout", "300", self, "--gtest_filter=QtSmallScreenOnXvfb.*"}, "", "/",
      {{"DISPLAY", xvfb.display()}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[==========] 1 test from 1 test suite ran."), std::string::npos) << r.out;
}

TEST_F(QtFrontEndOnXvfbTest, StartedWithoutAFileOnADesktopTheProgramAsksForOne) {
  common::test::TempDir temp;
  common::test::EnvironmentChanges env = Desktop();
  // QT_QPA_PLATFORM is unset, so the program chooses its front end from the display it finds.
  env["QT_QPA_PLATFORM"] = std::nullopt;
  pid_t pid = StartProcess({QUILLMARK_BIN}, env, (temp.path() / "output.txt").string());
  bool shown = WindowShows("quillmark: Open the Payroll Export File");
  // The program waits in its dialog, so it is ended with SIGTERM and reaped with waitpid.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::ifstream in(temp.path() / "output.txt");
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(shown) << output;
  // Started with no arguments on a desktop, it shows the file dialog and prints no usage text.
  EXPECT_EQ(output.find("usage:"), std::string::npos) << output;
}

TEST_F(QtFrontEndOnXvfbTest, TheProgramShowsTheQtPrinterDialogWhenADisplayAnswers) {
  common::test::TempDir temp;
  fs::path dir = temp.path();
  std::ofstream(dir / "payroll.txt", std::ios::binary) << SampleRecord('1');
  common::test::EnvironmentChanges env = Desktop();
  env["QT_QPA_PLATFORM"] = std::nullopt;
  env["QUILLMARK_QT_DEBUG"] = "1";
  pid_t pid = StartProcess({QUILLMARK_BIN, (dir / "payroll.txt").string()}, env,
                           (dir / "output.txt").string());
  bool shown = WindowShows("Select Printer For PAYGW Summaries");
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::ifstream in(dir / "output.txt");
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(shown) << output;
  // The program's combined output must not hold "Printer [", which the test takes as the mark of
  // the terminal printer dialog.
  EXPECT_EQ(output.find("Printer ["), std::string::npos) << "no terminal dialog: " << output;
}

}  // namespace
}  // namespace quillmark
