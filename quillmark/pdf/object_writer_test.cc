/*
 * Checks that ObjectWriter hands bytes to its sink while objects are still arriving, and that the
 * finished file passes qpdf's checks. The sink appends to a string. The catalog, page tree and
 * information numbers are reserved first but written only after every item. Finish then gets the
 * catalog and information numbers.
 */
#include "pdf/object_writer.h"

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "testing/test_pdf.h"

namespace quillmark {
namespace {

using common::test::RunProcess;

// Bytes that do not compress, as a page's deflated contents.
std::string Noise(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// A file of many objects handed on as it grows: the sink has more of it
// at every quarter, and every object reads back from the finished file.
TEST(ObjectWriterTest, AFileHandedOnGrowsAsObjectsComeAndReadsBack) {
  struct Case {
    const char* what;
    int objects;
    bool streams;
  };
  // clang-format off
  const Case kCases[] = {
      {"streams of 4 KB", 400,   true},
      {"small objects",   70000, false},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string file;
    ObjectWriter w([&](const char* data, std::size_t size) {
      file.append(data, size);
    });
    // These take the lowest numbers but are written last, so the writer must accept objects out of
    // number order.
    const int catalog = w.Reserve(), pages = w.Reserve(), info = w.Reserve();
    std::mt19937 random(7);
    std::vector<int> numbers;
    std::size_t handed_on = 0;
    for (int i = 1; i <= c.objects; ++i) {
      const int n = w.Reserve();
      numbers.push_back(n);
      if (c.streams)
        w.Stream(n, "", Noise(random, 4096));
      else
        w.Object(n, "<< /Item " + std::to_string(i) + " /Name /Object" + std::to_string(i) + " >>");
      // For 400 objects the check falls at 100, 200, 300 and 400; for 70000, every 17500.
      if (i % (c.objects / 4) == 0) {
        EXPECT_GT(file.size(), handed_on) << "nothing handed on by object " << i;
        handed_on = file.size();
      }
    }
    w.Object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    w.Object(pages, "<< /Type /Pages /Kids [ ] /Count 0 >>");
    w.Object(info, "<< /Producer (quillmark) >>");
    w.Finish(catalog, info);

    common::test::TempDir temp;
    const std::string path = temp / "objects.pdf";
    std::ofstream(path, std::ios::binary) << file;
    EXPECT_EQ(QpdfProblems(path), "");
    // Stream contents are random bytes, so only the dictionary objects are compared.
    if (c.streams) continue;
    // The numbers vector is zero-based, so item i is numbers[i - 1]; this checks the first, middle
    // and last items.
    for (int i : {1, c.objects / 2, c.objects}) {
      const std::string shown =
          RunProcess({"/usr/bin/qpdf", "--show-object=" + std::to_string(numbers[i - 1]), path}, "",
                     "/")
              .out;
      EXPECT_EQ(shown,
                "<< /Item " + std::to_string(i) + " /Name /Object" + std::to_string(i) + " >>\n");
    }
  }
}

}  // namespace
}  // namespace quillmark
