#include "pdf/pdf_document.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "common/text_decoding.h"
#include "fonts/fallback_faces.h"
#include "pdf/win_ansi.h"
#include "testing/test_pdf.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

constexpr double kPt = 25.4 / 72;  // millimetres per point

class PdfDocumentTest : public ::testing::Test {
 protected:
  static std::unique_ptr<Face> Times(bool bold) {
    FaceFile file = FallbackFaces("Times New Roman", bold).Best();
    return Face::FromFile(file.path, file.index);
  }

  void Save(PdfDocument& document) {
    std::string bytes = document.Finish();
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The glyphs of text in face, each standing for its character.
  static std::vector<ShownGlyph> Shown(Face& face, const std::u32string& text) {
    std::vector<ShownGlyph> glyphs;
    for (char32_t c : text) glyphs.push_back({&face, face.GlyphFor(c), c});
    return glyphs;
  }

  PdfFontCache cache_;
  std::unique_ptr<Face> regular_face_ = Times(false), bold_face_ = Times(true);
  Face &regular_ = *regular_face_, &bold_ = *bold_face_;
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

// Bookmarks lead to their pages in order, their text whole whatever it
// holds; a page without one has none, and a document without any has no
// outline.
TEST_F(PdfDocumentTest, BookmarksLeadToTheirPagesInOrder) {
  PdfDocument document(595.276, 841.89, cache_);
  document.AddBookmark("0001 \u5c71\u7530 \u592a\u90ce - PAYG payment summary");
  document.Text(10, 50, 100, Shown(regular_, U"one"));
  document.NewPage();  // the second page of the first record
  document.NewPage();
  document.AddBookmark("0002 O'BRIEN (Pat) \\ - ETP payment summary\n");
  document.Text(10, 50, 100, Shown(regular_, U"two"));
  Save(document);
  EXPECT_EQ(QpdfProblems(path_), "");
  const std::string outlines =
      common::test::RunProcess({"/usr/bin/qpdf", "--json", "--json-key=outlines", path_}, "", "/")
          .out;
  std::vector<std::pair<std::string, std::string>> items;
  std::regex item("\"destpageposfrom1\": ([0-9]+),[^}]*?\"title\": \"((?:[^\"\\\\]|\\\\.)*)\"");
  for (auto it = std::sregex_iterator(outlines.begin(), outlines.end(), item);
       it != std::sregex_iterator(); ++it)
    items.emplace_back((*it)[1], (*it)[2]);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"1", "0001 \u5c71\u7530 \u592a\u90ce - PAYG payment summary"},
      {"3", "0002 O'BRIEN (Pat) \\\\ - ETP payment summary"},  // the line feed is no title's
  };
  EXPECT_EQ(items, expected) << outlines;

