/*
 * Tests AskForPrinter by feeding it a whole input stream and checking both the index it returns
 * and everything it wrote. Ask fixes the title, three entries and first_queue 1, so the PDF entry
 * is the only one no name can choose. The retry message and prompt are matched as literal text.
 */
#include "ui/terminal_dialog.h"

#include <sstream>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// Entry 0 is the PDF printer; entries 1 and 2 are queue names.
const std::vector<std::string> kEntries{"PDF files  ./payroll-NNNN.pdf", "office-laser",
                                        "front-desk"};

struct Answer {
  std::optional<int> choice;
  std::string shown;
};

// default_entry 1 makes office-laser the default, shown as "[2]" since shown numbers are the index
// plus one.
Answer Ask(const std::string& input, int default_entry = 1) {
  std::istringstream in(input);
  std::ostringstream out;
  Answer a;
  a.choice =
      AskForPrinter(in, out, "Select Printer For PAYGW Summaries", kEntries, default_entry, 1);
  a.shown = out.str();
  return a;
}

TEST(TerminalDialogTest, ShowsTheTitleTheEntriesAndThePrompt) {
  EXPECT_EQ(Ask("2\n").shown,
            "Select Printer For PAYGW Summaries\n"
            "  1) PDF files  ./payroll-NNNN.pdf\n"
            "  2) office-laser (default)\n"
            "  3) front-desk\n"
            "Printer [2]: ");
  EXPECT_NE(Ask("\n", 0).shown.find("  1) PDF files  ./payroll-NNNN.pdf (default)\n"),
            std::string::npos);
  EXPECT_NE(Ask("\n", 0).shown.find("Printer [1]: "), std::string::npos);
}

TEST(TerminalDialogTest, AQueuesStateStandsAfterItsName) {
  std::istringstream in("\n");
  std::ostringstream out;
  // notes[0] is empty, so the PDF entry gets no brackets; the default entry's note follows
  // "default" after a comma.
  std::optional<int> choice = AskForPrinter(in, out, "Select Printer For PAYGW Summaries", kEntries,
                                            2, 1, {"", "stopped: toner low", "rejecting jobs"});
  EXPECT_EQ(choice, 2);
  EXPECT_EQ(out.str(),
            "Select Printer For PAYGW Summaries\n"
            "  1) PDF files  ./payroll-NNNN.pdf\n"
            "  2) office-laser (stopped: toner low)\n"
            "  3) front-desk (default, rejecting jobs)\n"
            "Printer [3]: ");
  std::istringstream by_name("office-laser\n");
  EXPECT_EQ(AskForPrinter(by_name, out, "T", kEntries, 0, 1, {"", "stopped", ""}), 1)
      << "the name without its state chooses it";
}

TEST(TerminalDialogTest, ANumberChoosesItsEntry) {
  EXPECT_EQ(Ask("1\n").choice, 0);
  EXPECT_EQ(Ask("3\n").choice, 2);
  // Leading zeros are allowed: "003" reads as 3 and gives index 2.
  EXPECT_EQ(Ask("003\n").choice, 2);
  EXPECT_EQ(Ask("  2 \r\n").choice, 1) << "blanks and a carriage return do not count";
  EXPECT_EQ(Ask("3").choice, 2) << "a last line without a newline counts";
}

TEST(TerminalDialogTest, AnEmptyLineChoosesTheDefault) {
  EXPECT_EQ(Ask("\n", 1).choice, 1);
  // Blanks and a carriage return trim to an empty line, which takes the default.
  EXPECT_EQ(Ask(" \r\n", 0).choice, 0);
}

TEST(TerminalDialogTest, CancelAndTheEndOfInputCancel) {
  // The empty input is end of input before any answer, which cancels like "c".
  for (const char* input : {"c\n", "C\n", "cancel\n", "Cancel\n", " CANCEL \r\n", ""})
    EXPECT_EQ(Ask(input).choice, std::nullopt) << '"' << input << '"';
}

