/*
 * These tests check PrintEtpSummary against a RecordingSurface, which logs every text, rectangle,
 * line, page break and job end together with its job and page. The expected pages come from
 * test_etp_form and are compared item by item, for every kind of death-benefit code. Other tests
 * pin down the frame geometry, the 1 mm shift after a "not a death benefit" mark, identical pages
 * apart from the caption, and extra fields being ignored. They also cover stopping with RunError
 * at the first missing field, values printed verbatim, and type 3 choosing this document.
 */
#include "forms/etp.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/documents.h"
#include "run_error.h"
#include "testing/recording_surface.h"
#include "testing/test_etp_form.h"

namespace quillmark {
namespace {

using etp_form::Edge;
using etp_form::Expected;
using etp_form::Page;
using etp_form::Record;

// The tolerance is in millimetres, the unit the layout works in.
constexpr float kTolerance = 1e-3f;

void ExpectTexts(const std::vector<Recorded>& got, const std::vector<Expected>& want,
                 const Fields& fields) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Expected& w = want[i];
    const Recorded& g = got[i];
    std::string text = w.Text(fields);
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
        // A value that starts more than 1 mm left of its edge shows that its width really was
        // subtracted.
        EXPECT_LT(g.x, w.x - 1);  // the sample values are all visibly wide
        EXPECT_NEAR(g.y, w.y, kTolerance);
        break;
      case Edge::kAfterPrevious:
        ASSERT_GT(i, 0u);
        // A continued text must begin exactly where the text before it ended, on the same
        // baseline.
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
    // An odd starting font and cursor test that the heading's cursor reset makes each record
    // independent of the one before. A second Print on the same surface is recorded as job 1.
    layout.SetFont6();  // whatever the previous record left must not matter
    layout.CursorX = 40, layout.CursorY = 250;
    PrintEtpSummary(layout, Fields(pieces));
  }
  // Drawing operations of one page of one job, without the page break and job end markers.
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
  // This counts across every job and page, so it also catches markers that Ops leaves out.
  int Count(Recorded::Kind kind) const {
    int n = 0;
    for (const Recorded& r : surface.operations()) n += r.kind == kind;
    return n;
  }
};

class EtpMarksTest : public EtpTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EtpMarksTest, BothPagesCarryEveryItemWhereTheFormPutsIt) {
  std::vector<std::string> record = Record(GetParam());
  // The record holds its type in field 0 and then fields 1 to 33.
  ASSERT_EQ(record.size(), 34u);
  Print(record);
  Fields fields(record);
  {
    SCOPED_TRACE("personal record copy");
    ExpectTexts(Texts(0), Page(etp_form::kFirstCaption, GetParam()), fields);
  }
  {
    SCOPED_TRACE("tax return copy");
    ExpectTexts(Texts(1), Page(etp_form::kSecondCaption, GetParam()), fields);
  }
}

// Only a single blank means "not a death benefit", and only an exact "T" means the trustee.
// Lowercase, two blanks, empty and blank-padded T all take the non-dependant layout, because the
// code is compared exactly.
INSTANTIATE_TEST_SUITE_P(EveryDeathBenefitCode, EtpMarksTest,
                         ::testing::Values(" ", "T", "N", "t", "  ", "", " T", "T "));

// The heading and caption come first (ops 0 and 1), then the rectangle, then four rules, then the
// first label.
TEST_F(EtpTest, FrameComesFirstWithItsCornersAndRules) {
  Print(Record("N"));
  std::vector<Recorded> ops = Ops(0);
  ASSERT_GT(ops.size(), 8u);
  EXPECT_EQ(ops[1].text, "Payee's Personal Record Copy");
  const Recorded& frame = ops[2];
  ASSERT_EQ(frame.kind, Recorded::Kind::kRectangle);
  EXPECT_FLOAT_EQ(frame.x, 16);
  EXPECT_FLOAT_EQ(frame.y, 25);
  // Ends are derived as origin plus extent, so the checks hold for either sign convention of the
  // surface.
  EXPECT_FLOAT_EQ(frame.x + frame.width, 176);
  EXPECT_FLOAT_EQ(frame.y + frame.height, 230);
  struct Rule {
    float x0, y0, x1, y1;
  };
  const Rule rules[] = {
      {97, 25, 97, 188}, {16, 93, 97, 93}, {16, 188, 176, 188}, {16, 206, 176, 206}};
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
  // One rectangle and four rules; the marks add no drawings.
  EXPECT_EQ(drawings, 5);
}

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
  // "28/07/2001" is the contact date, the last item on the page.
  EXPECT_FLOAT_EQ(at(blank, "28/07/2001").x, 102);
  EXPECT_FLOAT_EQ(at(other, "28/07/2001").x, 101);
  EXPECT_FLOAT_EQ(at(blank, "28/07/2001").y, 224);
  // Everything above the marks is the same; everything below is 1 mm apart.
  ASSERT_EQ(blank.size(), other.size() - 1);
  // 61 texts: the two heading texts and the 59 texts of the form above the marks.
  for (std::size_t i = 0; i < 61; ++i) EXPECT_FLOAT_EQ(blank[i].x, other[i].x) << blank[i].text;
  // The last 19 texts are the notes and the contact band. Continued lines shift too, because they
  // follow shifted text.
  for (std::size_t i = 0; i < 19; ++i) {
    const Recorded& b = blank[blank.size() - 1 - i];
    const Recorded& o = other[other.size() - 1 - i];
    EXPECT_EQ(b.text, o.text);
    EXPECT_NEAR(b.x - o.x, 1, kTolerance) << b.text;
    EXPECT_FLOAT_EQ(b.y, o.y) << b.text;
  }
}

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
  // The page break comes right after page 0's last operation, and nothing lies between the two
  // pages.
  EXPECT_EQ(all[first.size()].kind, Recorded::Kind::kNewPage);
  EXPECT_EQ(all.back().kind, Recorded::Kind::kEndJob);
  // Two pages plus exactly one page break and one job end.
  EXPECT_EQ(all.size(), first.size() + second.size() + 2);
  EXPECT_EQ(surface.ended_jobs(), 1);
  EXPECT_EQ(surface.abandoned_jobs(), 0);
}

