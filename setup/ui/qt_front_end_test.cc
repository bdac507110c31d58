// The desktop front end on a real X server (this binary's private Xvfb): the
// installer's boxes and its progress window in every phase of a run on the
// bundled example, looked at as a user sees them. Screenshots go to
// window-screenshots/ in the build folder.
#include "ui/qt_front_end.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/text_decoding.h"
#include "config/configuration.h"
#include "exit_status.h"
#include "start_up.h"
#include "testing/test_faulty_file_system.h"
#include "ui/program_icon.h"
#include "ui/progress_window_layout.h"
#include "update/answering_window.h"
#include "update/update_run.h"

namespace setup {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), text.size()); }

QImage Screenshot(QWidget& window, const std::string& name) {
  QImage shot = window.screen()->grabWindow(window.winId()).toImage();
  shot.save(Q(std::string(SETUP_SCREENSHOT_DIR) + "/" + name + ".png"));
  return shot;
}

QWidget* ProgressForm() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "frmSetup") return widget;
  return nullptr;
}

QLabel& Control(QWidget& form, std::string_view name) {
  auto* label = form.findChild<QLabel*>(Q(name));
  if (label == nullptr) throw std::runtime_error("no control " + std::string(name));
  return *label;
}

using Answer = std::function<void(QMessageBox&)>;
Answer Press(Qt::Key key) {
  return [key](QMessageBox& box) { QTest::keyClick(&box, key); };
}
Answer Click(QMessageBox::StandardButton button) {
  return [button](QMessageBox& box) { QTest::mouseClick(box.button(button), Qt::LeftButton); };
}
Answer CloseWindow() {
  return [](QMessageBox& box) { box.close(); };
}

struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton default_button;
  bool progress_visible;
};

// The user at the screen: answers each box once it is on screen with the
// next answer, after noting what it showed and taking its screenshot.
class User {
 public:
  User() {
    timer_.callOnTimeout([this] { Look(); });
    timer_.start(10);
  }
  void Will(const std::string& screenshot, Answer answer) {
    answers_.push_back({screenshot, std::move(answer)});
  }
  std::vector<SeenBox> seen;

 private:
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || !box->windowHandle()->isExposed()) return;
    QWidget* form = ProgressForm();
    seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                    box->standardButton(box->defaultButton()),
                    form != nullptr && form->isVisible()});
    if (answers_.empty()) {
      ADD_FAILURE() << "a box nobody waited for: " << box->text().toStdString();
      box->reject();
      return;
    }
    auto [screenshot, answer] = answers_.front();
    answers_.pop_front();
    box->repaint();
    Screenshot(*box, screenshot);
    answer(*box);
  }

  QTimer timer_;
  std::deque<std::pair<std::string, Answer>> answers_;
};

bool NearTwips(int pixels, int twips, double dots_per_inch) {
  return std::abs(pixels - twips * dots_per_inch / 1440.0) <= 0.5;
}

// The window as the twip table has it, at the screen's resolution.
void ExpectLaidOutFromTwips(QWidget& form) {
  double dpi_x = form.screen()->logicalDotsPerInchX();
  double dpi_y = form.screen()->logicalDotsPerInchY();
  EXPECT_EQ(form.windowTitle(), Q(kUpdateTitle));
  EXPECT_TRUE(NearTwips(form.width(), kClientWidthTwips, dpi_x)) << form.width();
  EXPECT_TRUE(NearTwips(form.height(), kClientHeightTwips, dpi_y)) << form.height();
  for (const setup::Control& control : kProgressControls) {
    QRect place = Control(form, control.name).geometry();
    EXPECT_TRUE(NearTwips(place.x(), control.left, dpi_x)) << control.name;
    EXPECT_TRUE(NearTwips(place.y(), control.top, dpi_y)) << control.name;
    if (control.kind == ControlKind::kPicture) {
      EXPECT_EQ(place.size(), QSize(kIconSize, kIconSize));
      continue;
    }
    EXPECT_TRUE(NearTwips(place.width(), control.width, dpi_x)) << control.name;
    EXPECT_TRUE(NearTwips(place.height(), control.height, dpi_y)) << control.name;
    if (!control.value) {
      EXPECT_EQ(Control(form, control.name).text(), Q(control.caption));
    }
  }
}

// Pixels in `area` of `shot` that are not the window's ground.
int InkIn(const QImage& shot, const QRect& area, QColor ground) {
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (shot.pixelColor(x, y) != ground) ++ink;
  return ink;
}

