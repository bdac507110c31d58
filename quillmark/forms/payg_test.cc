/*
 * Checks PrintPaygSummary by running it against a RecordingSurface and comparing the recorded
 * drawing operations with the printed form. PaygFields builds one export record with distinct
 * texts, and StandardPage lists every item in the order it is expected to be drawn. ExpectPage
 * walks both lists together, and ExpectItem checks each operation's kind, anchor point, text and
 * font. The tests share one Layout and surface through PaygTest, but tests that need a clean
 * recording or several records build their own. The other tests check short records, which must
 * throw a RunError naming the missing field. They also check amounts that grow leftward,
 * first-column grouping in the detail table, empty rows and the trimming of name parts.
 */
#include "forms/payg.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "run_error.h"
#include "testing/recording_surface.h"

namespace quillmark {
namespace {

// Every position check uses this tolerance, in millimetres, so a drift of a hundredth of a
// millimetre already fails.
constexpr float kMm = 0.01f;  // how closely the page must match the form

// A type 1 record as the payroll exports it; every field holds a different
// text so that each printed item can be told apart. Fields 31 to 75 hold
// three groups of detail rows: "Allowances" (rows 0-1), "Deductions"
// (rows 2-4) and "Other" (rows 5-14).
std::vector<std::string> PaygFields(std::size_t count = 78) {
  // The vector is built with at least 78 entries so every assignment below, up to index 77, is in
  // range. The resize at the end then truncates it; for example, count 24 keeps fields 0 to 23 and
  // drops the lump sum A type in field 77.
  std::vector<std::string> f(std::max<std::size_t>(count, 78));
  // Fields the form never prints, such as 7 and 18 to 21, keep this filler. A stray print then
  // shows up with its index in the text.
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = "unread " + std::to_string(i);
  f[0] = "1";
  f[1] = "2024";
  f[2] = "53 004 085 616";
  f[3] = "001";
  f[4] = "1234.5";
  f[5] = "Riverbend Bowling Club Ltd";
  f[6] = "123 456 782";
  f[8] = "Citizen";
  f[9] = "Jane";
  f[10] = "Mary";
  f[11] = "12 Wattle Street";
  f[12] = "Springfield";
  f[13] = "QLD";
  f[14] = "4300";
  f[15] = "01/07/2023";
  f[16] = "30/06/2024";
  f[17] = "11450.00";
  f[22] = "1500.00";
  f[23] = "52000.00";
  f[24] = "250.00";
  f[25] = "0.00";
  f[26] = "300.00";
  f[27] = "410.00";
  f[28] = "2500.00";
  f[29] = "J. Treasurer";
  f[30] = "14/07/2024";
  // Each row k fills three consecutive fields. For example, k = 2 sets field 37 to "Deductions",
  // 38 to "item 2" and 39 to "25.25".
  for (int k = 0; k < 15; ++k) {
    f[31 + 3 * k] = k < 2 ? "Allowances" : k < 5 ? "Deductions" : "Other";
    f[32 + 3 * k] = "item " + std::to_string(k);
    f[33 + 3 * k] = std::to_string(10 * k + 5) + ".25";
  }
  f[76] = "780.00";
  f[77] = "R";
  f.resize(count);
  return f;
}

struct Style {
  float points;
  bool bold;
};
// ExpectItem compares both members exactly with the recorded font, so a 10-point plain item drawn
// in bold fails.
constexpr Style kBold14{14, true}, kBold10{10, true}, kPlain10{10, false};
constexpr Style kBold8{8, true}, kPlain8{8, false}, kPlain6{6, false};

// One item of the page as the form places it.
struct Item {
  // The anchor decides which position checks ExpectItem makes. kTopLeft compares the left x,
  // kRightEdge compares right(), and kAfterPrevious compares x with the previous text's right
  // edge. kCorners compares both corners of a box or rule, and kNone checks only the kind.
  enum class Anchor { kTopLeft, kRightEdge, kAfterPrevious, kCorners, kNone };
  Recorded::Kind kind = Recorded::Kind::kText;
  Anchor anchor = Anchor::kTopLeft;
  std::string text;
  float x = 0, y = 0, x2 = 0, y2 = 0;
  Style style{};
};

Item At(std::string text, float x, float y, Style s) {
  return {Recorded::Kind::kText, Item::Anchor::kTopLeft, std::move(text), x, y, 0, 0, s};
}
Item EndsAt(std::string text, float x, float y, Style s) {
  return {Recorded::Kind::kText, Item::Anchor::kRightEdge, std::move(text), x, y, 0, 0, s};
}
// The x member stays 0 and is never read, because the position comes from the text drawn just
// before.
Item RightAfter(std::string text, float y, Style s) {
  return {Recorded::Kind::kText, Item::Anchor::kAfterPrevious, std::move(text), 0, y, 0, 0, s};
}
Item Box(float x, float y, float x2, float y2) {
  return {Recorded::Kind::kRectangle, Item::Anchor::kCorners, "", x, y, x2, y2, {}};
}
Item Rule(float x, float y, float x2, float y2) {
  return {Recorded::Kind::kLine, Item::Anchor::kCorners, "", x, y, x2, y2, {}};
}
Item EndOfJob() { return {Recorded::Kind::kEndJob, Item::Anchor::kNone, "", 0, 0, 0, 0, {}}; }

// The page of PaygFields(), item by item in drawing order, with the
// positions of the printed form.
std::vector<Item> StandardPage() {
  std::vector<std::string> f = PaygFields();
  // Order matters, because operations are matched by index. The footer is drawn before the title,
  // and boxes come before the labels they surround.
  std::vector<Item> page = {
      At("Printed by Tarnwick Computers Pty. Ltd. - ", 15, 272, kBold8),
      RightAfter("Employee Management System Version 3.0", 272, kBold8),
      At("PAYG Payment Summary - Individual Non Business", 37, 15, kBold14),
      At("Payment Summary for year ending 30 June", 56, 24, kBold10),
      At("2024", 131, 24, kBold10),
      At("Payee details", 15, 33, kBold10),
      At("Jane Mary Citizen", 30, 49, kPlain10),
      At("12 Wattle Street", 30, 55, kPlain10),
      At("Springfield  QLD  4300", 30, 61, kPlain10),
      At("NOTICE TO PAYEE", 136, 33, kBold10),
      At("If this payment summary shows an amount in the total", 115, 38, kPlain8),
      At("tax withheld box you must lodge a tax return. If no tax", 115, 41, kPlain8),
      At("was withheld you may still have to lodge a tax return", 115, 44, kPlain8),
      At("For more information on whether you have to lodge, or", 115, 48, kPlain8),
      At("about this payment and how it is taxed, you can:", 115, 51, kPlain8),
      At("* refer to TaxPack", 115, 55, kPlain8),
      At("* phone 13 28 61 between 8.00am and 6.00pm (EST)", 115, 59, kPlain8),
      At("  Monday to Friday, or", 115, 62, kPlain8),
      At("* visit www.ato.gov.au", 115, 66, kPlain8),
      At("Day/Month/Year", 82, 79, kPlain6),
      At("Day/Month/Year", 132, 79, kPlain6),
      At("Period during which payments were made", 15, 83, kPlain10),
      At("01/07/2023", 82, 83, kBold10),
      At("To", 112, 83, kPlain8),
      At("30/06/2024", 132, 83, kBold10),
      Box(103, 89, 183, 102),
      Box(140, 92, 181, 99),
      At("Payee's tax file number", 15, 94, kPlain10),
      At("123 456 782", 55, 94, kBold10),
      At("TOTAL TAX WITHHELD", 105, 94, kPlain8),
      EndsAt("11450.00", 165, 94, kBold10),
      Box(69, 107, 109, 114),
      Box(144, 107, 184, 114),
      Box(186, 107, 196, 114),
      Box(69, 116, 109, 123),
      Box(144, 116, 184, 123),
      Box(69, 125, 109, 132),
      Box(144, 125, 184, 132),
      Box(69, 134, 109, 141),
      Box(144, 134, 184, 141),
      Box(69, 143, 109, 150),
      At("Lump sum payments" + std::string(25, ' ') + "Type", 145, 103, kPlain8),
      At("Gross payments", 15, 108, kPlain10),
      EndsAt("52000.00", 95, 108, kBold10),
      At("A", 140, 108, kBold10),
      EndsAt("1500.00", 170, 108, kBold10),
      At("R", 189, 108, kBold10),
      At("CDEP payments", 15, 117, kPlain10),
      EndsAt("0.00", 95, 117, kBold10),
      At("B", 140, 117, kBold10),
      EndsAt("250.00", 170, 117, kBold10),
      At("Reportable fringe benefits amount", 15, 125, kPlain10),
      EndsAt("1234.5", 95, 126, kBold10),
      At("D", 140, 126, kBold10),
      EndsAt("300.00", 170, 126, kBold10),
      At("FBT year 1 April to 31 March", 15, 130, kPlain8),
      At("Reportable Employer", 15, 134, kPlain10),
      EndsAt("2500.00", 95, 135, kBold10),
      At("E", 140, 135, kBold10),
      EndsAt("410.00", 170, 135, kBold10),
      At("Superannuation Contributions", 15, 138, kPlain10),
      At("Total Allowances", 15, 144, kPlain10),
      EndsAt("780.00", 95, 144, kBold10),
      At("Total allowances are not included in Gross Payments above.", 120, 143, kPlain8),
      At("This amount needs to be shown seperately in your tax return.", 120, 147, kPlain8),
  };
  // The detail table: rows at y = 155 + 5k; each group's name on its first row.
  for (int k = 0; k < 15; ++k) {
    // Row 14 lands at y = 225. This is why FirstColumn and the empty-row test accept only 152 < y
    // < 228.
    float y = 155 + 5 * k;
    if (k == 0) page.push_back(At("Allowances", 15, y, kPlain10));
    if (k == 2) page.push_back(At("Deductions", 15, y, kPlain10));
    if (k == 5) page.push_back(At("Other", 15, y, kPlain10));
    // Column 1 and column 2 are expected on every row, while a group name appears only where the
    // first column changes.
    page.push_back(At(f[32 + 3 * k], 55, y, kPlain10));
    page.push_back(EndsAt(f[33 + 3 * k], 105, y, kPlain10));
  }
  const std::vector<Item> below = {
      Rule(15, 240, 185, 240),
      At("Payer Details", 15, 243, kBold10),
      At("Payer's ABN or withholdling payer number", 15, 249, kPlain10),
      At("53 004 085 616", 85, 249, kBold10),
      At("Branch number", 130, 249, kPlain10),
      At("001", 155, 249, kBold10),
      At("Payers Name", 15, 255, kPlain10),
      At("Riverbend Bowling Club Ltd", 40, 255, kBold10),
      Box(15, 260, 185, 270),
      At("Signature of authorised person", 17, 264, kPlain10),
      At("J. Treasurer", 67, 264, kBold10),
      At("Date", 142, 264, kPlain10),
      At("14/07/2024", 157, 264, kBold10),
      EndOfJob(),
  };
  // The payer block and the end of the job come after the whole detail table, so they follow its
  // variable-length item list.
  page.insert(page.end(), below.begin(), below.end());
  return page;
}

// If the kinds differ, the ASSERT leaves this function but not the loop in ExpectPage. Later items
// are still compared, each under its own SCOPED_TRACE.
void ExpectItem(const Recorded& r, const Recorded* previous, const Item& e) {
  ASSERT_EQ(static_cast<int>(r.kind), static_cast<int>(e.kind));
  switch (e.anchor) {
    case Item::Anchor::kTopLeft: EXPECT_NEAR(r.x, e.x, kMm); break;
    case Item::Anchor::kRightEdge: EXPECT_NEAR(r.right(), e.x, kMm); break;
    case Item::Anchor::kAfterPrevious:
      ASSERT_NE(previous, nullptr);
      EXPECT_NEAR(r.x, previous->right(), kMm);
      break;
    // Boxes, rules and the end of the job carry no text or font, so these cases return before the
    // checks on text and font.
    case Item::Anchor::kCorners:
      EXPECT_NEAR(r.x, e.x, kMm);
      EXPECT_NEAR(r.y, e.y, kMm);
      EXPECT_NEAR(r.x + r.width, e.x2, kMm);
      EXPECT_NEAR(r.y + r.height, e.y2, kMm);
      return;
    case Item::Anchor::kNone: return;
  }
  EXPECT_EQ(r.text, e.text);
  EXPECT_NEAR(r.y, e.y, kMm);
  EXPECT_EQ(r.font.name, "Times New Roman");
  EXPECT_EQ(r.font.points, e.style.points);
  EXPECT_EQ(r.font.bold, e.style.bold);
}

// The recorded operations, from the first on, are exactly the items.
void ExpectPage(const std::vector<Recorded>& ops, const std::vector<Item>& page) {
  // Only text operations update this pointer. A rectangle drawn between two texts therefore cannot
  // break a kAfterPrevious chain.
  const Recorded* previous_text = nullptr;
  // Comparing up to the shorter length, and only then the sizes, reports each mismatched item of a
  // truncated recording as well as the wrong count.
  for (std::size_t i = 0; i < std::min(ops.size(), page.size()); ++i) {
    SCOPED_TRACE("item " + std::to_string(i) + " \"" + page[i].text + "\"");
    ExpectItem(ops[i], previous_text, page[i]);
    if (ops[i].kind == Recorded::Kind::kText) previous_text = &ops[i];
  }
  EXPECT_EQ(ops.size(), page.size());
}

// The texts printed in the detail table's first column, with their rows.
std::vector<std::pair<int, std::string>> FirstColumn(const RecordingSurface& surface) {
  std::vector<std::pair<int, std::string>> out;
  for (const Recorded& r : surface.texts())
    if (std::abs(r.x - 15) < kMm && r.y > 152 && r.y < 228)
      out.emplace_back(static_cast<int>(std::lround((r.y - 155) / 5)), r.text);
  return out;
}

// The text whose top-left corner is at (x, y), or "(none)".
std::string TextAt(const RecordingSurface& surface, float x, float y) {
  for (const Recorded& r : surface.texts())
    if (std::abs(r.x - x) < kMm && std::abs(r.y - y) < kMm) return r.text;
  return "(none)";
}

class PaygTest : public ::testing::Test {
 protected:
  // Every call draws onto the same surface, so successive prints add to one recording, which the
  // job test relies on.
  void Print(const std::vector<std::string>& fields) { PrintPaygSummary(layout, Fields(fields)); }

