/*
 * Checks FieldPlace against one table of record type, field number and expected place. The table
 * covers named fields, computed detail-table cells, list entries, and the "field N" fallback for
 * unnamed fields and an unknown type.
 */
#include "forms/field_places.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(FieldPlaceTest, NamesThePlaceOnTheFormOfEachDocument) {
  struct Case {
    int type, field;
    const char* place;
  };
  const Case kCases[] = {
      {1, 5, "the payer's name"},
      {1, 11, "the address"},
      {1, 9, "the payee's name"},
      {1, 31, "row 1, column 1 of the detail table"},
      {1, 36, "row 2, column 3 of the detail table"},
      {1, 75, "row 15, column 3 of the detail table"},
      {1, 76, "the total allowances"},
      {1, 7, "field 7"},  // never printed
      {1, 0, "field 0"},
      {2, 4, "the tax file number"},
      {2, 10, "the address"},
      {2, 12, "entry 1 of the list"},
      {2, 20, "entry 9 of the list"},
      {3, 14, "the address"},
      {3, 5, "the payer's business address"},
      {3, 27, "the gross amount"},
      {3, 30, "field 30"},  // chooses marks, prints no text
      {4, 5, "field 5"},
  };
  // The streamed type and field show which case failed.
  for (const Case& c : kCases)
    EXPECT_EQ(FieldPlace(c.type, c.field), c.place) << c.type << " " << c.field;
}

}  // namespace
}  // namespace quillmark
