/*
 * Checks PrintEtpSummary by printing records through a Layout onto a RecordingSurface and
 * comparing the recorded operations with tables of where the form puts each item. Page assembles
 * one page's expected texts in drawing order: the two-line heading, the items above the
 * death-benefit marks, the marks that field 30 selects, and the items below them, shifted 1 to the
 * right when field 30 is exactly one blank. Record supplies a full 34-field sample whose only
 * variable field is that code. Other tests cover the frame drawn before the text, both pages of
 * one job, extra and missing fields, values printed verbatim, and the document table's entry for
 * record type 3.
 */
#include "etp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents.h"
#include "recording_surface.h"
#include "run_error.h"

namespace quillmark {
namespace {

// Where the form puts each printed item, in drawing order, as the form
// states it: absolute page positions, not the moves that reach them.
enum class Edge { kLeft, kRight, kAfterPrevious };

struct Expected {
  const char* label;  // nullptr for a value
  int field;
  // field is -1 for every label; only Value and ValueEndingAt set it to a field index.
  float x, y;  // top-left corner; for right-aligned values the right edge
  float points;
  bool bold;
  Edge edge;
};

// The helper names give the size in points and a trailing B for bold, e.g. L8B is 8-point bold,
// aligned on its left edge. Mark is the bold 8-point "X", Value is a 10-point bold field,
// ValueEndingAt is the same value aligned on its right edge.
Expected L8B(const char* t, float x, float y) { return {t, -1, x, y, 8, true, Edge::kLeft}; }
Expected L6(const char* t, float x, float y) { return {t, -1, x, y, 6, false, Edge::kLeft}; }
Expected L6B(const char* t, float x, float y) { return {t, -1, x, y, 6, true, Edge::kLeft}; }
Expected L12B(const char* t, float x, float y) { return {t, -1, x, y, 12, true, Edge::kLeft}; }
Expected Mark(float x, float y) { return {"X", -1, x, y, 8, true, Edge::kLeft}; }
Expected Value(int f, float x, float y) { return {nullptr, f, x, y, 10, true, Edge::kLeft}; }
Expected ValueEndingAt(int f, float x, float y) { return {nullptr, f, x, y, 10, true, Edge::kRight}; }
// x and y are unused here: the item must start at the previous item's right edge and share its y.
Expected Continued(const char* t) { return {t, -1, 0, 0, 6, true, Edge::kAfterPrevious}; }

// The caption is the only item that differs between the two pages; both heading items sit at y 0.
std::vector<Expected> Heading(const char* caption) {
  return {L12B("ETP Payment Summary    Payer to complete", 25, 0), L12B(caption, 115, 0)};
}

// The 59 items above the marks, ending with field 18. ExpectTexts compares by index, so the order
// must follow the drawing order, which interleaves the left and right columns by height.
std::vector<Expected> AboveMarks() {
  return {
      L8B("Your Australian Business Number (ABN)", 20, 32),
      L8B("Branch", 82, 32),
      L8B("or Withholder Payer Number", 20, 35),
      L8B("Number", 82, 35),
      L8B("Date of payment", 103, 36),
      Value(20, 148, 36),
      Value(1, 22, 39),
      Value(2, 84, 39),
      L8B("Eligible service period", 103, 42),
      L8B("Payer's name", 20, 46),
      L6("Date started", 117, 46),
      Value(21, 148, 46),
      Value(3, 22, 50),
      L6("Number of days before 1 July 1983", 118, 53),
      ValueEndingAt(22, 173, 53),
      Value(4, 22, 56),
      L6("Number of days after 30 June 1983", 118, 60),
      ValueEndingAt(23, 173, 60),
      L8B("Business address", 20, 63),
      Value(5, 22, 67),
      Value(6, 22, 73),
      L6("Suburb/Town/Locality", 20, 77),
      Value(7, 22, 81),
      L6("State", 20, 85),
      L6("Postcode", 45, 85),
      Value(8, 22, 88),
      Value(9, 47, 88),
      L8B("ETP components", 104, 93),
      L6("Pre July 1983 component", 104, 99),
      ValueEndingAt(24, 167, 99),
      L8B("Tax File Number", 20, 102),
      Value(10, 50, 102),
      L6("Post June 1983 Untaxed element", 104, 106),
      ValueEndingAt(25, 167, 106),
      L8B("Payee's full name", 20, 113),
      L6("Surname or family name", 20, 116),
      Value(11, 22, 120),
      L6("Post June 1994 invalidity component", 104, 120),
      ValueEndingAt(26, 167, 120),
      L6("(if paid see instructions)", 104, 122),
      L6("First given name", 20, 123),
      Value(12, 22, 127),
      L6("Other given names", 20, 130),
      L8B("Gross amount of this cash payment", 104, 130),
      ValueEndingAt(27, 167, 130),
      Value(13, 22, 134),
      L8B("Payee's address", 20, 140),
      L8B("Tax withheld", 105, 141),
      ValueEndingAt(28, 167, 141),
      Value(14, 22, 144),
      Value(15, 22, 151),
      L8B("Assessable amount", 105, 151),
      ValueEndingAt(29, 167, 151),
      L6("Suburb/Town/Locality", 20, 155),
      Value(16, 22, 158),
      L6("State", 20, 162),
      L6("Postcode", 45, 162),
      Value(17, 22, 165),
      Value(18, 47, 165),
  };
}

enum class Outcome { kNotDeathBenefit, kTrustee, kNonDependant };

// With no death benefit, the X follows "No" at 114 and the two right-hand labels sit at 146.
// Otherwise the X follows "Yes" at 132, the labels move to 145, and a second X at 172 is drawn
// right after the chosen label. That gives 5 items against 6.
std::vector<Expected> Marks(Outcome outcome) {
  switch (outcome) {
    case Outcome::kNotDeathBenefit:
      return {L6("No", 109, 172), Mark(114, 172), L6("Yes", 127, 172),
              L6("Trustee of deceased estate", 146, 169), L6("Non dependant", 146, 176)};
    case Outcome::kTrustee:
      return {L6("No", 109, 172), L6("Yes", 127, 172), Mark(132, 172),
              L6("Trustee of deceased estate", 145, 169), Mark(172, 169),
              L6("Non dependant", 145, 176)};
    case Outcome::kNonDependant:
      return {L6("No", 109, 172), L6("Yes", 127, 172), Mark(132, 172),
              L6("Trustee of deceased estate", 145, 169), L6("Non dependant", 145, 176),
              Mark(172, 176)};
  }
  // Not reached for any Outcome value; it only gives the function a return on every path.
  return {};
}

// As placed when field 30 is anything but one blank; dx is the shift.
std::vector<Expected> BelowMarks(float dx) {
  // The 19 items from the note down, at their positions for dx 0.
  std::vector<Expected> rows = {
      L6B("Note:", 103, 180),
      L6("An ETP payment summary is not required for a death benefit ETP paid", 110, 180),
      L8B("Date of birth", 21, 182),
      Value(19, 51, 182),
      L6("to a dependant of the deceased", 110, 182),
      L6B("RBLs", 21, 192),
      L6B("- If the gross amount of this cash payment is more than $5000 employers must", 33,
          192),
      Continued(" report the ETP to the ATO. Employers can get an Reasonable"),
      L6B("  Benefits Limits (RBLs) form to report this payment from your local ATO or phone "
          "13 28 64.",
          33, 195),
      L6B("Surcharge", 21, 198),
      L6B("- Payees who are high income earners may receive a termination payments", 33, 198),
      Continued(" surcharge assessment from the ATO. Payees can phone"),
      L6B("  1300 651 221 for more information.", 33, 201),
      L6("Printed name of contact person", 21, 211),
      Value(31, 23, 214),
      L6("Your daytime telephone number:", 21, 221),
      Value(32, 51, 224),
      L6("Date", 86, 224),
      Value(33, 101, 224),
  };
  // Only x moves; every y stays as listed.
  for (Expected& e : rows) e.x += dx;
  return rows;
}

// Only exactly " " means no death benefit and only exactly "T" means trustee. Every other code,
// including "t", "", "  ", " T" and "T ", is taken as non-dependant.
Outcome OutcomeOf(const std::string& code) {
  if (code == " ") return Outcome::kNotDeathBenefit;
  return code == "T" ? Outcome::kTrustee : Outcome::kNonDependant;
}

std::vector<Expected> Page(const char* caption, const std::string& code) {
  std::vector<Expected> page = Heading(caption);
  // BelowMarks gets a shift of 1 only when the code is exactly one blank.
  for (const auto& part : {AboveMarks(), Marks(OutcomeOf(code)), BelowMarks(code == " " ? 1 : 0)})
    page.insert(page.end(), part.begin(), part.end());
  return page;
}

// Index 0 is the record type 3, and indices 1 to 33 are the fields the Value entries name. Index
// 30 carries the death-benefit code, so Record(code).size() is 34.
std::vector<std::string> Record(const std::string& code) {
  return {"3",          "53 004 085 616",    "001",          "Riverside Bowling Club Ltd",
          "trading as Riverside Bowls",      "12 Wharf Street", "PO Box 44",  "Nowra",
          "NSW",        "2541",              "123 456 782",  "Hartley",    "Margaret",
          "Anne Louise", "7 Jacaranda Close", "Unit 3",      "Bomaderry",  "ACT",
          "2600",       "14/03/1951",        "30/06/2001",   "01/02/1979", "1612",
          "6359",       "4,210.00",          "0.00",         "1,050.00",   "38,400.00",
          "6,912.00",   "33,125.00",         code,           "Peter Gill", "02 4421 7788",
          "28/07/2001"};
}

constexpr float kTolerance = 1e-3f;

// Requires the same count, then the same text, font, size, weight and position item by item at
// each index. One item out of order fails every later comparison.
void ExpectTexts(const std::vector<Recorded>& got, const std::vector<Expected>& want,
                 const Fields& fields) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Expected& w = want[i];
    const Recorded& g = got[i];
    std::string text = w.label ? w.label : fields[static_cast<std::size_t>(w.field)];
    SCOPED_TRACE("item " + std::to_string(i) + " \"" + text + "\"");
    EXPECT_EQ(g.text, text);
    EXPECT_EQ(g.font.name, "Times New Roman");
    EXPECT_EQ(g.font.points, w.points);
    EXPECT_EQ(g.font.bold, w.bold);
    switch (w.edge) {
      case Edge::kLeft:
        EXPECT_NEAR(g.x, w.x, kTolerance);
        EXPECT_NEAR(g.y, w.y, kTolerance);
        break;
      case Edge::kRight:
        EXPECT_NEAR(g.right(), w.x, kTolerance);
        // Also checks that the value starts more than 1 to the left of the edge, so a left-aligned
        // value at x would not pass.
        EXPECT_LT(g.x, w.x - 1);  // the sample values are all visibly wide
        EXPECT_NEAR(g.y, w.y, kTolerance);
        break;
      case Edge::kAfterPrevious:
        ASSERT_GT(i, 0u);
        EXPECT_NEAR(g.x, got[i - 1].right(), kTolerance);
        EXPECT_NEAR(g.y, got[i - 1].y, kTolerance);
        break;
    }
  }
}

