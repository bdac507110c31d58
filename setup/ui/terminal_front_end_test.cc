/*
 * Tests the terminal front end and its progress rows on string streams rather than a real
 * terminal. Each `Terminal` builds a `TerminalProgress` and a `TerminalFrontEnd` that share one
 * output stream, so a box and the rows interleave there as they would on screen. The width and
 * clock are read through lambdas from the `Terminal`'s own fields, so a test resizes or advances
 * time by assigning them. Tests call `Take()` between steps so that each expectation sees only
 * what the latest steps wrote.
 */
#include "ui/terminal_front_end.h"

#include <sstream>

#include <gtest/gtest.h>

#include "ui/terminal_progress.h"

namespace setup {
namespace {

using Time = std::chrono::steady_clock::time_point;

// A terminal front end on strings, its clock moved by hand.
struct Terminal {
  explicit Terminal(const std::string& answers, bool is_terminal = false, int width = 80)
      : in(answers), columns(width) {
    // The lambdas hold `this` and read `columns` and `now` at each draw, so a `Terminal` must stay
    // where it was built while its front end lives.
    auto progress = std::make_unique<TerminalProgress>(
        out, is_terminal, [this] { return columns; }, [this] { return now; });
    // Kept before ownership moves into the front end; `front_end` owns the rows from here on.
    rows = progress.get();
    // `echoes_input` is false, so a newline follows each answer; that is the "\n" after every
    // buttons line in the expected text.
    front_end = std::make_unique<TerminalFrontEnd>(in, out, false, std::move(progress));
  }
  Button Ask(Buttons buttons, Icon icon = Icon::kNone) {
    // The "\r\n" breaks come out as "One\n\nTwo", the empty middle line kept.
    return front_end->ShowMessage({"Title", "One\r\n\r\nTwo", buttons, icon});
  }
  std::string Take() {
    std::string text = out.str();
    out.str("");
    return text;
  }

  std::istringstream in;
  std::ostringstream out;
  int columns;  // the terminal's width, changed by hand
  // Starts at the clock's epoch; tests move it forward by adding durations.
  Time now{};
  TerminalProgress* rows;
  std::unique_ptr<TerminalFrontEnd> front_end;
};

TEST(TerminalMessageBoxTest, ShowsTitleIconTextAndTheButtonsLine) {
  // One empty line per box takes the first button each time; the fourth line is left over.
  Terminal t("\n\n\n\n");
  t.Ask(Buttons::kOkCancel, Icon::kInformation);
  EXPECT_EQ(t.Take(), "== Title ==\n(i) One\n\nTwo\n[O]K / [C]ancel: \n");
  t.Ask(Buttons::kOk, Icon::kCritical);
  EXPECT_EQ(t.Take(), "== Title ==\n(X) One\n\nTwo\n[O]K: \n");
  t.Ask(Buttons::kRetryCancel);
  EXPECT_EQ(t.Take(), "== Title ==\nOne\n\nTwo\n[R]etry / [C]ancel: \n");
}

TEST(TerminalMessageBoxTest, AnswersByNameOrFirstLetterInAnyCase) {
  // Eight answers for eight boxes; "  Cancel\t\r" shows that surrounding spaces, tabs and the
  // carriage return are ignored.
  Terminal t("ok\nO\nc\nCANCEL\n  Cancel\t\r\nr\nReTrY\nC\n");
  EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kOk);
  EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kOk);
  EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kCancel);
  EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kCancel);
  EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kCancel);
  EXPECT_EQ(t.Ask(Buttons::kRetryCancel), Button::kRetry);
  EXPECT_EQ(t.Ask(Buttons::kRetryCancel), Button::kRetry);
  EXPECT_EQ(t.Ask(Buttons::kRetryCancel), Button::kCancel);
}

TEST(TerminalMessageBoxTest, AnEmptyLineChoosesTheFirstButton) {
  // Lines holding only spaces or a carriage return count as empty too.
  Terminal t("\n   \n\r\n");
  EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kOk);
  EXPECT_EQ(t.Ask(Buttons::kRetryCancel), Button::kRetry);
  EXPECT_EQ(t.Ask(Buttons::kOk), Button::kOk);
}

TEST(TerminalMessageBoxTest, AnythingElseAsksAgainWithTheButtonsLine) {
  // "yes" names no button, and "r" is not among OK and Cancel, so only "c" is used, after two
  // repeats of the buttons line.
  Terminal t("yes\nr\nc\n");
  EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kCancel);
  EXPECT_EQ(t.Take(),
            "== Title ==\nOne\n\nTwo\n"
            "[O]K / [C]ancel: \n[O]K / [C]ancel: \n"
            "[O]K / [C]ancel: \n");
}

