/*
 * Reads PDF files back for tests by running poppler's tools, qpdf and Ghostscript as child
 * processes and parsing what they print. Point and pixel measures are turned into millimetres from
 * the page's top-left corner. PdfWords and PdfPagesText pass the pages they read to a comparison
 * with Ghostscript's txtwrite text. That comparison records any difference as a non-fatal test
 * failure. Ink is counted on grey renderings whose header ReadGreyMap parses.
 */
#include "testing/test_pdf.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include <glib.h>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "common/text_decoding.h"

namespace quillmark {
namespace {

using common::test::RunProcess;
using common::test::SplitLines;

// PDF units are points of 1/72 inch: 72 points become 25.4 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

// Only standard output is kept, with the tool run from the root directory; its exit status and
// errors are dropped.
std::string Tool(const std::vector<std::string>& argv) { return RunProcess(argv, "", "/").out; }

// A character no face can draw: the writer leaves a gap for it, which only
// the copied text (an /ActualText span) holds. Ghostscript's text reads
// the glyphs alone and so leaves it out.
bool DrawsNothing(char32_t c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_UNASSIGNED: return true;
    default: return false;
  }
}

// Each character is followed by a space so a failure message shows them apart; g_unichar_to_utf8
// writes at most six bytes.
std::string Utf8(const std::u32string& text) {
  std::string utf8;
  for (char32_t c : text) {
    char bytes[6];
    utf8.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
    utf8 += ' ';
  }
  return utf8;
}

// Both readers must find the same set of characters on each page (poppler_pages
// from page first on), but for those that draw nothing; where they stand
// may differ with the readers' layout of lines and words.
void ExpectGhostscriptReadsTheSame(const std::string& path,
                                   const std::vector<std::string>& poppler_pages, int first) {
  // Ghostscript is asked for the same span: first 1 with three poppler pages gives last 3.
  const int last = first + static_cast<int>(poppler_pages.size()) - 1;
  std::vector<std::string> gs_pages = GhostscriptPagesText(path, first, last);
  EXPECT_EQ(gs_pages.size(), poppler_pages.size()) << "pages Ghostscript read of " << path;
  for (std::size_t i = 0; i < std::min(gs_pages.size(), poppler_pages.size()); ++i) {
    std::u32string poppler = CharactersShown(poppler_pages[i]);
    std::u32string gs = CharactersShown(gs_pages[i]);
    // Only poppler's side drops the characters that draw nothing, since Ghostscript never reports
    // them.
    std::erase_if(poppler, DrawsNothing);
    // Distinct characters: a glyph that straddles the page's edge (a field
    // that runs off the paper) counts for one reader and not the other.
    std::sort(poppler.begin(), poppler.end());
    std::sort(gs.begin(), gs.end());
    poppler.erase(std::unique(poppler.begin(), poppler.end()), poppler.end());
    gs.erase(std::unique(gs.begin(), gs.end()), gs.end());
    std::u32string only_poppler, only_gs;
    std::set_difference(poppler.begin(), poppler.end(), gs.begin(), gs.end(),
                        std::back_inserter(only_poppler));
    std::set_difference(gs.begin(), gs.end(), poppler.begin(), poppler.end(),
                        std::back_inserter(only_gs));
    EXPECT_TRUE(only_poppler.empty() && only_gs.empty())
        << path << " page " << first + static_cast<int>(i) << ": only poppler reads "
        << Utf8(only_poppler) << "\nonly Ghostscript reads " << Utf8(only_gs)
        << "\nGhostscript's text:\n"
        << gs_pages[i];
  }
}

std::string Unescape(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  // &amp; comes last so that &amp;lt; decodes to &lt; and not to <; searching on from at + 1 steps
  // past the one-character replacement.
  for (const auto& [entity, plain] : kEntities)
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + 1))
      text.replace(at, std::strlen(entity), plain);
  return text;
}

}  // namespace