  RecordingSurface surface;
  Layout layout{surface};
};

TEST_F(PaygTest, EveryItemStandsWhereTheFormPutsItInItsFontAndOrder) {
  Print(PaygFields(78));
  ExpectPage(surface.operations(), StandardPage());
  EXPECT_EQ(surface.ended_jobs(), 1);
  EXPECT_EQ(surface.abandoned_jobs(), 0);
}

TEST_F(PaygTest, FieldsAfterTheLastAreIgnored) {
  Print(PaygFields(90));
  ExpectPage(surface.operations(), StandardPage());
}

TEST_F(PaygTest, EachRecordIsItsOwnOnePageJobWhateverCameBefore) {
  Print(PaygFields());
  // The cursor and font are changed between the two records. The second page still matches, so the
  // summary must set its own position and font rather than inherit them.
  layout.CursorX = 57, layout.CursorY = -3;  // leftovers of some other document
  layout.SetFont6Bold();
  Print(PaygFields());
  std::vector<Recorded> first, second;
  for (const Recorded& r : surface.operations()) {
    // A second record must start a new job on page 0, never a new page inside the first job.
    EXPECT_NE(static_cast<int>(r.kind), static_cast<int>(Recorded::Kind::kNewPage));
    EXPECT_EQ(r.page, 0);
    (r.job == 0 ? first : second).push_back(r);
  }
  EXPECT_EQ(surface.ended_jobs(), 2);
  ExpectPage(first, StandardPage());
  ExpectPage(second, StandardPage());
}

TEST_F(PaygTest, ShortRecordStopsAtTheLumpSumATypeWithItsJobLeftOpen) {
  std::vector<Item> page = StandardPage();
  std::size_t lump_sum_a = 0;
  while (page[lump_sum_a].text != "1500.00") ++lump_sum_a;
  // The items through the lump sum A amount are kept; the next item would be its type, read from
  // the missing field 77.
  page.resize(lump_sum_a + 1);  // everything up to the lump sum A amount
  // Each count still holds fields 0 to 23, so everything up to field 22 prints. Field 77 is the
  // first missing field to be read.
  for (std::size_t count : {24u, 50u, 77u}) {
    SCOPED_TRACE(std::to_string(count) + " fields");
    RecordingSurface short_surface;
    Layout short_layout(short_surface);
    try {
      PrintPaygSummary(short_layout, Fields(PaygFields(count)));
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_NE(std::string(e.what()).find("77"), std::string::npos) << e.what();
    }
    ExpectPage(short_surface.operations(), page);
    // The run driver decides what becomes of the job, not the document.
    EXPECT_EQ(short_surface.ended_jobs(), 0);
    EXPECT_EQ(short_surface.abandoned_jobs(), 0);
  }
}

TEST_F(PaygTest, AVeryShortRecordIsReportedAtTheFirstFieldTheFormReads) {
  // The name line reads its parts in printed order: first given name, other
  // given names, surname.
  const std::pair<std::size_t, std::string> cases[] = {{1, "field 1 is missing"},
                                                       {9, "field 9 is missing"},
                                                       {10, "field 10 is missing"},
                                                       {11, "field 11 is missing"},
                                                       {13, "field 13 is missing"}};
  // The count is the first absent index. For example, count 10 holds fields 0 to 9, so the name
  // line reads field 9 and then fails on field 10. Likewise, count 13 passes the suburb (12) and
  // fails on the state (13).
  for (const auto& [count, reason] : cases) {
    RecordingSurface short_surface;
    Layout short_layout(short_surface);
    try {
      PrintPaygSummary(short_layout, Fields(PaygFields(count)));
      ADD_FAILURE() << count << " fields: no error";
    } catch (const RunError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
}

TEST_F(PaygTest, AmountsGrowLeftFromTheirEdgeAndEmptyOnesMoveNothing) {
  std::vector<std::string> f = PaygFields();
  f[23] = "123456789012345.67";  // wider than its box
  f[17] = "";
  f[22] = "7";
  f[76] = " 780.00  ";  // printed as exported, blanks and all
  Print(f);
  const Recorded* gross = surface.Find(f[23]);
  ASSERT_NE(gross, nullptr);
  EXPECT_NEAR(gross->right(), 95, kMm);
  // The amount stays anchored at its right edge and runs past the box's left side at 69 instead of
  // being cut.
  EXPECT_LT(gross->x, 69);  // past the left side of its box, not clipped
  EXPECT_NEAR(surface.Find("7")->right(), 170, kMm);
  EXPECT_NEAR(surface.Find(f[76])->right(), 95, kMm);
  // The items after an empty or a wide amount keep their places.
  EXPECT_EQ(TextAt(surface, 140, 108), "A");
  EXPECT_EQ(TextAt(surface, 189, 108), "R");
  EXPECT_EQ(TextAt(surface, 120, 143),
            "Total allowances are not included in Gross Payments above.");
  EXPECT_EQ(TextAt(surface, 105, 94), "TOTAL TAX WITHHELD");
  std::vector<Recorded> texts = surface.texts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].text == "TOTAL TAX WITHHELD") {
      // An empty amount is still drawn, as an empty text of zero width whose left edge sits at its
      // right anchor of 165.
      EXPECT_EQ(texts[i + 1].text, "");
      EXPECT_NEAR(texts[i + 1].x, 165, kMm);
    }
  }
}

TEST_F(PaygTest, TypeHeadingStandsAtTheLumpSumATypeBox) {
  Print(PaygFields());
  const Recorded* heading = surface.Find("Lump sum payments" + std::string(25, ' ') + "Type");
  ASSERT_NE(heading, nullptr);
  layout.SetFont8();
  // Switching to 8 points makes TextWidth measure "Type" in the heading's own size. The left edge
  // of "Type" is then the heading's right edge minus that width.
  float type_x = heading->x + heading->width - surface.TextWidth("Type");
  EXPECT_NEAR(type_x, 186, 0.5);  // the box runs from x 186 to 196
}

struct FirstColumnCase {
  std::vector<std::string> rows;                     // column 1 of rows 0, 1, ...
  std::vector<std::pair<int, std::string>> printed;  // (row, text) printed
};

TEST_F(PaygTest, DetailTablePrintsTheFirstColumnOnlyWhereItChanges) {
  // The first column is compared exactly, so case, leading blanks and trailing blanks all count as
  // changes. A "~~~" group prints nothing, even on row 0, while the next differing row still
  // prints.
  const FirstColumnCase cases[] = {
      {{"P", "P", "Q", "P"}, {{0, "P"}, {2, "Q"}, {3, "P"}}},
      {{"P", "p"}, {{0, "P"}, {1, "p"}}},
      {{"P", "P "}, {{0, "P"}, {1, "P "}}},
      {{" P", "P"}, {{0, " P"}, {1, "P"}}},
      {{"~~~", "~~~", "x"}, {{2, "x"}}},
      {{"~~~", "x"}, {{1, "x"}}},
  };
  for (const FirstColumnCase& c : cases) {
    RecordingSurface case_surface;
    Layout case_layout(case_surface);
    std::vector<std::string> f = PaygFields();
    // Rows after the case's own all belong to the last one's group.
    for (int k = 0; k < 15; ++k)
      f[31 + 3 * k] = c.rows[std::min<std::size_t>(k, c.rows.size() - 1)];
    PrintPaygSummary(case_layout, Fields(f));
    EXPECT_EQ(FirstColumn(case_surface), c.printed) << "first row \"" << c.rows[0] << "\"";
  }
}

TEST_F(PaygTest, EmptyDetailRowsKeepTheirPlace) {
  std::vector<std::string> f = PaygFields();
  // Fields 40 to 51 hold all three columns of rows 3 to 6.
  for (int i = 31 + 3 * 3; i < 31 + 3 * 7; ++i) f[i] = "";  // rows 3 to 6
  Print(f);
  // Row 7 lies at 155 + 5 × 7 = 190. Its "Other" differs from the empty row before it, so the
  // group name prints again, together with the amount 10 × 7 + 5 = 75.25.
  EXPECT_EQ(TextAt(surface, 15, 190), "Other");  // row 7 begins a group after the gap
  EXPECT_EQ(TextAt(surface, 55, 190), "item 7");
  EXPECT_NEAR(surface.Find("75.25")->right(), 105, kMm);
  EXPECT_NEAR(surface.Find("75.25")->y, 190, kMm);
  // Column 2 is laid out on every row, empty or not, at y = 155 + 5k.
  std::vector<float> rows;
  for (const Recorded& r : surface.texts())
    if (std::abs(r.x - 55) < kMm && r.y > 152 && r.y < 228) rows.push_back(r.y);
  // Column 2 is drawn even for the four empty rows, so there are still 15 entries, one per row.
  ASSERT_EQ(rows.size(), 15u);
  for (int k = 0; k < 15; ++k) EXPECT_NEAR(rows[k], 155 + 5 * k, kMm);
}

TEST_F(PaygTest, NameAndLocalityPartsLoseOnlyTrailingBlanks) {
  struct Case {
    const char *first, *other, *surname, *suburb, *state, *postcode;
    const char *name_line, *locality_line;
  };
  // Each part loses only its trailing ASCII blanks; leading blanks and the non-breaking space
  // after QLD stay. The name parts are joined by single spaces and the locality parts by double
  // spaces. Thus "Jane  ", "" and "Citizen   " give "Jane" + " " + "" + " " + "Citizen" = "Jane
  // Citizen".
  const Case cases[] = {
      {"Jane  ", "", "Citizen   ", "Springfield ", "", "4300 ", "Jane  Citizen",
       "Springfield    4300"},
      {"  Jane", " Mary ", "Citizen", " Springfield", "QLD\xc2\xa0", "4300", "  Jane  Mary Citizen",
       " Springfield  QLD\xc2\xa0  4300"},
      {"", "", "", "", "", "", "  ", "    "},
      {"   ", "Mary", "  ", "A", "   ", "B", " Mary ", "A    B"},
  };
  for (const Case& c : cases) {
    RecordingSurface case_surface;
    Layout case_layout(case_surface);
    std::vector<std::string> f = PaygFields();
    f[9] = c.first, f[10] = c.other, f[8] = c.surname;
    f[12] = c.suburb, f[13] = c.state, f[14] = c.postcode;
    f[11] = "12 Wattle Street  ";  // the street line is printed as it comes
    PrintPaygSummary(case_layout, Fields(f));
    EXPECT_EQ(TextAt(case_surface, 30, 49), c.name_line);
    EXPECT_EQ(TextAt(case_surface, 30, 55), "12 Wattle Street  ");
    EXPECT_EQ(TextAt(case_surface, 30, 61), c.locality_line);
  }
}

}  // namespace
}  // namespace quillmark
