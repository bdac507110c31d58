/*
 * Turns a record type and a field number into the words that name the field's place on the printed
 * form. Each record type has a constant table of (field, place) pairs, and Named searches it
 * linearly. Several fields can share one place, so a name split over three fields reads as one
 * place. Payment summary detail cells get a computed row and column, and employee details fields
 * from the first list element onward get an entry number. Anything left over, including an unknown
 * record type, becomes "field N".
 */
#include "forms/field_places.h"

#include <array>
#include <utility>

#include "forms/employee_details_fields.h"
#include "forms/etp_fields.h"
#include "forms/payg_fields.h"

namespace quillmark {
namespace {

using Place = std::pair<int, const char*>;

// A field's place when the table names it, else nullptr.
template <std::size_t N>
const char* Named(const std::array<Place, N>& places, int field) {
  // The first matching pair wins. The tables are small and built at compile time, so no index is
  // kept.
  for (const Place& place : places)
    if (place.first == field) return place.second;
  return nullptr;
}

// The detail-table cells have no entries here, because FieldPlace handles them before it consults
// this table.
constexpr std::array<Place, 27> kPaygPlaces = {{
    {payg::kYearEnding, "the year ending"},
    {payg::kPayerAbn, "the payer's ABN"},
    {payg::kBranchNumber, "the branch number"},
    {payg::kReportableFringeBenefits, "the reportable fringe benefits amount"},
    {payg::kPayerName, "the payer's name"},
    {payg::kPayeeTaxFileNumber, "the payee's tax file number"},
    {payg::kPayeeSurname, "the payee's name"},
    {payg::kPayeeFirstGivenName, "the payee's name"},
    {payg::kPayeeOtherGivenNames, "the payee's name"},
    {payg::kPayeeAddress, "the address"},
    {payg::kPayeeSuburb, "the suburb, state and postcode"},
    {payg::kPayeeState, "the suburb, state and postcode"},
    {payg::kPayeePostcode, "the suburb, state and postcode"},
    {payg::kPeriodFrom, "the start of the period"},
    {payg::kPeriodTo, "the end of the period"},
    {payg::kTotalTaxWithheld, "the total tax withheld"},
    {payg::kLumpSumA, "lump sum A"},
    {payg::kGrossPayments, "the gross payments"},
    {payg::kLumpSumB, "lump sum B"},
    {payg::kCdepPayments, "the CDEP payments"},
    {payg::kLumpSumD, "lump sum D"},
    {payg::kLumpSumE, "lump sum E"},
    {payg::kReportableEmployerSuperannuation, "the reportable employer superannuation"},
    {payg::kSignatureOfAuthorisedPerson, "the signature of the authorised person"},
    {payg::kSignatureDate, "the date of the signature"},
    {payg::kTotalAllowances, "the total allowances"},
    {payg::kLumpSumAType, "the type of lump sum A"},
}};

// Fields that hold the second line of a name or address, or the parts of a suburb, state and
// postcode group, map to one shared place. A warning then names the line the officer sees, not
// which half of it.
constexpr std::array<Place, 32> kEtpPlaces = {{
    {etp::kPayerAbn, "the payer's ABN"},
    {etp::kBranchNumber, "the branch number"},
    {etp::kPayerName, "the payer's name"},
    {etp::kPayerNameSecondLine, "the payer's name"},
    {etp::kBusinessAddress, "the payer's business address"},
    {etp::kBusinessAddressSecondLine, "the payer's business address"},
    {etp::kBusinessSuburb, "the payer's suburb, state and postcode"},
    {etp::kBusinessState, "the payer's suburb, state and postcode"},
    {etp::kBusinessPostcode, "the payer's suburb, state and postcode"},
    {etp::kPayeeTaxFileNumber, "the payee's tax file number"},
    {etp::kPayeeSurname, "the payee's name"},
    {etp::kPayeeFirstGivenName, "the payee's name"},
    {etp::kPayeeOtherGivenNames, "the payee's name"},
    {etp::kPayeeAddress, "the address"},
    {etp::kPayeeAddressSecondLine, "the address"},
    {etp::kPayeeSuburb, "the suburb, state and postcode"},
    {etp::kPayeeState, "the suburb, state and postcode"},
    {etp::kPayeePostcode, "the suburb, state and postcode"},
    {etp::kDateOfBirth, "the date of birth"},
    {etp::kDateOfPayment, "the date of payment"},
    {etp::kDateStarted, "the start of the eligible service period"},
    {etp::kDaysBeforeJuly1983, "the days before 1 July 1983"},
    {etp::kDaysAfterJune1983, "the days after 30 June 1983"},
    {etp::kPreJuly1983Component, "the pre July 1983 component"},
    {etp::kPostJune1983UntaxedElement, "the post June 1983 untaxed element"},
    {etp::kPostJune1994InvalidityComponent, "the post June 1994 invalidity component"},
    {etp::kGrossAmount, "the gross amount"},
    {etp::kTaxWithheld, "the tax withheld"},
    {etp::kAssessableAmount, "the assessable amount"},
    {etp::kContactPerson, "the contact person's name"},
    {etp::kDaytimeTelephone, "the daytime telephone number"},
    {etp::kContactDate, "the contact date"},
}};

// Fields from kFirstListElement onward never reach this table, because FieldPlace numbers them as
// list entries.
constexpr std::array<Place, 11> kEmployeeDetailsPlaces = {{
    {employee_details::kTitle, "the title"},
    {employee_details::kEmployerName, "the employer's name"},
    {employee_details::kEmployerAbn, "the employer's ABN"},
    {employee_details::kTaxFileNumber, "the tax file number"},
    {employee_details::kSurname, "the surname"},
    {employee_details::kFirstGivenName, "the given names"},
    {employee_details::kOtherGivenNames, "the given names"},
    {employee_details::kAddressFirstPart, "the address"},
    {employee_details::kAddressSecondPart, "the address"},
    {employee_details::kAddressThirdPart, "the address"},
    {employee_details::kFirstSectionHeading, "the first heading of the list"},
}};

// The detail table's unlabelled rows, by their place.
std::string PaygDetailPlace(int field) {
  // The offset from the table's first field is read row by row, with payg::kDetailColumns per row.
  // For index 5 and three columns this gives row 5 / 3 + 1 = 2 and column 5 % 3 + 1 = 3.
  int index = field - payg::kDetailTable;
  return "row " + std::to_string(index / payg::kDetailColumns + 1) + ", column " +
         std::to_string(index % payg::kDetailColumns + 1) + " of the detail table";
}

}  // namespace

// Record types 1, 2 and 3 select the payment summary, employee details and ETP tables. Any other
// value finds no name and yields "field N".
std::string FieldPlace(int record_type, int field) {
  const char* named = nullptr;
  switch (record_type) {
    case 1:
      // The range stops before kTotalAllowances, so that field keeps its own name from
      // kPaygPlaces.
      if (field >= payg::kDetailTable && field < payg::kTotalAllowances)
        return PaygDetailPlace(field);
      named = Named(kPaygPlaces, field);
      break;
    case 2:
      // There is no upper bound: every field at or past the first list element is an entry,
      // counted from 1. In the test, field 12 is entry 1 and field 20 is entry 9.
      if (field >= employee_details::kFirstListElement)
        return "entry " + std::to_string(field - employee_details::kFirstListElement + 1) +
               " of the list";
      named = Named(kEmployeeDetailsPlaces, field);
      break;
    case 3: named = Named(kEtpPlaces, field); break;
  }
  // Unnamed fields and unknown record types both reach this line. The number is printed as given,
  // including 0.
  if (named == nullptr) return "field " + std::to_string(field);
  return named;
}

}  // namespace quillmark
