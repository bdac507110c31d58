#include "job/job_surface.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "forms/layout.h"
#include "run_error.h"
#include "testing/keeping_printer.h"

namespace quillmark {
namespace {

class JobSurfaceTest : public ::testing::Test {
 protected:
  KeepingPrinter printer;
  TextMetrics metrics;
  std::ostringstream warnings;
  JobSurface surface{printer, metrics, warnings};
  Layout layout{surface};
};

TEST_F(JobSurfaceTest, AnEndedJobReachesThePrinterWholeWithItsTitle) {
  surface.SetJobTitle("ETP payment summary 4");
  layout.SetFont10Bold();
  layout.MoveCursor(30, 49);
  layout.Print("Jane ");
  layout.Print("Citizen");
  surface.DrawRectangle(69, 107, 40, 7);
  surface.NewPage();
  surface.DrawLine(15, 240, 170, 0);
  EXPECT_TRUE(printer.jobs.empty()) << "nothing goes out before the job ends";
  surface.EndJob();

  ASSERT_EQ(printer.jobs.size(), 1u);
  const Job& job = printer.jobs[0];
  EXPECT_EQ(job.title, "ETP payment summary 4");
  ASSERT_EQ(job.pages.size(), 2u);
  ASSERT_EQ(job.pages[0].items.size(), 3u);
  const PageItem& second = job.pages[0].items[1];
  EXPECT_EQ(second.text, "Citizen");
  EXPECT_FLOAT_EQ(second.x, 30 + metrics.WidthMm({"Times New Roman", 10, true}, "Jane "));
  EXPECT_FLOAT_EQ(second.y, 49);
  EXPECT_EQ(second.font.points, 10);
  EXPECT_TRUE(second.font.bold);
  EXPECT_EQ(job.pages[0].items[2].kind, PageItem::Kind::kRectangle);
  EXPECT_EQ(job.pages[1].items[0].kind, PageItem::Kind::kLine);
  EXPECT_EQ(surface.ended_jobs(), 1);
}

TEST_F(JobSurfaceTest, AnAbandonedJobNeverReachesThePrinter) {
  layout.SetFont10();
  layout.Print("half a page");
  surface.AbandonJob();
  surface.EndJob();
  EXPECT_TRUE(printer.jobs.empty());
  layout.Print("the next record");
  surface.EndJob();
  ASSERT_EQ(printer.jobs.size(), 1u);
  ASSERT_EQ(printer.jobs[0].pages[0].items.size(), 1u)
      << "nothing of the abandoned job is carried over";
}

// A field may be as long as a line of the export file; only what reaches
// onto the paper is laid out, and the surface moves on as if all of it was.
TEST_F(JobSurfaceTest, OnlyTextThatReachesOntoThePaperIsLaidOut) {
  const FontSpec font{"Times New Roman", 10, false};
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Numbered words, so that any run of a few words says where it stood.
  std::string long_text;
  for (int word = 100000; long_text.size() < 1 << 20; ++word)
    long_text += std::to_string(word) + " ";
  std::string long_accents;  // two bytes a character
  while (long_accents.size() < 1 << 20) long_accents += "\u00e9\u00c9";
  const float long_width = metrics.WidthMm(font, long_text);
  struct Case {
    const char* what;
    float x;
    std::string text;
  };
  const Case kCases[] = {
      {"on the paper", 30, "Jane Citizen"},
      {"on the paper to its right edge", 210 - metrics.WidthMm(font, "Citizen"), "Citizen"},
      {"starting on the right edge", 210, "Citizen"},
      {"starting beyond the right edge", 250, "Citizen"},
      {"ending on the left edge", -metrics.WidthMm(font, "Citizen"), "Citizen"},
      {"crossing the right edge", 200, alphabet},
      {"a megabyte from the left margin", 25, long_text},
      {"a megabyte of accented letters", 25, long_accents},
      {"a megabyte right-aligned on x = 130", 130 - long_width, long_text},
      {"a megabyte crossing both edges", -1000, long_text},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    printer.jobs.clear();
    surface.SetFontName(font.name);
    surface.SetFontSize(font.points);
    surface.SetFontBold(font.bold);
    surface.SetCurrentX(c.x);
    surface.SetCurrentY(50);
    surface.Print(c.text);
    const float width = metrics.WidthMm(font, c.text);
    EXPECT_FLOAT_EQ(surface.CurrentX(), c.x + width) << "the position moves past all of it";
    surface.DrawLine(0, 0, 1, 0);  // so that the job goes out in any case
    surface.EndJob();
    ASSERT_EQ(printer.jobs.size(), 1u);
    const std::vector<PageItem>& items = printer.jobs[0].pages[0].items;
    const bool on_paper = c.x < 210 && c.x + width > 0;
    ASSERT_EQ(items.size(), on_paper ? 2u : 1u);
    if (!on_paper) continue;
    const PageItem& item = items[0];
    if (c.x >= 0 && c.x + width <= 210) {
      EXPECT_EQ(item.text, c.text);
      EXPECT_EQ(item.x, c.x);
      continue;
    }
    // A run of the text's own characters, standing where they stood in it.
    std::size_t at = c.text.find(item.text);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(item.text.size(), 2000u);
    // Far from the paper a float holds positions only to a fraction of a
    // millimetre.
    const float slack = 0.01f + std::abs(c.x) * 1e-6f;
    EXPECT_NEAR(item.x, c.x + metrics.WidthMm(font, c.text.substr(0, at)), slack);
    EXPECT_NEAR(item.width, metrics.WidthMm(font, item.text), 0.001);
    // Nothing on the paper is left out: the characters just outside the
    // run lie beyond its edges.
    if (at > 0) {
      EXPECT_LE(item.x, slack) << "the run begins at or before the left edge";
    }
    if (at + item.text.size() < c.text.size()) {
      EXPECT_GE(item.x + item.width, 210 - slack) << "the run ends at or past the right edge";
    }
    EXPECT_LT(item.x + metrics.WidthMm(font, item.text.substr(0, item.text.size() - 2)), 210)
        << "its last character starts on the paper";
  }
}

// Shaping takes far longer than the text grows: a megabyte of Arabic took
// minutes and 160 MB. Right-to-left text and marks that take no room are
// laid out only as far as a page could show them.
TEST_F(JobSurfaceTest, AMegabyteOfShapedTextOrOfMarksIsLaidOutOnlyAsFarAsAPageShows) {
  std::string arabic, marks = "a";
  while (arabic.size() < 1 << 20) arabic += "\u0645\u0631\u062d\u0628\u0627 ";
  while (marks.size() < 1 << 20) marks += "\u064b";
  for (const std::string& text : {arabic, marks}) {
    printer.jobs.clear();
    layout.SetFont10();
    surface.SetCurrentX(20);
    surface.SetCurrentY(50);
    surface.Print(text);
    surface.EndJob();
    ASSERT_EQ(printer.jobs.size(), 1u);
    const PageItem& item = printer.jobs[0].pages[0].items[0];
    EXPECT_LE(item.text.size(), kMaxShapedBytes);
    EXPECT_EQ(text.compare(0, item.text.size(), item.text), 0) << "whole characters from the start";
    EXPECT_LT(item.x + item.width, 215) << "no more than its last character past the edge";
  }
}

// A field's characters that take no room are kept up to a bound per
// character, so that what follows them still reaches the page; a field
// that still holds more than a text item takes says that it was cut.
TEST_F(JobSurfaceTest, MarksNeverHideTheTextAfterThemAndACutFieldIsTold) {
  std::string zero_width, accents = "a", interleaved;
  for (int i = 0; i < 2731; ++i) zero_width += "\u200b";
  for (int i = 0; i < 4100; ++i) accents += "\u0301";
  // Narrow letters in a small size: all of it lies on the paper.
  while (interleaved.size() <= kMaxShapedBytes) interleaved += "i" + zero_width.substr(0, 90);
  struct Case {
    const char* what;
    std::string field;
    bool tail_printed;
  };
  const Case kCases[] = {
      {"2,731 zero-width spaces", zero_width, true},
      {"a letter with 4,100 combining accents", accents, true},
      {"letters, each with 30 zero-width spaces, past a text item's bytes", interleaved, false},
  };
  for (const Case& c : kCases) {
    const Fields fields(std::vector<std::string>{"1", c.field + "VISIBLETAIL"});
    layout.SetFont6();
    surface.SetCurrentX(20);
    surface.SetCurrentY(50);
    layout.PrintField(fields, 1);
    surface.EndJob();
    const PageItem& item = printer.jobs.back().pages[0].items[0];
    const std::vector<JobWarning> warnings = surface.TakeJobWarnings();
    const bool cut_told = std::any_of(warnings.begin(), warnings.end(), [](const JobWarning& w) {
      return w.kind == JobWarning::Kind::kCut && w.field == 1;
    });
    EXPECT_LE(item.text.size(), kMaxShapedBytes) << c.what;
    EXPECT_EQ(item.text.ends_with("VISIBLETAIL"), c.tail_printed) << c.what;
    EXPECT_EQ(cut_told, !c.tail_printed) << c.what;
  }
}

TEST_F(JobSurfaceTest, AJobOfMoreThanAThousandPagesStopsAndNothingOfItGoesOut) {
  layout.SetFont10();
  layout.Print("page 1");
  for (std::size_t page = 2; page <= JobSurface::kMaxPages; ++page) surface.NewPage();
  try {
    surface.NewPage();
    FAIL() << "a page more than a job may have";
  } catch (const RunError& e) {
    EXPECT_STREQ(e.what(), "record needs more than 1000 pages");
  }
  surface.AbandonJob();
  surface.EndJob();
  EXPECT_TRUE(printer.jobs.empty());
}

TEST_F(JobSurfaceTest, TextEntersTheJobAsPrintedAndRightAlignedTextStillEndsOnItsEdge) {
  layout.SetFont10();
  // An accent typed as a combining mark, and control characters.
  const std::string typed =
      "Cafe\u0301 \x01"
      "31,406.00\u0081";
  layout.MoveCursorRightAligned(95, 108, typed);
  layout.Print(typed);
  surface.EndJob();

  ASSERT_EQ(printer.jobs.size(), 1u);
  const PageItem& item = printer.jobs[0].pages[0].items[0];
  EXPECT_EQ(item.text, "Caf\u00E9 31,406.00");
  EXPECT_FLOAT_EQ(item.width, metrics.WidthMm({"Times New Roman", 10, false}, item.text));
  EXPECT_NEAR(item.x + item.width, 95, 1e-4) << "measured as it is printed";
}

TEST_F(JobSurfaceTest, WarnsOnceWhenTheFaceHasOtherWidths) {
  layout.SetFont10();
  EXPECT_EQ(warnings.str(), "") << "Times New Roman resolves to a face with its widths here";
  surface.SetFontName("Courier New");
  surface.SetFontName("Courier New");
  std::string text = warnings.str();
  if (IsTimesMetricCompatible(metrics.ResolvedFamily({"Courier New", 10, false})))
    GTEST_SKIP() << "even Courier New resolves to a Times face here";
  EXPECT_NE(text.find("quillmark: warning: \"Courier New\" resolves to"), std::string::npos)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

}  // namespace
}  // namespace quillmark