// What the progress window showed at one moment.
struct View {
  std::map<std::string, QString> shown;  // control name -> label text
  QImage shot;
};

View LookAt(QWidget& form, const std::string& screenshot) {
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
  EXPECT_FALSE(form.windowIcon().isNull());
  ExpectLaidOutFromTwips(form);
  View view;
  view.shot = Screenshot(form, screenshot);
  QColor ground = form.palette().color(QPalette::Window);
  for (std::string name : {"lblSystem", "lblFrom", "lblTo"}) {
    view.shown[name] = Control(form, name).text();
    if (!view.shown[name].isEmpty()) {
      EXPECT_GT(InkIn(view.shot, Control(form, name).geometry(), ground), 0) << name;
    }
  }
  // The icon, pixel for pixel where Picture1 stands.
  QImage icon = DrawProgramIcon();
  QPoint at = Control(form, "Picture1").pos();
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      if (icon.pixelColor(x, y).alpha() != 0) {
        EXPECT_EQ(view.shot.pixelColor(at + QPoint(x, y)), kIconBlue) << x << "," << y;
      }
    }
  }
  return view;
}

TEST(QtBoxesTest, WelcomeThenConfigurationError) {
  unsetenv("KXWINIPATH");
  DiskFileSystem disk;
  QtFrontEnd front_end;
  User user;
  user.Will("welcome", Press(Qt::Key_Return));
  user.Will("configuration-error", Press(Qt::Key_Escape));
  int status = -1;
  EXPECT_FALSE(StartUp(front_end, {"/nowhere/setup", "/nowhere/state"}, disk, status));
  EXPECT_EQ(status, kExitConfigurationError);
  ASSERT_EQ(user.seen.size(), 2u);
  const SeenBox& welcome = user.seen[0];
  EXPECT_EQ(welcome.title, Q(kUpdateTitle));
  EXPECT_EQ(welcome.text,
            "Welcome to the Tarnwick Management System Update Service.\n\n"
            "Please ensure you have administrative priviledge on your server\n"
            "before continuing with this installation.");
  EXPECT_EQ(welcome.icon, QMessageBox::Information);
  EXPECT_EQ(welcome.buttons, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(welcome.default_button, QMessageBox::Ok);
  const SeenBox& error = user.seen[1];
  EXPECT_EQ(error.title, Q(kUpdateTitle));
  EXPECT_EQ(error.text,
            "The update procedure cannot continue.\n\n"
            "KXWINIPATH environment variable not found.");
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.buttons, QMessageBox::Ok);
  // Loaded with the hourglass, never shown.
  QWidget* form = ProgressForm();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->testAttribute(Qt::WA_WState_ExplicitShowHide));
  EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
}

TEST(QtBoxesTest, EscapeOrClosingChoosesCancelOrTheOnlyOk) {
  for (Answer answer : {Press(Qt::Key_Escape), CloseWindow(), Click(QMessageBox::Cancel)}) {
    DiskFileSystem disk;
    QtFrontEnd front_end;
    User user;
    user.Will("welcome-cancelled", answer);
    int status = -1;
    EXPECT_FALSE(StartUp(front_end, {"/nowhere/setup", "/nowhere/state"}, disk, status));
    EXPECT_EQ(status, kExitCancelledAtWelcome);
    EXPECT_EQ(ProgressForm(), nullptr);
  }
  QtFrontEnd front_end;
  User user;
  user.Will("error-closed", CloseWindow());
  // Markup in a text is shown as it stands.
  EXPECT_EQ(front_end.ShowMessage(ConfigurationErrorBox("<b>/srv/a&b</b>")), Button::kOk);
  ASSERT_EQ(user.seen.size(), 1u);
  EXPECT_TRUE(user.seen[0].text.endsWith("\n\n<b>/srv/a&b</b>"));
}