// Input that never names a button (`yes | setup`) must end the run, not
// ask for ever: the third such answer is taken as end of input, and the
// next box counts afresh.
TEST(TerminalMessageBoxTest, TheThirdAnswerThatFitsNoButtonCountsAsEndOfInput) {
  struct Case {
    Buttons buttons;
    Button chosen;
  };
  for (const Case& c :
       {Case{Buttons::kOkCancel, Button::kCancel}, Case{Buttons::kRetryCancel, Button::kCancel},
        Case{Buttons::kOk, Button::kOk}}) {
    // Five unusable "y": the first box takes three and falls back to its end-of-input choice; the
    // next box reads two more, then "ok".
    Terminal t("y\ny\ny\ny\ny\nok\n");
    EXPECT_EQ(t.Ask(c.buttons), c.chosen);
    std::string out = t.Take();
    std::string::size_type lines = 0;
    for (char ch : out) lines += ch == '\n';
    // Title, "One", the empty line and "Two" make four lines, plus one buttons line per unusable
    // answer.
    EXPECT_EQ(lines, 4u + 3u) << out;  // the box's four lines, three buttons lines
    // Two more "y" and an "ok": the next box has its own three tries.
    EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kOk);
  }
}

TEST(TerminalMessageBoxTest, AStopRequestAtABoxIsEndOfInput) {
  // Only the first line is consumed; the stopped boxes read nothing.
  Terminal t("ok\nretry\nok\n");
  bool stop = false;
  t.front_end->SetStopCheck([&] { return stop; });
  EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kOk);
  stop = true;
  // With the stop set, Retry or Cancel falls back to Cancel and OK alone to OK, as at end of
  // input.
  EXPECT_EQ(t.Ask(Buttons::kRetryCancel), Button::kCancel);
  EXPECT_EQ(t.Ask(Buttons::kOk), Button::kOk);
  // Nothing more was read once the stop came.
  std::string rest;
  std::getline(t.in, rest);
  EXPECT_EQ(rest, "retry");
}

TEST(TerminalMessageBoxTest, UnattendedGoesOnWhereItCanAndNeverRetries) {
  // These lines would be read if the box were attended; they stay unread.
  Terminal t("cancel\ncancel\n");
  t.front_end->SetUnattended(true);
  EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kOk);
  EXPECT_EQ(t.Take(), "== Title ==\nOne\n\nTwo\n[O]K / [C]ancel: OK\n");
  EXPECT_EQ(t.Ask(Buttons::kRetryCancel), Button::kCancel);
  EXPECT_EQ(t.Take(), "== Title ==\nOne\n\nTwo\n[R]etry / [C]ancel: Cancel\n");
  EXPECT_EQ(t.Ask(Buttons::kOk), Button::kOk);
  std::string unread;
  std::getline(t.in, unread);
  EXPECT_EQ(unread, "cancel");
}

TEST(TerminalMessageBoxTest, EndOfInputIsCancelOrOkWhenOkIsAlone) {
  Terminal t("");
  EXPECT_EQ(t.Ask(Buttons::kOkCancel), Button::kCancel);
  EXPECT_EQ(t.Ask(Buttons::kRetryCancel), Button::kCancel);
  EXPECT_EQ(t.Ask(Buttons::kOk), Button::kOk);
  // After a wrong answer too.
  Terminal wrong("maybe\n");
  EXPECT_EQ(wrong.Ask(Buttons::kRetryCancel), Button::kCancel);
}

TEST(TerminalMessageBoxTest, ALastLineWithoutNewlineCounts) {
  // The final "r" is used although no newline ends it; the next box then meets end of input.
  Terminal t("r");
  EXPECT_EQ(t.Ask(Buttons::kRetryCancel), Button::kRetry);
  EXPECT_EQ(t.Ask(Buttons::kRetryCancel), Button::kCancel);
}

// Without a terminal, `Show` and `ProcessPendingEvents` write nothing; only the two `Repaint`
// calls each write a line, and `Hide` writes nothing because rows were never on screen.
TEST(TerminalProgressTest, WithoutATerminalOneLinePerRepaintOnly) {
  Terminal t("");
  ProgressWindow& window = t.front_end->Progress();
  window.Load();
  window.SetHourglass();
  window.Show();
  window.SetCaption(ValueLabel::kSystem, "Checking System Attributes ...");
  window.SetCaption(ValueLabel::kFrom, "Rep.dll");
  window.ProcessPendingEvents();
  EXPECT_EQ(t.Take(), "");
  window.Repaint();
  window.SetCaption(ValueLabel::kSystem, "Reports");
  window.SetCaption(ValueLabel::kTo, "/srv/mgmt/Reports/");
  window.Repaint();
  window.Hide();
  EXPECT_EQ(t.Take(),
            "System: Checking System Attributes ... | From File: Rep.dll | "
            "To Folder: \n"
            "System: Reports | From File: Rep.dll | To Folder: "
            "/srv/mgmt/Reports/\n");
}

// The same sequence the rows use: back to the first of three rows, then erase below.
constexpr const char* kErase = "\x1b[3F\x1b[J";