class EtpTest : public ::testing::Test {
 protected:
  RecordingSurface surface;
  Layout layout{surface};

  void Print(const std::vector<std::string>& pieces) {
    // The position is set far from the form as well, so every item must be placed absolutely, not
    // from where the cursor was left.
    layout.SetFont6();  // whatever the previous record left must not matter
    layout.CursorX = 40, layout.CursorY = 250;
    PrintEtpSummary(layout, Fields(pieces));
  }
  // Pages and jobs are counted from 0. Page breaks and job ends are left out, so the two pages'
  // lists line up item by item.
  std::vector<Recorded> Ops(int page, int job = 0) const {
    std::vector<Recorded> out;
    for (const Recorded& r : surface.operations())
      if (r.job == job && r.page == page && r.kind != Recorded::Kind::kNewPage &&
          r.kind != Recorded::Kind::kEndJob)
        out.push_back(r);
    return out;
  }
  std::vector<Recorded> Texts(int page, int job = 0) const {
    std::vector<Recorded> out;
    for (const Recorded& r : Ops(page, job))
      if (r.kind == Recorded::Kind::kText) out.push_back(r);
    return out;
  }
  // Counts over every page of every job recorded so far.
  int Count(Recorded::Kind kind) const {
    int n = 0;
    for (const Recorded& r : surface.operations()) n += r.kind == kind;
    return n;
  }
};

