#include "pdf/pdf_document.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "common/text_decoding.h"

namespace quillmark {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex16(std::string& out, unsigned v) {
  out += kHex[(v >> 12) & 15];
  out += kHex[(v >> 8) & 15];
  out += kHex[(v >> 4) & 15];
  out += kHex[v & 15];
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

// A PDF text string: literal when plain ASCII, else UTF-16 with its mark.
std::string TextString(const std::string& utf8) {
  bool plain = true;
  for (unsigned char c : utf8) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) {
    std::string out = "(";
    for (char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    return out + ")";
  }
  std::string out = "<FEFF";
  for (char32_t c : common::CodePoints(utf8)) {
    if (c >= 0x10000) {
      AppendHex16(out, 0xD800 + ((c - 0x10000) >> 10));
      AppendHex16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      AppendHex16(out, c);
    }
  }
  return out + ">";
}

// Six capitals that tell this subset from others of the same face.
std::string SubsetTag(const GlyphMap& glyphs) {
  std::uint64_t h = 1469598103934665603ull;
  for (const auto& entry : glyphs) h = (h ^ entry.first) * 1099511628211ull;
  std::string tag;
  for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
  return tag;
}

std::string ToUnicodeCMap(const GlyphMap& glyphs) {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto it = glyphs.begin();
  while (it != glyphs.end()) {
    std::size_t block = std::min<std::size_t>(100, std::distance(it, glyphs.end()));
    map += std::to_string(block) + " beginbfchar\n";
    for (std::size_t i = 0; i < block; ++i, ++it) {
      map += '<';
      AppendHex16(map, it->first);
      map += "> <";
      char32_t c = it->second;
      if (c >= 0x10000) {
        AppendHex16(map, 0xD800 + ((c - 0x10000) >> 10));
        AppendHex16(map, 0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        AppendHex16(map, c);
      }
      map += ">\n";
    }
    map += "endbfchar\n";
  }
  return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// qCompress puts the length before the zlib stream; PDF wants the stream.
// Font objects are compressed well once per run; page contents quickly,
// once per page.
QByteArray Deflate(const char* data, qsizetype size, int level = 6) {
  return qCompress(reinterpret_cast<const uchar*>(data), size, level).mid(4);
}
QByteArray Deflate(const std::string& data, int level = 6) {
  return Deflate(data.data(), static_cast<qsizetype>(data.size()), level);
}

// Collects numbered objects and writes them with their cross-reference table.
class ObjectWriter {
 public:
  explicit ObjectWriter(int count) : offsets_(count + 1, 0) {
    out_.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  }
  void Object(int number, const std::string& body) {
    offsets_[number] = out_.size();
    out_.append(std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
  }
  void Stream(int number, const std::string& dict, const QByteArray& data) {
    offsets_[number] = out_.size();
    out_.append(std::to_string(number) + " 0 obj\n<< " + dict + " /Length " +
                std::to_string(data.size()) + " >>\nstream\n");
    out_.append(data);
    out_.append("\nendstream\nendobj\n");
  }
  QByteArray Finish() {
    qsizetype xref = out_.size();
    out_.append("xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n");
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      char line[24];
      std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offsets_[i]));
      out_.append(line, 20);
    }
    out_.append("trailer\n<< /Size " + std::to_string(offsets_.size()) +
                " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    return out_;
  }

 private:
  QByteArray out_;
  std::vector<qsizetype> offsets_;
};

}  // namespace

GlyphMap PdfFontCache::WithAscii(TrueTypeFont& font, const GlyphMap& used) {
  GlyphMap glyphs = used;
  for (char32_t c = 0x20; c < 0x7F; ++c) glyphs.try_emplace(font.GlyphFor(c), c);
  return glyphs;
}

const PdfFontCache::Embedding& PdfFontCache::For(TrueTypeFont& font, const GlyphMap& glyphs) {
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->first.first == &font && it->first.second == glyphs) {
      recent_.splice(recent_.begin(), recent_, it);
      return it->second;
    }
  }
  std::vector<std::uint16_t> ids;
  std::string widths;
  const double em = 1000.0 / font.units_per_em();
  for (const auto& entry : glyphs) {
    ids.push_back(entry.first);
    widths += std::to_string(entry.first) + " [" + Format(font.Advance(entry.first) * em) + "] ";
  }
  QByteArray program = font.Subset(ids);
  Embedding e{SubsetTag(glyphs), Deflate(program.constData(), program.size()), program.size(),
              Deflate(ToUnicodeCMap(glyphs)), widths};
  recent_.emplace_front(std::make_pair(&font, glyphs), std::move(e));
  if (recent_.size() > kKept) recent_.pop_back();
  return recent_.front().second;
}

PdfDocument::PdfDocument(double width_pt, double height_pt, PdfFontCache& cache)
    : width_(width_pt), height_(height_pt), cache_(cache) {
  NewPage();
}

