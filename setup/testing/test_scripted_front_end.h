// A front end for the update run's tests: records everything the run shows
// and answers message boxes from a script.
#ifndef SETUP_TESTING_TEST_SCRIPTED_FRONT_END_H_
#define SETUP_TESTING_TEST_SCRIPTED_FRONT_END_H_

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/front_end.h"

namespace setup::test {

class ScriptedFrontEnd : public FrontEnd, public ProgressWindow {
 public:
  // Answers for the coming message boxes, in order. Without one left, a box
  // is answered as at the end of input: Cancel, or OK when it is the only
  // button.
  std::deque<Button> answers;
  // Runs when a box is shown, before it is answered (a test can remove the
  // cause of a failure there).
  std::function<void(const MessageBox&)> on_message;

  std::vector<MessageBox> messages;
  // "show", "hide", "close ignored", "close allowed", and for every repaint
  // "<system> | <from> | <to>".
  std::vector<std::string> events;
  // Every caption lblFrom was given, in order.
  std::vector<std::string> from_captions;
  int pending_event_calls = 0;

  Button ShowMessage(const MessageBox& box) override;
  ProgressWindow& Progress() override { return *this; }

  void Load() override {}
  void SetHourglass() override {}
  void Show() override { events.push_back("show"); }
  void Hide() override { events.push_back("hide"); }
  void Repaint() override;
  void SetCaption(ValueLabel label, const std::string& text) override;
  void ProcessPendingEvents() override { ++pending_event_calls; }
  void IgnoreCloseRequests(bool ignore) override {
    events.push_back(ignore ? "close ignored" : "close allowed");
  }

  // The repaint events only.
  std::vector<std::string> Repaints() const;

 private:
  std::string Shown(ValueLabel label) const;

  std::map<ValueLabel, std::string> captions_;
};

}  // namespace setup::test

#endif  // SETUP_TESTING_TEST_SCRIPTED_FRONT_END_H_
