/*
 * Maps a record type to the printer that handles it, from a fixed table of three documents keyed
 * by type.
 */
#include "forms/documents.h"

#include "forms/employee_details.h"
#include "forms/employee_details_fields.h"
#include "forms/etp.h"
#include "forms/etp_fields.h"
#include "forms/payg.h"
#include "forms/payg_fields.h"

namespace quillmark {
namespace {

constexpr Document kDocuments[] = {
    {1, "PAYG payment summary", &PrintPaygSummary, payg::kPayeeSurname, payg::kPayeeFirstGivenName},
    {2, "employee details sheet", &PrintEmployeeDetails, employee_details::kSurname,
     employee_details::kFirstGivenName},
    {3, "ETP payment summary", &PrintEtpSummary, etp::kPayeeSurname, etp::kPayeeFirstGivenName},
};

}  // namespace

// A linear scan with exact comparison: 2.0 finds the employee details sheet, while 2.5 or 4 finds
// nothing and returns nullptr.
const Document* DocumentForType(double record_type) {
  for (const Document& d : kDocuments)
    if (record_type == d.type) return &d;
  return nullptr;
}

}  // namespace quillmark
