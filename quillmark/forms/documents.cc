#include "forms/documents.h"

#include "forms/employee_details.h"
#include "forms/etp.h"
#include "forms/payg.h"

namespace quillmark {
namespace {

constexpr Document kDocuments[] = {
    {1, "PAYG payment summary", &PrintPaygSummary},
    {2, "employee details sheet", &PrintEmployeeDetails},
    {3, "ETP payment summary", &PrintEtpSummary},
};

}  // namespace

const Document* DocumentForType(double record_type) {
  for (const Document& d : kDocuments)
    if (record_type == d.type) return &d;
  return nullptr;
}

}  // namespace quillmark
