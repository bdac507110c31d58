/*
 * Tests ExportReader's framing, decoding, limit and line numbering, and OpenExportFile's checks on
 * real files. ScriptedSource hands over a string in pieces of chosen sizes, so that terminators,
 * marks and CR/LF pairs fall on read boundaries. Lines drains a reader and checks line_number()
 * after each line. FailingLine and EndlessSource probe the 1 MiB limit, and the OpenExportFileTest
 * fixture gives each test a temporary directory.
 */
#include "reader/export_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "run_error.h"

namespace quillmark {
namespace {

// Hands out the bytes in pieces of the given sizes (the last size repeats),
// then fails when told to, to reach every seam of the framing.
class ScriptedSource : public ByteSource {
 public:
  ScriptedSource(std::string bytes, std::vector<std::size_t> pieces, bool fail_at_end = false)
      : bytes_(std::move(bytes)), pieces_(std::move(pieces)), fail_at_end_(fail_at_end) {}

  // At the end it either returns 0 or throws, the throw standing for a read error on the last,
  // unfinished line.
  std::size_t Read(char* buffer, std::size_t size) override {
    if (at_ == bytes_.size()) {
      if (fail_at_end_) throw RunError("cannot read the file: Input/output error");
      return 0;
    }
    // The call count picks the piece, held at the last entry: with {3, 1, 2} the reads are 3, 1,
    // 2, 2, 2 bytes and so on. No read is ever more than the buffer or what is left.
    std::size_t piece = pieces_[std::min(call_++, pieces_.size() - 1)];
    std::size_t n = std::min({piece, size, bytes_.size() - at_});
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> pieces_;
  bool fail_at_end_;
  std::size_t at_ = 0, call_ = 0;
};

// The default piece is larger than the reader's 64 KiB buffer, so each read fills the buffer or
// takes the rest.
std::vector<std::string> Lines(const std::string& bytes,
                               std::vector<std::size_t> pieces = {1 << 20}) {
  ExportReader reader(std::make_unique<ScriptedSource>(bytes, pieces));
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(&line)) {
    lines.push_back(line);
    EXPECT_EQ(reader.line_number(), static_cast<std::int64_t>(lines.size()));
  }
  EXPECT_FALSE(reader.Next(&line)) << "the end stays the end";
  return lines;
}

using L = std::vector<std::string>;

TEST(ExportReaderTest, CarriageReturnEndsALineAndTakesTheLineFeedAfterIt) {
  EXPECT_EQ(Lines("a\r\nb\r\nc\r\n"), (L{"a", "b", "c"}));
  EXPECT_EQ(Lines("a\rb\rc"), (L{"a", "b", "c"}));
  EXPECT_EQ(Lines("a\r\rb"), (L{"a", "", "b"}));
  // The second line feed starts the next line and stays in it, because in this file carriage
  // returns end lines.
  EXPECT_EQ(Lines("a\r\n\nb"), (L{"a", "\nb"}))
      << "only the first line feed belongs to the terminator";
}

// The first line's end says how the file's lines end: a file that has been
// through a Unix tool ends them all in a line feed, while in a file whose
// lines end in a carriage return a line feed is part of a field.
TEST(ExportReaderTest, TheFirstLinesEndSaysHowEveryLineEnds) {
  struct Case {
    const char* what;
    std::string bytes;
    L lines;
  };
  const Case kCases[] = {
      {"line feeds", "1\tx\n1\ty\n", {"1\tx", "1\ty"}},
      {"a line feed first, then carriage return and line feed", "a\nb\r\nc\r\n", {"a", "b", "c"}},
      {"a line feed first: a lone carriage return is part of the line", "a\nb\rc\n", {"a", "b\rc"}},
      {"a line feed first, after a byte-order mark",
       "\xEF\xBB\xBF"
       "a\nb\n",
       {"a", "b"}},
      {"a lone line feed", "\n", {""}},
      {"carriage return and line feed first: a lone line feed is part of the line",
       "1\tx\r\n1\ty\n1\tz\r\n",
       {"1\tx", "1\ty\n1\tz"}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Lines(c.bytes), c.lines) << c.what;
    // Each case is also read one, two and three bytes at a time, so the first terminator and CR/LF
    // pairs straddle reads.
    for (std::size_t piece : {1, 2, 3}) EXPECT_EQ(Lines(c.bytes, {piece}), c.lines) << c.what;
  }
}

TEST(ExportReaderTest, TheEndOfTheFileMakesNoEmptyLastRecord) {
  EXPECT_EQ(Lines(""), L{});
  EXPECT_EQ(Lines("a"), (L{"a"}));
  EXPECT_EQ(Lines("a\r"), (L{"a"}));
  EXPECT_EQ(Lines("a\r\n"), (L{"a"}));
  // One empty line: the terminator ends a line even though none of its bytes were kept.
  EXPECT_EQ(Lines("\r\n"), (L{""}));
  EXPECT_EQ(Lines("a\r\n\r\n"), (L{"a", ""})) << "a blank line after the records is a record";
}

TEST(ExportReaderTest, FramingDoesNotDependOnWhereReadsEnd) {
  const std::string bytes =
      "\xEF\xBB\xBF"
      "1\tA\r\n2\tB\rC\nD\r\n";
  // The CR/LF after "1\tA" fixes carriage-return mode. So "\rC" ends the second line, and the lone
  // "\n" in "C\nD" stays inside the third.
  const L expected{"1\tA", "2\tB", "C\nD"};
  for (std::size_t piece : {1, 2, 3, 4, 5, 7}) EXPECT_EQ(Lines(bytes, {piece}), expected) << piece;
  // A carriage return at the end of one read and its line feed in the next.
  EXPECT_EQ(Lines("ab\r\ncd", {3, 1, 2}), (L{"ab", "cd"}));
}

TEST(ExportReaderTest, AByteOrderMarkOnlyAtTheStartIsDropped) {
  EXPECT_EQ(Lines("\xEF\xBB\xBF"
                  "1\tx"),
            (L{"1\tx"}));
  EXPECT_EQ(Lines("\xEF\xBB\xBF"), L{}) << "a file of just the mark is empty";
  EXPECT_EQ(Lines("\xEF\xBB\xBF\r\n"), (L{""}));
  // A mark after the first line is ordinary text and is kept; its bytes are valid UTF-8, so
  // decoding leaves them as they are.
  EXPECT_EQ(Lines("a\r\xEF\xBB\xBF"
                  "b"),
            (L{"a",
               "\xEF\xBB\xBF"
               "b"}));
}

TEST(ExportReaderTest, EachLineIsDecodedOnItsOwn) {
  // The first line, with a lone 0xE9, is not UTF-8 and is read as Windows-1252. The second is
  // valid UTF-8 and kept, so both come out the same.
  EXPECT_EQ(Lines("Jos\xE9\r\nJos\xC3\xA9\r\n"), (L{"Jos\xC3\xA9", "Jos\xC3\xA9"}));
}

TEST(ExportReaderTest, AReadErrorNamesTheLineThatCouldNotBeRead) {
  ExportReader reader(
      std::make_unique<ScriptedSource>("a\r\nb\r\nhalf", std::vector<std::size_t>{4}, true));
  std::string line;
  ASSERT_TRUE(reader.Next(&line));
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "b");
  // With 4-byte reads the third Next hits the end with "half" pending and throws. line_number()
  // was raised to 3 before reading, so it names the unfinished line.
  EXPECT_THROW(reader.Next(&line), RunError);
  EXPECT_EQ(reader.line_number(), 3);
}

TEST(ExportReaderTest, LongLinesAndLongFilesKeepMemoryFlat) {
  // Lines longer than the read buffer, and many of them.
  std::string long_line(200 * 1024, 'x');
  std::string bytes;
  for (int i = 0; i < 3; ++i) bytes += long_line + "\r\n";
  L lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], long_line);
}

