/*
 * Reads a face's TrueType tables through QRawFont and builds smaller font programs from them. The
 * constructor copies the tables it knows, checks that the six a subset needs are present, and
 * caches the header figures, per-glyph advances and PostScript name; ok() becomes true only when
 * all of that succeeds. GlyphFor asks Qt for a character's glyph once and keeps the answer,
 * including 0 for none. Subset follows composite glyphs to their parts, copies the chosen glyph
 * data under the original numbers, and writes new loca, head, hhea, maxp and hmtx tables behind a
 * fresh table directory.
 */
#include "pdf/truetype_font.h"

#include <algorithm>
#include <cstring>

#include <QString>

namespace quillmark {
namespace {

// Big-endian reads, as TrueType stores values. A read past the end of the table yields 0 instead
// of failing, so short tables give zero figures.
std::uint16_t U16(const QByteArray& t, qsizetype at) {
  if (at + 2 > t.size()) return 0;
  auto* p = reinterpret_cast<const unsigned char*>(t.constData()) + at;
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::int16_t S16(const QByteArray& t, qsizetype at) {
  return static_cast<std::int16_t>(U16(t, at));
}
std::uint32_t U32(const QByteArray& t, qsizetype at) {
  return static_cast<std::uint32_t>(U16(t, at)) << 16 | U16(t, at + 2);
}

void Put16(QByteArray& t, qsizetype at, std::uint32_t v) {
  t[at] = static_cast<char>(v >> 8);
  t[at + 1] = static_cast<char>(v);
}
void Put32(QByteArray& t, qsizetype at, std::uint32_t v) {
  Put16(t, at, v >> 16);
  Put16(t, at + 2, v & 0xFFFF);
}
void Append32(QByteArray& t, std::uint32_t v) {
  t.append(4, '\0');
  Put32(t, t.size() - 4, v);
}

// Sum of big-endian 32-bit words over the table padded to a multiple of four, wrapping modulo
// 2^32; a 6-byte table gets 2 zero bytes first.
std::uint32_t Checksum(const QByteArray& t) {
  std::uint32_t sum = 0;
  QByteArray padded = t;
  padded.append((4 - padded.size() % 4) % 4, '\0');
  for (qsizetype i = 0; i < padded.size(); i += 4) sum += U32(padded, i);
  return sum;
}

// The PostScript name from the name table (name ID 6), Windows or Mac entry.
std::string PostScriptName(const QByteArray& name) {
  // The header holds format, record count and string-storage offset. 12-byte records start at byte
  // 6: platform, encoding, language, name ID, length and offset.
  int count = U16(name, 2);
  int strings = U16(name, 4);
  for (int i = 0; i < count; ++i) {
    qsizetype rec = 6 + 12 * i;
    int platform = U16(name, rec), name_id = U16(name, rec + 6);
    int length = U16(name, rec + 8), offset = U16(name, rec + 10);
    if (name_id != 6) continue;
    QByteArray bytes = name.mid(strings + offset, length);
    std::string out;
    // Platforms 0 and 3 store UTF-16BE, so taking every second byte from the low one keeps ASCII
    // names. Other platforms store single bytes. An empty result moves on to the next ID 6 record.
    if (platform == 3 || platform == 0) {
      for (qsizetype j = 1; j < bytes.size(); j += 2) out += bytes[j];
    } else {
      out = bytes.toStdString();
    }
    if (!out.empty()) return out;
  }
  return {};
}

// The glyphs a composite glyph is built from.
void AddComponents(const QByteArray& glyph, std::vector<std::uint16_t>& out) {
  // A negative contour count marks a composite, whose components follow the 10-byte glyph header.
  // Each record is flags and glyph index, then arguments of 4 bytes with 0x0001 set or 2 without,
  // then a scale of 2, 4 or 8 bytes for 0x0008, 0x0040 or 0x0080. 0x0020 means more components
  // follow; running out of data also stops the loop.
  if (glyph.size() < 10 || S16(glyph, 0) >= 0) return;
  qsizetype at = 10;
  for (;;) {
    std::uint16_t flags = U16(glyph, at);
    out.push_back(U16(glyph, at + 2));
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008)
      at += 2;
    else if (flags & 0x0040)
      at += 4;
    else if (flags & 0x0080)
      at += 8;
    if (!(flags & 0x0020) || at >= glyph.size()) break;
  }
}

}  // namespace

// A table the face lacks is left out of tables_. cvt, fpgm, prep, OS/2, post and name are
// optional; the six checked next are required.
TrueTypeFont::TrueTypeFont(const QRawFont& raw) : raw_(raw) {
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cvt ", "fpgm", "prep",
                          "OS/2", "post", "name"}) {
    QByteArray table = raw.fontTable(tag);
    if (!table.isEmpty()) tables_[tag] = table;
  }
  for (const char* needed : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"})
    if (!tables_.count(needed)) return;
  const QByteArray& head = tables_["head"];
  units_per_em_ = U16(head, 18);
  // Byte 50 of head is the loca format: 1 means 32-bit offsets, 0 means 16-bit offsets stored
  // halved.
  long_loca_ = S16(head, 50) == 1;
  num_glyphs_ = U16(tables_["maxp"], 4);
  // The number of full metrics from hhea is capped at the glyph count.
  num_h_metrics_ = std::min<int>(U16(tables_["hhea"], 34), num_glyphs_);
  if (units_per_em_ == 0 || num_h_metrics_ == 0) return;
  const QByteArray& hmtx = tables_["hmtx"];
  advances_.resize(num_glyphs_);
  for (int g = 0; g < num_glyphs_; ++g)
    advances_[g] = U16(hmtx, 4 * std::min(g, num_h_metrics_ - 1));
  postscript_name_ = PostScriptName(tables_["name"]);
  // Without a name-table entry, the family name with its spaces removed is used instead.
  if (postscript_name_.empty()) postscript_name_ = raw.familyName().remove(' ').toStdString();
  // 0xFFFF marks a Latin-1 slot not yet asked for, since 0 is a real answer meaning no glyph.
  std::fill(std::begin(latin1_), std::end(latin1_), 0xFFFF);
  ok_ = true;
}

