// Every critical box, configuration error and failure dialog also leaves one
// line on stderr, so that a run nobody watches (a script, `--yes`, a log)
// says why it stopped and which path it stopped at. The line goes out before
// the box is shown, whichever front end shows it.
#ifndef SETUP_UI_BOX_REPORT_H_
#define SETUP_UI_BOX_REPORT_H_

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "ui/front_end.h"

namespace setup {

// "setup: " and `report` when there is one (FrontEnd::ReportNextBox), or
// for a critical box the box's text, on one line; control characters are
// written as \xNN, never raw. Empty for a box that needs no line.
std::string ReportLine(const MessageBox& box, const std::string& report = "");

// A front end that writes each box's line to `err`, then lets `shown` show
// the box.
class ReportingFrontEnd : public FrontEnd {
 public:
  ReportingFrontEnd(std::unique_ptr<FrontEnd> shown, std::ostream& err)
      : shown_(std::move(shown)), err_(err) {}

  // Also hands each line, without its "setup: ", and the answer the box
  // was given, to `record` (the log of runs).
  void SetRecord(std::function<void(const std::string&)> record) { record_ = std::move(record); }

  Button ShowMessage(const MessageBox& box) override;
  void ReportNextBox(const std::string& line) override { next_report_ = line; }
  ProgressWindow& Progress() override { return shown_->Progress(); }
  void SetStopCheck(std::function<bool()> stop_requested) override {
    shown_->SetStopCheck(std::move(stop_requested));
  }

 private:
  std::unique_ptr<FrontEnd> shown_;
  std::ostream& err_;
  std::string next_report_;
  std::function<void(const std::string&)> record_;
};

}  // namespace setup

#endif  // SETUP_UI_BOX_REPORT_H_
