#include "pdf/pdf_document.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QFont>
#include <QRawFont>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "job/text_metrics.h"
#include "testing/test_pdf.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

constexpr double kPt = 25.4 / 72;  // millimetres per point

class PdfDocumentTest : public ::testing::Test {
 protected:
  static QRawFont Raw(bool bold) {
    QFont font = MakeQFont({"Times New Roman", 10, bold});
    font.setPixelSize(100);
    return QRawFont::fromFont(font);
  }

  void Save(PdfDocument& document) {
    QByteArray bytes = document.Finish();
    std::ofstream(path_, std::ios::binary).write(bytes.constData(), bytes.size());
  }

  // The glyphs of text in face, each standing for its character.
  static std::vector<ShownGlyph> Shown(TrueTypeFace& face, const std::u32string& text) {
    std::vector<ShownGlyph> glyphs;
    for (char32_t c : text) glyphs.push_back({&face, face.GlyphFor(c), c});
    return glyphs;
  }

  PdfFontCache cache_;
  TrueTypeFace regular_{Raw(false)}, bold_{Raw(true)};
  common::test::TempDir temp_;
  std::string path_ = temp_ / "document.pdf";
};

TEST_F(PdfDocumentTest, TextExtractsWhereItWasPutAndAsWideAsTheFaceSays) {
  PdfDocument document(595.276, 841.89, cache_);
  document.SetTitle("quillmark - PAYG payment summary 3");
  // Baseline at 100 pt, 10 pt text.
  document.Text(10, 200, 100, Shown(bold_, U"WWW"));
  document.Text(8, 50, 700, Shown(regular_, U"Jos\u00E9 O'Brien \u20AC5 (\u041F)"));
  Save(document);

  auto pages = PdfWords(path_);
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* w = FindWord(pages[0], "WWW");
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->x_min, 200 * kPt, 0.01);
  const double w_em = bold_.Advance(bold_.GlyphFor(U'W')) / 2048.0;
  EXPECT_NEAR(w->x_max, (200 + 3 * 10 * w_em) * kPt, 0.01);
  EXPECT_NEAR(w->y_min, (100 - 10 * 0.891) * kPt, 0.02) << "top of the line, one ascent above";
  EXPECT_NE(FindWord(pages[0], "Jos\u00E9"), nullptr);
  EXPECT_NE(FindWord(pages[0], "O'Brien"), nullptr);
  EXPECT_NE(FindWord(pages[0], "\u20AC5"), nullptr);
  EXPECT_NE(FindWord(pages[0], "(\u041F)"), nullptr);
}

TEST_F(PdfDocumentTest, PagesAndFontsAreWhatPopplerReads) {
  PdfDocument document(595.276, 841.89, cache_);
  document.Text(10, 50, 50, Shown(regular_, U"one"));
  document.SetLineWidth(0.2835);
  document.StrokeRectangle(100, 100, 50, 20);
  document.NewPage();
  document.Text(10, 50, 50, Shown(bold_, U"two"));
  document.MoveTo(10, 10);
  document.LineTo(100, 10);
  document.Stroke();
  Save(document);

  EXPECT_EQ(PdfPageCount(path_), 2);
  auto pages = PdfWords(path_);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(FindWord(pages[0], "one"), nullptr);
  EXPECT_NE(FindWord(pages[1], "two"), nullptr);
  std::vector<std::string> fonts = PdfFontNames(path_);
  ASSERT_EQ(fonts.size(), 2u);
  for (const std::string& name : fonts) {
    EXPECT_EQ(name.size() > 7 ? name[6] : ' ', '+') << "a subset's tag: " << name;
    EXPECT_NE(name.find("LiberationSerif"), std::string::npos) << name;
  }
}

TEST_F(PdfDocumentTest, RecordsOfTheSameGlyphsShareOneEmbedding) {
  GlyphList a{{0, U""}, {regular_.GlyphFor(U'\u00E9'), U"\u00E9"}, {regular_.GlyphFor(U'Z'), U"Z"}};
  const PdfFontCache::Embedding& first = cache_.For(regular_, a);
  const PdfFontCache::Embedding& again = cache_.For(regular_, a);
  EXPECT_EQ(&first, &again);
  GlyphList b{{0, U""}, {regular_.GlyphFor(U'Z'), U"Z"}};
  const PdfFontCache::Embedding& other = cache_.For(regular_, b);
  EXPECT_NE(other.tag, first.tag) << "other glyphs make another subset";
  EXPECT_LT(other.program_length, first.program_length) << "a file carries only its glyphs";
  EXPECT_NE(cache_.For(bold_, b).tag, other.tag) << "another face makes another subset";
}

}  // namespace
}  // namespace quillmark
