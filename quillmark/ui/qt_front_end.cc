#include "ui/qt_front_end.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "common/stop_signals.h"
#include "ui/progress_text.h"
#include "ui/saved_warnings.h"

namespace quillmark {
namespace {

constexpr qint64 kEventsEveryMs = 50;
// What a window manager's frame and title bar may add to a window's height.
constexpr int kWindowFrameAllowance = 64;

// A progress dialog that hands every way of cancelling it (its button,
// Escape, the window's close button) to on_stop and stays open: a long run
// is not thrown away by one key.
class AskingProgressDialog : public QProgressDialog {
 public:
  AskingProgressDialog(std::function<void()> on_stop)
      : QProgressDialog("Printing...", "Cancel", 0, 0), on_stop_(std::move(on_stop)) {
    QObject::disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    QObject::connect(this, &QProgressDialog::canceled, [this] { on_stop_(); });
  }
  void reject() override { on_stop_(); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    on_stop_();
  }

 private:
  std::function<void()> on_stop_;
};

bool PageRangeChosen(const QPrintDialog& dialog) {
  auto* range = dialog.findChild<QRadioButton*>("printRange");
  return (range != nullptr && range->isChecked()) ||
         dialog.printRange() == QAbstractPrintDialog::PageRange;
}

}  // namespace

QtFrontEnd::QtFrontEnd() { QApplication::setWindowIcon(ProgramIcon()); }

QtFrontEnd::~QtFrontEnd() = default;

std::optional<std::string> QtFrontEnd::ChooseExportFile() {
  // Qt's own dialog, like the printer dialog: the same on every desktop.
  QFileDialog dialog(nullptr, "quillmark: Open the Payroll Export File", QDir::currentPath());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<PrinterChoice> QtFrontEnd::ChoosePrinter(const std::string& title,
                                                       const PrinterOffer& offer) {
  QPrinter chosen(QPrinter::HighResolution);
  // The file print-to-file proposes; the dialog still opens on the default
  // printer.
  chosen.setOutputFileName(ProposedPdfFile(offer));
  chosen.setOutputFormat(QPrinter::NativeFormat);
  QPrintDialog dialog(&chosen);
  dialog.setWindowTitle(QString::fromStdString(title));
  // Every job is printed whole: there is no range of pages, current page or
  // selection to print.
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  // Qt offers its page range whatever the options say, and then prints
  // every page: a range chosen is refused with a word, not ignored.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    if (!PageRangeChosen(dialog)) break;
    QMessageBox::warning(nullptr, "quillmark",
                         "Every record is printed whole: a range of pages cannot be printed. "
                         "Choose all pages.");
  }
  // The printer and its copies are taken from the dialog. Orientation and
  // two-sided printing stay behind with `chosen`: every job asks for A4
  // portrait, one-sided, as the documents are drawn.
  if (chosen.outputFormat() == QPrinter::PdfFormat)
    return PrinterChoice{PrinterChoice::Kind::kPdfFiles,
                         PdfBaseForChosenFile(chosen.outputFileName().toStdString()),
                         CopiesChosen(chosen)};
  return PrinterChoice{PrinterChoice::Kind::kQueue, chosen.printerName().toStdString(),
                       CopiesChosen(chosen)};
}

QProgressDialog& QtFrontEnd::Progress() {
  if (!progress_) {
    progress_ = std::make_unique<AskingProgressDialog>([this] { stop_asked_ = true; });
    // A bar that fills when the total is known, a busy one otherwise; the
    // range stays within what the bar holds.
    if (total_ > 0 && total_ <= INT32_MAX) progress_->setRange(0, static_cast<int>(total_));
    progress_->setWindowTitle("quillmark");
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->setMinimumDuration(1000);
    progress_->setAutoReset(false);
    progress_->setAutoClose(false);
    progress_->setValue(0);
    since_start_.start();
    since_events_.start();
  }
  return *progress_;
}

bool QtFrontEnd::KeepUp() {
  QApplication::processEvents();
  since_events_.restart();
  if (common::StopSignals::Requested()) return false;
  return !AgreesToStop();
}

bool QtFrontEnd::AgreesToStop() {
  if (!stop_asked_) return false;
  QMessageBox::StandardButton answer =
      QMessageBox::question(progress_.get(), "quillmark", "Stop after this record?",
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  stop_asked_ = false;
  return answer == QMessageBox::Yes;
}

bool QtFrontEnd::ShowProgress(std::int64_t printed, std::int64_t total) {
  printed_ = printed;
  if (!progress_) total_ = total;
  QProgressDialog& progress = Progress();
  if (since_events_.elapsed() >= kEventsEveryMs) {
    if (progress.maximum() > 0) {
      progress.setValue(static_cast<int>(std::min(printed, total_)));
      progress.setLabelText(QString::fromStdString(
          "Printed " +
          ProgressText(printed, total_, static_cast<double>(since_start_.elapsed()) / 1000)));
    } else {
      progress.setLabelText(
          QString("Printed %1 record%2").arg(printed).arg(printed == 1 ? "" : "s"));
    }
    return KeepUp();
  }
  if (common::StopSignals::Requested()) return false;
  return !AgreesToStop();
}

bool QtFrontEnd::ShowWaiting(const std::string& why) {
  QProgressDialog& progress = Progress();
  // A wait lasts: the dialog shows at once.
  if (!progress.isVisible()) progress.show();
  // The bar is drawn a few times a second only: records printed since may
  // not be on it yet.
  if (progress.maximum() > 0) progress.setValue(static_cast<int>(std::min(printed_, total_)));
  progress.setLabelText(QString("Printed %1 record%2;\n%3")
                            .arg(printed_)
                            .arg(printed_ == 1 ? "" : "s")
                            .arg(QString::fromStdString(why)));
  return KeepUp();
}

// A window is not disturbed by lines on stderr: the dialog stays until the
// run's last message replaces it.
void QtFrontEnd::HideProgress() {}

bool QtFrontEnd::ShowError(const std::string& message, const RunEnd& end) {
  progress_.reset();
  // A failure before the first record, or after the last: its line is
  // all there is to say.
  QString text =
      QString::fromStdString(end.line == 0 ? "quillmark: " + message : StoppedRunText(end));
  return EndMessage(EndMessage::Kind::kStopped, text, end.warnings, end.rest_offered,
                    end.export_path)
      .Ask();
}

bool QtFrontEnd::ShowDone(const RunEnd& end) {
  progress_.reset();
  return EndMessage(end.warnings.empty() ? EndMessage::Kind::kDone : EndMessage::Kind::kWarnings,
                    QString::fromStdString(end.report).trimmed(), end.warnings, end.rest_offered,
                    end.export_path)
      .Ask();
}

std::string StoppedRunText(const RunEnd& end) {
  std::string text = "Printing stopped at line " + std::to_string(end.line);
  if (!end.payee.empty()) text += " (" + end.payee + ")";
  text += end.reason.empty() ? "." : ": " + end.reason + ".";
  text += "\n" + std::to_string(end.printed) +
          (end.printed == 1 ? " record was" : " records were") + " printed";
  if (end.not_printed >= 0)
    text +=
        "; " + std::to_string(end.not_printed) + (end.not_printed == 1 ? " was" : " were") + " not";
  return text + ".";
}

EndMessage::EndMessage(Kind kind, const QString& text, const std::vector<std::string>& warnings,
                       bool rest_offered, std::string export_path)
    : export_path_(std::move(export_path)) {
  setObjectName("endMessage");
  setWindowTitle("quillmark");
  setModal(true);
  for (const std::string& line : warnings) warnings_ << QString::fromStdString(line);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  QMessageBox::Icon icon = kind == Kind::kDone       ? QMessageBox::Information
                           : kind == Kind::kWarnings ? QMessageBox::Warning
                                                     : QMessageBox::Critical;
  auto* icon_label = new QLabel(this);
  icon_label->setObjectName("endIcon");
  icon_label->setPixmap(QMessageBox::standardIcon(icon));
  icon_label->setProperty("icon", static_cast<int>(icon));
  top->addWidget(icon_label, 0, Qt::AlignTop);
  auto* label = new QLabel(text, this);
  label->setObjectName("endText");
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(label, 1);
  layout->addLayout(top);

  auto* buttons = new QDialogButtonBox(this);
  if (!warnings_.isEmpty()) {
    auto* list = new QListWidget(this);
    list->setObjectName("warnings");
    list->addItems(warnings_);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // As tall as the warnings, up to what the screen leaves beside the
    // text and the buttons; the list scrolls beyond that.
    QRect screen = this->screen()->availableGeometry();
    int wanted = list->sizeHintForRow(0) * static_cast<int>(warnings_.size()) + 4;
    list->setMinimumHeight(std::min(wanted, screen.height() / 2));
    list->setMinimumWidth(std::min(screen.width() * 2 / 3, 720));
    layout->addWidget(list, 1);
    QPushButton* copy = buttons->addButton("&Copy the warnings", QDialogButtonBox::ActionRole);
    copy->setObjectName("copyWarnings");
    connect(copy, &QPushButton::clicked, this, [this] { CopyWarnings(); });
    QPushButton* save = buttons->addButton("&Save the warnings...", QDialogButtonBox::ActionRole);
    save->setObjectName("saveWarnings");
    connect(save, &QPushButton::clicked, this, [this] { SaveWarningsToFile(); });
  }
  if (rest_offered) {
    QPushButton* rest = buttons->addButton("&Print the rest", QDialogButtonBox::AcceptRole);
    rest->setObjectName("printRest");
    connect(rest, &QPushButton::clicked, this, &QDialog::accept);
  }
  QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(buttons);
  // The window's frame and title bar come on top of this.
  setMaximumHeight(screen()->availableGeometry().height() - kWindowFrameAllowance);
}

bool EndMessage::Ask() { return exec() == QDialog::Accepted; }

void EndMessage::CopyWarnings() {
  QGuiApplication::clipboard()->setText(warnings_.join("\n") + "\n");
}

void EndMessage::SaveWarningsToFile() {
  QString proposed = QFileInfo(QString::fromStdString(export_path_)).absolutePath() + "/" +
                     QFileInfo(QString::fromStdString(export_path_)).completeBaseName() +
                     "-warnings.txt";
  QFileDialog dialog(this, "quillmark: Save the Warnings", proposed);
  dialog.setObjectName("saveWarningsDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::vector<std::string> lines;
  for (const QString& line : warnings_) lines.push_back(line.toStdString());
  std::string failure =
      SaveWarnings(dialog.selectedFiles().front().toStdString(), lines, export_path_);
  if (!failure.empty()) QMessageBox::warning(this, "quillmark", QString::fromStdString(failure));
}

int CopiesChosen(const QPrinter& chosen) { return std::max(1, chosen.copyCount()); }

std::string PdfBaseForChosenFile(const std::string& file_name) {
  std::string base = file_name;
  if (base.size() >= 4 && QString::fromStdString(base.substr(base.size() - 4)).toLower() == ".pdf")
    base.resize(base.size() - 4);
  return base;
}

QString ProposedPdfFile(const PrinterOffer& offer) {
  QString file = QString::fromStdString(offer.pdf_base + ".pdf");
  // A base without a folder is the export's name: its files go beside it.
  if (!file.contains('/'))
    file = QFileInfo(QString::fromStdString(offer.export_path)).absolutePath() + "/" + file;
  return QFileInfo(file).absoluteFilePath();
}

QIcon ProgramIcon() {
  QSvgRenderer drawing(QString(":/quillmark/quillmark.svg"));
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawing.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace quillmark
