#include "pdf/pdf_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "common/text_decoding.h"
#include "pdf/font_subset.h"
#include "pdf/object_writer.h"
#include "pdf/srgb_profile.h"
#include "run_error.h"

namespace quillmark {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex16(std::string& out, unsigned v) {
  out += kHex[(v >> 12) & 15];
  out += kHex[(v >> 8) & 15];
  out += kHex[(v >> 4) & 15];
  out += kHex[v & 15];
}

void AppendUtf16(std::string& out, char32_t c) {
  if (c >= 0x10000) {
    AppendHex16(out, 0xD800 + ((c - 0x10000) >> 10));
    AppendHex16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    AppendHex16(out, c);
  }
}

std::string Format(double v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
  std::string s(buffer, end);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// A byte of a literal string: as it is, but for the delimiters, the
// escape and the line ends a reader would turn into a plain newline.
void AppendLiteralByte(std::string& out, unsigned char b) {
  switch (b) {
    case '(': out += "\\("; break;
    case ')': out += "\\)"; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    default: out += static_cast<char>(b);
  }
}

// Positions are written in hundredths of a point (under 0.002 mm off).
long Hundredths(double v) { return std::lround(v * 100); }

std::string FormatHundredths(long v) {
  std::string s = v < 0 ? "-" : "";
  unsigned long a = static_cast<unsigned long>(v < 0 ? -v : v);
  s += std::to_string(a / 100);
  if (unsigned long f = a % 100) {
    s += '.';
    s += static_cast<char>('0' + f / 10);
    if (f % 10) s += static_cast<char>('0' + f % 10);
  }
  return s;
}

// A PDF text string: literal when plain ASCII, else UTF-16 with its mark.
std::string TextString(const std::u32string& text) {
  bool plain = true;
  for (char32_t c : text) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) {
    std::string out = "(";
    for (char32_t c : text) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
    return out + ")";
  }
  std::string out = "<FEFF";
  for (char32_t c : text) AppendUtf16(out, c);
  return out + ">";
}

// The title as the document information and the XMP packet both carry it:
// valid UTF-8, whatever bytes an export's name held (U+FFFD for a byte
// that starts no character), without the control characters and the two
// non-characters XML cannot hold.
std::string CarriedTitle(const std::string& title) {
  std::string carried;
  for (std::size_t at = 0; at < title.size();) {
    const std::size_t start = at;
    const char32_t c = common::NextCodePoint(title, at);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF) continue;
    if (c == U'\uFFFD')
      carried += "\xEF\xBF\xBD";
    else
      carried.append(title, start, at - start);
  }
  return carried;
}

std::string XmlEscaped(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;  // XML has no controls
    }
  }
  return out;
}

// Six capitals that tell this subset from others: of other faces, and of
// the same face with other glyphs.
std::string SubsetTag(const Face& face, const GlyphList& glyphs) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : face.postscript_name()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  for (const auto& entry : glyphs) h = (h ^ entry.first) * 1099511628211ull;
  std::string tag;
  for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
  return tag;
}

// A character map, in blocks of at most 100 entries as readers take them:
// entry(code, out) writes the code's line, or nothing to leave it out.
template <typename Entry>
std::string CMapBody(std::size_t count, const char* kind, Entry entry) {
  std::string map;
  for (std::size_t first = 0; first < count; first += 100) {
    const std::size_t end = std::min(count, first + 100);
    std::string block;
    std::size_t lines = 0;
    for (std::size_t code = first; code < end; ++code) lines += entry(code, block);
    if (lines == 0) continue;
    map += std::to_string(lines) + " begin" + kind + "\n" + block + "end" + kind + "\n";
  }
  return map;
}

