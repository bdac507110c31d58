// Where a type 2 record keeps what the employee details sheet prints, named
// after the label the sheet prints above it. Field 0 is the record type.
#ifndef QUILLMARK_FORMS_EMPLOYEE_DETAILS_FIELDS_H_
#define QUILLMARK_FORMS_EMPLOYEE_DETAILS_FIELDS_H_

namespace quillmark::employee_details {

inline constexpr int kTitle = 1;
inline constexpr int kEmployerName = 2;
inline constexpr int kEmployerAbn = 3;
inline constexpr int kTaxFileNumber = 4;
inline constexpr int kSurname = 5;
// "Given Names": one line of two fields.
inline constexpr int kFirstGivenName = 6;
inline constexpr int kOtherGivenNames = 7;
// "Address": one line of three fields.
inline constexpr int kAddressFirstPart = 8;
inline constexpr int kAddressSecondPart = 9;
inline constexpr int kAddressThirdPart = 10;
// The heading above the list, until a "Deductions" marker opens the next
// section.
inline constexpr int kFirstSectionHeading = 11;
// From here to the record's last field: item names with their amounts, and
// section markers.
inline constexpr int kFirstListElement = 12;

}  // namespace quillmark::employee_details

#endif  // QUILLMARK_FORMS_EMPLOYEE_DETAILS_FIELDS_H_
