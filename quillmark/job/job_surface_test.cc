#include "job/job_surface.h"

#include <sstream>

#include <gtest/gtest.h>

#include "forms/layout.h"

namespace quillmark {
namespace {

class KeepingPrinter : public Printer {
 public:
  void SelectA4() override {}
  void Prepare() override {}
  void PrintJob(const Job& job) override { jobs.push_back(job); }
  void Finish(bool, std::ostream&, std::ostream&) override {}
  std::vector<Job> jobs;
};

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
