/*
 * Tests CheckJob on jobs drawn by the real forms: a Layout draws through a JobSurface into a
 * KeepingPrinter, and the job it kept is checked against an expected list of warnings. Most cases
 * take a record of the bundled sample export, change one field and compare the whole list, so they
 * pin down both which warnings appear and their order. The fixture's surface and printer live for
 * the whole test, so each record adds one more job to the printer.
 */
#include "job/job_warnings.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/etp.h"
#include "forms/etp_fields.h"
#include "forms/layout.h"
#include "forms/payg.h"
#include "forms/payg_fields.h"
#include "job/job_surface.h"
#include "testing/keeping_printer.h"

namespace quillmark {

// For failures gtest can show.
void PrintTo(const JobWarning& w, std::ostream* os) {
  *os << "{kind " << static_cast<int>(w.kind) << ", field " << w.field << ", characters";
  // Code points are written in hex, and decimal is set back so the stream is not left in hex after
  // the loop.
  for (char32_t c : w.characters) *os << ' ' << std::hex << static_cast<unsigned>(c) << std::dec;
  *os << ", \"" << w.other_text << "\"}";
}

namespace {

using Kind = JobWarning::Kind;
using Warnings = std::vector<JobWarning>;

// The fields of a line of the bundled sample (from 1).
std::vector<std::string> SampleFields(int line_number) {
  // Binary mode keeps the '\r' of each line end, which getline splits on below.
  std::ifstream in(std::string(QUILLMARK_SOURCE_DIR) + "/examples/payroll-export.txt",
                   std::ios::binary);
  std::string line;
  // Reads line_number lines and keeps only the last: each read stops at '\r' and the '\n' after it
  // is skipped.
  for (int i = 0; i < line_number; ++i) std::getline(in, line, '\r'), in.ignore(1, '\n');
  std::vector<std::string> fields;
  std::stringstream pieces(line);
  for (std::string piece; std::getline(pieces, piece, '\t');) fields.push_back(piece);
  // getline yields nothing after a final tab, so that empty last field is added by hand: "a\tb\t"
  // gives "a", "b" and "".
  if (line.ends_with('\t')) fields.emplace_back();
  return fields;
}

class JobWarningsTest : public ::testing::Test {
 protected:
  // The job of one record as the run draws it.
  const Job& Draw(void (*print)(Layout&, const Fields&), std::vector<std::string> fields) {
    // The form ends its own job, so the record's job is the printer's last one; the reference must
    // be used before the next Draw adds another job.
    print(layout_, Fields(std::move(fields)));
    return printer_.jobs.back();
  }

