/*
 * Records what the update run shows and answers its message boxes from `answers`, falling back to
 * Cancel, or OK for an OK-only box, once the script runs out.
 */
#include "testing/test_scripted_front_end.h"

namespace setup::test {

Button ScriptedFrontEnd::ShowMessage(const MessageBox& box) {
  messages.push_back(box);
  // The hook runs after the box is recorded and before an answer is taken from the script.
  if (on_message) on_message(box);
  if (answers.empty()) return box.buttons == Buttons::kOk ? Button::kOk : Button::kCancel;
  Button answer = answers.front();
  answers.pop_front();
  return answer;
}

void ScriptedFrontEnd::Repaint() {
  events.push_back(Shown(ValueLabel::kSystem) + " | " + Shown(ValueLabel::kFrom) + " | " +
                   Shown(ValueLabel::kTo));
}

void ScriptedFrontEnd::SetCaption(ValueLabel label, const std::string& text) {
  captions_[label] = text;
  if (label == ValueLabel::kFrom) from_captions.push_back(text);
}

std::string ScriptedFrontEnd::Shown(ValueLabel label) const {
  auto found = captions_.find(label);
  return found == captions_.end() ? "" : found->second;
}

std::vector<std::string> ScriptedFrontEnd::Repaints() const {
  std::vector<std::string> repaints;
  for (const std::string& event : events) {
    // Only repaint events hold " | ", which sets them apart from the other events; a caption never
    // set shows as empty.
    if (event.find(" | ") != std::string::npos) repaints.push_back(event);
  }
  return repaints;
}

}  // namespace setup::test