  PdfDocument plain(595.276, 841.89, cache_);
  plain.Text(10, 50, 100, Shown(regular_, U"one"));
  Save(plain);
  EXPECT_EQ(common::test::RunProcess({"/usr/bin/qpdf", "--json", "--json-key=outlines", path_}, "",
                                     "/")
                .out.find("\"title\""),
            std::string::npos);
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

// A document of a year's pages goes to the file as it is written, and the
// file holds all that one built in memory holds: every page in order, the
// fonts of the last pages too, the identifier and the metadata.
TEST_F(PdfDocumentTest, AWrittenOutDocumentHandsOnItsPagesAsTheyAreDone) {
  constexpr int kPages = 2100;
  std::string file;
  std::size_t handed_on_by_last_page = 0;
  {
    PdfDocument document(595.276, 841.89, cache_, [&](const char* data, std::size_t size) {
      file.append(data, size);
    });
    document.SetTitle("quillmark - payroll");
    for (int k = 1; k <= kPages; ++k) {
      if (k > 1) document.NewPage();
      std::u32string number;
      for (char c : std::to_string(k)) number += static_cast<char32_t>(c);
      document.Text(10, 50, 50, Shown(regular_, U"page" + number));
      // A face first seen near the end: its subset is written at Finish.
      if (k == 2050) document.Text(10, 50, 100, Shown(bold_, U"late"));
    }
    handed_on_by_last_page = file.size();
    EXPECT_EQ(document.Finish().size(), 0) << "the sink has the whole file";
  }
  std::ofstream(path_, std::ios::binary) << file;
  EXPECT_GT(file.size(), 200'000u);
  EXPECT_GT(handed_on_by_last_page, file.size() - 128 * 1024) << "kept until the end";

  EXPECT_EQ(QpdfProblems(path_), "");
  EXPECT_EQ(PdfPageCount(path_), kPages);
  // The pages on either side of where the page tree goes on to its next
  // node, and the last.
  for (int first : {1, 999, 1999, 2049, 2098}) {
    std::vector<std::string> pages = PdfPagesText(path_, first, first + 2);
    ASSERT_GE(pages.size(), 3u) << "pages " << first << " on";
    for (int k = first; k < first + 3; ++k)
      EXPECT_NE(pages[k - first].find("page" + std::to_string(k) + "\n"), std::string::npos)
          << "page " << k << ": " << pages[k - first];
    if (first == 2049) {
      EXPECT_NE(pages[1].find("late"), std::string::npos);
    }
  }
  EXPECT_EQ(PdfFontNames(path_).size(), 2u);
  EXPECT_EQ(PdfInfoField(path_, "Title"), "quillmark - payroll");
  EXPECT_NE(PdfMetadata(path_).find(">quillmark - payroll<"), std::string::npos);
  const std::string trailer =
      common::test::RunProcess({"/usr/bin/qpdf", "--show-object=trailer", path_}, "", "/").out;
  EXPECT_NE(trailer.find("/ID [ <"), std::string::npos) << trailer;
}

// A file's glyphs are shown by their codes, two bytes each, in literal
// strings: with more than 256 glyphs on a page the low byte takes every
// value, the string's delimiters, its escape and both line ends among them.
// Both readers must read every character back as it was shown; a line end
// written bare reads as another under Ghostscript.
TEST_F(PdfDocumentTest, EveryByteOfAGlyphCodeReadsBackThroughBothReaders) {
  std::u32string characters;
  std::set<std::uint16_t> glyphs;  // one character each, for copied text to tell them apart
  for (auto [first, last] :
       {std::pair<char32_t, char32_t>{0x21, 0x7E}, {0xA1, 0x17F}, {0x391, 0x3C9}, {0x410, 0x44F}})
    for (char32_t c = first; c <= last; ++c)
      if (c != 0xAD && regular_.GlyphFor(c) != 0 && glyphs.insert(regular_.GlyphFor(c)).second)
        characters += c;
  ASSERT_GT(characters.size(), 300u) << "codes past 256 on one page";
  PdfDocument document(595.276, 841.89, cache_);
  constexpr std::size_t kPerLine = 40;
  for (std::size_t at = 0; at < characters.size(); at += kPerLine)
    document.Text(10, 40, 60 + 14 * static_cast<double>(at / kPerLine),
                  Shown(regular_, characters.substr(at, kPerLine)));
  Save(document);

  const std::vector<std::string> poppler = PdfPagesText(path_, 1, 1);
  const std::vector<std::string> gs = GhostscriptPagesText(path_, 1, 1);
  ASSERT_EQ(poppler.size(), 1u);
  ASSERT_EQ(gs.size(), 1u);
  EXPECT_TRUE(CharactersShown(poppler[0]) == characters) << poppler[0];
  EXPECT_TRUE(CharactersShown(gs[0]) == characters) << gs[0];
}

// pdffonts' line of each font: name, type, encoding and the rest.
std::vector<std::string> FontLines(const std::string& path) {
  std::istringstream lines(common::test::RunProcess({"/usr/bin/pdffonts", path}, "", "/").out);
  std::vector<std::string> fonts;
  int at = 0;
  for (std::string line; std::getline(lines, line);)
    if (++at > 2) fonts.push_back(line);
  return fonts;
}

// The page rendered in grey at 100 dpi, as pdftoppm's grey map.
std::string Rendered(const std::string& path) {
  return common::test::RunProcess({"/usr/bin/pdftoppm", "-r", "100", "-gray", path}, "", "/").out;
}

// Latin text goes out in one simple TrueType font per face, in the
// standard encoding, which PostScript drivers keep as outlines; only
// characters beyond the encoding go into the face's CID font.
TEST_F(PdfDocumentTest, LatinTextIsInSimpleTrueTypeFontsAndTheRestInCidFonts) {
  PdfDocument document(595.276, 841.89, cache_);
  document.Text(10, 50, 100, Shown(regular_, U"Zo\u00EB O'Brien \u20AC5"));
  document.Text(10, 50, 120, Shown(bold_, U"Bold"));
  document.Text(10, 50, 140, Shown(regular_, U"\u041F\u0451\u0442\u0440 Ann"));
  Save(document);

  EXPECT_EQ(QpdfProblems(path_), "");
  std::vector<std::string> fonts = FontLines(path_);
  ASSERT_EQ(fonts.size(), 3u) << "a simple font for each face, a CID font for the Cyrillic";
  int simple = 0, cid = 0;
  for (const std::string& line : fonts) {
    std::istringstream fields(line);
    std::string name, type, encoding;
    fields >> name >> type;
    if (type == "CID") fields >> type;
    fields >> encoding;
    if (encoding == "WinAnsi") {
      ++simple;
      EXPECT_EQ(type, "TrueType") << line;
    } else {
      ++cid;
      EXPECT_EQ(encoding, "Identity-H") << line;
      EXPECT_NE(name.find("+LiberationSerif"), std::string::npos) << line;
      EXPECT_EQ(name.find("Bold"), std::string::npos) << "the bold face shows only Latin";
    }
    EXPECT_NE(line.find("yes yes yes"), std::string::npos) << "embedded subsets, mapped: " << line;
  }
  EXPECT_EQ(simple, 2);
  EXPECT_EQ(cid, 1);

  // Both kinds of code read back as their characters, where the faces'
  // widths put them.
  auto pages = PdfWords(path_);
  ASSERT_EQ(pages.size(), 1u);
  const double em = 10.0 / regular_.units_per_em();
  auto width_pt = [&](const std::u32string& text) {
    double width = 0;
    for (char32_t c : text) width += regular_.Advance(regular_.GlyphFor(c)) * em;
    return width;
  };
  struct Expected {
    const char* word;
    std::u32string before;  // on its line
    double y;
  };
  const Expected kWords[] = {{"Zo\u00EB", U"", 100},
                             {"O'Brien", U"Zo\u00EB ", 100},
                             {"\u20AC5", U"Zo\u00EB O'Brien ", 100},
                             {"\u041F\u0451\u0442\u0440", U"", 140},
                             {"Ann", U"\u041F\u0451\u0442\u0440 ", 140}};
  for (const Expected& e : kWords) {
    const PdfWord* w = FindWord(pages[0], e.word);
    ASSERT_NE(w, nullptr) << e.word;
    const std::u32string word = common::CodePoints(e.word);
    EXPECT_NEAR(w->x_min, (50 + width_pt(e.before)) * kPt, 0.002) << e.word;
    EXPECT_NEAR(w->x_max, (50 + width_pt(e.before + word)) * kPt, 0.002) << e.word;
    EXPECT_NEAR(w->y_min, (e.y - 10 * 0.891) * kPt, 0.02) << e.word;
  }
}

// Of a shaping's glyphs, only the face's own glyph of one character of the
// encoding goes in the simple font: a ligature, a glyph the shaping chose
// instead of the character's, a character beyond the encoding and a
// cluster of a letter and its mark go in the CID font.
TEST_F(PdfDocumentTest, OnlyAFacesOwnGlyphOfOneEncodedCharacterGoesInTheSimpleFont) {
  struct Case {
    const char* what;
    std::uint16_t glyph;
    std::u32string text;
    const char* encoding;
  };
  const Case kCases[] = {
      {"its own glyph", regular_.GlyphFor(U'f'), U"f", "WinAnsi"},
      {"a ligature", regular_.GlyphFor(U'f'), U"fi", "Identity-H"},
      {"another glyph", regular_.GlyphFor(U'g'), U"f", "Identity-H"},
      {"beyond the encoding", regular_.GlyphFor(U'\u0142'), U"\u0142", "Identity-H"},
      {"a letter and its mark", regular_.GlyphFor(U'e'), U"e\u0301", "Identity-H"},
      {"the no-break space", regular_.GlyphFor(U'\u00A0'), U"\u00A0", "Identity-H"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.glyph, 0);
    PdfDocument document(595.276, 841.89, cache_);
    document.PlacedText(10, 50, 100, {{&regular_, c.glyph, c.text, 0, 0}});
    Save(document);
    std::vector<std::string> fonts = FontLines(path_);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_NE(fonts[0].find(c.encoding), std::string::npos) << fonts[0];
  }
}

// Every character of the encoding the face has, through its one-byte code
// (the string's delimiters and its escape among them), reads back as itself
// in both readers and is drawn with the glyph the same characters drawn
// from the face's CID font have: the program's character map leads each
// code to its own glyph.
TEST_F(PdfDocumentTest, EveryCharacterOfTheSimpleFontReadsBackAndLooksAsInTheCidFont) {
  std::u32string characters;
  for (char32_t c = 0x21; c < 0x2200; ++c)
    if (WinAnsiCode(c) != 0 && regular_.GlyphFor(c) != 0) characters += c;
  ASSERT_GE(characters.size(), 200u);
  constexpr std::size_t kPerLine = 24;
  constexpr double kSize = 20;
  PdfDocument simple(595.276, 841.89, cache_), cid(595.276, 841.89, cache_);
  for (std::size_t at = 0; at < characters.size(); at += kPerLine) {
    const double y = 60 + 30 * static_cast<double>(at / kPerLine);
    const std::u32string line = characters.substr(at, kPerLine);
    simple.Text(kSize, 40, y, Shown(regular_, line));
    // The same glyphs standing for no one character: the CID font's.
    std::vector<PlacedGlyph> placed;
    double pen = 0;
    for (char32_t c : line) {
      placed.push_back({&regular_, regular_.GlyphFor(c), U"", pen, 0});
      pen += regular_.Advance(regular_.GlyphFor(c)) * kSize / regular_.units_per_em();
    }
    cid.PlacedText(kSize, 40, y, placed);
  }
  Save(simple);
  const std::string cid_path = temp_ / "cid.pdf";
  const std::string cid_bytes = cid.Finish();
  std::ofstream(cid_path, std::ios::binary) << cid_bytes;
  ASSERT_EQ(FontLines(path_).size(), 1u);
  EXPECT_NE(FontLines(path_)[0].find("WinAnsi"), std::string::npos) << FontLines(path_)[0];
  ASSERT_EQ(FontLines(cid_path).size(), 1u);
  EXPECT_NE(FontLines(cid_path)[0].find("Identity-H"), std::string::npos);

  const std::vector<std::string> poppler = PdfPagesText(path_, 1, 1);
  const std::vector<std::string> gs = GhostscriptPagesText(path_, 1, 1);
  ASSERT_EQ(poppler.size(), 1u);
  ASSERT_EQ(gs.size(), 1u);
  EXPECT_TRUE(CharactersShown(poppler[0]) == characters) << poppler[0];
  EXPECT_TRUE(CharactersShown(gs[0]) == characters) << gs[0];

  const std::string a = Rendered(path_), b = Rendered(cid_path);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 100000u);
  std::size_t dark = 0, differing = 0;
  for (std::size_t i = 20; i < a.size(); ++i) {
    const int pa = static_cast<unsigned char>(a[i]), pb = static_cast<unsigned char>(b[i]);
    dark += pa < 128;
    differing += std::abs(pa - pb) > 64;
  }
  EXPECT_GT(dark, 10000u) << "the glyphs have their ink";
  EXPECT_LT(differing, dark / 200) << "the same glyphs in the same places";
}

// The same for a CID font's two-byte codes alone: more than 256 glyphs
// beyond the simple font's characters, so that the low byte takes every
// value.
TEST_F(PdfDocumentTest, EveryByteOfATwoByteCodeReadsBackThroughBothReaders) {
  std::u32string characters;
  std::set<std::uint16_t> glyphs;
  for (auto [first, last] :
       {std::pair<char32_t, char32_t>{0x100, 0x24F}, {0x391, 0x3C9}, {0x400, 0x45F}})
    for (char32_t c = first; c <= last; ++c)
      if (WinAnsiCode(c) == 0 && regular_.GlyphFor(c) != 0 &&
          glyphs.insert(regular_.GlyphFor(c)).second)
        characters += c;
  ASSERT_GT(characters.size(), 300u) << "codes past 256 on one page";
  PdfDocument document(595.276, 841.89, cache_);
  constexpr std::size_t kPerLine = 40;
  for (std::size_t at = 0; at < characters.size(); at += kPerLine)
    document.Text(10, 40, 60 + 14 * static_cast<double>(at / kPerLine),
                  Shown(regular_, characters.substr(at, kPerLine)));
  Save(document);
  ASSERT_EQ(FontLines(path_).size(), 1u);
  EXPECT_NE(FontLines(path_)[0].find("Identity-H"), std::string::npos) << FontLines(path_)[0];

  const std::vector<std::string> poppler = PdfPagesText(path_, 1, 1);
  const std::vector<std::string> gs = GhostscriptPagesText(path_, 1, 1);
  ASSERT_EQ(poppler.size(), 1u);
  ASSERT_EQ(gs.size(), 1u);
  EXPECT_TRUE(CharactersShown(poppler[0]) == characters) << poppler[0];
  EXPECT_TRUE(CharactersShown(gs[0]) == characters) << gs[0];
}

// An export's name may hold any bytes; the file's two titles hold the
// same well-formed text.
TEST_F(PdfDocumentTest, BothTitlesCarryTheSameValidTextWhateverBytesTheNameHeld) {
  struct Case {
    std::string title, carried;
  };
  const Case kCases[] = {
      {"quillmark - pay\xffroll\xc3(.txt", "quillmark - pay\uFFFDroll\uFFFD(.txt"},
      {"quillmark - l\x01ine\x1b[2J \u00e9t\u00e9", "quillmark - line[2J \u00e9t\u00e9"},
  };
  for (const Case& c : kCases) {
    PdfDocument document(595.276, 841.89, cache_);
    document.SetTitle(c.title);
    document.Text(10, 50, 50, Shown(regular_, U"x"));
    Save(document);
    const std::string xmp = PdfMetadata(path_);
    EXPECT_TRUE(common::IsValidUtf8(xmp)) << c.carried;
    EXPECT_NE(xmp.find(">" + c.carried + "<"), std::string::npos) << xmp;
    EXPECT_EQ(PdfInfoField(path_, "Title"), c.carried);
  }
}

}  // namespace
}  // namespace quillmark
