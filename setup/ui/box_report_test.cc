/*
 * Checks ReportLine's choice of text and its escaping over a table of boxes, then
 * ReportingFrontEnd against a scripted front end: the line is on stderr by the time the box is
 * shown, a report is used only once, and the record gets each reported line with its answer.
 */
#include "ui/box_report.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/test_scripted_front_end.h"

namespace setup {
namespace {

TEST(BoxReportTest, OneLineForWhatStopsOrFailsAndNoneForTheRest) {
  struct Case {
    const char* what;
    MessageBox box;
    std::string line;
    std::string report = "";
  };
  // The failure case shows a report replacing the box's own text even without a critical icon;
  // information boxes without a report give no line, and the last case checks that ESC, tab and
  // DEL come out as \xNN.
  const Case cases[] = {
      {"a configuration error",
       {"T", "The update procedure cannot continue.\r\n\r\n/etc/kx/corvale.ini not found.",
        Buttons::kOk, Icon::kCritical},
       "setup: The update procedure cannot continue. /etc/kx/corvale.ini not found."},
      {"a failure names its path",
       {"setup", "Instalation Update failed.\r\n\r\nFrom File: A.dll", Buttons::kRetryCancel,
        Icon::kNone},
       "setup: Instalation Update failed: /pkg/A.dll: 2 No such file or directory",
       "Instalation Update failed: /pkg/A.dll: 2 No such file or directory"},
      {"the welcome box", {"T", "Welcome", Buttons::kOkCancel, Icon::kInformation}, ""},
      {"the success box", {"T", "Congratulations!", Buttons::kOk, Icon::kInformation}, ""},
      {"a name that would move the cursor",
       {"T", "/srv/a\x1b[2Jb\tc\x7f", Buttons::kOk, Icon::kCritical},
       "setup: /srv/a\\x1b[2Jb\\x09c\\x7f"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportLine(c.box, c.report), c.line) << c.what;
}

TEST(BoxReportTest, TheLineGoesOutBeforeTheBoxAndTheAnswerComesBack) {
  std::ostringstream err;
  auto scripted = std::make_unique<test::ScriptedFrontEnd>();
  scripted->answers = {Button::kRetry};
  test::ScriptedFrontEnd* shown = scripted.get();
  std::string err_when_shown;
  // Captures stderr at the moment the wrapped front end shows the box, which proves the line was
  // flushed before it.
  shown->on_message = [&](const MessageBox&) { err_when_shown = err.str(); };
  ReportingFrontEnd front_end(std::move(scripted), err);
  front_end.ReportNextBox("why: /p");
  EXPECT_EQ(front_end.ShowMessage({"T", "x", Buttons::kRetryCancel, Icon::kNone}), Button::kRetry);
  EXPECT_EQ(err_when_shown, "setup: why: /p\n");
  EXPECT_EQ(shown->messages.size(), 1u);
  // The note was for that box alone.
  front_end.ShowMessage({"T", "y", Buttons::kOk, Icon::kInformation});
  // The information box without a report adds nothing, so stderr still holds only the first line.
  EXPECT_EQ(err.str(), "setup: why: /p\n");
}

// The log of runs hears of every box with a line, and what it was answered.
TEST(BoxReportTest, EachLineAndItsAnswerGoOnToTheRecord) {
  std::ostringstream err;
  auto scripted = std::make_unique<test::ScriptedFrontEnd>();
  scripted->answers = {Button::kRetry, Button::kCancel, Button::kOk};
  ReportingFrontEnd front_end(std::move(scripted), err);
  std::vector<std::string> recorded;
  front_end.SetRecord([&](const std::string& line) { recorded.push_back(line); });
  front_end.ReportNextBox("Instalation Update failed: /ep/A.dll: 28 No space left on device");
  front_end.ShowMessage({"setup", "x", Buttons::kRetryCancel, Icon::kNone});
  // Neither reported nor critical, this box takes the Cancel answer without reaching the record.
  front_end.ShowMessage({"T", "Welcome", Buttons::kOkCancel, Icon::kInformation});
  // A critical box's text is reported, escaped, with no pending report needed.
  front_end.ShowMessage({"T", "bad \x1b name", Buttons::kOk, Icon::kCritical});
  EXPECT_EQ(recorded,
            (std::vector<std::string>{
                "Instalation Update failed: /ep/A.dll: 28 No space left on device [Retry]",
                "bad \\x1b name [OK]"}));
}

}  // namespace
}  // namespace setup