std::vector<std::vector<PdfWord>> PdfWords(const std::string& path) {
  // A qpdf problem is recorded as a failure but does not stop the reading.
  EXPECT_EQ(QpdfProblems(path), "") << path;
  std::string html = Tool({"/usr/bin/pdftotext", "-bbox", path, "-"});
  std::vector<std::vector<PdfWord>> pages;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (const std::string& line : SplitLines(html)) {
    // Each <page line opens a new page; the pages.empty() check skips words seen before the first.
    if (line.find("<page ") != std::string::npos) pages.emplace_back();
    std::smatch m;
    if (pages.empty() || !std::regex_search(line, m, word)) continue;
    // Group 5 is the word and groups 1 to 4 its box in points: xMin 72 gives x_min 25.4 mm.
    pages.back().push_back({Unescape(m[5].str()), std::stod(m[1].str()) * kMmPerPoint,
                            std::stod(m[2].str()) * kMmPerPoint,
                            std::stod(m[3].str()) * kMmPerPoint,
                            std::stod(m[4].str()) * kMmPerPoint});
  }
  std::vector<std::string> pages_text;
  for (const std::vector<PdfWord>& page : pages) {
    std::string text;
    for (const PdfWord& w : page) text += w.text + " ";
    pages_text.push_back(text);
  }
  if (!pages.empty()) ExpectGhostscriptReadsTheSame(path, pages_text, 1);
  return pages;
}

