// Records as the tests make them up: short filler in every field ("v7"),
// except the numbers a printing run checks, which must pass so that a made
// up record gives no warning of its own.
#ifndef QUILLMARK_TESTING_TEST_RECORDS_H_
#define QUILLMARK_TESTING_TEST_RECORDS_H_

#include <optional>
#include <string>

namespace quillmark::test {

// What field `field` of a PAYG record holds for its numbers to pass: the
// year, the payer's ABN, the payee's tax file number, the period and the
// signature date as the sample has them, and no amounts (an empty amount
// prints nothing and is no warning). Nothing for a field of no number.
std::optional<std::string> PassingPaygNumber(int field);

// Field `field` of a made-up PAYG record: the passing number, else filler.
std::string PaygFieldOr(int field, const std::string& filler);

}  // namespace quillmark::test

#endif  // QUILLMARK_TESTING_TEST_RECORDS_H_
