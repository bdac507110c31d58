/*
 * Checks the tax numbers, dates and amounts of each printed record and keeps running counts and
 * totals across records. Check picks a routine by record type. Each routine counts the record and
 * runs CheckPayee for the tax file number and the payee set. It then builds a Warnings bound to
 * the record and the output list to check the ABN, dates and amounts. Valid amounts go into
 * CentsTotal arrays that line up by index with kPaygAmounts and kEtpAmounts, and WriteTotals
 * prints these with the counts.
 */
#include "checks/number_checks.h"

#include <cstddef>
#include <cstdio>
#include <iomanip>
#include <optional>
#include <string_view>

#include "checks/dates.h"
#include "forms/employee_details_fields.h"

namespace quillmark::checks {
namespace {

// Field i, or nothing when the record is shorter: a document that printed
// read every field it needs, and a check reads no further.
std::string_view FieldOr(const Fields& fields, int i) {
  return static_cast<std::size_t>(i) < fields.size() ? std::string_view(fields[i])
                                                     : std::string_view();
}

// Only spaces are dropped, so "MARSHALL   " and "MARSHALL" name the same payee, both in messages
// and in the payee set.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Text from the record as a warning quotes it: cut after kMaxQuotedBytes,
// at the start of a character, with "…" after it. The warning line escapes
// its control characters as a whole.
constexpr std::size_t kMaxQuotedBytes = 60;
std::string Cut(std::string_view text) {
  if (text.size() <= kMaxQuotedBytes) return std::string(text);
  std::size_t end = kMaxQuotedBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "\u2026";
}

// A field's value as a warning quotes it, with the field's number.
std::string Quoted(const Fields& fields, int field) {
  // Gives, for example, "12 345" (field 6), with the value in quotes and cut by Cut.
  return "\"" + Cut(FieldOr(fields, field)) + "\" (field " + std::to_string(field) + ")";
}

std::string DateText(const Date& date) {
  char text[16];
  // snprintf stops at the 16 bytes; a four-digit year gives 10 characters, such as 01/07/2007.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.day, date.month, date.year);
  return text;
}

// One record's warnings, each led by the payee's name as the form prints
// it ("NGUYEN Thanh: ...").
class Warnings {
 public:
  // The payee's name is worked out once, here. fields_ and out_ are references, so a Warnings must
  // not outlive the record or the list it writes to.
  Warnings(const Fields& fields, int surname_field, int first_name_field,
           std::vector<std::string>& out)
      : fields_(fields), out_(out), payee_(PayeeName(fields, surname_field, first_name_field)) {}

  void Add(const std::string& what) { out_.push_back(payee_ + ": " + what); }

  // Nothing when the field holds an amount or is empty (the form prints no
  // amount then); otherwise a warning. Returns the cents.
  std::optional<std::int64_t> Amount(int field, std::string_view name) {
    std::string_view text = FieldOr(fields_, field);
    // An empty field is neither an amount nor a warning, so it adds nothing to a total.
    if (text.empty()) return std::nullopt;
    std::optional<std::int64_t> cents = ReadAmountCents(text);
    // Text that is not an amount gives a warning and returns nothing, which keeps it out of the
    // total.
    if (!cents)
      Add(std::string(name) + " " + Quoted(fields_, field) + " is not an amount such as 31,406.00");
    return cents;
  }

  // The date in a field, or a warning; an empty field is one only when the
  // date is required.
  std::optional<Date> DateIn(int field, std::string_view name, bool required) {
    std::string_view text = FieldOr(fields_, field);
    if (text.empty()) {
      if (required) Add(std::string(name) + " (field " + std::to_string(field) + ") is empty");
      return std::nullopt;
    }
    std::optional<Date> date = ReadDate(text);
    if (!date) Add(std::string(name) + " " + Quoted(fields_, field) + " is not a date DD/MM/YYYY");
    return date;
  }

  void Abn(int field) {
    // A valid ABN and a withholding payer number both pass silently; each other verdict gives its
    // own warning.
    switch (ReadAbn(FieldOr(fields_, field))) {
      case AbnVerdict::kValidAbn:
      case AbnVerdict::kWithholdingPayerNumber: return;
      case AbnVerdict::kEmpty:
        return Add("the payer's ABN (field " + std::to_string(field) + ") is empty");
      case AbnVerdict::kNotANumber:
        return Add("the payer's ABN " + Quoted(fields_, field) +
                   " is neither an ABN of 11 digits nor a withholding payer number of 9");
      case AbnVerdict::kFailsCheck:
        return Add("the payer's ABN " + Quoted(fields_, field) + " fails the ABN check digits");
    }
  }