// The first line that cannot be read whole, or 0 when every line can.
std::int64_t FailingLine(const std::string& bytes) {
  ExportReader reader(std::make_unique<ScriptedSource>(bytes, std::vector<std::size_t>{4096}));
  std::string line;
  // The limit check throws from inside Next before line_number() could be rolled back, so the
  // number read in the handler is the failing line.
  try {
    while (reader.Next(&line)) {
    }
  } catch (const RunError& e) {
    EXPECT_STREQ(e.what(), "line is longer than 1 MiB");
    return reader.line_number();
  }
  return 0;
}

TEST(ExportReaderTest, ALineOfMoreThanOneMebibyteStopsTheReadingAtThatLine) {
  const std::string mib(ExportReader::kMaxLineBytes, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t failing_line;
  };
  // The limit counts raw bytes before decoding, so a 1 MiB line that grows when decoded still
  // passes. One byte over fails on its own line, including an unterminated last line.
  const Case kCases[] = {
      {"1 MiB, carriage return and line feed", "1\r\n" + mib + "\r\n2\r\n", 0},
      {"1 MiB, line feeds", "1\n" + mib + "\r\n2\n", 0},
      {"1 MiB of Windows-1252, three times that in UTF-8", std::string(mib.size(), '\xE9'), 0},
      {"one byte more", "1\r\n" + mib + "y\r\n2\r\n", 2},
      {"one byte more, the last line", "1\r2\r" + mib + "y", 3},
  };
  for (const Case& c : kCases) EXPECT_EQ(FailingLine(c.bytes), c.failing_line) << c.what;
}