const PdfWord* FindWord(const std::vector<PdfWord>& words, const std::string& text) {
  for (const PdfWord& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

int PdfPageCount(const std::string& path) {
  std::smatch m;
  std::string info = Tool({"/usr/bin/pdfinfo", path});
  static const std::regex pages(R"(Pages:\s+([0-9]+))");
  // Output without a Pages: line, as from an unreadable file, gives -1.
  return std::regex_search(info, m, pages) ? std::stoi(m[1].str()) : -1;
}

std::vector<std::string> PdfPagesText(const std::string& path, int first, int last) {
  std::string text = Tool(
      {"/usr/bin/pdftotext", "-f", std::to_string(first), "-l", std::to_string(last), path, "-"});
  std::vector<std::string> pages;
  std::stringstream split(text);
  // pdftotext ends each page with a form feed, so splitting on it gives one string per page.
  for (std::string page; std::getline(split, page, '\f');) pages.push_back(page);
  if (!pages.empty()) ExpectGhostscriptReadsTheSame(path, pages, first);
  return pages;
}

std::vector<std::string> GhostscriptPagesText(const std::string& path, int first, int last) {
  common::test::TempDir out;
  common::test::ProcessResult r =
      RunProcess({"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                  "-dFirstPage=" + std::to_string(first), "-dLastPage=" + std::to_string(last),
                  "-sOutputFile=" + (out / "page-%d.txt"), path},
                 "", "/");
  EXPECT_EQ(r.status, 0) << "gs on " << path << ": " << r.out << r.err;
  std::vector<std::string> pages;
  // The files are read as numbered from 1 whatever first is, so first 3 to last 5 reads page-1 to
  // page-3; the first missing file ends the list, giving fewer pages than asked.
  for (int k = 1; k <= last - first + 1; ++k) {
    std::ifstream page(out / ("page-" + std::to_string(k) + ".txt"), std::ios::binary);
    if (!page) break;
    std::stringstream text;
    text << page.rdbuf();
    pages.push_back(text.str());
  }
  return pages;
}

std::u32string CharactersShown(const std::string& utf8) {
  std::u32string shown;
  // Drops space, tab, line breaks, form feed and no-break space, the separators either reader may
  // put between words.
  for (char32_t c : common::CodePoints(utf8))
    if (c != U' ' && c != U'\n' && c != U'\r' && c != U'\t' && c != U'\f' && c != U'\u00A0')
      shown += c;
  return shown;
}

std::vector<std::string> PdfFontNames(const std::string& path) {
  std::vector<std::string> names;
  std::vector<std::string> lines = SplitLines(Tool({"/usr/bin/pdffonts", path}));
  // pdffonts prints a column header and a rule first; the name is the first whitespace-separated
  // field of each later line.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::string name;
    if (fields >> name) names.push_back(name);
  }
  return names;
}

std::string QpdfProblems(const std::string& path) {
  common::test::ProcessResult r = RunProcess({"/usr/bin/qpdf", "--check", path}, "", "/");
  // Anything on standard error counts as a problem, even with exit status 0.
  if (r.status == 0 && r.err.empty()) return "";
  return "qpdf --check exit status " + std::to_string(r.status) + ":\n" + r.out + r.err;
}

std::string PdfInfoField(const std::string& path, const std::string& field) {
  for (const std::string& line : SplitLines(Tool({"/usr/bin/pdfinfo", "-isodates", path}))) {
    if (!line.starts_with(field + ":")) continue;
    // Skips the spaces after the colon: "Pages:    3" gives "3", and a line with nothing after
    // them gives an empty string.
    std::size_t value = line.find_first_not_of(' ', field.size() + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

std::string PdfMetadata(const std::string& path) {
  return Tool({"/usr/bin/pdfinfo", "-meta", path});
}

std::string PdfUncompressed(const std::string& path) {
  return Tool({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", path, "-"});
}

namespace {

// A binary grey map as pdftoppm writes it: "P5", width, height, maximum,
// one whitespace, then the pixels row by row.
struct GreyMap {
  int width = 0, height = 0, max = 0;
  std::size_t start = 0;  // of the pixels in text
  std::string text;

  // With max 255 the threshold is 127, so grey 126 is dark and 127 is not; each pixel is read as
  // one byte.
  bool Dark(std::size_t i) const { return static_cast<unsigned char>(text[start + i]) < max / 2; }
};

std::optional<GreyMap> ReadGreyMap(std::string pgm) {
  GreyMap map;
  std::istringstream header(pgm);
  std::string magic;
  if (!(header >> magic >> map.width >> map.height >> map.max) || magic != "P5")
    return std::nullopt;
  // tellg stands just past the maximum; skipping the single whitespace byte after it puts start on
  // the first pixel.
  map.start = static_cast<std::size_t>(header.tellg()) + 1;
  map.text = std::move(pgm);
  // A map too short for width × height pixels is rejected rather than read past its end.
  if (map.text.size() < map.start + static_cast<std::size_t>(map.width) * map.height)
    return std::nullopt;
  return map;
}

}  // namespace

int PdfInkIn(const std::string& path, int page, double x, double y, double width, double height) {
  constexpr double kDotsPerMm = 150 / 25.4;
  // The crop is passed in whole pixels, cut down: 10 mm at 150 dpi is 59.05 dots and goes as 59.
  auto dots = [](double mm) { return std::to_string(static_cast<long>(mm * kDotsPerMm)); };
  std::string p = std::to_string(page);
  std::optional<GreyMap> map =
      ReadGreyMap(Tool({"/usr/bin/pdftoppm", "-f", p, "-l", p, "-r", "150", "-gray", "-x", dots(x),
                        "-y", dots(y), "-W", dots(width), "-H", dots(height), path}));
  if (!map) return -1;
  int dark = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(map->width) * map->height; ++i)
    if (map->Dark(i)) ++dark;
  return dark;
}

std::optional<InkBox> PdfInkBox(const std::string& path, int page) {
  constexpr double kMmPerDot = 25.4 / 600;
  std::string p = std::to_string(page);
  std::optional<GreyMap> map =
      ReadGreyMap(Tool({"/usr/bin/pdftoppm", "-f", p, "-l", p, "-r", "600", "-gray", path}));
  if (!map) return std::nullopt;
  // Starting left and top past the image and right and bottom at -1 lets the first dark pixel set
  // all four; right still -1 afterwards means no ink.
  int left = map->width, top = map->height, right = -1, bottom = -1;
  for (int y = 0; y < map->height; ++y)
    for (int x = 0; x < map->width; ++x)
      if (map->Dark(static_cast<std::size_t>(y) * map->width + x)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return std::nullopt;
  // A pixel's far edge is where its ink ends.
  return InkBox{left * kMmPerDot, top * kMmPerDot, (right + 1) * kMmPerDot,
                (bottom + 1) * kMmPerDot};
}

}  // namespace quillmark