TEST_F(EtpTest, FieldsBeyondTheLastAreIgnored) {
  std::vector<std::string> longer = Record("N");
  for (const char* extra : {"extra", "", "9,999.99"}) longer.push_back(extra);
  Print(longer);
  std::vector<Recorded> with_extra = surface.operations();
  // The fresh layout also keeps its default cursor, so equality shows that the starting cursor
  // does not matter either.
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
  // This drops field 33, the contact date, which is the last value drawn on page one.
  record.pop_back();
  EXPECT_THROW(Print(record), RunError);
  std::vector<Recorded> texts = surface.texts();
  std::vector<Expected> page = Page(etp_form::kFirstCaption, "N");
  // Every item on page one but the contact date was drawn before the throw.
  ASSERT_EQ(texts.size(), page.size() - 1);
  EXPECT_EQ(texts.back().text, "Date");
  // With code "N" the contact band sits at the death-benefit x, so the date label is at 86.
  EXPECT_FLOAT_EQ(texts.back().x, 86);
  EXPECT_FLOAT_EQ(texts.back().y, 224);
  EXPECT_EQ(Count(Recorded::Kind::kNewPage), 0);
  // The document neither ends nor abandons the job: that is the driver's.
  EXPECT_EQ(Count(Recorded::Kind::kEndJob), 0);
  EXPECT_EQ(Count(Recorded::Kind::kAbandonJob), 0);
}

// The first field the steps read is the date of payment (field 20), not the ABN, because of the
// order of the steps.
TEST_F(EtpTest, ShortRecordsStopAtTheFirstFieldTheFormNeeds) {
  // Only the type: the frame and the first five labels come before any value.
  EXPECT_THROW(Print({"3"}), RunError);
  std::vector<Recorded> ops = surface.operations();
  // Heading and caption, the rectangle and four rules, then five labels.
  ASSERT_EQ(ops.size(), 2u + 5 + 5);
  EXPECT_EQ(ops.back().text, "Date of payment");

  // Without field 30 the marks cannot be chosen: nothing of them is drawn.
  RecordingSurface other;
  Layout other_layout{other};
  std::vector<std::string> record = Record("T");
  // This keeps fields 0 to 29, so the death-benefit code (field 30) is missing.
  record.resize(30);
  EXPECT_THROW(PrintEtpSummary(other_layout, Fields(record)), RunError);
  // "2600" is the payee's postcode. The code is read before any mark is drawn, so even "No" is
  // absent.
  EXPECT_EQ(other.texts().back().text, "2600");
  EXPECT_FLOAT_EQ(other.texts().back().x, 47);
  EXPECT_FLOAT_EQ(other.texts().back().y, 165);
}

TEST_F(EtpTest, ValuesPrintExactlyAsGiven) {
  std::vector<std::string> record = Record("N");
  record[27] = "";                    // right-aligned and empty: nothing, at the edge
  // Trailing blanks are part of the right-aligned width, so the digits end short of the edge.
  record[28] = "6,912.00   ";         // trailing blanks count in the width
  record[29] = "  33,125.00";         // leading blanks stay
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
  // The digits alone are measured in 10-point bold, the font the value printed in.
  layout.SetFont10Bold();
  EXPECT_LT(padded.x + surface.TextWidth("6,912.00"), 167 - 1);
  EXPECT_NEAR(value(29, 151).right(), 167, kTolerance);
  // The payer's name is neither clipped nor cut to fit the frame.
  Recorded wide = value(3, 50);
  EXPECT_FLOAT_EQ(wide.x, 22);
  EXPECT_GT(wide.right(), 176);  // runs past the frame
}

TEST(EtpDocument, RecordTypeThreeSelectsIt) {
  // Record type 3 must map to this document's print function and name.
  const Document* d = DocumentForType(3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->print, &PrintEtpSummary);
  EXPECT_STREQ(d->name, "ETP payment summary");
}

}  // namespace
}  // namespace quillmark
