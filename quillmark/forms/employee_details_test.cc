/*
 * Runs PrintEmployeeDetails against a RecordingSurface and checks the result in millimetres. The
 * surface keeps each text, rectangle, page break and job end with its job, page, position and
 * font. Records are FixedFields with a list appended. SheetTexts lists the 23 texts every sheet
 * begins with, and the fixture's helpers split the recorded texts of job 0 on a page into that
 * fixed part and the list after it. The tests cover where the fixed part and the rows land, which
 * field opens a section, what is left printed when a record is short or ends on a name, and how
 * rows, headings and markers spread over further pages.
 */
#include "forms/employee_details.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/documents.h"
#include "run_error.h"
#include "testing/recording_surface.h"

namespace quillmark {
namespace {

// Positions are compared to within a hundredth of a millimetre.
constexpr float kMm = 0.01f;
constexpr float kContinues = -1;  // x: right where the text before ended

// A type 2 record: distinct values in fields 1 to 11, then the list.
std::vector<std::string> FixedFields() {
  // The values are distinct, so a text out of place shows which field it came from; index 11 is
  // the first section heading.
  return {"2",
          "Employee Details 2024",
          "Harbour Rowing Club",
          "12 345 678 901",
          "123 456 782",
          "Citizen",
          "Jane",
          "Mary",
          "1 Wharf St",
          "Balmain",
          "NSW 2041",
          "Earnings"};
}

// Builds the fixed part followed by the given list, which therefore starts at field 12.
Fields Record(const std::vector<std::string>& list) {
  std::vector<std::string> pieces = FixedFields();
  pieces.insert(pieces.end(), list.begin(), list.end());
  return Fields(pieces);
}

// n items named "Item 1" to "Item n", each with an amount.
std::vector<std::string> Items(int first, int last) {
  std::vector<std::string> list;
  for (int k = first; k <= last; ++k) {
    list.push_back("Item " + std::to_string(k));
    list.push_back(std::to_string(k) + ".00");
  }
  return list;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One text a sheet should print: its text, its top-left in mm (x may be kContinues), its size in
// points and its weight.
struct Expected {
  std::string text;
  float x, y;
  float points;
  bool bold;
};

// What every sheet prints before its list, in order.
std::vector<Expected> SheetTexts(const std::string& heading) {
  // The footer comes first because the sheet draws it before the texts above it. It is two texts,
  // the second continuing the first. The heading is entry 23, the last, and the list begins after
  // it.
  return {
      {"Printed by Tarnwick Computers Pty. Ltd. - ", 25, 211, 8, true},
      {"Employee Management System Version 3.0", kContinues, 211, 8, true},
      {"Employee Details 2024", 55, 20, 12, true},
      {"Employer Name", 25, 30, 10, false},
      {"Employer ABN", 145, 30, 10, false},
      {"Harbour Rowing Club", 25, 35, 10, true},
      {"12 345 678 901", 145, 35, 10, true},
      {"Employee Details", 25, 45, 10, true},
      {"Tax File Number", 25, 50, 10, false},
      {"123 456 782", 25, 55, 10, true},
      {"Surname", 25, 62, 10, false},
      {"Given Names", 115, 62, 10, false},
      {"Citizen", 25, 67, 10, true},
      {"Jane", 115, 67, 10, true},
      {" ", kContinues, 67, 10, true},
      {"Mary", kContinues, 67, 10, true},
      {"Address", 25, 74, 10, false},
      {"1 Wharf St", 25, 79, 10, true},
      {", ", kContinues, 79, 10, true},
      {"Balmain", kContinues, 79, 10, true},
      {"  ", kContinues, 79, 10, true},
      {"NSW 2041", kContinues, 79, 10, true},
      {heading, 85, 99, 12, true},
  };
}

class EmployeeDetailsTest : public ::testing::Test {
 protected:
  // The texts of the first job on one page, in the order they were drawn.
  std::vector<Recorded> Page(int page) const {
    std::vector<Recorded> out;
    for (const Recorded& r : surface.texts())
      if (r.job == 0 && r.page == page) out.push_back(r);
    return out;
  }

  // The texts after the fixed part of a page.
  std::vector<Recorded> ListOnPage(int page) const {
    // Every page begins with the same number of fixed texts, so the list is everything after them.
    // A page with no more texts than that has an empty list.
    std::vector<Recorded> texts = Page(page);
    std::size_t fixed = SheetTexts("").size();
    if (texts.size() <= fixed) return {};
    return {texts.begin() + static_cast<long>(fixed), texts.end()};
  }

  int Count(Recorded::Kind kind) const {
    int n = 0;
    for (const Recorded& r : surface.operations()) n += r.kind == kind;
    return n;
  }

  // Every sheet: the frame, then the fixed texts with heading in field 11's place.
  void ExpectSheet(int page, const std::string& heading) {
    SCOPED_TRACE("page " + std::to_string(page));
    int frames = 0;
    for (const Recorded& r : surface.operations()) {
      if (r.page != page || r.kind != Recorded::Kind::kRectangle) continue;
      ++frames;
      EXPECT_NEAR(r.x, 20, kMm);
      EXPECT_NEAR(r.y, 15, kMm);
      EXPECT_NEAR(r.width, 155, kMm);
      EXPECT_NEAR(r.height, 200, kMm);
    }
    EXPECT_EQ(frames, 1);
    std::vector<Expected> want = SheetTexts(heading);
    std::vector<Recorded> got = Page(page);
    ASSERT_GE(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
      SCOPED_TRACE(want[k].text);
      EXPECT_EQ(got[k].text, want[k].text);
      float x = want[k].x == kContinues ? got[k - 1].right() : want[k].x;
      EXPECT_NEAR(got[k].x, x, kMm);
      EXPECT_NEAR(got[k].y, want[k].y, kMm);
      EXPECT_EQ(got[k].font.name, "Times New Roman");
      EXPECT_EQ(got[k].font.points, want[k].points);
      EXPECT_EQ(got[k].font.bold, want[k].bold);
    }
  }

  // An item row: the name at (60, y), the amount ending at x = 130.
  void ExpectItem(const Recorded& name, const Recorded& amount, const std::string& name_text,
                  float y) {
    SCOPED_TRACE(name_text);
    EXPECT_EQ(name.text, name_text);
    EXPECT_NEAR(name.x, 60, kMm);
    EXPECT_NEAR(name.y, y, kMm);
    EXPECT_EQ(name.font.points, 10);
    EXPECT_TRUE(name.font.bold);
    EXPECT_NEAR(amount.right(), 130, kMm);
    EXPECT_NEAR(amount.y, y, kMm);
    EXPECT_EQ(amount.font.points, 10);
    EXPECT_TRUE(amount.font.bold);
  }

  void ExpectHeading(const Recorded& r, float y) {
    EXPECT_EQ(r.text, "Deductions");
    EXPECT_NEAR(r.x, 85, kMm);
    EXPECT_NEAR(r.y, y, kMm);
    EXPECT_EQ(r.font.points, 12);
    EXPECT_TRUE(r.font.bold);
  }

  RecordingSurface surface;
  Layout layout{surface};
};

TEST_F(EmployeeDetailsTest, FixedPartStandsWhereTheFormPutsItAndTheJobEnds) {
  // Moving the cursor first shows that the sheet starts from its own reset, not from where the
  // layout was left.
  layout.MoveCursor(33, 44);  // whatever an earlier document left
  PrintEmployeeDetails(layout, Record({}));
  ExpectSheet(0, "Earnings");
  // An empty list adds nothing after the heading, and the job still ends as the last operation.
  EXPECT_EQ(Page(0).size(), SheetTexts("").size());  // an empty list
  EXPECT_EQ(Count(Recorded::Kind::kNewPage), 0);
  EXPECT_EQ(surface.ended_jobs(), 1);
  EXPECT_EQ(surface.operations().back().kind, Recorded::Kind::kEndJob);
}

TEST_F(EmployeeDetailsTest, SeparatorsArePrintedAroundEmptyFields) {
  std::vector<std::string> pieces = FixedFields();
  pieces[7] = "";
  pieces[9] = "";
  pieces[10] = "";
  PrintEmployeeDetails(layout, Fields(pieces));
  std::vector<Recorded> texts = Page(0);
  // Field 6, one blank, then the empty field 7.
  EXPECT_EQ(texts[13].text, "Jane");
  EXPECT_EQ(texts[14].text, " ");
  EXPECT_NEAR(texts[14].x, texts[13].right(), kMm);
  EXPECT_GT(texts[14].width, 0);
  EXPECT_EQ(texts[15].text, "");
  // Field 8, ", ", nothing, two blanks, nothing: the line keeps its width.
  EXPECT_EQ(texts[18].text, ", ");
  EXPECT_EQ(texts[20].text, "  ");
  EXPECT_NEAR(texts[20].x, texts[18].right(), kMm);
  EXPECT_NEAR(texts[21].x, texts[20].right(), kMm);
  // The empty fields take no width but the separators do, so the empty field 10 still starts more
  // than 2.4 mm to the right of field 8's end.
  EXPECT_GT(texts[21].x, texts[17].right() + 3 * 0.8);
}

TEST_F(EmployeeDetailsTest, OneItemIsOneRowEndingAt130) {
  PrintEmployeeDetails(layout, Record({"Salary", "1,000.00"}));
  std::vector<Recorded> list = ListOnPage(0);
  ASSERT_EQ(list.size(), 2u);
  // The first row's top is 104 mm, the row position the sheet leaves.
  ExpectItem(list[0], list[1], "Salary", 104);
  EXPECT_EQ(list[1].text, "1,000.00");
  EXPECT_EQ(surface.ended_jobs(), 1);
}

TEST_F(EmployeeDetailsTest, DeductionsOpensASectionInTheHeadingColumn) {
  PrintEmployeeDetails(layout, Record({"A", "1.00", "Deductions", "B", "2.00"}));
  std::vector<Recorded> list = ListOnPage(0);
  ASSERT_EQ(list.size(), 5u);
  // Traced: A at 104 leaves the row position at 109. A row at 119 fits under a heading, so the
  // heading goes at 114 and B at 119.
  ExpectItem(list[0], list[1], "A", 104);
  ExpectHeading(list[2], 114);
  ExpectItem(list[3], list[4], "B", 119);
}

TEST_F(EmployeeDetailsTest, DeductionsFirstStandsUnderTheFirstHeading) {
  PrintEmployeeDetails(layout, Record({"Deductions", "Union", "12.00"}));
  std::vector<Recorded> list = ListOnPage(0);
  ASSERT_EQ(list.size(), 3u);
  // With the marker first, the row position is 104, so the heading goes at 109 and the first row
  // at 114.
  ExpectHeading(list[0], 109);
  ExpectItem(list[1], list[2], "Union", 114);
}

TEST_F(EmployeeDetailsTest, OnlyTheExactWordInANamePlaceIsAHeading) {
  // Only a name-place field exactly equal to "Deductions" opens a section. Lower case and a
  // trailing blank make ordinary names, and "Deductions" as Fee's amount is printed as an amount.
  PrintEmployeeDetails(layout, Record({"deductions", "1.00", "Deductions ", "2.00", "Fee",
                                       "Deductions", "C", "3.00"}));
  std::vector<Recorded> list = ListOnPage(0);
  ASSERT_EQ(list.size(), 8u);
  ExpectItem(list[0], list[1], "deductions", 104);
  ExpectItem(list[2], list[3], "Deductions ", 109);
  ExpectItem(list[4], list[5], "Fee", 114);
  EXPECT_EQ(list[5].text, "Deductions");
  ExpectItem(list[6], list[7], "C", 119);
}

TEST_F(EmployeeDetailsTest, IsTheDocumentOfRecordTypeTwo) {
  const Document* document = DocumentForType(2);
  ASSERT_NE(document, nullptr);
  EXPECT_STREQ(document->name, "employee details sheet");
  EXPECT_EQ(document->print, &PrintEmployeeDetails);
}

TEST_F(EmployeeDetailsTest, NameWithoutAmountStopsAfterPrintingTheName) {
  // Bonus is printed at 109 before reading its amount throws, so the sheet shows the name and the
  // job stays unended.
  EXPECT_THROW(PrintEmployeeDetails(layout, Record({"A", "1.00", "Bonus"})), RunError);
  std::vector<Recorded> list = ListOnPage(0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].text, "Bonus");
  EXPECT_NEAR(list[2].y, 109, kMm);
  EXPECT_EQ(surface.ended_jobs(), 0);
}

TEST_F(EmployeeDetailsTest, EmptyLastFieldInANamePlaceStopsLikeAName) {
  // A line that ends with a tab.
  EXPECT_THROW(PrintEmployeeDetails(layout, Record({"A", "1.00", ""})), RunError);
  EXPECT_EQ(surface.ended_jobs(), 0);
}

TEST_F(EmployeeDetailsTest, ShortRecordStopsAtTheFirstMissingField) {
  std::vector<std::string> pieces = FixedFields();
  // Without field 11 the sheet prints everything up to field 10 and throws on the heading, leaving
  // one text fewer than the fixed part.
  pieces.pop_back();  // no field 11
  EXPECT_THROW(PrintEmployeeDetails(layout, Fields(pieces)), RunError);
  std::vector<Recorded> texts = Page(0);
  ASSERT_EQ(texts.size(), SheetTexts("").size() - 1);
  EXPECT_EQ(texts.back().text, "NSW 2041");
  EXPECT_EQ(surface.ended_jobs(), 0);

  RecordingSurface other;
  Layout other_layout(other);
  // With only two fields the call throws before the sheet is complete, again without ending the
  // job.
  EXPECT_THROW(PrintEmployeeDetails(other_layout, Fields({"2", "Title"})), RunError);
  EXPECT_EQ(other.ended_jobs(), 0);
}

// The page break.

TEST_F(EmployeeDetailsTest, TwentyOneRowsFillAPage) {
  // 21 rows end at 104 + 20 × 5 = 204, the lowest row top allowed, so no page break follows.
  PrintEmployeeDetails(layout, Record(Items(1, 21)));
  std::vector<Recorded> list = ListOnPage(0);
  ASSERT_EQ(list.size(), 42u);
  ExpectItem(list[40], list[41], "Item 21", 204);
  EXPECT_EQ(Count(Recorded::Kind::kNewPage), 0);
  EXPECT_EQ(surface.ended_jobs(), 1);
}

TEST_F(EmployeeDetailsTest, TheTwentySecondRowStartsAFullSheetUnderTheFirstHeading) {
  // Row 22 would stand at 209, past 204, so a new page begins with a full sheet, still headed by
  // field 11, and puts the row at 104.
  PrintEmployeeDetails(layout, Record(Items(1, 22)));
  ASSERT_EQ(Count(Recorded::Kind::kNewPage), 1);
  EXPECT_EQ(ListOnPage(0).size(), 42u);
  ExpectSheet(0, "Earnings");
  ExpectSheet(1, "Earnings");
  std::vector<Recorded> list = ListOnPage(1);
  ASSERT_EQ(list.size(), 2u);
  ExpectItem(list[0], list[1], "Item 22", 104);
  EXPECT_EQ(surface.ended_jobs(), 1);
}

TEST_F(EmployeeDetailsTest, AfterAMarkerFurtherPagesShowDeductions) {
  // Traced: rows 1 to 5 stand at 104 to 124 and leave 129. A row at 139 fits, so the heading goes
  // at 134 and items 6 to 19 fill 139 to 204. Item 20 opens page 2, headed Deductions, where items
  // 20 to 40 fill 104 to 204 with no third page.
  PrintEmployeeDetails(layout, Record(Concat(Concat(Items(1, 5), {"Deductions"}), Items(6, 40))));
  ASSERT_EQ(Count(Recorded::Kind::kNewPage), 1);
  ExpectSheet(0, "Earnings");
  ExpectSheet(1, "Deductions");
  std::vector<Recorded> first = ListOnPage(0);
  ExpectHeading(first[10], 134);
  // Five rows, the heading (two rows' worth), then rows at 139 to 204.
  ASSERT_EQ(first.size(), 10u + 1u + 28u);
  ExpectItem(first[11], first[12], "Item 6", 139);
  ExpectItem(first[37], first[38], "Item 19", 204);
  std::vector<Recorded> second = ListOnPage(1);
  ASSERT_FALSE(second.empty());
  ExpectItem(second[0], second[1], "Item 20", 104);
}

TEST_F(EmployeeDetailsTest, HeadingWithRoomForOneRowStaysAtTheFoot) {
  // After 18 rows the next row would be at 194: heading at 199, row at 204.
  PrintEmployeeDetails(layout, Record(Concat(Concat(Items(1, 18), {"Deductions"}), Items(19, 20))));
  // The heading and item 19 stay on page 1. Item 20 would stand at 209, so it opens page 2, whose
  // sheet heading is already Deductions.
  std::vector<Recorded> first = ListOnPage(0);
  ASSERT_EQ(first.size(), 36u + 3u);
  ExpectHeading(first[36], 199);
  ExpectItem(first[37], first[38], "Item 19", 204);
  ExpectSheet(1, "Deductions");
  std::vector<Recorded> second = ListOnPage(1);
  ASSERT_EQ(second.size(), 2u);
  ExpectItem(second[0], second[1], "Item 20", 104);
}

TEST_F(EmployeeDetailsTest, HeadingWithoutRoomForARowMovesToTheNextPage) {
  // After 19 rows the next row would be at 199: no room under a heading.
  PrintEmployeeDetails(layout, Record(Concat(Concat(Items(1, 19), {"Deductions"}), Items(20, 21))));
  std::vector<Recorded> first = ListOnPage(0);
  ASSERT_EQ(first.size(), 38u);  // the 19 rows, no heading
  ASSERT_EQ(Count(Recorded::Kind::kNewPage), 1);
  // The marker is not printed in page 1's list; page 2's sheet heading takes its place.
  ExpectSheet(1, "Deductions");
  std::vector<Recorded> second = ListOnPage(1);
  ASSERT_EQ(second.size(), 4u);  // the marker became the page's heading
  ExpectItem(second[0], second[1], "Item 20", 104);
  ExpectItem(second[2], second[3], "Item 21", 109);
}

TEST_F(EmployeeDetailsTest, MarkerEndingTheListFollowsTheSameRule) {
  // After 18 rows the heading at 199 still has room for a row at 204, as in the test above.
  PrintEmployeeDetails(layout, Record(Concat(Items(1, 18), {"Deductions"})));
  EXPECT_EQ(Count(Recorded::Kind::kNewPage), 0);
  ExpectHeading(ListOnPage(0).back(), 199);

  RecordingSurface other;
  Layout other_layout(other);
  // After 19 rows the marker forces a new page, so the job's last text is page 2's sheet heading
  // at 99, and the job still ends.
  PrintEmployeeDetails(other_layout, Record(Concat(Items(1, 19), {"Deductions"})));
  std::vector<Recorded> texts = other.texts();
  EXPECT_EQ(texts.back().text, "Deductions");
  EXPECT_EQ(texts.back().page, 1);
  EXPECT_NEAR(texts.back().y, 99, kMm);
  EXPECT_EQ(other.ended_jobs(), 1);
}

TEST_F(EmployeeDetailsTest, LongListPrintsEveryItemOnceAndNothingBelowTheLastRow) {
  std::vector<std::string> list = Items(1, 20);
  list.push_back("Deductions");
  list = Concat(list, Items(21, 45));
  list.push_back("Deductions");
  list = Concat(list, Items(46, 60));
  // Two markers split the list. Every item name must appear once across all pages, no list text
  // may stand below the lowest row top, and both further pages must be headed Deductions.
  PrintEmployeeDetails(layout, Record(list));

  std::multiset<std::string> names;
  int pages = Count(Recorded::Kind::kNewPage) + 1;
  for (int page = 0; page < pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    for (const Recorded& r : ListOnPage(page)) {
      // Headings are 12 points at x 85 and amounts are right-aligned to 130, so this filter counts
      // only item names.
      if (r.font.points == 10 && r.x > 59.99f && r.x < 60.01f) names.insert(r.text);
      EXPECT_LE(r.y, 204 + kMm);
    }
  }
  for (int k = 1; k <= 60; ++k) EXPECT_EQ(names.count("Item " + std::to_string(k)), 1u) << k;
  EXPECT_EQ(names.size(), 60u);
  // 20 rows, heading and 1 row | 21 rows | 3 rows, heading and 15 rows.
  EXPECT_EQ(pages, 3);
  ExpectSheet(1, "Deductions");
  ExpectSheet(2, "Deductions");
  EXPECT_EQ(surface.ended_jobs(), 1);
  // One job, ended once, across all three pages.
  EXPECT_EQ(Count(Recorded::Kind::kEndJob), 1);
}

}  // namespace
}  // namespace quillmark
