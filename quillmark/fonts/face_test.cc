/*
 * Tests of Face against faces installed on the machine, found through FallbackFaces the way the
 * program finds them, so each result depends on the fonts present. The helpers turn a family into
 * a file and a file into bytes. The tests then check naming and descriptor figures, glyph lookup
 * and its Latin-1 cache, face indexes within a collection, truncated input, and telling CFF
 * outlines from TrueType.
 */
#include "fonts/face.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fonts/fallback_faces.h"

namespace quillmark {
namespace {

// The first embeddable face fontconfig offers; with none, the path is empty and FromFile on it
// gives nullptr, which the callers' null checks catch.
FaceFile FileOf(const char* family, bool bold) { return FallbackFaces(family, bold).Best(); }

// fontconfig may substitute another family here, so the names expected below are those of whatever
// face it picks for this request.
std::unique_ptr<Face> Times(bool bold) {
  FaceFile file = FileOf("Times New Roman", bold);
  return Face::FromFile(file.path, file.index);
}

// A file that cannot be opened reads as an empty string; the size check in the damaged-bytes test
// catches that.
std::string BytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// descriptor() gives thousandths of an em while the Win figures are fractions of it, so 891 and
// 0.891 are one ascent; the descent is negative in the descriptor but positive from WinDescentEm,
// which negates it.
TEST(FaceTest, KnowsTheFaceAsAPdfDescribesIt) {
  std::unique_ptr<Face> face = Times(true);
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->has_outlines());
  EXPECT_EQ(face->postscript_name(), "LiberationSerif-Bold");
  EXPECT_EQ(face->family(), "Liberation Serif");
  Face::Descriptor d = face->descriptor();
  EXPECT_NEAR(d.ascent, 891, 1);
  EXPECT_LT(d.descent, 0);
  EXPECT_TRUE(d.bold);
  EXPECT_TRUE(d.serif);
  EXPECT_NEAR(face->WinAscentEm(), 0.891, 0.001);
  EXPECT_NEAR(face->WinDescentEm(), 0.216, 0.001);
  EXPECT_FALSE(Times(false)->descriptor().bold);
}

TEST(FaceTest, GlyphsAndAdvancesAreTheFacesOwn) {
  std::unique_ptr<Face> face = Times(false);
  ASSERT_NE(face, nullptr);
  // A, é, € and a letter from the far end of the map, each its own glyph.
  const std::uint16_t a = face->GlyphFor(U'A'), e = face->GlyphFor(U'\u00E9'),
                      euro = face->GlyphFor(U'\u20AC'), fi = face->GlyphFor(U'\uFB01');
  for (std::uint16_t g : {a, e, euro, fi}) EXPECT_NE(g, 0);
  EXPECT_NE(a, e);
  EXPECT_NE(euro, fi);
  // The second look-up of a Latin-1 character is served from the face's cache and must agree with
  // the first.
  EXPECT_EQ(face->GlyphFor(U'A'), a) << "asked again, the same";
  // Face itself does no fallback: a character its map lacks gives glyph 0.
  EXPECT_EQ(face->GlyphFor(U'\U0001F600'), 0) << "no emoji in a Times face";
  EXPECT_EQ(face->GlyphFor(U'\u4E2D'), 0);
  // The design width Qt measured with: 'W' is 0.944 em.
  EXPECT_EQ(face->Advance(face->GlyphFor(U'W')), 1933);
  EXPECT_EQ(face->units_per_em(), 2048);
  EXPECT_EQ(face->outlines(), Face::Outlines::kTrueType);
}

TEST(FaceTest, ReadsEachFaceOfACollection) {
  // The CJK face the install script brings is a collection of three
  // faces (regular, monospaced, bitmap-hinted).
  FaceFile file = FileOf("WenQuanYi Zen Hei", false);
  ASSERT_NE(file.path.find(".ttc"), std::string::npos) << file.path;
  std::unique_ptr<Face> first = Face::FromFile(file.path, 0), second = Face::FromFile(file.path, 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->postscript_name(), second->postscript_name());
  EXPECT_NE(first->GlyphFor(U'\u738B'), 0);
  EXPECT_NE(second->GlyphFor(U'\u738B'), 0);
  EXPECT_EQ(first->family(), "WenQuanYi Zen Hei");
  EXPECT_EQ(second->family(), "WenQuanYi Zen Hei Sharp");
  // An index at or past the file's face count is refused before any face is built.
  EXPECT_EQ(Face::FromFile(file.path, 7), nullptr) << "a collection of three has no eighth face";
  FaceFile single = FileOf("Liberation Serif", false);
  EXPECT_EQ(Face::FromFile(single.path, 1), nullptr) << "a single face has only face 0";
  EXPECT_NE(Face::FromFile(single.path, 0), nullptr);
}

// A prefix of a file may still parse as a face; either no face or one that draws nothing is
// accepted, and neither may crash.
TEST(FaceTest, DamagedBytesGiveNoFaceRatherThanACrash) {
  const std::string regular = BytesOf(FileOf("Liberation Serif", false).path);
  ASSERT_GT(regular.size(), 1000u);
  for (std::size_t length : {0, 4, 12, 100, 1000}) {
    std::unique_ptr<Face> face = Face::FromBytes(regular.substr(0, length), 0);
    if (face == nullptr) continue;
    EXPECT_FALSE(face->has_outlines()) << length;
    EXPECT_EQ(face->GlyphFor(U'A'), 0) << length;
  }
  // The blob cannot be made from a missing file, so FromFile returns nullptr.
  EXPECT_EQ(Face::FromFile("/nonexistent/face.ttf", 0), nullptr);
}

TEST(FaceTest, ACffFaceIsReadAsOneWithCffOutlines) {
  FaceFile file = FileOf("Cantarell", false);
  std::unique_ptr<Face> face = Face::FromFile(file.path, file.index);
  ASSERT_NE(face, nullptr) << "install fonts-cantarell";
  EXPECT_EQ(face->outlines(), Face::Outlines::kCff);
  EXPECT_EQ(face->family(), "Cantarell");
  // Comparing two advances checks that widths come from the face without depending on its exact
  // figures.
  EXPECT_GT(face->Advance(face->GlyphFor(U'W')), face->Advance(face->GlyphFor(U'i')));
}

}  // namespace
}  // namespace quillmark
