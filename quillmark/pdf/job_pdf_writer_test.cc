// The own writer's files as a reader gets them: read back with poppler,
// checked with qpdf, their colour profile tried with Little CMS.
#include "pdf/job_pdf_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <glib.h>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "common/text_decoding.h"
#include "forms/layout.h"
#include "job/job_surface.h"
#include "testing/keeping_printer.h"
#include "testing/test_pdf.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using common::test::ProcessResult;
using common::test::RunProcess;

class JobPdfWriterTest : public ::testing::Test {
 protected:
  // One job of texts in 10 pt Times New Roman, each at its (x, y), drawn
  // through the printer surface as a document would.
  Job Texts(const std::vector<std::tuple<float, float, std::string>>& texts,
            const std::string& title = "PAYG payment summary 1") {
    surface_.SetJobTitle(title);
    layout_.SetFont10();
    for (const auto& [x, y, text] : texts) {
      surface_.SetCurrentX(x);
      surface_.SetCurrentY(y);
      layout_.Print(text);
    }
    surface_.EndJob();
    return printer_.jobs.back();
  }

  std::string Save(const Job& job, const std::string& name = "job.pdf") {
    std::string bytes = writer_.Write(job);
    std::string path = temp_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  float Width(const std::string& text) {
    return metrics_.WidthMm({"Times New Roman", 10, false}, text);
  }

  TextMetrics metrics_;
  KeepingPrinter printer_;
  std::ostringstream warnings_;
  JobSurface surface_{printer_, metrics_, warnings_};
  Layout layout_{surface_};
  JobPdfWriter writer_{metrics_};
  common::test::TempDir temp_;
};

// The characters each font's copy/paste map gives its codes (of two bytes
// in a CID font, of one in a simple font).
std::vector<char32_t> CopiedCharacters(const std::string& path) {
  std::vector<char32_t> characters;
  std::string pdf = PdfUncompressed(path);
  static const std::regex entry(R"(<[0-9A-F]{2}(?:[0-9A-F]{2})?> <([0-9A-F]{4})([0-9A-F]{4})?>)");
  for (std::size_t begin = pdf.find("beginbfchar"); begin != std::string::npos;
       begin = pdf.find("beginbfchar", begin + 1)) {
    std::string block = pdf.substr(begin, pdf.find("endbfchar", begin) - begin);
    for (std::sregex_iterator it(block.begin(), block.end(), entry), end; it != end; ++it) {
      char32_t high = std::stoul((*it)[1].str(), nullptr, 16);
      char32_t c = high;
      if ((*it)[2].matched)
        c = 0x10000 + ((high - 0xD800) << 10) + (std::stoul((*it)[2].str(), nullptr, 16) - 0xDC00);
      characters.push_back(c);
    }
  }
  return characters;
}

TEST_F(JobPdfWriterTest, ControlCharactersTakeNoRoomAndNeverReachTheCopiedText) {
  // NUL, C0, DEL and the C1 characters Windows-1252 leaves undefined.
  std::string text = std::string("Sm\x01i\0th", 7) + "\x7F \u0081Jo\u009Dnes\x1B";
  std::string path = Save(Texts({{30, 49, text}}));

  auto pages = PdfWords(path);
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* smith = FindWord(pages[0], "Smith");
  const PdfWord* jones = FindWord(pages[0], "Jones");
  ASSERT_TRUE(smith && jones) << RunProcess({"/usr/bin/pdftotext", path, "-"}, "", "/").out;
  EXPECT_NEAR(smith->x_min, 30, 0.01);
  EXPECT_NEAR(jones->x_min, 30 + Width("Smith "), 0.01) << "as wide as the text without them";
  EXPECT_NEAR(jones->x_max, 30 + Width("Smith Jones"), 0.01);
  for (char32_t c : CopiedCharacters(path))
    EXPECT_TRUE(c >= 0x20 && !(c >= 0x7F && c < 0xA0)) << "U+" << std::hex << std::uint32_t{c};
  EXPECT_EQ(CopiedCharacters(path).size(),
            std::set<char32_t>({'S', 'm', 'i', 't', 'h', ' ', 'J', 'o', 'n', 'e', 's'}).size());
}

TEST_F(JobPdfWriterTest, WhatNoFaceDrawsIsAGapThatTheCopiedTextStillHolds) {
  // A private-use character of the last plane: in no installed face.
  const std::string text = "Smith \U0010FFFD Jones";
  std::string path = Save(Texts({{30, 49, text}}));

  // The text copies whole, the missing character included, from where the
  // layout put it to where it measured its end.
  auto pages = PdfWords(path);
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* copied = FindWord(pages[0], text);
  ASSERT_NE(copied, nullptr) << RunProcess({"/usr/bin/pdftotext", "-bbox", path, "-"}, "", "/").out;
  EXPECT_NEAR(copied->x_min, 30, 0.01);
  EXPECT_NEAR(copied->x_max, 30 + Width(text), 0.01);
  // Its glyphs are there, in the places the layout measured.
  EXPECT_GT(PdfInkIn(path, 1, 30, 49, Width("Smith"), 4), 50);
  EXPECT_EQ(PdfInkIn(path, 1, 30 + Width("Smith "), 49, Width("\U0010FFFD"), 4), 0);
  EXPECT_GT(PdfInkIn(path, 1, 30 + Width("Smith \U0010FFFD "), 49, Width("Jones"), 4), 50);
}

TEST_F(JobPdfWriterTest, RightToLeftTextIsShapedWhereTheLayoutMeasuredItAndReadsInItsOwnOrder) {
  // Hebrew from Liberation Serif, Arabic (whose letters join) from a
  // fallback face, each with a Latin word after it.
  const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD", arabic = "\u0645\u062D\u0645\u062F";
  std::string path =
      Save(Texts({{30, 49, hebrew + " 12"}, {30, 60, arabic}, {30, 71, "Zo\u00EB"}}));

  std::string copied = RunProcess({"/usr/bin/pdftotext", path, "-"}, "", "/").out;
  EXPECT_NE(copied.find(hebrew), std::string::npos) << copied;
  EXPECT_NE(copied.find(arabic), std::string::npos) << copied;
  auto pages = PdfWords(path);
  ASSERT_EQ(pages.size(), 1u);
  // Read from the right, the line starts with the number at its left end.
  const PdfWord* number = FindWord(pages[0], "12");
  ASSERT_NE(number, nullptr) << copied;
  EXPECT_NEAR(number->x_min, 30, 0.01);
  for (const std::string& word : {hebrew, arabic}) {
    // Word boxes list the letters as they stand, from the left.
    std::u32string letters = common::CodePoints(word);
    std::reverse(letters.begin(), letters.end());
    std::string visual;
    for (char32_t c : letters) {
      char bytes[6];
      visual.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
    }
    const PdfWord* w = FindWord(pages[0], visual);
    ASSERT_NE(w, nullptr) << word;
    EXPECT_NEAR(w->x_max, 30 + Width(word == hebrew ? hebrew + " 12" : arabic), 0.05) << word;
    EXPECT_GT(PdfInkIn(path, 1, w->x_min, w->y_min, w->x_max - w->x_min, w->y_max - w->y_min), 50);
  }
  for (const std::string& name : PdfFontNames(path))
    EXPECT_EQ(name.size() > 7 ? name[6] : ' ', '+') << "the own writer's subset: " << name;
}

TEST_F(JobPdfWriterTest, ACffFaceIsEmbeddedAsItsCffProgramAndReadsBackWhereItWasLaidOut) {
  const FontSpec cantarell{"Cantarell", 10, false};
  ASSERT_EQ(metrics_.ChainFor(cantarell).main_face().outlines(), Face::Outlines::kCff)
      << "install fonts-cantarell";
  Job job;
  job.title = "PAYG payment summary 1";
  job.pages.emplace_back();
  PageItem item;
  item.x = 30, item.y = 49;
  item.font = cantarell;
  item.text = "Outlined Zo\u00EB";
  job.pages[0].items.push_back(item);
  const std::string path = Save(job);

  EXPECT_EQ(QpdfProblems(path), "");
  const std::string fonts = RunProcess({"/usr/bin/pdffonts", path}, "", "/").out;
  EXPECT_NE(fonts.find("Cantarell-Regular"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("CID Type 0C"), std::string::npos) << "embedded as CFF: " << fonts;
  auto pages = PdfWords(path);
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* outlined = FindWord(pages[0], "Outlined");
  const PdfWord* zoe = FindWord(pages[0], "Zo\u00EB");
  ASSERT_TRUE(outlined && zoe) << RunProcess({"/usr/bin/pdftotext", path, "-"}, "", "/").out;
  EXPECT_NEAR(outlined->x_min, 30, 0.01);
  EXPECT_NEAR(zoe->x_max, 30 + metrics_.WidthMm(cantarell, item.text), 0.01);
  EXPECT_GT(PdfInkIn(path, 1, outlined->x_min, outlined->y_min, outlined->x_max - outlined->x_min,
                     outlined->y_max - outlined->y_min),
            50)
      << "the glyphs have their outlines";
}

TEST_F(JobPdfWriterTest, TheFileIsIdentifiedAndDescribedAlikeInItsInformationAndItsMetadata) {
  Job job = Texts({{30, 49, "Zo\u00EB"}}, "ETP payment summary 4 <O'Brien & Zo\u00EB>");
  std::string first = Save(job, "first.pdf");
  std::string second = Save(Texts({{30, 49, "Zoe"}}), "second.pdf");

  EXPECT_EQ(QpdfProblems(first), "");
  EXPECT_EQ(PdfInfoField(first, "Title"), "quillmark - ETP payment summary 4 <O'Brien & Zo\u00EB>");
  EXPECT_EQ(PdfInfoField(first, "Producer"), "quillmark");
  // The XMP packet says the same as the information dictionary.
  struct Xmp {
    std::map<std::string, std::string> text;  // by element
    std::string element;
  } xmp;
  GMarkupParser parser{};
  parser.start_element = [](GMarkupParseContext*, const gchar* name, const gchar**, const gchar**,
                            gpointer data, GError**) { static_cast<Xmp*>(data)->element = name; };
  parser.text = [](GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
    std::string t(text, length);
    if (t.find_first_not_of(" \t\n") != std::string::npos)
      static_cast<Xmp*>(data)->text[static_cast<Xmp*>(data)->element] += t;
  };
  std::string packet = PdfMetadata(first);
  // The packet's processing instructions are no elements: the XML between them.
  packet = packet.substr(packet.find("<x:xmpmeta"));
  packet = packet.substr(0, packet.rfind("<?xpacket"));
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &xmp, nullptr);
  GError* error = nullptr;
  const bool parsed =
      g_markup_parse_context_parse(context, packet.data(), static_cast<gssize>(packet.size()), &error) &&
      g_markup_parse_context_end_parse(context, &error);
  g_markup_parse_context_free(context);
  ASSERT_TRUE(parsed) << (error ? error->message : "") << packet;
  const std::map<std::string, std::string>& text = xmp.text;
  auto in_xmp = [&](const char* element) {
    return text.count(element) ? text.at(element) : std::string();
  };
  EXPECT_EQ(in_xmp("rdf:li"), PdfInfoField(first, "Title")) << "dc:title";
  EXPECT_EQ(in_xmp("xmp:CreateDate"), PdfInfoField(first, "CreationDate"));
  EXPECT_EQ(in_xmp("xmp:CreatorTool"), PdfInfoField(first, "Creator"));
  EXPECT_EQ(in_xmp("pdf:Producer"), PdfInfoField(first, "Producer"));

  // Both halves of the identifier, and another file's differs.
  auto id = [](const std::string& path) {
    std::string trailer = RunProcess({"/usr/bin/qpdf", "--show-object=trailer", path}, "", "/").out;
    std::smatch m;
    static const std::regex ids(R"(/ID \[ <([0-9a-f]{32})> <([0-9a-f]{32})> \])");
    EXPECT_TRUE(std::regex_search(trailer, m, ids)) << trailer;
    EXPECT_EQ(m[1].str(), m[2].str());
    return m[1].str();
  };
  EXPECT_NE(id(first), id(second));
}

TEST_F(JobPdfWriterTest, TheOutputIntentIsAnSrgbProfileThatColourManagementReadsAsSrgb) {
  std::string path = Save(Texts({{30, 49, "Colour"}}));
  auto object = [&](const std::string& which) {
    return RunProcess({"/usr/bin/qpdf", "--show-object=" + which, path}, "", "/").out;
  };
  std::smatch m;
  const std::string trailer = object("trailer");
  ASSERT_TRUE(std::regex_search(trailer, m, std::regex(R"(/Root (\d+) 0 R)"))) << trailer;
  const std::string catalog = object(m[1].str());
  ASSERT_NE(catalog.find("/Type /Catalog"), std::string::npos) << catalog;
  ASSERT_TRUE(std::regex_search(catalog, m, std::regex(R"(/OutputIntents \[ <<(.*?)>> \])")))
      << catalog;
  const std::string intent = m[1].str();
  EXPECT_NE(intent.find("/S /GTS_PDFA1"), std::string::npos) << intent;
  EXPECT_NE(intent.find("/OutputConditionIdentifier (sRGB IEC61966-2.1)"), std::string::npos)
      << intent;
  ASSERT_TRUE(std::regex_search(intent, m, std::regex(R"(/DestOutputProfile (\d+) 0 R)"))) << intent;
  const std::string profile = m[1].str();
  EXPECT_NE(object(profile).find("/N 3"), std::string::npos) << object(profile);

  std::string icc = temp_ / "profile.icc";
  common::test::WriteFile(
      icc, RunProcess({"/usr/bin/qpdf", "--show-object=" + profile, "--filtered-stream-data", path},
                      "", "/")
               .out);
  // White, mid grey and the primaries land where Little CMS's own sRGB puts
  // them (relative colorimetric, in CIELAB).
  const std::string colours = "255 255 255\n128 128 128\n255 0 0\n0 255 0\n0 0 255\n";
  auto lab = [&](const std::string& profile_name) {
    ProcessResult r = RunProcess(
        {"/usr/bin/transicc", "-i", profile_name, "-o", "*Lab", "-t", "1", "-n"}, colours, "/");
    std::vector<double> values;
    for (const std::string& line : common::test::SplitLines(r.out)) {
      std::istringstream numbers(line);
      for (double v; numbers >> v;) values.push_back(v);
    }
    return values;
  };
  std::vector<double> ours = lab(icc), reference = lab("*sRGB");
  ASSERT_EQ(reference.size(), 15u) << "transicc (liblcms2-utils) is needed";
  ASSERT_EQ(ours.size(), reference.size()) << "Little CMS cannot read the profile";
  for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], reference[i], 0.2) << i;
}