 private:
  const Fields& fields_;
  std::vector<std::string>& out_;
  std::string payee_;
};

// Each amount of the table in the record, checked and added to its total.
template <std::size_t N>
void AddAmounts(Warnings& warnings, const std::array<AmountField, N>& amounts,
                std::array<CentsTotal, N>& totals) {
  // amounts[i] and totals[i] describe the same field, so each valid amount goes to its own total.
  for (std::size_t i = 0; i < N; ++i)
    if (std::optional<std::int64_t> cents = warnings.Amount(amounts[i].field, amounts[i].name))
      totals[i].Add(*cents);
}

// The year a PAYG summary names, and its period inside it, from its first
// to its last day.
void CheckPaygPeriod(const Fields& fields, Warnings& warnings) {
  std::optional<int> year = ReadYearEnding(FieldOr(fields, payg::kYearEnding));
  // A bad year is reported, but the period's dates are still read, so their own warnings still
  // appear.
  if (!year)
    warnings.Add("the year ending 30 June " + Quoted(fields, payg::kYearEnding) +
                 " is not a year such as 2008");
  std::optional<Date> from = warnings.DateIn(payg::kPeriodFrom, "the period's first day", true);
  std::optional<Date> to = warnings.DateIn(payg::kPeriodTo, "the period's last day", true);
  // The order warning is added before the year checks, so it comes first when both apply. For
  // example, a first day of 01/07/2008 with a last day of 30/06/2008 gives both.
  if (from && to && *to < *from)
    warnings.Add("the period ends on " + DateText(*to) + " (field " +
                 std::to_string(payg::kPeriodTo) + "), before it begins on " + DateText(*from));
  // Without a year there is no financial year to test the dates against.
  if (!year) return;
  FinancialYear financial_year{*year};
  const std::string span = " lies outside the year " + DateText(financial_year.first()) + " to " +
                           DateText(financial_year.last());
  // A date already refused as text is nothing here and gives no second warning.
  if (from && !financial_year.Contains(*from))
    warnings.Add("the period's first day " + Quoted(fields, payg::kPeriodFrom) + span);
  if (to && !financial_year.Contains(*to))
    warnings.Add("the period's last day " + Quoted(fields, payg::kPeriodTo) + span);
}

// The list of an employee details sheet: names with their amounts, and
// section markers where a name would stand.
void CheckEmployeeDetailsList(const Fields& fields, Warnings& warnings) {
  // A "Deductions" marker takes one field and has no amount. Any other field is an item's name
  // with its amount in the next field, so with the ++i below each item moves the loop on by two.
  for (std::size_t i = employee_details::kFirstListElement; i < fields.size(); ++i) {
    if (fields[i] == "Deductions") continue;
    ++i;  // to the item's amount
    // A name in the last field has no amount to check.
    if (i < fields.size())
      warnings.Amount(static_cast<int>(i), "the amount of \"" + Cut(fields[i - 1]) + "\"");
  }
}

void WriteAmountLine(std::ostream& out, std::string_view name, const CentsTotal& total) {
  // setw applies only to the next output, so the name is padded to 40 columns on the left and the
  // total is right-aligned in 20.
  out << "  " << std::left << std::setw(40) << std::string(name) << std::right << std::setw(20)
      << total.Text() << "\n";
}

}  // namespace

std::string PayeeName(const Fields& fields, int surname_field, int first_name_field) {
  // For "MARSHALL   " and "Helen" the name is "MARSHALL Helen"; when only one of the two is
  // present, it stands alone without a space.
  std::string name(WithoutTrailingBlanks(FieldOr(fields, surname_field)));
  std::string_view first = WithoutTrailingBlanks(FieldOr(fields, first_name_field));
  if (!first.empty()) name += (name.empty() ? "" : " ") + std::string(first);
  return name.empty() ? "payee with no name" : Cut(name);
}

std::vector<std::string> NumberChecks::Check(int record_type, const Fields& fields) {
  std::vector<std::string> warnings;
  // Types 1, 2 and 3 go to the PAYG, employee details and ETP checks; any other type is neither
  // checked nor counted.
  switch (record_type) {
    case 1: CheckPayg(fields, warnings); break;
    case 2: CheckEmployeeDetails(fields, warnings); break;
    case 3: CheckEtp(fields, warnings); break;
  }
  return warnings;
}

void NumberChecks::CheckPayee(const Fields& fields, int tfn_field, int surname_field,
                              int first_name_field, std::vector<std::string>& out) {
  // CheckPayee builds its own Warnings, writing into the same list as its caller.
  Warnings warnings(fields, surname_field, first_name_field, out);
  using Verdict = TaxFileNumber::Verdict;
  TaxFileNumber tfn = ReadTaxFileNumber(FieldOr(fields, tfn_field));
  const std::string quoted = Quoted(fields, tfn_field);
  switch (tfn.verdict) {
    case Verdict::kValid: break;
    case Verdict::kSubstitute:
      // The distance of tfn.substitute from the start of kSubstituteCodes is the index of the
      // matched code, which is also its counter's index in substitutes_.
      ++substitutes_[static_cast<std::size_t>(tfn.substitute - kSubstituteCodes.data())];
      break;
    case Verdict::kEmpty:
      warnings.Add("the tax file number (field " + std::to_string(tfn_field) +
                   ") is empty; 000 000 000 says that the payee quoted none");
      break;
    case Verdict::kNotANumber:
      warnings.Add("the tax file number " + quoted + " is not 9 digits (or 8 for an older number)");
      break;
    case Verdict::kFailsCheck:
      warnings.Add("the tax file number " + quoted + " fails the tax office's check digit");
      break;
  }
  // A valid number keys the payee by its digits; any other verdict keys it by surname and first
  // name with a tab between them. The prefixes keep a name key from matching a number key. The
  // same number on two records is therefore one payee, while two names under one substitute code
  // are two.
  if (tfn.verdict == Verdict::kValid) {
    payees_.insert("number " + tfn.digits);
  } else {
    payees_.insert("name " + std::string(WithoutTrailingBlanks(FieldOr(fields, surname_field))) +
                   "\t" + std::string(WithoutTrailingBlanks(FieldOr(fields, first_name_field))));
  }
}

// Warnings come in this order: tax file number, ABN, year and period, signature date, then
// amounts.
void NumberChecks::CheckPayg(const Fields& fields, std::vector<std::string>& out) {
  ++payg_records_;
  CheckPayee(fields, payg::kPayeeTaxFileNumber, payg::kPayeeSurname, payg::kPayeeFirstGivenName,
             out);
  Warnings warnings(fields, payg::kPayeeSurname, payg::kPayeeFirstGivenName, out);
  warnings.Abn(payg::kPayerAbn);
  CheckPaygPeriod(fields, warnings);
  warnings.DateIn(payg::kSignatureDate, "the date beside the signature", false);
  AddAmounts(warnings, kPaygAmounts, payg_totals_);
}

void NumberChecks::CheckEtp(const Fields& fields, std::vector<std::string>& out) {
  ++etp_records_;
  CheckPayee(fields, etp::kPayeeTaxFileNumber, etp::kPayeeSurname, etp::kPayeeFirstGivenName, out);
  Warnings warnings(fields, etp::kPayeeSurname, etp::kPayeeFirstGivenName, out);
  warnings.Abn(etp::kPayerAbn);
  warnings.DateIn(etp::kDateOfBirth, "the date of birth", false);
  std::optional<Date> paid = warnings.DateIn(etp::kDateOfPayment, "the date of payment", true);
  std::optional<Date> started =
      warnings.DateIn(etp::kDateStarted, "the eligible service period's start", false);
  if (paid && started && *paid < *started)
    warnings.Add("the eligible service period starts on " + DateText(*started) + " (field " +
                 std::to_string(etp::kDateStarted) + "), after the date of payment " +
                 DateText(*paid));
  warnings.DateIn(etp::kContactDate, "the date beside the contact details", false);
  AddAmounts(warnings, kEtpAmounts, etp_totals_);
}

// The amounts in the employee details list are checked but not added to any total.
void NumberChecks::CheckEmployeeDetails(const Fields& fields, std::vector<std::string>& out) {
  ++employee_details_records_;
  CheckPayee(fields, employee_details::kTaxFileNumber, employee_details::kSurname,
             employee_details::kFirstGivenName, out);
  Warnings warnings(fields, employee_details::kSurname, employee_details::kFirstGivenName, out);
  warnings.Abn(employee_details::kEmployerAbn);
  CheckEmployeeDetailsList(fields, warnings);
}

void NumberChecks::WriteTotals(std::ostream& out) const {
  out << "Totals of the records checked:\n"
      << "  PAYG payment summaries: " << payg_records_ << "\n"
      << "  Employee details sheets: " << employee_details_records_ << "\n"
      << "  ETP payment summaries: " << etp_records_ << "\n"
      << "  Payees: " << payees_.size() << "\n"
      << "  Substitutes for a tax file number:";
  // separator stays a single blank only when no code was counted, and the line then ends in "
  // none".
  std::string_view separator = " ";
  for (std::size_t i = 0; i < kSubstituteCodes.size(); ++i) {
    if (substitutes_[i] == 0) continue;
    out << separator << substitutes_[i] << " " << kSubstituteCodes[i].kind;
    separator = ", ";
  }
  if (separator == " ") out << " none";
  out << "\nPAYG payment summaries:\n";
  for (std::size_t i = 0; i < kPaygAmounts.size(); ++i)
    WriteAmountLine(out, kPaygAmounts[i].name, payg_totals_[i]);
  out << "ETP payment summaries:\n";
  for (std::size_t i = 0; i < kEtpAmounts.size(); ++i)
    WriteAmountLine(out, kEtpAmounts[i].name, etp_totals_[i]);
}

}  // namespace quillmark::checks