// The bundled example, configured as the installer configures it, run with
// the desktop front end on the disk; `looks` says which phases to look at.
class QtUpdateRunTest : public testing::Test {
 protected:
  QtUpdateRunTest() {
    std::filesystem::path examples = std::filesystem::path(SETUP_SOURCE_DIR) / "examples";
    std::filesystem::copy(examples / "update-package", dir_.path() / "pkg",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(examples / "installation", dir_.path() / "inst",
                          std::filesystem::copy_options::recursive);
    common::test::WriteFile(dir_ / "inst/corvale.ini", "[CORVALE]\r\nEP=" + Ep() + "\r\n");
    setenv("KXWINIPATH", (dir_ / "inst").c_str(), 1);
    config_ = ReadConfiguration(dir_ / "pkg/setup");
    config_.state_folder = dir_ / "state";
    files_.before_each = [this](const std::string& operation, const std::string&) {
      Watch(operation);
    };
  }
  ~QtUpdateRunTest() override { unsetenv("KXWINIPATH"); }

  std::string Ep() const { return dir_ / "inst"; }

  // The window as the start-up leaves it: loaded, hidden, the hourglass set.
  int Run() {
    front_end_.Progress().Load();
    front_end_.Progress().SetHourglass();
    UpdateRun run(config_, front_end_, files_);
    return run.Run();
  }

  // The first sight of each phase, once its file labels are filled.
  void Watch(const std::string& operation) {
    QWidget& form = *ProgressForm();
    QString system = Control(form, "lblSystem").text();
    std::string phase = system.startsWith("Checking")       ? "scan"
                        : system.startsWith("Clearing")     ? "clearing"
                        : system.startsWith("Rolling back") ? "rollback"
                                                            : "copy";
    if (on_phase) on_phase(phase);
    if (views.contains(phase) || Control(form, "lblFrom").text().isEmpty() || operation == "list")
      return;
    views[phase] = LookAt(form, "progress-" + phase);
  }

  common::test::TempDir dir_;
  Configuration config_;
  QtFrontEnd front_end_;
  test::FaultyFileSystem files_;
  User user_;
  std::map<std::string, View> views;
  std::function<void(const std::string& phase)> on_phase;
};

TEST_F(QtUpdateRunTest, TheBundledExampleInEveryPhase) {
  std::optional<bool> close_refused;
  on_phase = [&](const std::string& phase) {
    if (phase == "copy" && !close_refused)
      close_refused = !ProgressForm()->close() && ProgressForm()->isVisible();
  };
  user_.Will("success", Press(Qt::Key_Return));
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(close_refused, true);

  ASSERT_TRUE(views.contains("scan"));
  EXPECT_EQ(views["scan"].shown["lblSystem"], "Checking System Attributes ...");
  EXPECT_EQ(views["scan"].shown["lblTo"], "");
  ASSERT_TRUE(views.contains("copy"));
  EXPECT_EQ(views["copy"].shown["lblSystem"], "Reports");
  EXPECT_EQ(views["copy"].shown["lblFrom"], "Rep.dll");
  EXPECT_EQ(views["copy"].shown["lblTo"], Q(Ep() + "/Reports/"));
  ASSERT_TRUE(views.contains("clearing"));
  EXPECT_EQ(views["clearing"].shown["lblSystem"], "Clearing Rollback Details For Reports");

  ASSERT_EQ(user_.seen.size(), 1u);
  EXPECT_EQ(user_.seen[0].text, "Congratulations!\nYour update has completed successfully.");
  EXPECT_EQ(user_.seen[0].icon, QMessageBox::Information);
  EXPECT_EQ(user_.seen[0].buttons, QMessageBox::Ok);
  EXPECT_FALSE(user_.seen[0].progress_visible);
  EXPECT_EQ(common::test::ReadFile(Ep() + "/Reports/Rep.hlp"),
            common::test::ReadFile(dir_ / "pkg/Rep.hlp"));
}

// Retry, then Cancel, and a rollback that cannot put Rep.dll back.
TEST_F(QtUpdateRunTest, FailureDialogThenAnIncompleteRollback) {
  files_.Fail("copy", "Bin/Payroll.exe", EACCES, 2);
  bool restore_fails = false;
  on_phase = [&](const std::string& phase) {
    if (phase != "rollback" || restore_fails) return;
    restore_fails = true;
    files_.Fail("copy", "Reports/Rep.dll", EIO, 1);
  };
  user_.Will("failure", Click(QMessageBox::Retry));
  user_.Will("failure-again", Press(Qt::Key_Escape));
  user_.Will("incomplete-rollback", Press(Qt::Key_Return));
  EXPECT_EQ(Run(), kExitStopped);
  ASSERT_EQ(user_.seen.size(), 3u);
  for (int i : {0, 1}) {
    const SeenBox& box = user_.seen[i];
    EXPECT_EQ(box.title, "setup");
    EXPECT_EQ(box.text, Q("Instalation Update failed.\n\nFrom File: Payroll.exe\nTo File  : " +
                          Ep() + "/Bin/\n\n 13 Permission denied"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QMessageBox::Retry | QMessageBox::Cancel);
    EXPECT_EQ(box.default_button, QMessageBox::Retry);
    EXPECT_TRUE(box.progress_visible);
  }
  // Newest first: the failed entry's backup goes first.
  ASSERT_TRUE(views.contains("rollback"));
  EXPECT_EQ(views["rollback"].shown["lblSystem"], "Rolling back Payroll");
  const SeenBox& incomplete = user_.seen[2];
  EXPECT_EQ(incomplete.title, Q(kUpdateTitle));
  EXPECT_TRUE(incomplete.text.startsWith(
      Q("The update was cancelled, but these files could not be put back:\n\n" + Ep() +
        "/Reports/Rep.dll (Input/output error; the original is kept as ")))
      << incomplete.text.toStdString();
  EXPECT_EQ(incomplete.icon, QMessageBox::Critical);
  EXPECT_EQ(incomplete.buttons, QMessageBox::Ok);
}

// A stop signal only notes that it came; an open box sees the note and
// closes as its end of input: Cancel where it has one, else OK. Should the
// box not see it, it is closed after a while and the test fails.
TEST(QtBoxesTest, AStopSignalClosesTheOpenBoxAsItsEndOfInput) {
  struct Case {
    Buttons buttons;
    Button closed_with;
  };
  for (const Case& c :
       {Case{Buttons::kRetryCancel, Button::kCancel}, Case{Buttons::kOkCancel, Button::kCancel},
        Case{Buttons::kOk, Button::kOk}}) {
    QtFrontEnd front_end;
    bool signalled = false;
    front_end.SetStopCheck([&] { return signalled; });
    bool shown = false;
    bool left_open = false;
    QTimer signal;
    signal.callOnTimeout([&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr && box->isVisible()) shown = true;
      if (shown) signalled = true;
    });
    signal.start(20);
    QTimer guard;
    guard.setSingleShot(true);
    guard.callOnTimeout([&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        left_open = true;
        box->reject();
      }
    });
    guard.start(20000);
    // Answered at once by nobody: Retry would be the default.
    Button chosen =
        front_end.ShowMessage({"setup", "Instalation Update failed.", c.buttons, Icon::kNone});
    EXPECT_TRUE(shown);
    EXPECT_FALSE(left_open) << "the box did not close on the stop signal";
    EXPECT_EQ(chosen, c.closed_with);
  }
}

