// Where a type 3 record keeps what the ETP payment summary prints, named
// after the label the form prints beside or above it. Field 0 is the record
// type; fields after the contact date are never read.
#ifndef QUILLMARK_FORMS_ETP_FIELDS_H_
#define QUILLMARK_FORMS_ETP_FIELDS_H_

namespace quillmark::etp {

// The payer block.
inline constexpr int kPayerAbn = 1;  // or withholder payer number
inline constexpr int kBranchNumber = 2;
inline constexpr int kPayerName = 3;
inline constexpr int kPayerNameSecondLine = 4;
inline constexpr int kBusinessAddress = 5;
inline constexpr int kBusinessAddressSecondLine = 6;
inline constexpr int kBusinessSuburb = 7;  // "Suburb/Town/Locality"
inline constexpr int kBusinessState = 8;
inline constexpr int kBusinessPostcode = 9;
// The payee block.
inline constexpr int kPayeeTaxFileNumber = 10;
inline constexpr int kPayeeSurname = 11;  // "Surname or family name"
inline constexpr int kPayeeFirstGivenName = 12;
inline constexpr int kPayeeOtherGivenNames = 13;
inline constexpr int kPayeeAddress = 14;
inline constexpr int kPayeeAddressSecondLine = 15;
inline constexpr int kPayeeSuburb = 16;  // "Suburb/Town/Locality"
inline constexpr int kPayeeState = 17;
inline constexpr int kPayeePostcode = 18;
inline constexpr int kDateOfBirth = 19;
// The payment block.
inline constexpr int kDateOfPayment = 20;
inline constexpr int kDateStarted = 21;  // of the eligible service period
inline constexpr int kDaysBeforeJuly1983 = 22;
inline constexpr int kDaysAfterJune1983 = 23;
inline constexpr int kPreJuly1983Component = 24;
inline constexpr int kPostJune1983UntaxedElement = 25;
inline constexpr int kPostJune1994InvalidityComponent = 26;
inline constexpr int kGrossAmount = 27;  // "Gross amount of this cash payment"
inline constexpr int kTaxWithheld = 28;
inline constexpr int kAssessableAmount = 29;
// Not printed: chooses the death-benefit marks.
inline constexpr int kDeathBenefitCode = 30;
// The contact band.
inline constexpr int kContactPerson = 31;  // "Printed name of contact person"
inline constexpr int kDaytimeTelephone = 32;
inline constexpr int kContactDate = 33;

}  // namespace quillmark::etp

#endif  // QUILLMARK_FORMS_ETP_FIELDS_H_
