#include "pdf/pdf_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "common/text_decoding.h"
#include "pdf/object_writer.h"
#include "pdf/srgb_profile.h"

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
std::string SubsetTag(const TrueTypeFace& face, const GlyphList& glyphs) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : face.postscript_name()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  for (const auto& entry : glyphs) h = (h ^ entry.first) * 1099511628211ull;
  std::string tag;
  for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
  return tag;
}

std::string ToUnicodeCMap(const GlyphList& glyphs) {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // Code 0 is the missing glyph, which stands for nothing.
  for (std::size_t first = 1; first < glyphs.size(); first += 100) {
    const std::size_t end = std::min(glyphs.size(), first + 100);
    map += std::to_string(end - first) + " beginbfchar\n";
    for (std::size_t code = first; code < end; ++code) {
      map += '<';
      AppendHex16(map, static_cast<unsigned>(code));
      map += "> <";
      for (char32_t c : glyphs[code].second) AppendUtf16(map, c);
      map += ">\n";
    }
    map += "endbfchar\n";
  }
  return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The run's sRGB profile, compressed once.
const QByteArray& DeflatedSrgbProfile() {
  static const QByteArray profile = Deflate(SrgbProfile());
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

const PdfFontCache::Embedding& PdfFontCache::For(const TrueTypeFace& face,
                                                 const GlyphList& glyphs) {
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->first.first == &face && it->first.second == glyphs) {
      recent_.splice(recent_.begin(), recent_, it);
      return it->second;
    }
  }
  std::unique_ptr<TrueTypeSubsetter>& subsetter = subsetters_[&face];
  if (!subsetter) subsetter = std::make_unique<TrueTypeSubsetter>(face);
  std::vector<std::uint16_t> ids;
  // Codes run from 0 without a hole: one range of widths.
  std::string widths = "0 [";
  const double em = 1000.0 / face.units_per_em();
  for (const auto& entry : glyphs) {
    ids.push_back(entry.first);
    widths += Format(face.Advance(entry.first) * em) + ' ';
  }
  widths.back() = ']';
  QByteArray program = subsetter->Subset(ids);
  Embedding e{SubsetTag(face, glyphs), Deflate(program), program.size(),
              Deflate(ToUnicodeCMap(glyphs)), widths};
  recent_.emplace_front(std::make_pair(&face, glyphs), std::move(e));
  if (recent_.size() > kKept) recent_.pop_back();
  return recent_.front().second;
}

PdfDocument::PdfDocument(double width_pt, double height_pt, PdfFontCache& cache)
    : width_(width_pt), height_(height_pt), cache_(cache) {
  NewPage();
}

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
    if (streamed_) WritePageOut();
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

PdfDocument::FontUse& PdfDocument::UseOf(const TrueTypeFace& face) {
  auto [it, added] = fonts_.try_emplace(&face);
  if (added) {
    it->second.index = static_cast<int>(fonts_.size());
    if (streamed_) {
      // Five numbers in a row for objects written at the end, when the
      // subset holds every glyph the file shows.
      it->second.number = streamed_->Reserve();
      for (int i = 1; i < 5; ++i) streamed_->Reserve();
    }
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

void PdfDocument::SelectFont(const TrueTypeFace& face, double size_pt) {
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
    const TrueTypeFace& face = *glyphs[i].face;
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
  w.Stream(4, "/Type /Metadata /Subtype /XML", QByteArray(xmp.data(), xmp.size()));
  w.Stream(5, "/N 3 /Filter /FlateDecode", DeflatedSrgbProfile());
}

std::string PdfDocument::FontResource(const FontUse& use, int number) {
  return "/F" + std::to_string(use.index) + " " + std::to_string(number) + " 0 R ";
}

void PdfDocument::WriteFont(ObjectWriter& w, int n, const TrueTypeFace& face, const FontUse& use) {
  const PdfFontCache::Embedding& e = cache_.For(face, use.glyphs);
  const std::string name = "/" + e.tag + "+" + face.postscript_name();
  const TrueTypeFace::Descriptor d = face.descriptor();
  bool latin = true;
  for (const auto& entry : use.glyphs)
    for (char32_t c : entry.second) latin = latin && c < 0x250;
  const int flags = (latin ? 32 : 4) | (d.serif ? 2 : 0);

  w.Object(n, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                  " /Encoding /Identity-H /DescendantFonts [ " + std::to_string(n + 1) +
                  " 0 R ] /ToUnicode " + std::to_string(n + 4) + " 0 R >>");
  w.Object(n + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                      " /FontDescriptor " +
                      std::to_string(n + 2) + " 0 R /CIDToGIDMap /Identity /W [ " + e.widths +
                      " ] >>");
  w.Object(n + 2, "<< /Type /FontDescriptor /FontName " + name + " /Flags " +
                      std::to_string(flags) + " /FontBBox [ " + Format(d.x_min) + " " +
                      Format(d.y_min) + " " + Format(d.x_max) + " " + Format(d.y_max) +
                      " ] /ItalicAngle " + Format(d.italic_angle) + " /Ascent " + Format(d.ascent) +
                      " /Descent " + Format(d.descent) + " /CapHeight " + Format(d.cap_height) +
                      " /StemV " + (d.bold ? "140" : "80") + " /FontFile2 " +
                      std::to_string(n + 3) + " 0 R >>");
  w.Stream(n + 3, "/Filter /FlateDecode /Length1 " + std::to_string(e.program_length), e.program);
  w.Stream(n + 4, "/Filter /FlateDecode", e.to_unicode);
}

QByteArray PdfDocument::Finish() {
  EndText();
  if (streamed_) return FinishStreamed();
  // 1 catalog, 2 page tree, 3 information, 4 metadata, 5 colour profile;
  // five objects per font; two per page.
  const int first_font = 6;
  const int first_page = first_font + 5 * static_cast<int>(fonts_.size());
  const int count = first_page + 2 * static_cast<int>(pages_.size()) - 1;
  ObjectWriter w(count);

  std::string kids, font_resources;
  for (std::size_t p = 0; p < pages_.size(); ++p)
    kids += std::to_string(first_page + 2 * p) + " 0 R ";
  WriteDocumentObjects(
      w, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages_.size()) + " >>");
  for (auto& [face, use] : fonts_) {
    const int n = first_font + 5 * (use.index - 1);
    font_resources += FontResource(use, n);
    WriteFont(w, n, *face, use);
  }
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    const int n = first_page + 2 * static_cast<int>(p);
    w.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + Format(width_) + " " +
                    Format(height_) + " ] /Resources << /Font << " + font_resources +
                    ">> >> /Contents " + std::to_string(n + 1) + " 0 R >>");
    w.Stream(n + 1, "/Filter /FlateDecode", Deflate(pages_[p]));
  }
  return w.Finish(1, 3);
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

QByteArray PdfDocument::FinishStreamed() {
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
  QByteArray rest = w.Finish(1, 3);
  streamed_.reset();
  return rest;
}

}  // namespace quillmark