void PdfDocument::NewPage() {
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
  Number(x);
  Number(height_ - y);
}

void PdfDocument::Text(TrueTypeFont& font, double size_pt, double x, double y,
                       const std::u32string& text) {
  std::string& page = pages_.back();
  auto [it, added] = fonts_.try_emplace(&font, FontUse{static_cast<int>(fonts_.size()) + 1, {}});
  FontUse& use = it->second;
  page += "BT ";
  if (current_font_ != &font || current_size_ != size_pt) {
    page += "/F" + std::to_string(use.index) + ' ';
    Number(size_pt);
    page += "Tf ";
    current_font_ = &font;
    current_size_ = size_pt;
  }
  page += "1 0 0 1 ";
  Point(x, y);
  page += "Tm <";
  for (char32_t c : text) {
    std::uint16_t glyph = font.GlyphFor(c);
    use.glyphs.try_emplace(glyph, c);
    AppendHex16(page, glyph);
  }
  page += "> Tj ET\n";
}

void PdfDocument::SetLineWidth(double pt) {
  if (pt == line_width_) return;
  line_width_ = pt;
  Number(pt);
  pages_.back() += "w\n";
}

void PdfDocument::StrokeRectangle(double x, double y, double width, double height) {
  Point(x, y);
  Number(width);
  Number(-height);
  pages_.back() += "re S\n";
}

void PdfDocument::MoveTo(double x, double y) {
  Point(x, y);
  pages_.back() += "m ";
}

void PdfDocument::LineTo(double x, double y) {
  Point(x, y);
  pages_.back() += "l ";
}

void PdfDocument::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  Point(x1, y1);
  Point(x2, y2);
  Point(x3, y3);
  pages_.back() += "c ";
}

void PdfDocument::Stroke() { pages_.back() += "S\n"; }

QByteArray PdfDocument::Finish() {
  // 1 catalog, 2 page tree, 3 information; five objects per font; two per page.
  const int first_font = 4;
  const int first_page = first_font + 5 * static_cast<int>(fonts_.size());
  const int count = first_page + 2 * static_cast<int>(pages_.size()) - 1;
  ObjectWriter w(count);

  std::string kids, font_resources;
  for (std::size_t p = 0; p < pages_.size(); ++p)
    kids += std::to_string(first_page + 2 * p) + " 0 R ";
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2,
           "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages_.size()) + " >>");
  char date[32];
  std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "(D:%Y%m%d%H%M%SZ)", std::gmtime(&now));
  w.Object(3, "<< /Title " + TextString(title_) +
                  " /Creator (quillmark) /Producer (quillmark) /CreationDate " + date + " >>");

  for (auto& [font, use] : fonts_) {
    const int n = first_font + 5 * (use.index - 1);
    const PdfFontCache::Embedding& e =
        cache_.For(*font, PdfFontCache::WithAscii(*font, use.glyphs));
    const std::string name = "/" + e.tag + "+" + font->postscript_name();
    const TrueTypeFont::Descriptor d = font->descriptor();

    font_resources += "/F" + std::to_string(use.index) + " " + std::to_string(n) + " 0 R ";
    w.Object(n, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                    " /Encoding /Identity-H /DescendantFonts [ " + std::to_string(n + 1) +
                    " 0 R ] /ToUnicode " + std::to_string(n + 4) + " 0 R >>");
    w.Object(n + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                        " /FontDescriptor " +
                        std::to_string(n + 2) + " 0 R /CIDToGIDMap /Identity /W [ " + e.widths +
                        "] >>");
    w.Object(n + 2, "<< /Type /FontDescriptor /FontName " + name + " /Flags 34 /FontBBox [ " +
                        Format(d.x_min) + " " + Format(d.y_min) + " " + Format(d.x_max) + " " +
                        Format(d.y_max) + " ] /ItalicAngle " + Format(d.italic_angle) +
                        " /Ascent " + Format(d.ascent) + " /Descent " + Format(d.descent) +
                        " /CapHeight " + Format(d.cap_height) + " /StemV " +
                        (d.bold ? "140" : "80") + " /FontFile2 " + std::to_string(n + 3) +
                        " 0 R >>");
    w.Stream(n + 3, "/Filter /FlateDecode /Length1 " + std::to_string(e.program_length), e.program);
    w.Stream(n + 4, "/Filter /FlateDecode", e.to_unicode);
  }

  for (std::size_t p = 0; p < pages_.size(); ++p) {
    const int n = first_page + 2 * static_cast<int>(p);
    w.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + Format(width_) + " " +
                    Format(height_) + " ] /Resources << /Font << " + font_resources +
                    ">> >> /Contents " + std::to_string(n + 1) + " 0 R >>");
    w.Stream(n + 1, "/Filter /FlateDecode", Deflate(pages_[p], 1));
  }
  return w.Finish();
}

}  // namespace quillmark