class EtpMarksTest : public EtpTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EtpMarksTest, BothPagesCarryEveryItemWhereTheFormPutsIt) {
  std::vector<std::string> record = Record(GetParam());
  ASSERT_EQ(record.size(), 34u);
  Print(record);
  Fields fields(record);
  {
    SCOPED_TRACE("personal record copy");
    ExpectTexts(Texts(0), Page("Payee's Personal Record Copy", GetParam()), fields);
  }
  {
    SCOPED_TRACE("tax return copy");
    ExpectTexts(Texts(1), Page("Payee's Tax Return Copy", GetParam()), fields);
  }
}

// Only " " and "T" reach their own marks; the other six codes must all be drawn as non-dependant.
INSTANTIATE_TEST_SUITE_P(EveryDeathBenefitCode, EtpMarksTest,
                         ::testing::Values(" ", "T", "N", "t", "  ", "", " T", "T "));

// Expects the two heading texts, then one rectangle from (16, 25) to (176, 230), then four rules,
// and only then the first label at index 7. The five drawings are the only non-text operations on
// the page.
TEST_F(EtpTest, FrameComesFirstWithItsCornersAndRules) {
  Print(Record("N"));
  std::vector<Recorded> ops = Ops(0);
  ASSERT_GT(ops.size(), 8u);
  EXPECT_EQ(ops[1].text, "Payee's Personal Record Copy");
  const Recorded& frame = ops[2];
  ASSERT_EQ(frame.kind, Recorded::Kind::kRectangle);
  EXPECT_FLOAT_EQ(frame.x, 16);
  EXPECT_FLOAT_EQ(frame.y, 25);
  EXPECT_FLOAT_EQ(frame.x + frame.width, 176);
  EXPECT_FLOAT_EQ(frame.y + frame.height, 230);
  struct Rule { float x0, y0, x1, y1; };
  const Rule rules[] = {{97, 25, 97, 188}, {16, 93, 97, 93}, {16, 188, 176, 188},
                        {16, 206, 176, 206}};
  for (int i = 0; i < 4; ++i) {
    const Recorded& line = ops[3 + i];
    SCOPED_TRACE("rule " + std::to_string(i));
    ASSERT_EQ(line.kind, Recorded::Kind::kLine);
    EXPECT_FLOAT_EQ(line.x, rules[i].x0);
    EXPECT_FLOAT_EQ(line.y, rules[i].y0);
    EXPECT_FLOAT_EQ(line.x + line.width, rules[i].x1);
    EXPECT_FLOAT_EQ(line.y + line.height, rules[i].y1);
  }
  EXPECT_EQ(ops[7].text, "Your Australian Business Number (ABN)");
  int drawings = 0;
  for (const Recorded& r : ops) drawings += r.kind != Recorded::Kind::kText;
  EXPECT_EQ(drawings, 5);
}