TEST(TerminalDialogTest, AnythingElseAsksAgain) {
  const std::string again =
      "Please answer with a number from 1 to 3, or c to cancel.\nPrinter [2]: ";
  // Eight answers are rejected before "3": 0 and 4 are out of range, x, -1, +1 and 1.0 are no
  // number, "can" is not a cancel word, and the long number exceeds any int. Each prints the retry
  // message once.
  Answer a = Ask("0\n4\nx\n-1\n+1\n1.0\ncan\n99999999999999999999999\n3\n");
  EXPECT_EQ(a.choice, 2);
  std::size_t asked = 0;
  for (std::size_t at = a.shown.find(again); at != std::string::npos;
       at = a.shown.find(again, at + 1))
    ++asked;
  EXPECT_EQ(asked, 8u);
  EXPECT_EQ(Ask("nonsense\n").choice, std::nullopt) << "then the end of input cancels";
}

// stdin may be a file of any size: an answer is a short line, and a longer
// one is no answer, however it would read trimmed.
TEST(TerminalDialogTest, ALineTooLongForAnAnswerAsksAgain) {
  const std::string again =
      "Please answer with a number from 1 to 3, or c to cancel.\nPrinter [2]: ";
  struct Case {
    const char* what;
    std::string input;
    std::optional<int> choice;
    bool asked_again;
  };
  // 500 blanks plus "3" is still short enough to be an answer; 600 blanks is too long, so its 3 is
  // ignored and the next line's 1 gives index 0. A long line is dropped whole and reading goes on
  // after it.
  const Case kCases[] = {
      {"a number after 500 blanks", std::string(500, ' ') + "3\n", 2, false},
      {"a number after 600 blanks, then 1", std::string(600, ' ') + "3\n1\n", 0, true},
      {"a megabyte of NUL bytes, then 3", std::string(1 << 20, '\0') + "\n3\n", 2, true},
      {"a megabyte of NUL bytes to the end", std::string(1 << 20, '\0'), std::nullopt, true},
  };
  for (const Case& c : kCases) {
    Answer a = Ask(c.input);
    EXPECT_EQ(a.choice, c.choice) << c.what;
    EXPECT_EQ(a.shown.find(again) != std::string::npos, c.asked_again) << c.what;
  }
}

TEST(TerminalDialogTest, AnEntrysControlCharactersAreShownEscaped) {
  std::istringstream in("1\n");
  std::ostringstream out;
  AskForPrinter(in, out, "Select", {"PDF files  ./pay\nroll\x1b[2J-NNNN.pdf", "office-laser"}, 0,
                1);
  // The line feed shows as \n and ESC as \x1b, while the printable "[2J" stays as it is.
  EXPECT_NE(out.str().find("  1) PDF files  ./pay\\nroll\\x1b[2J-NNNN.pdf (default)\n"),
            std::string::npos)
      << out.str();
}

TEST(TerminalDialogTest, AQueueNameChoosesItsQueueExactlyThenIgnoringCase) {
  // "Front-Desk" and "front-desk" match exactly, but any other casing equals both ignoring case
  // and is refused; the entry named "2" loses to the number 2.
  const std::vector<std::string> entries{"PDF files  ./payroll-NNNN.pdf",
                                         "office-laser",
                                         "Front-Desk",
                                         "front-desk",
                                         "Reception",
                                         "2"};
  struct Case {
    const char* input;
    std::optional<int> choice;
  };
  // clang-format off
  const Case cases[] = {
      {"office-laser\n",      1},
      {"  OFFICE-LASER \r\n", 1},
      {"Front-Desk\n",        2},
      {"front-desk\n",        3},
      {"FRONT-DESK\n",        std::nullopt},  // two queues: asks again, then the end
      {"reception\n",         4},
      {"2\n",                 1},             // a number names its entry
      {"7\n",                 std::nullopt},
      {"PDF files\n",         std::nullopt},  // the PDF printer has no queue name
      {"office\n",            std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    // Each input is a single line, so a rejected answer meets end of input and returns nothing.
    EXPECT_EQ(AskForPrinter(in, out, "Select", entries, 0, 1), c.choice) << c.input;
  }
}

}  // namespace
}  // namespace quillmark
