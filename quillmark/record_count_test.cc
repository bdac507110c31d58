/*
 * Counts records in a temporary file through the real OpenExportFile and ExportReader, with and
 * without a line list.
 */
#include "record_count.h"

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

namespace quillmark {
namespace {

std::int64_t Count(const std::string& contents, const char* lines = nullptr) {
  common::test::TempDir temp;
  std::string path = temp / "payroll.txt";
  common::test::WriteFile(path, contents);
  ExportReader reader(OpenExportFile(path).source);
  std::optional<LineList> list;
  if (lines != nullptr) list = LineList::Parse(lines);
  return CountRecordsToPrint(reader, list);
}

TEST(RecordCountTest, CountsTheRecordsOfADocumentOnTheLinesAskedFor) {
  // Types 1 to 3 are the documents; 9 names none.
  const std::string file = "1\ta\r\n2\tb\r\n\r\n9\tc\r\n3\td\r\n1\te\r\n\r\n";
  struct Case {
    const char* lines;
    std::int64_t count;
  };
  const Case cases[] = {{nullptr, 4}, {"1", 1}, {"3-4", 0}, {"4-", 2}, {"2,6", 2}, {"20-", 0}};
  for (const Case& c : cases) EXPECT_EQ(Count(file, c.lines), c.count) << (c.lines ? c.lines : "");
}

TEST(RecordCountTest, StopsWhereTheRunWouldStop) {
  // The type X on the third line is no number, so counting stops there and the later type 1 is not
  // counted.
  EXPECT_EQ(Count("1\ta\n2\tb\nX\tnot a record\n1\tc\n"), 2);
  EXPECT_EQ(Count(""), 0);
}

}  // namespace
}  // namespace quillmark