// The first record becomes job 0 and the second job 1. The blank code draws one item fewer: one X
// instead of two. The first 61 items are the heading and everything above the marks, and the last
// 19 are the items below them.
TEST_F(EtpTest, OneBlankShiftsEverythingFromTheNoteOneMillimetreRight) {
  Print(Record(" "));
  Print(Record("N"));
  std::vector<Recorded> blank = Texts(0, 0), other = Texts(0, 1);
  auto at = [](const std::vector<Recorded>& texts, const std::string& text) {
    for (const Recorded& r : texts)
      if (r.text == text) return r;
    ADD_FAILURE() << "no \"" << text << "\"";
    return Recorded{};
  };
  EXPECT_FLOAT_EQ(at(blank, "Note:").x, 104);
  EXPECT_FLOAT_EQ(at(other, "Note:").x, 103);
  EXPECT_FLOAT_EQ(at(blank, "28/07/2001").x, 102);
  EXPECT_FLOAT_EQ(at(other, "28/07/2001").x, 101);
  EXPECT_FLOAT_EQ(at(blank, "28/07/2001").y, 224);
  // Everything above the marks is the same; everything below is 1 mm apart.
  ASSERT_EQ(blank.size(), other.size() - 1);
  for (std::size_t i = 0; i < 61; ++i) EXPECT_FLOAT_EQ(blank[i].x, other[i].x) << blank[i].text;
  for (std::size_t i = 0; i < 19; ++i) {
    const Recorded& b = blank[blank.size() - 1 - i];
    const Recorded& o = other[other.size() - 1 - i];
    EXPECT_EQ(b.text, o.text);
    EXPECT_NEAR(b.x - o.x, 1, kTolerance) << b.text;
    EXPECT_FLOAT_EQ(b.y, o.y) << b.text;
  }
}

