// The front end on a desktop: message boxes are Qt message boxes and the
// progress window frmSetup is a Qt window placed from the twip table of
// progress_window_layout.h at the screen's resolution. Needs a QApplication.
#ifndef SETUP_UI_QT_FRONT_END_H_
#define SETUP_UI_QT_FRONT_END_H_

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ui/front_end.h"

class QLabel;
class QWidget;

namespace setup {

class QtProgressWindow : public ProgressWindow {
 public:
  QtProgressWindow();
  ~QtProgressWindow() override;

  void Load() override;
  void SetHourglass() override;
  void Show() override;
  void Hide() override;
  void Repaint() override;
  void SetCaption(ValueLabel label, const std::string& text) override;
  void ProcessPendingEvents() override;
  void IgnoreCloseRequests(bool ignore) override;

 private:
  class Form;
  Form& LoadedForm();

  std::unique_ptr<Form> form_;
  std::array<QLabel*, 3> value_labels_{};
};

class QtFrontEnd : public FrontEnd {
 public:
  QtFrontEnd();

  Button ShowMessage(const MessageBox& box) override;
  ProgressWindow& Progress() override { return progress_; }
  void SetStopCheck(std::function<bool()> stop_requested) override {
    stop_requested_ = std::move(stop_requested);
  }

 private:
  QtProgressWindow progress_;
  std::function<bool()> stop_requested_;
};

// How often an open box asks whether a stop signal came. The signal's
// handler only notes it, in the installer; the box looks.
inline constexpr std::chrono::milliseconds kStopCheckEvery{100};

// Twips (1/1440 inch) to pixels at `dots_per_inch`, to the nearest pixel.
int TwipsToPixels(int twips, double dots_per_inch);

}  // namespace setup

#endif  // SETUP_UI_QT_FRONT_END_H_