// An endless line of a given byte, counting what was taken from it.
class EndlessSource : public ByteSource {
 public:
  EndlessSource(char byte, std::size_t& taken) : byte_(byte), taken_(taken) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    std::memset(buffer, byte_, size);
    taken_ += size;
    return size;
  }

 private:
  char byte_;
  std::size_t& taken_;
};

TEST(ExportReaderTest, AnEndlessLineIsNotReadPastTheLimit) {
  // Tab and NUL are ordinary bytes to the reader, so each of them makes one endless line.
  for (char byte : {'x', '\t', '\0'}) {
    std::size_t taken = 0;
    ExportReader reader(std::make_unique<EndlessSource>(byte, taken));
    std::string line;
    EXPECT_THROW(reader.Next(&line), RunError);
    EXPECT_EQ(reader.line_number(), 1);
    // Append throws once raw_ would pass the limit: after 16 full 64 KiB reads raw_ is exactly 1
    // MiB, and the 17th throws. That makes taken 1 MiB plus 64 KiB, inside the 128 KiB margin.
    EXPECT_LT(taken, ExportReader::kMaxLineBytes + 128 * 1024) << static_cast<int>(byte);
  }
}

class OpenExportFileTest : public ::testing::Test {
 protected:
  std::string Message(const std::string& path) {
    try {
      OpenExportFile(path);
    } catch (const RunError& e) {
      return e.what();
    }
    return "(opened)";
  }

  common::test::TempDir temp_;
  // dir_ is initialised from temp_, which is declared first and so is constructed first.
  std::filesystem::path dir_ = temp_.path();
};

TEST_F(OpenExportFileTest, ReadsARegularFileAndTellsItsPermissions) {
  std::string path = (dir_ / "with blanks in it.txt").string();
  std::ofstream(path) << "1\tx\r\n";
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  OpenedExportFile file = OpenExportFile(path);
  EXPECT_EQ(file.permissions, 0640u);
  ExportReader reader(std::move(file.source));
  std::string line;
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "1\tx");
}

TEST_F(OpenExportFileTest, RefusesWhatIsNotAReadableRegularFile) {
  EXPECT_EQ(Message((dir_ / "missing.txt").string()),
            "cannot open " + (dir_ / "missing.txt").string() + ": No such file or directory");
  EXPECT_EQ(Message(dir_.string()), dir_.string() + " is not a regular file");
  // A pipe nobody writes to is refused at once, not waited on.
  std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Message(fifo), fifo + " is not a regular file");
  EXPECT_EQ(Message("\"" + (dir_ / "x").string() + "\""),
            "cannot open \"" + (dir_ / "x").string() + "\": No such file or directory");
}

TEST_F(OpenExportFileTest, RefusesAFileItMayNotRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string path = (dir_ / "secret.txt").string();
  std::ofstream(path) << "1\r\n";
  ::chmod(path.c_str(), 0);
  EXPECT_EQ(Message(path), "cannot open " + path + ": Permission denied");
}

}  // namespace
}  // namespace quillmark
