// The front end: everything the installer shows the user goes through these
// interfaces, so that the start-up sequence and the update run are the same
// code whether a window or a terminal shows them. A front end realises one
// FrontEnd (the terminal one now, a Qt one with windows); the logic never
// talks to a terminal or a widget directly.
//
// Message texts use "\r\n" as their line break, as the installer's messages
// always have; each front end turns it into whatever breaks a line there.
//
// Kept stable for the update run: add to these interfaces, never change what
// is here.
#ifndef SETUP_UI_FRONT_END_H_
#define SETUP_UI_FRONT_END_H_

#include <functional>
#include <string>
#include <string_view>

namespace setup {

// Title of every message box but the failure dialog, and of the progress
// window.
inline constexpr std::string_view kUpdateTitle = "The Tarnwick Management System Update";

// The failure dialog's title: the program's own, whatever the executable is
// called.
inline constexpr std::string_view kProgramTitle = "setup";

enum class Buttons { kOk, kOkCancel, kRetryCancel };
enum class Icon { kNone, kInformation, kCritical };
enum class Button { kOk, kCancel, kRetry };

struct MessageBox {
  std::string title;
  std::string text;  // lines joined by "\r\n"
  Buttons buttons = Buttons::kOk;
  Icon icon = Icon::kNone;
};

// The three value labels of the progress window (lblSystem, lblFrom, lblTo).
// They only show text: the update run keeps its own paths and never reads a
// caption back, so a front end may show a caption cut short or decoded.
enum class ValueLabel { kSystem, kFrom, kTo };

// The progress window (frmSetup). It has no behaviour of its own; the
// start-up sequence and the update run drive it.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;

  // Creates the window and its controls, invisible.
  virtual void Load() = 0;
  // The pointer over the window is the hourglass from then on.
  virtual void SetHourglass() = 0;
  // Makes the window visible; returns at once.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Redraws the window and its labels at once.
  virtual void Repaint() = 0;

  virtual void SetCaption(ValueLabel label, const std::string& text) = 0;

  // Lets the window repaint and react during a long loop (the attribute
  // scan calls it after every file and before every subfolder).
  virtual void ProcessPendingEvents() = 0;

  // While set, the user's attempts to close the window are ignored: the
  // update run must not be left half done. A front end without a close
  // button has nothing to do.
  virtual void IgnoreCloseRequests(bool ignore) { (void)ignore; }
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Shows a modal message box and returns the button chosen. A front end
  // that can no longer ask (end of input) answers Cancel, or OK when OK is
  // the only button.
  virtual Button ShowMessage(const MessageBox& box) = 0;

  // What the next box is about, on one line that names the path concerned,
  // for a record of the run beside the box (ui/box_report.h): the failure
  // dialog shows only its entry. A front end without one ignores it.
  virtual void ReportNextBox(const std::string& line) { (void)line; }

  virtual ProgressWindow& Progress() = 0;

  // Asked while a box waits for its answer: once it is true (a stop
  // signal came), the box closes as its end of input does, with Cancel
  // where it has one.
  virtual void SetStopCheck(std::function<bool()> stop_requested) { (void)stop_requested; }
};

}  // namespace setup

#endif  // SETUP_UI_FRONT_END_H_
