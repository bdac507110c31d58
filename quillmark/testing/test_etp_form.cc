/*
 * Builds the expected content of one ETP payment summary copy: each label, value and cross mark
 * with its absolute millimetre position, font size, boldness and the edge its position gives. Page
 * strings together, in drawing order, the heading, the items above the death-benefit marks, the
 * marks chosen by field 30 and the items below them. Record supplies a matching 34-field record
 * whose field 30 is the given code.
 */
#include "testing/test_etp_form.h"

namespace quillmark::etp_form {
namespace {

// Absolute positions as the form states them, not the moves that reach them.
Expected L8B(const char* t, float x, float y) { return {t, -1, x, y, 8, true, Edge::kLeft}; }
// Each helper fixes the font: the number is the size in points and B means bold; labels carry
// field -1.
Expected L6(const char* t, float x, float y) { return {t, -1, x, y, 6, false, Edge::kLeft}; }
Expected L6B(const char* t, float x, float y) { return {t, -1, x, y, 6, true, Edge::kLeft}; }
Expected L12B(const char* t, float x, float y) { return {t, -1, x, y, 12, true, Edge::kLeft}; }
// A cross is an 8 point bold X, placed like a label.
Expected Mark(float x, float y) { return {"X", -1, x, y, 8, true, Edge::kLeft}; }
// Values give an index into the record instead of a label and print 10 point bold; Value places
// the top-left corner, ValueEndingAt the right end, so right-aligned amounts are checked where
// they stop.
Expected Value(int f, float x, float y) { return {nullptr, f, x, y, 10, true, Edge::kLeft}; }
Expected ValueEndingAt(int f, float x, float y) {
  return {nullptr, f, x, y, 10, true, Edge::kRight};
}
// The zero position is never read, since kAfterPrevious places the text where the item before it
// ends.
Expected Continued(const char* t) { return {t, -1, 0, 0, 6, true, Edge::kAfterPrevious}; }

std::vector<Expected> Heading(const char* caption) {
  // The heading sits at y 0, with the copy's caption to its right at x 115.
  return {L12B("ETP Payment Summary    Payer to complete", 25, 0), L12B(caption, 115, 0)};
}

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

// Each outcome puts the X elsewhere: at 114 beside No, or at 132 beside Yes together with 169 or
// 176 beside the chosen kind; with no death benefit the two kind labels also stand 1 mm further
// right, at 146 instead of 145.
std::vector<Expected> Marks(Outcome outcome) {
  switch (outcome) {
    case Outcome::kNotDeathBenefit:
      return {L6("No", 109, 172), Mark(114, 172), L6("Yes", 127, 172),
              L6("Trustee of deceased estate", 146, 169), L6("Non dependant", 146, 176)};
    case Outcome::kTrustee:
      return {L6("No", 109, 172), L6("Yes", 127, 172),
              Mark(132, 172),     L6("Trustee of deceased estate", 145, 169),
              Mark(172, 169),     L6("Non dependant", 145, 176)};
    case Outcome::kNonDependant:
      return {L6("No", 109, 172),
              L6("Yes", 127, 172),
              Mark(132, 172),
              L6("Trustee of deceased estate", 145, 169),
              L6("Non dependant", 145, 176),
              Mark(172, 176)};
  }
  // Reached only for a value outside the three enumerators, since every case returns.
  return {};
}

// As placed when field 30 is anything but one blank; dx is the shift.
std::vector<Expected> BelowMarks(float dx) {
  std::vector<Expected> rows = {
      L6B("Note:", 103, 180),
      L6("An ETP payment summary is not required for a death benefit ETP paid", 110, 180),
      L8B("Date of birth", 21, 182),
      Value(19, 51, 182),
      L6("to a dependant of the deceased", 110, 182),
      L6B("RBLs", 21, 192),
      L6B("- If the gross amount of this cash payment is more than $5000 employers must", 33, 192),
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
  // Only x moves: with a shift of 1, Date of birth at x 21 is expected at 22, and its y stays 182.
  for (Expected& e : rows) e.x += dx;
  return rows;
}

// A single blank means no death benefit and T a trustee; any other code counts as a non-dependant.
Outcome OutcomeOf(const std::string& code) {
  if (code == " ") return Outcome::kNotDeathBenefit;
  return code == "T" ? Outcome::kTrustee : Outcome::kNonDependant;
}

}  // namespace

std::vector<Expected> Page(const char* caption, const std::string& code) {
  std::vector<Expected> page = Heading(caption);
  // The parts go in this order to keep drawing order; the part below the marks moves 1 mm right
  // only for the single-blank code.
  for (const auto& part : {AboveMarks(), Marks(OutcomeOf(code)), BelowMarks(code == " " ? 1 : 0)})
    page.insert(page.end(), part.begin(), part.end());
  return page;
}

// Field 30 is the code; Page places fields 1 to 33 through its Value calls and never field 0.
std::vector<std::string> Record(const std::string& code) {
  return {"3",
          "53 004 085 616",
          "001",
          "Riverside Bowling Club Ltd",
          "trading as Riverside Bowls",
          "12 Wharf Street",
          "PO Box 44",
          "Nowra",
          "NSW",
          "2541",
          "123 456 782",
          "Hartley",
          "Margaret",
          "Anne Louise",
          "7 Jacaranda Close",
          "Unit 3",
          "Bomaderry",
          "ACT",
          "2600",
          "14/03/1951",
          "30/06/2001",
          "01/02/1979",
          "1612",
          "6359",
          "4,210.00",
          "0.00",
          "1,050.00",
          "38,400.00",
          "6,912.00",
          "33,125.00",
          code,
          "Peter Gill",
          "02 4421 7788",
          "28/07/2001"};
}

}  // namespace quillmark::etp_form