// Item 1 is the caption. Every other item of page 1 must repeat on page 2 unchanged, with exactly
// one page break between the pages and one job end after them.
TEST_F(EtpTest, PagesDifferOnlyInTheCaptionAndMakeOneJob) {
  Print(Record("T"));
  std::vector<Recorded> first = Ops(0), second = Ops(1);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (i == 1) continue;
    SCOPED_TRACE(first[i].text);
    EXPECT_EQ(first[i].kind, second[i].kind);
    EXPECT_EQ(first[i].text, second[i].text);
    EXPECT_FLOAT_EQ(first[i].x, second[i].x);
    EXPECT_FLOAT_EQ(first[i].y, second[i].y);
    EXPECT_FLOAT_EQ(first[i].width, second[i].width);
    EXPECT_FLOAT_EQ(first[i].height, second[i].height);
    EXPECT_EQ(first[i].font.points, second[i].font.points);
    EXPECT_EQ(first[i].font.bold, second[i].font.bold);
  }
  EXPECT_EQ(first[1].text, "Payee's Personal Record Copy");
  EXPECT_EQ(second[1].text, "Payee's Tax Return Copy");
  const std::vector<Recorded>& all = surface.operations();
  EXPECT_EQ(all[first.size()].kind, Recorded::Kind::kNewPage);
  EXPECT_EQ(all.back().kind, Recorded::Kind::kEndJob);
  EXPECT_EQ(all.size(), first.size() + second.size() + 2);
  EXPECT_EQ(surface.ended_jobs(), 1);
  EXPECT_EQ(surface.abandoned_jobs(), 0);
}

// The same record without the extras is printed on a fresh surface, and the two operation lists
// must match one for one.
TEST_F(EtpTest, FieldsBeyondTheLastAreIgnored) {
  std::vector<std::string> longer = Record("N");
  for (const char* extra : {"extra", "", "9,999.99"}) longer.push_back(extra);
  Print(longer);
  std::vector<Recorded> with_extra = surface.operations();
  RecordingSurface plain;
  Layout plain_layout{plain};
  plain_layout.SetFont6();
  PrintEtpSummary(plain_layout, Fields(Record("N")));
  ASSERT_EQ(with_extra.size(), plain.operations().size());
  for (std::size_t i = 0; i < with_extra.size(); ++i) {
    EXPECT_EQ(with_extra[i].text, plain.operations()[i].text);
    EXPECT_FLOAT_EQ(with_extra[i].x, plain.operations()[i].x);
    EXPECT_FLOAT_EQ(with_extra[i].y, plain.operations()[i].y);
  }
  EXPECT_EQ(surface.ended_jobs(), 1);
}