TEST(TerminalProgressTest, OnATerminalRowsAreRedrawnInPlace) {
  Terminal t("\n", true);
  ProgressWindow& window = t.front_end->Progress();
  window.SetCaption(ValueLabel::kSystem, "Reports");
  window.Repaint();  // not shown yet: nothing
  EXPECT_EQ(t.Take(), "");
  window.Show();
  // The first draw has no erase prefix, since no rows are on screen yet; labels are padded to 11
  // columns.
  EXPECT_EQ(t.Take(), "System:    Reports\nFrom File: \nTo Folder: \n");
  window.SetCaption(ValueLabel::kFrom, "Rep.dll");
  window.Repaint();
  EXPECT_EQ(t.Take(),
            std::string(kErase) + "System:    Reports\nFrom File: Rep.dll\nTo Folder: \n");
  // A message box stands alone; the next repaint puts the rows back.
  t.Ask(Buttons::kOk);
  // The box first clears the rows, so the following `Repaint` draws them without an erase prefix.
  EXPECT_EQ(t.Take(), std::string(kErase) + "== Title ==\nOne\n\nTwo\n[O]K: \n");
  window.Repaint();
  EXPECT_EQ(t.Take(), "System:    Reports\nFrom File: Rep.dll\nTo Folder: \n");
  window.Hide();
  EXPECT_EQ(t.Take(), kErase);
}

TEST(TerminalProgressTest, TheScanIsDrawnAtMostTwentyTimesASecond) {
  Terminal t("", true);
  ProgressWindow& window = t.front_end->Progress();
  window.Show();
  t.Take();
  window.SetCaption(ValueLabel::kFrom, "a");
  // At time zero the rows drawn by `Show` are 0 ms old, under the 50 ms interval, so nothing is
  // drawn.
  window.ProcessPendingEvents();
  t.now += std::chrono::milliseconds(49);
  window.ProcessPendingEvents();
  EXPECT_EQ(t.Take(), "");
  t.now += std::chrono::milliseconds(1);
  // Now 50 ms after the last draw, the pending "a" is drawn.
  window.ProcessPendingEvents();
  EXPECT_EQ(t.Take(), std::string(kErase) + "System:    \nFrom File: a\nTo Folder: \n");
  // Nothing new: nothing drawn, however long it has been.
  t.now += std::chrono::seconds(1);
  window.ProcessPendingEvents();
  EXPECT_EQ(t.Take(), "");
  // An explicit repaint is always drawn.
  window.SetCaption(ValueLabel::kFrom, "b");
  window.Repaint();
  window.Repaint();
  // Both repaints draw, so the second's erase follows straight after the first's rows.
  EXPECT_NE(t.Take().find("From File: b\nTo Folder: \n\x1b[3F\x1b[J"), std::string::npos);
}

TEST(TerminalProgressTest, WideValuesAreCutOnScreenButKeptWhole) {
  // At width 20 the value gets 20 - 11 - 1 = 8 characters: "/srv/mgm".
  Terminal t("", true, 20);
  ProgressWindow& window = t.front_end->Progress();
  std::string folder = "/srv/mgmt/R\xC3\xA9ports/Monthly/";
  window.SetCaption(ValueLabel::kTo, folder);
  window.Show();
  EXPECT_EQ(t.Take(), "System:    \nFrom File: \nTo Folder: /srv/mgm\n");
  // Widened, the terminal shows the whole value.
  t.columns = 80;
  window.Repaint();
  EXPECT_EQ(t.Take(),
            std::string(kErase) + "System:    \nFrom File: \nTo Folder: " + folder + "\n");
  // At width 14 only 14 - 11 - 1 = 2 characters fit, so "/s" is shown and the two-byte character
  // is not reached.
  Terminal narrow("", true, 14);
  narrow.front_end->Progress().SetCaption(ValueLabel::kTo, "/srv/R\xC3\xA9");
  narrow.front_end->Progress().Show();
  EXPECT_EQ(narrow.Take(), "System:    \nFrom File: \nTo Folder: /s\n");
}

}  // namespace
}  // namespace setup

namespace setup {
namespace {

// A name planted to drive root's terminal reaches it only escaped, in the
// progress rows and in a box.
TEST(TerminalEscapesTest, NamesWithControlSequencesNeverReachTheTerminalRaw) {
  // A name carrying a title-setting sequence ended by BEL and a clear-screen sequence.
  const std::string planted = "\x1b]0;owned\x07\x1b[2J.dll";
  Terminal t("\n", true);
  ProgressWindow& window = t.front_end->Progress();
  window.Load();
  window.Show();
  window.SetCaption(ValueLabel::kFrom, planted);
  window.Repaint();
  t.front_end->ShowMessage({"setup", "/srv/" + planted + "\r\n\r\n 2 No such file", Buttons::kOk,
                            Icon::kCritical});
  std::string shown = t.Take();
  // The first "]0;owned" in the output must be the one inside the escaped "\e]0;owned", so no raw
  // copy comes before it.
  EXPECT_EQ(shown.find("]0;owned"), shown.find("\\e]0;owned") + 2) << shown;
  EXPECT_EQ(shown.find('\x07'), std::string::npos);
  EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos);
  // In the box, ESC is shown as "\e" and BEL as "\x07", while the line breaks of the text still
  // come through.
  EXPECT_NE(shown.find("(X) /srv/\\e]0;owned\\x07\\e[2J.dll\n\n 2 No such file"),
            std::string::npos)
      << shown;
}

}  // namespace
}  // namespace setup
