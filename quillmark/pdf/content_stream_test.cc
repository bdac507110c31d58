#include "pdf/content_stream.h"

#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "fonts/fallback_faces.h"

namespace quillmark {
namespace {

using namespace std::string_literals;

// Fonts numbered as first named; codes numbered as first shown, per face.
class CountingFonts : public ContentStream::Fonts {
 public:
  int IndexOf(const Face& face) override {
    return indexes_.try_emplace(&face, static_cast<int>(indexes_.size()) + 1).first->second;
  }
  FontCode CodeFor(const Face& face, std::uint16_t glyph, std::u32string_view text) override {
    (void)text;
    auto& codes = codes_[&face];
    return {IndexOf(face),
            codes.try_emplace(glyph, static_cast<std::uint16_t>(codes.size()) + 1).first->second,
            false};
  }

 private:
  std::map<const Face*, int> indexes_;
  std::map<const Face*, std::map<std::uint16_t, std::uint16_t>> codes_;
};

class ContentStreamTest : public ::testing::Test {
 protected:
  static std::unique_ptr<Face> Times(bool bold) {
    FaceFile file = FallbackFaces("Times New Roman", bold).Best();
    return Face::FromFile(file.path, file.index);
  }
  std::vector<ShownGlyph> Shown(Face& face, const std::u32string& text) {
    std::vector<ShownGlyph> glyphs;
    for (char32_t c : text) glyphs.push_back({&face, face.GlyphFor(c), c});
    return glyphs;
  }

  std::unique_ptr<Face> regular_ = Times(false), bold_ = Times(true);
  CountingFonts fonts_;
  ContentStream stream_{800, fonts_};
};

// What does not change is not said again, within a page; a new page says
// it all again, since a reader starts each page afresh.
TEST_F(ContentStreamTest, StateIsSaidOncePerPage) {
  stream_.Text(10, 50, 100, Shown(*regular_, U"ab"));
  stream_.Text(10, 80, 100, Shown(*regular_, U"ba"));
  stream_.Text(12, 80, 130, Shown(*bold_, U"c"));
  stream_.SetLineWidth(0.5);
  stream_.SetLineWidth(0.5);
  stream_.MoveTo(10, 20);
  stream_.LineTo(30, 20);
  stream_.Stroke();
  EXPECT_EQ(stream_.TakePage(),
            "BT\n50 700 Td\n/F1 10 Tf\n(\0\1\0\2) Tj\n"
            "30 0 Td\n(\0\2\0\1) Tj\n"
            "0 -30 Td\n/F2 12 Tf\n(\0\1) Tj\n"
            "ET\n0.5 w\n10 780 m 30 780 l S\n"s);
  stream_.SetLineWidth(0.5);
  stream_.Text(10, 50, 100, Shown(*regular_, U"a"));
  EXPECT_EQ(stream_.TakePage(), "0.5 w\nBT\n50 700 Td\n/F1 10 Tf\n(\0\1) Tj\nET\n"s);
}

// A gap between glyphs is a move inside one show array; text shown for
// another is marked with what copying it gives.
TEST_F(ContentStreamTest, GapsMoveInsideOneArrayAndActualTextWrapsTheText) {
  std::vector<ShownGlyph> glyphs = Shown(*regular_, U"ab");
  glyphs.insert(glyphs.begin() + 1, ShownGlyph{regular_.get(), 0, 0, 0.25});
  stream_.Text(10, 0, 0, glyphs, U"a b");
  EXPECT_EQ(stream_.TakePage(),
            "BT\n0 800 Td\n/Span << /ActualText (a b) >> BDC\n/F1 10 Tf\n"
            "[(\0\1) -250 (\0\2)] TJ\nEMC\nET\n"s);
}

// ASCII in a one-byte font of its own (index 9), the rest as CountingFonts.
class OneByteAsciiFonts : public CountingFonts {
 public:
  FontCode CodeFor(const Face& face, std::uint16_t glyph, std::u32string_view text) override {
    if (text.size() == 1 && text[0] < 0x80) return {9, static_cast<std::uint16_t>(text[0]), true};
    return CountingFonts::CodeFor(face, glyph, text);
  }
};

// A text whose glyphs come from two fonts of one face is a show per run of
// one font, each code as long as its font's; a gap moves inside the run
// before it (or, leading, the run after it), and a text of gaps alone is
// shown with its face's font.
TEST(ContentStreamFontsTest, RunsFollowTheFontOfEachGlyphAndGapsJoinTheirNeighbours) {
  FaceFile file = FallbackFaces("Times New Roman", false).Best();
  std::unique_ptr<Face> face = Face::FromFile(file.path, file.index);
  ASSERT_NE(face, nullptr);
  OneByteAsciiFonts fonts;
  ContentStream stream(800, fonts);
  auto shown = [&](char32_t c) { return ShownGlyph{face.get(), face->GlyphFor(c), c}; };
  const ShownGlyph gap{face.get(), 0, 0, 0.25};
  stream.Text(
      10, 0, 0,
      {gap, shown(U'('), shown(U'a'), shown(U'\u041F'), gap, shown(U'\u0414'), shown(U'b'), gap});
  stream.Text(10, 0, 20, {gap});
  EXPECT_EQ(stream.TakePage(),
            "BT\n0 800 Td\n/F9 10 Tf\n[ -250 (\\(a)] TJ\n"
            "/F1 10 Tf\n[(\0\1) -250 (\0\2)] TJ\n"
            "/F9 10 Tf\n[(b) -250 ] TJ\n"
            "0 -20 Td\n/F1 10 Tf\n[ -250 ] TJ\nET\n"s);
}

}  // namespace
}  // namespace quillmark