// A copy on a second thread: the window's own thread goes on dispatching the
// window's events meanwhile. Here the copy waits for an event it posted to
// the window's thread, which only a thread that processes events serves.
TEST(QtProgressWindowTest, TheWindowAnswersWhileACopyRunsBesideIt) {
  QtProgressWindow window;
  window.Load();
  window.Show();
  std::atomic<bool> served = false;
  RunWhileAnswering(window, [&] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { served = true; }, Qt::QueuedConnection);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!served && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_TRUE(served);
  window.Hide();
}

TEST(QtProgressWindowTest, ALongFolderIsCutOnScreenAndKeptWhole) {
  QtProgressWindow window;
  window.Load();
  window.SetHourglass();
  window.Show();
  std::string folder = "/srv/" + std::string(300, 'w') + "/Reports/";
  std::string not_utf8 = "Rep\xe9.dll";
  window.SetCaption(ValueLabel::kTo, folder);
  window.SetCaption(ValueLabel::kFrom, not_utf8);
  window.Repaint();
  QWidget& form = *ProgressForm();
  View view = LookAt(form, "progress-long-folder");
  EXPECT_EQ(view.shown["lblTo"], Q(folder));
  EXPECT_EQ(view.shown["lblFrom"], "Rep\u00e9.dll");
  // Nothing of the folder beyond the label's right edge.
  QRect to = Control(form, "lblTo").geometry();
  QRect beyond(to.right() + 1, to.top(), form.width() - to.right() - 1, to.height());
  EXPECT_EQ(InkIn(view.shot, beyond, form.palette().color(QPalette::Window)), 0);

  // A larger window moves nothing, and shows no more of the folder.
  std::map<std::string_view, QRect> places;
  for (const setup::Control& control : kProgressControls)
    places[control.name] = Control(form, control.name).geometry();
  form.resize(form.width() + 300, form.height() + 100);
  window.Repaint();
  for (const setup::Control& control : kProgressControls)
    EXPECT_EQ(Control(form, control.name).geometry(), places[control.name]);
  QImage larger = Screenshot(form, "progress-resized");
  EXPECT_EQ(InkIn(larger, beyond.adjusted(0, 0, 300, 0), form.palette().color(QPalette::Window)),
            0);
}

}  // namespace
}  // namespace setup