TEST_F(EtpTest, MissingLastFieldStopsAtTheLastValueOfPageOne) {
  std::vector<std::string> record = Record("N");
  // Field 33, the last date, is missing. Page one must be drawn up to "Date" and then throw, with
  // no page break and no job end or abandonment.
  record.pop_back();
  EXPECT_THROW(Print(record), RunError);
  std::vector<Recorded> texts = surface.texts();
  std::vector<Expected> page = Page("Payee's Personal Record Copy", "N");
  ASSERT_EQ(texts.size(), page.size() - 1);
  EXPECT_EQ(texts.back().text, "Date");
  EXPECT_FLOAT_EQ(texts.back().x, 86);
  EXPECT_FLOAT_EQ(texts.back().y, 224);
  EXPECT_EQ(Count(Recorded::Kind::kNewPage), 0);
  // The document neither ends nor abandons the job: that is the driver's.
  EXPECT_EQ(Count(Recorded::Kind::kEndJob), 0);
  EXPECT_EQ(Count(Recorded::Kind::kAbandonJob), 0);
}

TEST_F(EtpTest, ShortRecordsStopAtTheFirstFieldTheFormNeeds) {
  // Only the type: the frame and the first five labels come before any value.
  EXPECT_THROW(Print({"3"}), RunError);
  std::vector<Recorded> ops = surface.operations();
  ASSERT_EQ(ops.size(), 2u + 5 + 5);
  EXPECT_EQ(ops.back().text, "Date of payment");

  // Without field 30 the marks cannot be chosen: nothing of them is drawn.
  RecordingSurface other;
  Layout other_layout{other};
  std::vector<std::string> record = Record("T");
  // Fields 0 to 29 remain. Drawing stops after field 18, "2600", the last value above the marks,
  // so field 30 is read before any mark is drawn.
  record.resize(30);
  EXPECT_THROW(PrintEtpSummary(other_layout, Fields(record)), RunError);
  EXPECT_EQ(other.texts().back().text, "2600");
  EXPECT_FLOAT_EQ(other.texts().back().x, 47);
  EXPECT_FLOAT_EQ(other.texts().back().y, 165);
}

TEST_F(EtpTest, ValuesPrintExactlyAsGiven) {
  std::vector<std::string> record = Record("N");
  // Record indices are field numbers here, so these change the gross amount, tax withheld,
  // assessable amount and payer's name.
  record[27] = "";              // right-aligned and empty: nothing, at the edge
  record[28] = "6,912.00   ";   // trailing blanks count in the width
  record[29] = "  33,125.00";   // leading blanks stay
  record[3] = std::string(150, 'W');  // far too long: printed whole
  Print(record);
  std::vector<Recorded> texts = Texts(0);
  auto value = [&](std::size_t field, float y) {
    for (const Recorded& r : texts)
      if (r.text == record[field] && r.y == y) return r;
    ADD_FAILURE() << "field " << field << " not printed";
    return Recorded{};
  };
  Recorded empty = value(27, 130);
  EXPECT_FLOAT_EQ(empty.x, 167);
  EXPECT_FLOAT_EQ(empty.width, 0);
  Recorded padded = value(28, 141);
  EXPECT_NEAR(padded.right(), 167, kTolerance);
  // Switches the layout to the values' font first, so TextWidth measures "6,912.00" the way it was
  // drawn. The digits alone then end more than 1 short of 167, which shows the trailing blanks
  // took up width.
  layout.SetFont10Bold();
  EXPECT_LT(padded.x + surface.TextWidth("6,912.00"), 167 - 1);
  EXPECT_NEAR(value(29, 151).right(), 167, kTolerance);
  Recorded wide = value(3, 50);
  EXPECT_FLOAT_EQ(wide.x, 22);
  // 150 "W" characters are wider than the frame, whose right edge is at 176, and the value is
  // drawn in full rather than cut.
  EXPECT_GT(wide.right(), 176);  // runs past the frame
}

TEST(EtpDocument, RecordTypeThreeSelectsIt) {
  // Record type 3 must map to this document's print function and its name.
  const Document* d = DocumentForType(3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->print, &PrintEtpSummary);
  EXPECT_STREQ(d->name, "ETP payment summary");
}

}  // namespace
}  // namespace quillmark