  TextMetrics metrics_;
  KeepingPrinter printer_;
  std::ostringstream font_warnings_;
  JobSurface surface_{printer_, metrics_, font_warnings_};
  Layout layout_{surface_};
};

// Characters no face has: a private-use one and an unassigned one (which
// emoji are drawable depends on the faces installed; DejaVu Sans has some).
TEST_F(JobWarningsTest, WhatARecordsFieldsDoOnThePageIsTold) {
  const std::vector<std::string> payg = SampleFields(1);
  ASSERT_EQ(payg[payg::kPayeeAddress], "14 Wattle Grove");
  struct Case {
    const char* what;
    int field;  // of the sample's first PAYG record, changed to text
    std::string text;
    Warnings expected;
    // Left as {} for the printer area CheckJob gets by default; only the last case narrows it.
    PageArea area = {};
  };
  const std::string payer_name(2000, 'B');
  const std::string surname_to_the_edge(300, 'W');
  // clang-format off
  const Case kCases[] = {
    {"the sample's record as it is", payg::kYearEnding, "2008", {}},
    {"characters no face has in the first given name", payg::kPayeeFirstGivenName,
     "Helen\U0010FFFD\u0378\U0010FFFD",
     {{Kind::kUndrawable, payg::kPayeeFirstGivenName, U"\U0010FFFD\u0378", {}}}},
    {"such a character in the surname, last on the name line", payg::kPayeeSurname,
     "MARSHALL \U0010FFFD",
     {{Kind::kUndrawable, payg::kPayeeSurname, U"\U0010FFFD", {}}}},
    {"a 64-character address", payg::kPayeeAddress,
     "Unit 14, Bellbrook Heights Retirement Village, 1402 Pacific Hwy",
     {{Kind::kOverlap, payg::kPayeeAddress, {}, "* refer to TaxPack"}}},
    {"a 2,000-character payer name", payg::kPayerName, payer_name,
     {{Kind::kPastEdge, payg::kPayerName, {}, {}}}},
    {"a surname to the edge, over two lines of the notice", payg::kPayeeSurname, surname_to_the_edge,
     {{Kind::kPastEdge, payg::kPayeeSurname, {}, {}},
      {Kind::kOverlap, payg::kPayeeSurname, {}, "For more information on whether you have to lodge, or"},
      {Kind::kOverlap, payg::kPayeeSurname, {}, "about this payment and how it is taxed, you can:"}}},
    {"an amount too long for its place, right-aligned", payg::kTotalTaxWithheld,
     "1,234,567,890,123,456.00",
     {{Kind::kOverlap, payg::kTotalTaxWithheld, {}, "TOTAL TAX WITHHELD"}}},
    {"a field into the next field: one warning for the pair", payg::DetailField(0, 0),
     "Allowances and reimbursements",
     {{Kind::kOverlap, payg::DetailField(0, 0), {}, "Tool allowance"}}},
    {"on A4, a type that ends 15 mm short of the paper's edge", payg::kLumpSumAType, "RRRRRR", {}},
    {"the same past a printable area 200 mm wide", payg::kLumpSumAType, "RRRRRR",
     {{Kind::kPastEdge, payg::kLumpSumAType, {}, {}}}, {200, 287}},
  };
  // clang-format on
  for (const Case& c : kCases) {
    std::vector<std::string> fields = payg;
    // Every other field stays as the sample has it, so a case's warnings come from its one changed
    // field.
    fields[c.field] = c.text;
    // A fresh job per case; equality checks the warnings' kinds, fields, characters, other texts
    // and their order together.
    EXPECT_EQ(CheckJob(Draw(&PrintPaygSummary, fields), c.area, metrics_), c.expected) << c.what;
  }
}

TEST_F(JobWarningsTest, ALongAddressThatStaysClearOfOtherTextGivesNone) {
  std::vector<std::string> fields = SampleFields(1);
  fields[payg::kPayeeAddress] = "Unit 14, Bellbrook Heights Village, 1402 Pacific Highway";
  const Job& job = Draw(&PrintPaygSummary, fields);
  // Guards the case's point: the address is long, yet its ink still stops short of the notice
  // beside it.
  EXPECT_GT(metrics_.WidthMm({"Times New Roman", 10, false}, fields[payg::kPayeeAddress]), 80)
      << "as long as the room before the notice (85 mm) allows";
  EXPECT_EQ(CheckJob(job, {}, metrics_), Warnings{});
}

// An ETP summary prints every field twice, once on each copy; the user is
// told once.
TEST_F(JobWarningsTest, AFieldOnBothCopiesOfAnEtpSummaryIsToldOnce) {
  std::vector<std::string> fields = SampleFields(5);
  ASSERT_EQ(fields[etp::kPayeeSurname], "KELLY");
  // The same character lands on both copies, one per page; CheckJob keeps one warning because the
  // two are equal.
  fields[etp::kPayeeSurname] = "KELLY \U0010FFFD";
  const Job& job = Draw(&PrintEtpSummary, fields);
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(CheckJob(job, {}, metrics_),
            (Warnings{{Kind::kUndrawable, etp::kPayeeSurname, U"\U0010FFFD", {}}}));
}

// A field that reaches below the printable area's bottom edge, or above its
// top, is cut off by the paper or the printer as surely as one past a side.
TEST_F(JobWarningsTest, AFieldPastTheTopOrBottomEdgeIsTold) {
  struct Case {
    const char* what;
    float y;
    PageArea area;
    bool told;
  };
  // clang-format off
  const Case kCases[] = {
    {"a line 10 mm above the foot of A4", 287, {}, false},
    {"a line whose descent reaches below A4", 295, {}, true},
    {"a line clear of A4's foot but below a printer's 283 mm", 281, {210, 283}, true},
    {"a line starting above the top edge", -1, {}, true},
  };
  // clang-format on
  const Fields fields(std::vector<std::string>{"1", "MARSHALL"});
  // The same surface serves every case, and each EndJob sends a new job, so each check reads the
  // printer's last job.
  for (const Case& c : kCases) {
    layout_.SetFont10();
    surface_.SetCurrentX(20);
    // y is the line's top; its box reaches down by the face's ascent plus descent, so a line at
    // 295 reaches past A4's 297 mm foot.
    surface_.SetCurrentY(c.y);
    // Printed as a field, not as plain text, so the check judges it; element 0 ("1") is the record
    // type, and field 1 is "MARSHALL".
    layout_.PrintField(fields, 1);
    surface_.EndJob();
    const Warnings expected = c.told ? Warnings{{Kind::kPastEdge, 1, {}, {}}} : Warnings{};
    EXPECT_EQ(CheckJob(printer_.jobs.back(), c.area, metrics_), expected) << c.what;
  }
}

}  // namespace
}  // namespace quillmark
