#include "ui/qt_front_end.h"

#include <cmath>

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "common/text_decoding.h"
#include "ui/program_icon.h"
#include "ui/progress_window_layout.h"
#include "ui/shown_text.h"

namespace setup {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A file name from the disk may be in the servers' old 8-bit code page; its
// controls and direction overrides are shown escaped.
QString Shown(const std::string& text, bool line_breaks = false) {
  return QString::fromStdString(ShownText(common::DecodeLine(text), line_breaks));
}

std::size_t IndexOf(ValueLabel label) { return static_cast<std::size_t>(label); }

QMessageBox::StandardButtons StandardButtonsOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk: return QMessageBox::Ok;
    case Buttons::kOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::kRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(Icon icon) {
  switch (icon) {
    case Icon::kNone: return QMessageBox::NoIcon;
    case Icon::kInformation: return QMessageBox::Information;
    case Icon::kCritical: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

int TwipsToPixels(int twips, double dots_per_inch) {
  return static_cast<int>(std::lround(twips * dots_per_inch / 1440.0));
}

class QtProgressWindow::Form : public QWidget {
 public:
  bool ignore_close = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (ignore_close)
      event->ignore();
    else
      QWidget::closeEvent(event);
  }
};

QtProgressWindow::QtProgressWindow() = default;
QtProgressWindow::~QtProgressWindow() = default;

namespace {

// One control of the table on `form`, at its place at the screen's resolution.
QLabel* MakeControl(QWidget& form, const Control& control, double dpi_x, double dpi_y) {
  auto* label = new QLabel(&form);
  label->setObjectName(ToQString(control.name));
  QRect place(TwipsToPixels(control.left, dpi_x), TwipsToPixels(control.top, dpi_y),
              TwipsToPixels(control.width, dpi_x), TwipsToPixels(control.height, dpi_y));
  if (control.kind == ControlKind::kPicture) {
    // A picture box takes the size of its picture, whatever its design size.
    label->setPixmap(QPixmap::fromImage(DrawProgramIcon()));
    place.setSize(QSize(kIconSize, kIconSize));
  } else {
    // Plain text: a file or folder name is never markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(ToQString(control.caption));
  }
  label->setGeometry(place);
  return label;
}

}  // namespace

// No layout: the controls keep their places however the window is resized.
void QtProgressWindow::Load() {
  if (form_) return;
  form_ = std::make_unique<Form>();
  Form& form = *form_;
  form.setObjectName("frmSetup");
  form.setWindowTitle(ToQString(kProgressWindowTitle));
  form.setWindowIcon(QIcon(QPixmap::fromImage(DrawProgramIcon())));
  double dpi_x = form.screen()->logicalDotsPerInchX();
  double dpi_y = form.screen()->logicalDotsPerInchY();
  form.resize(TwipsToPixels(kClientWidthTwips, dpi_x), TwipsToPixels(kClientHeightTwips, dpi_y));
  for (const Control& control : kProgressControls) {
    QLabel* label = MakeControl(form, control, dpi_x, dpi_y);
    if (control.value) value_labels_[IndexOf(*control.value)] = label;
  }
}

QtProgressWindow::Form& QtProgressWindow::LoadedForm() {
  Load();
  return *form_;
}

void QtProgressWindow::SetHourglass() { LoadedForm().setCursor(Qt::WaitCursor); }

void QtProgressWindow::Show() { LoadedForm().show(); }

void QtProgressWindow::Hide() { LoadedForm().hide(); }

// The loops that repaint do not return to an event loop until they end, so
// the window is drawn here and the windowing system is answered here too.
void QtProgressWindow::Repaint() {
  LoadedForm().repaint();
  QCoreApplication::processEvents();
}

void QtProgressWindow::SetCaption(ValueLabel label, const std::string& text) {
  LoadedForm();
  value_labels_[IndexOf(label)]->setText(Shown(text));
}

void QtProgressWindow::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void QtProgressWindow::IgnoreCloseRequests(bool ignore) { LoadedForm().ignore_close = ignore; }

QtFrontEnd::QtFrontEnd() {
  // The boxes come one after another without a main event loop; closing the
  // last one must not post a quit that ends the next box as soon as it opens.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(DrawProgramIcon())));
}

// Closing a box (Esc, the close button) chooses Cancel where it has one,
// otherwise OK, as the end of input does on a terminal; a stop signal
// closes it the same way.
Button QtFrontEnd::ShowMessage(const MessageBox& box) {
  QString text = Shown(box.text, true).replace("\r\n", "\n");
  QMessageBox dialog(IconOf(box.icon), Shown(box.title), text, StandardButtonsOf(box.buttons));
  dialog.setTextFormat(Qt::PlainText);
  bool has_cancel = box.buttons != Buttons::kOk;
  dialog.setDefaultButton(box.buttons == Buttons::kRetryCancel ? QMessageBox::Retry
                                                               : QMessageBox::Ok);
  dialog.setEscapeButton(has_cancel ? QMessageBox::Cancel : QMessageBox::Ok);
  QTimer stop_watch;
  if (stop_requested_) {
    QObject::connect(&stop_watch, &QTimer::timeout, &dialog, [this, &dialog] {
      if (stop_requested_()) dialog.reject();
    });
    stop_watch.start(kStopCheckEvery);
    if (stop_requested_()) return has_cancel ? Button::kCancel : Button::kOk;
  }
  dialog.exec();
  switch (dialog.standardButton(dialog.clickedButton())) {
    case QMessageBox::Ok: return Button::kOk;
    case QMessageBox::Retry: return Button::kRetry;
    case QMessageBox::Cancel: return Button::kCancel;
    default: return has_cancel ? Button::kCancel : Button::kOk;
  }
}

}  // namespace setup
