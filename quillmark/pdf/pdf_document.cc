#include "pdf/pdf_document.h"

#include <ctime>

#include "common/text_decoding.h"
#include "pdf/object_writer.h"
#include "pdf/pdf_strings.h"
#include "pdf/srgb_profile.h"
#include "pdf/win_ansi.h"
#include "pdf/xmp_metadata.h"

namespace quillmark {
namespace {

// The run's sRGB profile, compressed once.
const std::string& DeflatedSrgbProfile() {
  static const std::string profile = Deflate(SrgbProfile());
  return profile;
}

}  // namespace

// A file of its own goes through the same writer as a file of any length,
// into memory.
PdfDocument::PdfDocument(double width_pt, double height_pt, PdfFontCache& cache)
    : PdfDocument(width_pt, height_pt, cache,
                  [this](const char* data, std::size_t size) { memory_.append(data, size); }) {}

PdfDocument::PdfDocument(double width_pt, double height_pt, PdfFontCache& cache,
                         ObjectWriter::Sink sink)
    : width_(width_pt),
      height_(height_pt),
      cache_(cache),
      page_(height_pt, *this),
      streamed_(std::make_unique<ObjectWriter>(std::move(sink))) {
  // 1 catalog, 2 page tree, 3 information, 4 metadata, 5 colour profile,
  // all written at the end; pages and fonts take numbers as they come.
  for (int i = 0; i < 5; ++i) streamed_->Reserve();
  NewPage();
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::NewPage() {
  if (page_open_) WritePageOut();
  page_open_ = true;
}

PdfDocument::FontUse& PdfDocument::UseOf(const Face& face, bool simple) {
  auto [it, added] = fonts_.try_emplace({&face, simple});
  FontUse& use = it->second;
  if (added) {
    use.index = static_cast<int>(fonts_.size());
    use.simple = simple;
    // Numbers in a row for objects written at the end, when the subset
    // holds every glyph the file shows.
    use.number = streamed_->Reserve();
    for (int i = 1; i < (simple ? kObjectsPerSimpleFont : kObjectsPerCidFont); ++i)
      streamed_->Reserve();
    if (simple) {
      use.glyphs.assign(256, {0, U""});
    } else {
      use.glyphs.emplace_back(0, U"");  // code 0: the missing glyph
    }
  }
  return use;
}

int PdfDocument::IndexOf(const Face& face) { return UseOf(face, false).index; }

// A glyph goes in the face's simple font when a reader that knows only the
// encoding's characters finds it: the face's own glyph of one character
// the encoding has, in TrueType outlines. Everything else (ligatures,
// glyphs a shaping chose, characters beyond the encoding) goes in its CID
// font.
FontCode PdfDocument::CodeFor(const Face& face, std::uint16_t glyph, std::u32string_view text) {
  if (text.size() == 1 && face.outlines() == Face::Outlines::kTrueType) {
    const std::uint8_t byte = WinAnsiCode(text[0]);
    if (byte != 0 && glyph != 0 && face.GlyphFor(text[0]) == glyph) {
      FontUse& use = UseOf(face, true);
      if (use.glyphs[byte].first == 0) use.glyphs[byte] = {glyph, std::u32string(text)};
      return {use.index, byte, true};
    }
  }
  FontUse& use = UseOf(face, false);
  if (glyph >= use.codes.size()) use.codes.resize(glyph + 1, 0);
  std::uint16_t& code = use.codes[glyph];
  if (code == 0) {
    code = static_cast<std::uint16_t>(use.glyphs.size());
    use.glyphs.emplace_back(glyph, text);
  }
  return {use.index, code, false};
}

void PdfDocument::WriteDocumentObjects(ObjectWriter& w, const std::string& page_tree) const {
  const std::string outlines =
      outlines_ == 0 ? ""
                     : "/Outlines " + std::to_string(outlines_) + " 0 R /PageMode /UseOutlines ";
  w.Object(1,
           "<< /Type /Catalog /Pages 2 0 R " + outlines +
               "/Metadata 4 0 R /OutputIntents [ << /Type "
               "/OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) "
               "/RegistryName (http://www.color.org) /Info (sRGB IEC61966-2.1) /DestOutputProfile "
               "5 0 R >> ] >>");
  w.Object(2, page_tree);
  char date[32], xmp_date[32];
  std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  std::strftime(date, sizeof date, "(D:%Y%m%d%H%M%SZ)", &utc);
  std::strftime(xmp_date, sizeof xmp_date, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const std::string title = CarriedTitle(title_);
  w.Object(3, "<< /Title " + TextString(common::CodePoints(title)) +
                  " /Creator (quillmark) /Producer (quillmark) /CreationDate " + date + " >>");
  std::string xmp = XmpPacket(title, xmp_date);
  // Left uncompressed, so that tools that know nothing of PDF find it.
  w.Stream(4, "/Type /Metadata /Subtype /XML", xmp);
  w.Stream(5, "/N 3 /Filter /FlateDecode", DeflatedSrgbProfile());
}

std::string PdfDocument::FontResource(const FontUse& use, int number) {
  return "/F" + std::to_string(use.index) + " " + std::to_string(number) + " 0 R ";
}

std::string PdfDocument::FontDescriptor(const Face& face, const std::string& name, int flags,
                                        const char* file_key, int file) {
  const Face::Descriptor d = face.descriptor();
  return "<< /Type /FontDescriptor /FontName " + name + " /Flags " + std::to_string(flags) +
         " /FontBBox [ " + Format(d.x_min) + " " + Format(d.y_min) + " " + Format(d.x_max) + " " +
         Format(d.y_max) + " ] /ItalicAngle " + Format(d.italic_angle) + " /Ascent " +
         Format(d.ascent) + " /Descent " + Format(d.descent) + " /CapHeight " +
         Format(d.cap_height) + " /StemV " + (d.bold ? "140" : "80") + " " + file_key + " " +
         std::to_string(file) + " 0 R >>";
}

void PdfDocument::WriteFont(ObjectWriter& w, int n, const Face& face, const FontUse& use) {
  if (use.simple) return WriteSimpleFont(w, n, face, use);
  const PdfFontCache::Embedding& e = cache_.For(face, use.glyphs);
  const std::string name = "/" + e.tag + "+" + face.postscript_name();
  bool latin = true;
  for (const auto& entry : use.glyphs)
    for (char32_t c : entry.second) latin = latin && c < 0x250;
  const int flags = (latin ? 32 : 4) | (face.descriptor().serif ? 2 : 0);

  const bool cff = e.outlines == Face::Outlines::kCff;
  const std::string glyph_map = std::to_string(n + 5) + " 0 R";
  w.Object(n, "<< /Type /Font /Subtype /Type0 /BaseFont " + name + " /Encoding " +
                  (cff ? glyph_map : "/Identity-H") + " /DescendantFonts [ " +
                  std::to_string(n + 1) + " 0 R ] /ToUnicode " + std::to_string(n + 4) + " 0 R >>");
  w.Object(n + 1, std::string("<< /Type /Font /Subtype ") +
                      (cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont " + name +
                      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                      " /FontDescriptor " +
                      std::to_string(n + 2) + " 0 R" + (cff ? "" : " /CIDToGIDMap " + glyph_map) +
                      " /W [ " + e.widths + " ] >>");
  w.Object(n + 2, FontDescriptor(face, name, flags, cff ? "/FontFile3" : "/FontFile2", n + 3));
  w.Stream(n + 3,
           cff ? std::string("/Subtype /CIDFontType0C /Filter /FlateDecode")
               : "/Filter /FlateDecode /Length1 " + std::to_string(e.program_length),
           e.program);
  w.Stream(n + 4, "/Filter /FlateDecode", e.to_unicode);
  w.Stream(n + 5,
           cff ? "/Type /CMap /CMapName /" + e.tag + "-" + face.postscript_name() +
                     " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                     " /Filter /FlateDecode"
               : std::string("/Filter /FlateDecode"),
           e.encoding);
}

// A simple TrueType font: PostScript drivers turn it into a Type 42 font
// of outlines, where a CID font may become bitmaps. Nonsymbolic, so that
// readers take each code's character from the standard encoding.
void PdfDocument::WriteSimpleFont(ObjectWriter& w, int n, const Face& face, const FontUse& use) {
  const PdfFontCache::Embedding& e = cache_.ForSimple(face, use.glyphs);
  const std::string name = "/" + e.tag + "+" + face.postscript_name();
  const int flags = 32 | (face.descriptor().serif ? 2 : 0);
  w.Object(n, "<< /Type /Font /Subtype /TrueType /BaseFont " + name + " " + e.widths +
                  " /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(n + 1) +
                  " 0 R /ToUnicode " + std::to_string(n + 3) + " 0 R >>");
  w.Object(n + 1, FontDescriptor(face, name, flags, "/FontFile2", n + 2));
  w.Stream(n + 2, "/Filter /FlateDecode /Length1 " + std::to_string(e.program_length), e.program);
  w.Stream(n + 3, "/Filter /FlateDecode", e.to_unicode);
}

std::string PdfDocument::Finish() {
  WriteRest();
  return std::move(memory_);
}

// A page goes to the file as soon as it is done. Pages hang from nodes of
// at most kPagesPerNode each (readers are not asked to take arrays longer
// than 8191), and take the size and the fonts from the tree's root, which
// is written last.
void PdfDocument::WritePageOut() {
  ObjectWriter& w = *streamed_;
  if (node_pages_ == 0) node_ = w.Reserve();
  const int n = w.Reserve(), contents = w.Reserve();
  w.Object(n, "<< /Type /Page /Parent " + std::to_string(node_) + " 0 R /Contents " +
                  std::to_string(contents) + " 0 R >>");
  w.Stream(contents, "/Filter /FlateDecode", Deflate(page_.TakePage()));
  page_open_ = false;
  if (page_bookmark_) {
    if (outlines_ == 0) outlines_ = w.Reserve();
    const int number = w.Reserve();
    if (last_item_.number != 0)
      WriteOutlineItem(number);
    else
      first_item_ = number;
    last_item_ = {number, n, last_item_.number, std::move(*page_bookmark_)};
    page_bookmark_.reset();
    ++items_;
  }
  node_kids_ += std::to_string(n) + " 0 R ";
  ++pages_written_;
  if (++node_pages_ == kPagesPerNode) WriteNodeOut();
}

void PdfDocument::AddBookmark(const std::string& utf8) { page_bookmark_ = utf8; }

// The last item, now that the one after it (0: none) has its number.
void PdfDocument::WriteOutlineItem(int next) {
  const OutlineItem& item = last_item_;
  std::string body = "<< /Title " + TextString(common::CodePoints(CarriedTitle(item.title))) +
                     " /Parent " + std::to_string(outlines_) + " 0 R";
  if (item.previous != 0) body += " /Prev " + std::to_string(item.previous) + " 0 R";
  if (next != 0) body += " /Next " + std::to_string(next) + " 0 R";
  body += " /Dest [ " + std::to_string(item.page) + " 0 R /XYZ null null null ] >>";
  streamed_->Object(item.number, body);
}

void PdfDocument::WriteNodeOut() {
  if (node_pages_ == 0) return;
  streamed_->Object(node_, "<< /Type /Pages /Parent 2 0 R /Kids [ " + node_kids_ + "] /Count " +
                               std::to_string(node_pages_) + " >>");
  root_kids_ += std::to_string(node_) + " 0 R ";
  node_kids_.clear();
  node_pages_ = 0;
}

void PdfDocument::WriteRest() {
  ObjectWriter& w = *streamed_;
  if (page_open_) WritePageOut();
  WriteNodeOut();
  if (outlines_ != 0) {
    WriteOutlineItem(0);
    w.Object(outlines_, "<< /Type /Outlines /First " + std::to_string(first_item_) + " 0 R /Last " +
                            std::to_string(last_item_.number) + " 0 R /Count " +
                            std::to_string(items_) + " >>");
  }
  std::string font_resources;
  for (auto& [key, use] : fonts_) {
    font_resources += FontResource(use, use.number);
    WriteFont(w, use.number, *key.first, use);
  }
  WriteDocumentObjects(w, "<< /Type /Pages /Kids [ " + root_kids_ + "] /Count " +
                              std::to_string(pages_written_) + " /MediaBox [ 0 0 " +
                              Format(width_) + " " + Format(height_) +
                              " ] /Resources << /Font << " + font_resources + ">> >> >>");
  w.Finish(1, 3);
  streamed_.reset();
}

}  // namespace quillmark
