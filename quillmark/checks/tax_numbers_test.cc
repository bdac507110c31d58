#include "checks/tax_numbers.h"

#include <gtest/gtest.h>

namespace quillmark::checks {
namespace {

using Verdict = TaxFileNumber::Verdict;

TEST(ReadTaxFileNumber, GoodAndBadNumbers) {
  struct Case {
    const char* text;
    Verdict verdict;
  };
  const Case cases[] = {
      // The bundled sample's payees.
      {"123 456 782", Verdict::kValid},
      {"865 414 088", Verdict::kValid},
      {"459 599 230", Verdict::kValid},
      {"212 909 552", Verdict::kValid},
      {"318 602 517", Verdict::kValid},
      {"447 219 689", Verdict::kValid},
      {"520 381 947", Verdict::kValid},
      // Blanks anywhere or none; an older number of eight digits.
      {"123456782", Verdict::kValid},
      {" 12 3456 78 2 ", Verdict::kValid},
      {"12345677", Verdict::kValid},
      {"81 854 402", Verdict::kValid},
      // One digit wrong, two digits swapped, the eight-digit weights
      // applied to a number that only passes the nine-digit ones.
      {"123 456 783", Verdict::kFailsCheck},
      {"213 456 782", Verdict::kFailsCheck},
      {"12345678", Verdict::kFailsCheck},
      // Not the shape of a number.
      {"12345678 2 1", Verdict::kNotANumber},
      {"1234567", Verdict::kNotANumber},
      {"123-456-782", Verdict::kNotANumber},
      {"123\t456", Verdict::kNotANumber},
      {"TFN 123456782", Verdict::kNotANumber},
      {"", Verdict::kEmpty},
      {"   ", Verdict::kEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadTaxFileNumber(c.text).verdict, c.verdict);
  }
}

TEST(ReadTaxFileNumber, SubstituteCodesAreTakenAsSuchByKind) {
  struct Case {
    const char* text;
    const char* kind;
  };
  // Most of them fail the weighted check: they must be known by their
  // digits, before it.
  const Case cases[] = {
      {"000 000 000", "none quoted"}, {"111 111 111", "applied for"},
      {"333333333", "under 18"},      {"444 444 444", "pensioner"},
      {"222 222 222", "222 222 222"}, {"987 654 321", "987 654 321"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TaxFileNumber tfn = ReadTaxFileNumber(c.text);
    ASSERT_EQ(tfn.verdict, Verdict::kSubstitute);
    EXPECT_EQ(tfn.substitute->kind, c.kind);
  }
  EXPECT_EQ(ReadTaxFileNumber("555 555 555").verdict, Verdict::kFailsCheck)
      << "a repeated digit is no code of itself";
}

TEST(ReadAbn, GoodAndBadNumbers) {
  struct Case {
    const char* text;
    AbnVerdict verdict;
  };
  const Case cases[] = {
      {"53 004 085 616", AbnVerdict::kValidAbn},  // the bundled sample's payer
      {"51824753556", AbnVerdict::kValidAbn},
      {"33 102 417 032", AbnVerdict::kValidAbn},
      {"83 914 571 673", AbnVerdict::kValidAbn},
      // A withholding payer number has nine digits and no check.
      {"123 456 789", AbnVerdict::kWithholdingPayerNumber},
      {"53 004 085 617", AbnVerdict::kFailsCheck},
      {"35 004 085 616", AbnVerdict::kFailsCheck},
      {"03 004 085 616", AbnVerdict::kFailsCheck},
      // Without the one taken off the first digit this one would pass.
      {"43 004 085 616", AbnVerdict::kFailsCheck},
      {"5300408561", AbnVerdict::kNotANumber},
      {"530 040 856 160", AbnVerdict::kNotANumber},
      {"53-004-085-616", AbnVerdict::kNotANumber},
      {"ABN 53004085616", AbnVerdict::kNotANumber},
      {"", AbnVerdict::kEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadAbn(c.text), c.verdict);
  }
}

}  // namespace
}  // namespace quillmark::checks