// Each character reaches Qt at most once; the answer is kept in the Latin-1 array or the map, even
// when it is 0.
std::uint16_t TrueTypeFont::GlyphFor(char32_t c) {
  if (c < 256 && latin1_[c] != 0xFFFF) return latin1_[c];
  if (c >= 256) {
    auto it = other_glyphs_.find(c);
    if (it != other_glyphs_.end()) return it->second;
  }
  char32_t ucs4[1] = {c};
  QList<quint32> glyphs = raw_.glyphIndexesForString(QString::fromUcs4(ucs4, 1));
  // Anything but exactly one glyph inside the face's range becomes 0.
  std::uint16_t glyph = glyphs.size() == 1 && glyphs[0] < static_cast<quint32>(num_glyphs_)
                            ? static_cast<std::uint16_t>(glyphs[0])
                            : 0;
  if (c < 256)
    latin1_[c] = glyph;
  else
    other_glyphs_[c] = glyph;
  return glyph;
}

int TrueTypeFont::Advance(std::uint16_t glyph) const {
  return glyph < advances_.size() ? advances_[glyph] : 0;
}

TrueTypeFont::Descriptor TrueTypeFont::descriptor() const {
  // Converts design units to thousandths of an em: in a 2048-unit face an ascent of 1825 gives
  // about 891.
  auto em = [&](double v) { return v * 1000.0 / units_per_em_; };
  const QByteArray& head = tables_.at("head");
  const QByteArray& hhea = tables_.at("hhea");
  Descriptor d{};
  d.x_min = em(S16(head, 36));
  d.y_min = em(S16(head, 38));
  d.x_max = em(S16(head, 40));
  d.y_max = em(S16(head, 42));
  d.ascent = em(S16(hhea, 4));
  d.descent = em(S16(hhea, 6));
  // Cap height falls back to the ascent unless OS/2 is version 2 or later and long enough to hold
  // the value at byte 88.
  d.cap_height = d.ascent;
  auto os2 = tables_.find("OS/2");
  if (os2 != tables_.end() && U16(os2->second, 0) >= 2 && os2->second.size() >= 90)
    d.cap_height = em(S16(os2->second, 88));
  auto post = tables_.find("post");
  if (post != tables_.end())
    d.italic_angle = static_cast<std::int32_t>(U32(post->second, 4)) / 65536.0;
  // Bit 0 of macStyle at byte 44 is bold.
  d.bold = (U16(head, 44) & 1) != 0;
  return d;
}

std::pair<std::uint32_t, std::uint32_t> TrueTypeFont::GlyphRange(std::uint16_t glyph) const {
  const QByteArray& loca = tables_.at("loca");
  // Short entries are stored halved and are doubled here. Glyph g's data runs from entry g to
  // entry g + 1.
  if (long_loca_) return {U32(loca, 4 * glyph), U32(loca, 4 * glyph + 4)};
  return {2u * U16(loca, 2 * glyph), 2u * U16(loca, 2 * glyph + 2)};
}