std::string CMapHeader(const std::string& name, const char* ordering, int type) {
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (" +
         std::string(ordering) + ") /Supplement 0 >> def\n/CMapName /" + name +
         " def\n/CMapType " + std::to_string(type) +
         " def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
}

constexpr char kCMapEnd[] = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

std::string ToUnicodeCMap(const GlyphList& glyphs) {
  // Code 0 is the missing glyph, and the second glyph of one character
  // stands for nothing: neither is in the map.
  return CMapHeader("Adobe-Identity-UCS", "UCS", 2) +
         CMapBody(glyphs.size(), "bfchar",
                  [&](std::size_t code, std::string& out) -> std::size_t {
                    if (code == 0 || glyphs[code].second.empty()) return 0;
                    out += '<';
                    AppendHex16(out, static_cast<unsigned>(code));
                    out += "> <";
                    for (char32_t c : glyphs[code].second) AppendUtf16(out, c);
                    out += ">\n";
                    return 1;
                  }) +
         kCMapEnd;
}

// The file's codes of a CFF face, numbered as it first shows its glyphs,
// to the glyphs of the subset, which keeps the face's order.
std::string EncodingCMap(const std::string& name, const std::vector<std::uint16_t>& numbers) {
  return CMapHeader(name, "Identity", 1) +
         CMapBody(numbers.size(), "cidchar",
                  [&](std::size_t code, std::string& out) -> std::size_t {
                    out += '<';
                    AppendHex16(out, static_cast<unsigned>(code));
                    out += "> " + std::to_string(numbers[code]) + "\n";
                    return 1;
                  }) +
         kCMapEnd;
}

// The run's sRGB profile, compressed once.
const std::string& DeflatedSrgbProfile() {
  static const std::string profile = Deflate(SrgbProfile());
  return profile;
}

std::string XmpPacket(const std::string& title, const std::string& date) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
         " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
         "<dc:format>application/pdf</dc:format>\n"
         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
         XmlEscaped(title) +
         "</rdf:li></rdf:Alt></dc:title>\n"
         "<xmp:CreatorTool>quillmark</xmp:CreatorTool>\n"
         "<xmp:CreateDate>" +
         date +
         "</xmp:CreateDate>\n"
         "<pdf:Producer>quillmark</pdf:Producer>\n"
         "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"r\"?>";
}

}  // namespace