// A type 1 record of 78 fields, with the given fields set.
std::string PaygRecord(const std::map<int, std::string>& set) {
  std::string line = "1";
  for (int i = 1; i < 78; ++i) line += "\t" + (set.count(i) ? set.at(i) : "v" + std::to_string(i));
  return line + "\r\n";
}

// The program run on an export file in folder, printing to PDF files.
ProcessResult PrintToPdfFiles(const fs::path& folder, const std::string& export_file) {
  return RunProcess({QUILLMARK_BIN, export_file}, "1\n", folder.string(),
                    common::test::WithoutDesktop({{"CUPS_SERVER", "/nonexistent/cups.sock"}}));
}

TEST_F(JobPdfWriterTest, ARecordInChineseJapaneseKoreanAndCombiningAccentsReadsBackAsWritten) {
  // First name typed with a combining diaeresis, other names in Japanese,
  // surname in Chinese, address in Korean.
  common::test::WriteFile(temp_.path() / "payroll.txt",
                          PaygRecord({{8, "\u738B\u5C0F\u660E"},
                                      {9, "Zoe\u0308"},
                                      {10, "\u3055\u304F\u3089"},
                                      {11, "\uAE40\uBBFC\uC900 Apartments"}}));
  ProcessResult r = PrintToPdfFiles(temp_.path(), "payroll.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string path = temp_ / "payroll-0001.pdf";

  auto pages = PdfWords(path);
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* zoe = FindWord(pages[0], "Zo\u00EB");
  ASSERT_NE(zoe, nullptr) << "the accent composed with its letter";
  // The same record without those names, for the ink of the form alone.
  common::test::WriteFile(temp_.path() / "blank.txt",
                          PaygRecord({{8, ""}, {9, "Zoe\u0308"}, {10, ""}, {11, ""}}));
  ASSERT_EQ(PrintToPdfFiles(temp_.path(), "blank.txt").status, 0);
  const std::string blank = temp_ / "blank-0001.pdf";
  for (const char* word : {"\u3055\u304F\u3089", "\u738B\u5C0F\u660E", "\uAE40\uBBFC\uC900"}) {
    SCOPED_TRACE(word);
    const PdfWord* w = FindWord(pages[0], word);
    ASSERT_NE(w, nullptr);
    // Three glyphs with ink, not blank boxes: a few dozen dark dots each at
    // 150 dpi more than the form has there.
    const double width = w->x_max - w->x_min, height = w->y_max - w->y_min;
    EXPECT_GT(PdfInkIn(path, 1, w->x_min, w->y_min, width, height) -
                  PdfInkIn(blank, 1, w->x_min, w->y_min, width, height),
              3 * 30);
  }
  // The layout measured the ideographs with their own face's advances.
  const PdfWord* surname = FindWord(pages[0], "\u738B\u5C0F\u660E");
  ASSERT_NE(surname, nullptr);
  EXPECT_NEAR(surname->x_min - zoe->x_min, Width("Zo\u00EB \u3055\u304F\u3089 "), 0.01);
  EXPECT_NEAR(surname->x_max - zoe->x_min, Width("Zo\u00EB \u3055\u304F\u3089 \u738B\u5C0F\u660E"),
              0.01);

  std::vector<std::string> fonts = PdfFontNames(path);
  EXPECT_GE(fonts.size(), 3u) << "Liberation Serif, bold and a face for the rest";
  for (const std::string& name : fonts)
    EXPECT_EQ(name.size() > 7 ? name[6] : ' ', '+') << "a subset: " << name;
}

TEST_F(JobPdfWriterTest, TheSamplesFilesAreSoundAndSmall) {
  ProcessResult r =
      PrintToPdfFiles(temp_.path(), QUILLMARK_SOURCE_DIR "/examples/payroll-export.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  // Sizes are the same on every run: only the date and the identifier
  // change, never in length. A third of what whole fonts with their
  // hinting took (42 KB for a PAYG payment summary).
  const std::map<std::string, std::uintmax_t> most = {
      {"PAYG payment summary", 16000},
      {"ETP payment summary", 17300},
      {"employee details sheet", 15400},
  };
  int files = 0;
  for (const auto& entry : fs::directory_iterator(temp_.path())) {
    if (entry.path().extension() != ".pdf") continue;
    ++files;
    const std::string path = entry.path();
    SCOPED_TRACE(path);
    EXPECT_EQ(QpdfProblems(path), "");
    std::string title = PdfInfoField(path, "Title");
    title = title.substr(0, title.find_last_of(' '));
    ASSERT_TRUE(title.starts_with("quillmark - ")) << title;
    ASSERT_TRUE(most.count(title.substr(12))) << title;
    EXPECT_LE(fs::file_size(path), most.at(title.substr(12)));
  }
  EXPECT_EQ(files, 9);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Names in scripts that no face the install script brings has: the run
// warns of each character and prints the rest, the name an empty gap.
TEST_F(JobPdfWriterTest, NamesInScriptsNoInstalledFaceHasAreWarnedOfAndLeftAsGaps) {
  struct Script {
    const char* name;
    const char* surname;  // two letters
    char32_t first, second;
  };
  // clang-format off
  const Script kScripts[] = {
      {"Devanagari", "\u0928\u092E", U'\u0928', U'\u092E'},
      {"Tamil",      "\u0BA8\u0BAE", U'\u0BA8', U'\u0BAE'},
      {"Bengali",    "\u09A8\u09AE", U'\u09A8', U'\u09AE'},
      {"Gurmukhi",   "\u0A28\u0A2E", U'\u0A28', U'\u0A2E'},
      {"Gujarati",   "\u0AA8\u0AAE", U'\u0AA8', U'\u0AAE'},
      {"Oriya",      "\u0B28\u0B2E", U'\u0B28', U'\u0B2E'},
      {"Telugu",     "\u0C28\u0C2E", U'\u0C28', U'\u0C2E'},
      {"Kannada",    "\u0CA8\u0CAE", U'\u0CA8', U'\u0CAE'},
      {"Malayalam",  "\u0D28\u0D2E", U'\u0D28', U'\u0D2E'},
      {"Sinhala",    "\u0DB1\u0DB8", U'\u0DB1', U'\u0DB8'},
      {"Khmer",      "\u1793\u1798", U'\u1793', U'\u1798'},
      {"Syriac",     "\u0722\u0721", U'\u0722', U'\u0721'},
      {"Thaana",     "\u0782\u0789", U'\u0782', U'\u0789'},
  };
  // clang-format on
  common::test::WriteFile(temp_.path() / "blank.txt", PaygRecord({{8, ""}}));
  ASSERT_EQ(PrintToPdfFiles(temp_.path(), "blank.txt").status, 0);
  const int blank_ink = PdfInkIn(temp_ / "blank-0001.pdf", 1, 0, 0, 210, 297);
  for (const Script& script : kScripts) {
    SCOPED_TRACE(script.name);
    const std::string name = std::string("names-") + script.name;
    common::test::WriteFile(temp_.path() / (name + ".txt"), PaygRecord({{8, script.surname}}));
    ProcessResult r = PrintToPdfFiles(temp_.path(), name + ".txt");
    ASSERT_EQ(r.status, 0) << r.err;
    char expected[64];
    std::snprintf(expected, sizeof expected,
                  "field 8 has characters no installed font can draw: U+%04X U+%04X",
                  static_cast<unsigned>(script.first), static_cast<unsigned>(script.second));
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    const std::string path = temp_ / (name + "-0001.pdf");
    EXPECT_EQ(QpdfProblems(path), "");
    EXPECT_EQ(PdfInkIn(path, 1, 0, 0, 210, 297), blank_ink) << "no boxes where the name stands";
  }
}

}  // namespace
}  // namespace quillmark