QByteArray TrueTypeFont::Subset(std::vector<std::uint16_t> glyphs) const {
  const QByteArray& glyf = tables_.at("glyf");
  // Glyph 0, the missing-glyph box, is always kept.
  glyphs.push_back(0);
  // Composites need their parts, and parts may be composites themselves.
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // The vector grows while it is walked, so components appended by AddComponents are visited in
    // turn. Out-of-range numbers are skipped here and removed after sorting.
    if (glyphs[i] >= num_glyphs_) continue;
    auto [begin, end] = GlyphRange(glyphs[i]);
    if (end > begin) AddComponents(glyf.mid(begin, end - begin), glyphs);
  }
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  while (!glyphs.empty() && glyphs.back() >= num_glyphs_) glyphs.pop_back();
  // Glyphs keep their numbers, so the count ends after the highest used.
  const int count = glyphs.back() + 1;

  QByteArray new_glyf, new_loca;
  std::size_t next = 0;
  // Every glyph below count gets a loca entry. An unchosen glyph gets the same offset as the next
  // one, which makes it empty. Each copied glyph is padded to four bytes so offsets stay aligned.
  // For example, chosen {0, 5} gives count 6 and seven entries, with glyphs 1 to 4 of zero length.
  for (int g = 0; g < count; ++g) {
    Append32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));
    if (next < glyphs.size() && glyphs[next] == g) {
      ++next;
      auto [begin, end] = GlyphRange(static_cast<std::uint16_t>(g));
      if (end > begin && end <= static_cast<std::uint32_t>(glyf.size())) {
        new_glyf.append(glyf.constData() + begin, end - begin);
        new_glyf.append((4 - new_glyf.size() % 4) % 4, '\0');
      }
    }
  }
  Append32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));

  QByteArray head = tables_.at("head");
  Put32(head, 8, 0);   // checksum adjustment: not needed inside a PDF
  // The new loca is always written with 32-bit entries, so head must say so.
  Put16(head, 50, 1);  // long loca offsets
  QByteArray hhea = tables_.at("hhea");
  // hmtx is cut to that many 4-byte pairs plus a 2-byte side bearing for each remaining glyph,
  // matching the counts written into hhea and maxp.
  const int h_metrics = std::min(num_h_metrics_, count);
  Put16(hhea, 34, static_cast<std::uint32_t>(h_metrics));
  QByteArray maxp = tables_.at("maxp");
  Put16(maxp, 4, static_cast<std::uint32_t>(count));
  QByteArray hmtx = tables_.at("hmtx").left(4 * h_metrics + 2 * (count - h_metrics));

  std::map<std::string, QByteArray> out{{"head", head}, {"hhea", hhea},     {"maxp", maxp},
                                        {"hmtx", hmtx}, {"loca", new_loca}, {"glyf", new_glyf}};
  // The hinting programs, which instructed glyphs call into.
  for (const char* tag : {"cvt ", "fpgm", "prep"}) {
    auto it = tables_.find(tag);
    if (it != tables_.end()) out[tag] = it->second;
  }

  const int tables = static_cast<int>(out.size());
  // searchRange, entrySelector and rangeShift come from the largest power of two not above the
  // table count: 9 tables give 128, 3 and 16.
  int power = 1, log2 = 0;
  while (power * 2 <= tables) power *= 2, ++log2;
  QByteArray font;
  Append32(font, 0x00010000);
  font.append(8, '\0');
  Put16(font, 4, static_cast<std::uint32_t>(tables));
  Put16(font, 6, static_cast<std::uint32_t>(power * 16));
  Put16(font, 8, static_cast<std::uint32_t>(log2));
  Put16(font, 10, static_cast<std::uint32_t>(tables * 16 - power * 16));
  // Table data starts after the 12-byte header and one 16-byte directory entry per table.
  qsizetype offset = 12 + 16 * tables;
  QByteArray directory, data;
  for (const auto& [tag, table] : out) {  // std::map keeps the tags sorted
    directory.append(tag.data(), 4);
    Append32(directory, Checksum(table));
    Append32(directory, static_cast<std::uint32_t>(offset + data.size()));
    Append32(directory, static_cast<std::uint32_t>(table.size()));
    data.append(table);
    // Padding puts the next table on a four-byte boundary; the length recorded in the directory
    // leaves it out.
    data.append((4 - data.size() % 4) % 4, '\0');
  }
  font.append(directory);
  font.append(data);
  return font;
}

}  // namespace quillmark