const PdfFontCache::Embedding& PdfFontCache::For(const Face& face,
                                                 const GlyphList& glyphs) {
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->first.first == &face && it->first.second == glyphs) {
      recent_.splice(recent_.begin(), recent_, it);
      return it->second;
    }
  }
  std::vector<std::uint16_t> ids;
  for (const auto& entry : glyphs) ids.push_back(entry.first);
  FontSubset subset = SubsetOf(face, ids);
  if (subset.program.empty())
    throw RunError("cannot embed a subset of the font " + face.postscript_name());
  const bool cff = face.outlines() == Face::Outlines::kCff;
  // Widths by CID, from 0 without a hole: one range. A TrueType font's
  // CIDs are the file's codes, mapped to the subset's glyphs by a table; a
  // CFF program's are its glyphs, which an embedded encoding maps the
  // codes to.
  std::string widths = "0 [";
  const double em = 1000.0 / face.units_per_em();
  if (cff) {
    for (int advance : subset.advances) widths += Format(advance * em) + ' ';
  } else {
    for (const auto& entry : glyphs) widths += Format(face.Advance(entry.first) * em) + ' ';
  }
  widths.back() = ']';
  const std::string tag = SubsetTag(face, glyphs);
  std::string glyph_map;
  if (cff) {
    glyph_map = EncodingCMap(tag + "-" + face.postscript_name(), subset.numbers);
  } else {
    for (std::uint16_t number : subset.numbers) {
      glyph_map += static_cast<char>(number >> 8);
      glyph_map += static_cast<char>(number & 0xFF);
    }
  }
  Embedding e{tag,
              face.outlines(),
              Deflate(subset.program),
              subset.program.size(),
              Deflate(ToUnicodeCMap(glyphs)),
              Deflate(glyph_map),
              widths};
  recent_.emplace_front(std::make_pair(&face, glyphs), std::move(e));
  if (recent_.size() > kKept) recent_.pop_back();
  return recent_.front().second;
}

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
      streamed_(std::make_unique<ObjectWriter>(std::move(sink))) {
  // 1 catalog, 2 page tree, 3 information, 4 metadata, 5 colour profile,
  // all written at the end; pages and fonts take numbers as they come.
  for (int i = 0; i < 5; ++i) streamed_->Reserve();
  NewPage();
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::NewPage() {
  if (!pages_.empty()) {
    EndText();
    WritePageOut();
  }
  pages_.emplace_back();
  // Graphics state does not carry from page to page.
  current_font_ = nullptr;
  line_width_ = -1;
}

void PdfDocument::Number(double v) {
  pages_.back() += Format(v);
  pages_.back() += ' ';
}

void PdfDocument::Point(double x, double y) {
  pages_.back() += FormatHundredths(Hundredths(x));
  pages_.back() += ' ';
  pages_.back() += FormatHundredths(Hundredths(height_ - y));
  pages_.back() += ' ';
}

void PdfDocument::EndText() {
  if (!in_text_) return;
  pages_.back() += "ET\n";
  in_text_ = false;
}

PdfDocument::FontUse& PdfDocument::UseOf(const Face& face) {
  auto [it, added] = fonts_.try_emplace(&face);
  if (added) {
    it->second.index = static_cast<int>(fonts_.size());
    // Numbers in a row for objects written at the end, when the subset
    // holds every glyph the file shows.
    it->second.number = streamed_->Reserve();
    for (int i = 1; i < kObjectsPerFont; ++i) streamed_->Reserve();
    it->second.glyphs.emplace_back(0, U"");  // code 0: the missing glyph
  }
  return it->second;
}

std::uint16_t PdfDocument::CodeFor(FontUse& use, std::uint16_t glyph, std::u32string_view text) {
  if (glyph >= use.codes.size()) use.codes.resize(glyph + 1, 0);
  std::uint16_t& code = use.codes[glyph];
  if (code == 0) {
    code = static_cast<std::uint16_t>(use.glyphs.size());
    use.glyphs.emplace_back(glyph, text);
  }
  return code;
}

void PdfDocument::SelectFont(const Face& face, double size_pt) {
  if (current_font_ == &face && current_size_ == size_pt) return;
  std::string& page = pages_.back();
  page += "/F" + std::to_string(UseOf(face).index) + ' ';
  Number(size_pt);
  page += "Tf\n";
  current_font_ = &face;
  current_size_ = size_pt;
}

void PdfDocument::Text(double size_pt, double x, double y, const std::vector<ShownGlyph>& glyphs,
                       const std::u32string& actual_text) {
  if (glyphs.empty()) return;
  std::string& page = pages_.back();
  BeginTextAt(x, y);
  if (!actual_text.empty()) page += "/Span << /ActualText " + TextString(actual_text) + " >> BDC\n";

  // One show operator per run of glyphs from one face; a gap makes it an
  // array with the gap's move in it. Codes are written as the bytes they
  // are, in a literal string: half the size of hexadecimal.
  for (std::size_t i = 0; i < glyphs.size();) {
    const Face& face = *glyphs[i].face;
    SelectFont(face, size_pt);
    FontUse& use = UseOf(face);
    std::string shown;
    bool gaps = false, open = false;
    for (; i < glyphs.size() && glyphs[i].face == &face; ++i) {
      const ShownGlyph& g = glyphs[i];
      if (g.glyph == 0) {
        if (open) shown += ')';
        open = false;
        shown += ' ' + Format(-g.gap_em * 1000) + ' ';
        gaps = true;
        continue;
      }
      if (!open) shown += '(';
      open = true;
      const std::uint16_t code = CodeFor(use, g.glyph, std::u32string_view(&g.c, 1));
      AppendLiteralByte(shown, static_cast<unsigned char>(code >> 8));
      AppendLiteralByte(shown, static_cast<unsigned char>(code));
    }
    if (open) shown += ')';
    page += gaps ? "[" + shown + "] TJ\n" : shown + " Tj\n";
  }
  if (!actual_text.empty()) page += "EMC\n";
}

void PdfDocument::BeginTextAt(double x, double y) {
  std::string& page = pages_.back();
  if (!in_text_) {
    page += "BT\n";
    in_text_ = true;
    line_x_ = line_y_ = 0;
  }
  // Each text starts a line relative to the last: the same y, or the same
  // x, is then one short number.
  const long tx = Hundredths(x), ty = Hundredths(height_ - y);
  page += FormatHundredths(tx - line_x_) + ' ' + FormatHundredths(ty - line_y_) + " Td\n";
  line_x_ = tx, line_y_ = ty;
}

void PdfDocument::PlacedText(double size_pt, double x, double y,
                             const std::vector<PlacedGlyph>& glyphs) {
  if (glyphs.empty()) return;
  std::string& page = pages_.back();
  BeginTextAt(x + glyphs[0].dx, y + glyphs[0].dy);
  // Where the next glyph would stand without a move, in points from the
  // line's start: glyphs that follow on go into one string.
  double pen = 0, line_dx = glyphs[0].dx, line_dy = glyphs[0].dy;
  std::string shown;
  auto show = [&] {
    if (!shown.empty()) page += '(' + shown + ") Tj\n";
    shown.clear();
  };
  for (const PlacedGlyph& g : glyphs) {
    if (current_font_ != g.face || current_size_ != size_pt) {
      show();
      SelectFont(*g.face, size_pt);
    }
    if (g.dy != line_dy || std::abs(g.dx - (line_dx + pen)) > 0.001) {
      show();
      const long tx = Hundredths(x + g.dx), ty = Hundredths(height_ - (y + g.dy));
      page += FormatHundredths(tx - line_x_) + ' ' + FormatHundredths(ty - line_y_) + " Td\n";
      line_x_ = tx, line_y_ = ty;
      line_dx = g.dx, line_dy = g.dy, pen = 0;
    }
    const std::uint16_t code = CodeFor(UseOf(*g.face), g.glyph, g.text);
    AppendLiteralByte(shown, static_cast<unsigned char>(code >> 8));
    AppendLiteralByte(shown, static_cast<unsigned char>(code));
    pen += g.face->Advance(g.glyph) * size_pt / g.face->units_per_em();
  }
  show();
}

void PdfDocument::SetLineWidth(double pt) {
  if (pt == line_width_) return;
  EndText();
  line_width_ = pt;
  Number(pt);
  pages_.back() += "w\n";
}

void PdfDocument::StrokeRectangle(double x, double y, double width, double height) {
  EndText();
  Point(x, y);
  pages_.back() +=
      FormatHundredths(Hundredths(width)) + ' ' + FormatHundredths(-Hundredths(height)) + " re S\n";
}

void PdfDocument::MoveTo(double x, double y) {
  EndText();
  Point(x, y);
  pages_.back() += "m ";
}

void PdfDocument::LineTo(double x, double y) {
  Point(x, y);
  pages_.back() += "l ";
}

void PdfDocument::Stroke() { pages_.back() += "S\n"; }

void PdfDocument::WriteDocumentObjects(ObjectWriter& w, const std::string& page_tree) const {
  w.Object(1,
           "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [ << /Type "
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

void PdfDocument::WriteFont(ObjectWriter& w, int n, const Face& face, const FontUse& use) {
  const PdfFontCache::Embedding& e = cache_.For(face, use.glyphs);
  const std::string name = "/" + e.tag + "+" + face.postscript_name();
  const Face::Descriptor d = face.descriptor();
  bool latin = true;
  for (const auto& entry : use.glyphs)
    for (char32_t c : entry.second) latin = latin && c < 0x250;
  const int flags = (latin ? 32 : 4) | (d.serif ? 2 : 0);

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
  w.Object(n + 2, "<< /Type /FontDescriptor /FontName " + name + " /Flags " +
                      std::to_string(flags) + " /FontBBox [ " + Format(d.x_min) + " " +
                      Format(d.y_min) + " " + Format(d.x_max) + " " + Format(d.y_max) +
                      " ] /ItalicAngle " + Format(d.italic_angle) + " /Ascent " + Format(d.ascent) +
                      " /Descent " + Format(d.descent) + " /CapHeight " + Format(d.cap_height) +
                      " /StemV " + (d.bold ? "140" : "80") + (cff ? " /FontFile3 " : " /FontFile2 ") +
                      std::to_string(n + 3) + " 0 R >>");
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

std::string PdfDocument::Finish() {
  EndText();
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
  w.Stream(contents, "/Filter /FlateDecode", Deflate(pages_.back()));
  pages_.clear();
  node_kids_ += std::to_string(n) + " 0 R ";
  ++pages_written_;
  if (++node_pages_ == kPagesPerNode) WriteNodeOut();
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
  if (!pages_.empty()) WritePageOut();
  WriteNodeOut();
  std::string font_resources;
  for (auto& [face, use] : fonts_) {
    font_resources += FontResource(use, use.number);
    WriteFont(w, use.number, *face, use);
  }
  WriteDocumentObjects(w, "<< /Type /Pages /Kids [ " + root_kids_ + "] /Count " +
                              std::to_string(pages_written_) + " /MediaBox [ 0 0 " +
                              Format(width_) + " " + Format(height_) +
                              " ] /Resources << /Font << " + font_resources + ">> >> >>");
  w.Finish(1, 3);
  streamed_.reset();
}

}  // namespace quillmark
