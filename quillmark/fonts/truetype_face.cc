/*
 * Reads a TrueType face's tables, taken either from the font Qt resolved or from the bytes of a
 * font file (a single face or a collection). From them it answers character lookups, advances,
 * side bearings, line metrics, PDF descriptor figures and glyph outlines. Both constructors fill
 * tables_ and then call ReadTables, which sets ok_ only when the required tables are present and
 * sane and a Unicode cmap subtable was found. When Qt gives no tables but a valid font, raw_ is
 * kept and GlyphFor and Advance answer through Qt; otherwise raw_ is cleared, and raw_.isValid()
 * chooses the path everywhere. GlyphFor caches every answer, hits and misses alike.
 */
#include "fonts/truetype_face.h"

#include <algorithm>

#include <QList>
#include <QPointF>
#include <QString>

#include "fonts/sfnt_bytes.h"

namespace quillmark {
namespace {

constexpr std::uint32_t kCollectionTag = 0x74746366;  // "ttcf"

// A name from the name table: the Windows or Unicode entry (UTF-16) first,
// else the Macintosh one.
std::string NameString(const QByteArray& name, int wanted_id) {
  // The name table header holds the record count at 2 and the string storage offset at 4. The
  // records are 12 bytes each from offset 6: platform at +0, name id at +6, length at +8, offset
  // at +10.
  const int count = sfnt::U16(name, 2);
  const int strings = sfnt::U16(name, 4);
  std::string mac;
  for (int i = 0; i < count; ++i) {
    const qsizetype record = 6 + 12 * i;
    const int platform = sfnt::U16(name, record), id = sfnt::U16(name, record + 6);
    const int length = sfnt::U16(name, record + 8), offset = sfnt::U16(name, record + 10);
    // A record whose string would run past the table is skipped.
    if (id != wanted_id || strings + offset + length > name.size()) continue;
    const char* bytes = name.constData() + strings + offset;
    if (platform == 3 || platform == 0) {
      QString text;
      // The string is read as big-endian UTF-16 pairs; an odd trailing byte is dropped.
      for (int j = 0; j + 1 < length; j += 2)
        text += QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[j]) << 8 |
                                            static_cast<unsigned char>(bytes[j + 1])));
      if (!text.isEmpty()) return text.toStdString();
    } else if (platform == 1 && mac.empty()) {
      mac.assign(bytes, length);
    }
  }
  return mac;
}

// A PDF name holds no blanks or delimiters; PostScript names should not
// either, but a face from elsewhere may break the rule.
std::string PdfNameCharacters(const std::string& name) {
  // Keeps ASCII letters, digits, '-', '_' and '.', so "Times New Roman" becomes "TimesNewRoman".
  std::string out;
  for (char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.')
      out += c;
  return out;
}

}  // namespace

TrueTypeFace::TrueTypeFace(const QRawFont& raw) : raw_(raw) {
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap", "OS/2", "post",
                          "name", "CBLC", "EBLC"}) {
    QByteArray table = raw.fontTable(tag);
    if (!table.isEmpty()) tables_.emplace(tag, table);
  }
  ReadTables();
  family_ = raw.familyName().toStdString();
  if (postscript_name_.empty()) postscript_name_ = PdfNameCharacters(family_);
  // A Type 1 face keeps raw_. When the tables were read, or Qt's font is invalid, raw_ is cleared
  // so that every answer comes from the tables.
  if (!ok_ && raw.isValid()) {
    // No tables to read (a Type 1 face): Qt answers at one pixel per unit.
    units_per_em_ = static_cast<int>(raw.unitsPerEm());
    raw_.setPixelSize(units_per_em_);
    // A units-per-em of 0 leaves the face not ok.
    ok_ = units_per_em_ > 0;
  } else {
    raw_ = QRawFont();
  }
}

TrueTypeFace::TrueTypeFace(const QByteArray& file, int index) {
  qsizetype directory = 0;
  if (sfnt::U32(file, 0) == kCollectionTag) {
    // A collection header holds the face count at 8 and the directory offsets at 12 + 4 × index;
    // an index out of range leaves ok_ false.
    if (index < 0 || static_cast<std::uint32_t>(index) >= sfnt::U32(file, 8)) return;
    directory = sfnt::U32(file, 12 + 4 * index);
  } else if (index != 0) {
    return;
  }
  // The table directory holds its table count at +4, followed by 16-byte records from +12: the
  // tag, then the offset at +8 and the length at +12.
  const int count = sfnt::U16(file, directory + 4);
  for (int i = 0; i < count; ++i) {
    const qsizetype record = directory + 12 + 16 * i;
    const std::uint32_t offset = sfnt::U32(file, record + 8), length = sfnt::U32(file, record + 12);
    // The length is compared with file.size() - offset so that offset + length cannot overflow.
    // Records that point past the file are dropped.
    if (record + 16 > file.size() || offset > file.size() || length > file.size() - offset)
      continue;
    // fromRawData copies nothing, so every table is a view into the caller's bytes.
    tables_.emplace(std::string(file.constData() + record, 4),
                    QByteArray::fromRawData(file.constData() + offset, length));
  }
  ReadTables();
  // The typographic family (name id 16) comes first, else the family name (id 1).
  family_ = NameString(Table("name"), 16);
  if (family_.empty()) family_ = NameString(Table("name"), 1);
  if (postscript_name_.empty()) postscript_name_ = PdfNameCharacters(family_);
}

std::unique_ptr<TrueTypeFace> TrueTypeFace::FromFile(const std::string& path, int index) {
  auto file = std::make_unique<QFile>(QString::fromStdString(path));
  if (!file->open(QIODevice::ReadOnly)) return nullptr;
  uchar* data = file->map(0, file->size());
  if (data == nullptr) return nullptr;
  // The face's tables point into the mapping, which lives as long as it.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), file->size());
  auto face = std::make_unique<TrueTypeFace>(bytes, index);
  // A face that is not ok returns nullptr; the file and its mapping are released with the
  // unique_ptr.
  if (!face->ok()) return nullptr;
  // Moving the file into the face keeps the mapping, and so every table view, alive as long as the
  // face.
  face->mapped_ = std::move(file);
  return face;
}

void TrueTypeFace::ReadTables() {
  // The cache is filled with 0xFFFF ("not looked up") before any early return. The Qt constructor
  // also relies on this fill before GlyphFor uses the cache.
  std::fill(std::begin(latin1_), std::end(latin1_), 0xFFFF);
  // If any required table is missing, ok_ stays false and the metrics keep their defaults.
  for (const char* needed : {"head", "hhea", "maxp", "hmtx", "cmap"})
    if (!tables_.count(needed)) return;
  const QByteArray& head = tables_.at("head");
  units_per_em_ = sfnt::U16(head, 18);
  // An indexToLocFormat of 1 means loca holds 32-bit offsets.
  long_loca_ = sfnt::S16(head, 50) == 1;
  num_glyphs_ = sfnt::U16(tables_.at("maxp"), 4);
  num_h_metrics_ = std::min<int>(sfnt::U16(tables_.at("hhea"), 34), num_glyphs_);
  // hmtx must hold num_h_metrics 4-byte pairs plus a 2-byte bearing for each remaining glyph. With
  // 3 glyphs and 2 metrics that is 4 × 2 + 2 × 1 = 10 bytes.
  if (units_per_em_ < 16 || num_h_metrics_ == 0 ||
      tables_.at("hmtx").size() < 4 * num_h_metrics_ + 2 * (num_glyphs_ - num_h_metrics_))
    return;
  ReadCharacterMap();
  // Without a Unicode format 4 or 12 subtable the face stays not ok.
  if (cmap_format_ == 0) return;
  hmtx_ = tables_.at("hmtx");
  loca_ = Table("loca");
  glyf_ = Table("glyf");
  postscript_name_ = PdfNameCharacters(NameString(Table("name"), 6));
  // loca needs num_glyphs + 1 entries; 100 glyphs in short format need 202 bytes.
  has_outlines_ = tables_.count("glyf") && tables_.count("loca") &&
                  tables_.at("loca").size() >= (long_loca_ ? 4 : 2) * (num_glyphs_ + 1);
  ok_ = true;
}

void TrueTypeFace::ReadCharacterMap() {
  // The full Unicode map (format 12) when there is one, else the Basic
  // Multilingual Plane's (format 4).
  const QByteArray& cmap = tables_.at("cmap");
  const int count = sfnt::U16(cmap, 2);
  int best = 0;
  for (int i = 0; i < count; ++i) {
    const qsizetype record = 4 + 8 * i;
    const int platform = sfnt::U16(cmap, record), encoding = sfnt::U16(cmap, record + 2);
    const std::uint32_t offset = sfnt::U32(cmap, record + 4);
    // There must be room for the format and length fields before they are read.
    if (offset + 8 > static_cast<std::uint32_t>(cmap.size())) continue;
    const int format = sfnt::U16(cmap, offset);
    // Unicode means platform 0 with any encoding, or Windows (3) with encoding 1 or 10.
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode || (format != 4 && format != 12)) continue;
    // Format 12 outranks format 4; among equal ranks the first subtable found is kept.
    const int rank = format == 12 ? 2 : 1;
    if (rank <= best) continue;
    const std::uint32_t length =
        format == 12 ? sfnt::U32(cmap, offset + 4) : sfnt::U16(cmap, offset + 2);
    if (length > cmap.size() - offset) continue;
    best = rank;
    cmap_format_ = format;
    cmap_ = QByteArray::fromRawData(cmap.constData() + offset, length);
  }
}

std::uint16_t TrueTypeFace::LookUp(char32_t c) const {
  if (cmap_format_ == 12) {
    // Format 12 keeps its group count at 12, with 12-byte groups from 16: start code, end code,
    // start glyph.
    const std::uint32_t groups = sfnt::U32(cmap_, 12);
    std::uint32_t low = 0, high = groups;
    while (low < high) {
      // This is a binary search over groups sorted by start. For a group 0x41..0x5A with start
      // glyph 36, c = 0x43 gives 38.
      const std::uint32_t mid = (low + high) / 2;
      const qsizetype group = 16 + 12 * static_cast<qsizetype>(mid);
      if (c < sfnt::U32(cmap_, group)) {
        high = mid;
      } else if (c > sfnt::U32(cmap_, group + 4)) {
        low = mid + 1;
      } else {
        return static_cast<std::uint16_t>(sfnt::U32(cmap_, group + 8) +
                                          (c - sfnt::U32(cmap_, group)));
      }
    }
    return 0;
  }
  if (c > 0xFFFF) return 0;
  // segCountX2 is at 6; endCode starts at 14, then a 2-byte pad, then the startCode, idDelta and
  // idRangeOffset arrays.
  const int segments = sfnt::U16(cmap_, 6) / 2;
  const qsizetype ends = 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                  ranges = deltas + 2 * segments;
  int low = 0, high = segments;
  while (low < high) {  // the first segment whose end is at or after c
    const int mid = (low + high) / 2;
    if (sfnt::U16(cmap_, ends + 2 * mid) < c)
      low = mid + 1;
    else
      high = mid;
  }
  // If c falls before the start of the first segment ending at or after it, there is no glyph.
  if (low == segments || sfnt::U16(cmap_, starts + 2 * low) > c) return 0;
  const std::uint16_t delta = sfnt::U16(cmap_, deltas + 2 * low);
  const std::uint16_t range = sfnt::U16(cmap_, ranges + 2 * low);
  // The uint16 cast makes the delta wrap modulo 65536: c = 0x41 with delta 0xFFE3 gives 65 − 29 =
  // 36.
  if (range == 0) return static_cast<std::uint16_t>(c + delta);
  // idRangeOffset counts from its own slot, so the address is the slot plus the offset plus twice
  // c's distance from the segment start.
  const qsizetype at = ranges + 2 * low + range + 2 * (c - sfnt::U16(cmap_, starts + 2 * low));
  const std::uint16_t glyph = sfnt::U16(cmap_, at);
  // Glyph 0 from the array stays 0 and gets no delta.
  return glyph == 0 ? 0 : static_cast<std::uint16_t>(glyph + delta);
}

std::uint16_t TrueTypeFace::GlyphFor(char32_t c) {
  if (c < 256 && latin1_[c] != 0xFFFF) return latin1_[c];
  if (c >= 256) {
    auto it = other_glyphs_.find(c);
    if (it != other_glyphs_.end()) return it->second;
  }
  std::uint16_t glyph = 0;
  if (raw_.isValid()) {
    char32_t ucs4[1] = {c};
    QList<quint32> glyphs = raw_.glyphIndexesForString(QString::fromUcs4(ucs4, 1));
    // Only an answer of exactly one glyph that fits in 16 bits is accepted.
    if (glyphs.size() == 1 && glyphs[0] <= 0xFFFF) glyph = static_cast<std::uint16_t>(glyphs[0]);
  } else if (ok_) {
    glyph = LookUp(c);
    // An index at or past maxp's glyph count becomes 0.
    if (glyph >= num_glyphs_) glyph = 0;
  }
  // Misses are cached as 0 too, so a missing character is searched for only once.
  if (c < 256)
    latin1_[c] = glyph;
  else
    other_glyphs_[c] = glyph;
  return glyph;
}

int TrueTypeFace::Advance(std::uint16_t glyph) const {
  if (raw_.isValid()) {
    QList<QPointF> advances =
        raw_.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
    // Qt's advance is rounded to the nearest design unit.
    return advances.isEmpty() ? 0 : static_cast<int>(advances[0].x() + 0.5);
  }
  if (glyph >= num_glyphs_) return 0;
  // Glyphs past the last full metric share its advance: with 2 metrics, glyph 5 reads offset 4.
  return sfnt::U16(hmtx_, 4 * std::min<int>(glyph, num_h_metrics_ - 1));
}

int TrueTypeFace::LeftSideBearing(std::uint16_t glyph) const {
  if (raw_.isValid() || glyph >= num_glyphs_) return 0;
  if (glyph < num_h_metrics_) return sfnt::S16(hmtx_, 4 * glyph + 2);
  // Later glyphs' bearings follow the metric pairs: with 2 metrics, glyph 5 is at 8 + 6 = 14.
  return sfnt::S16(hmtx_, 4 * num_h_metrics_ + 2 * (glyph - num_h_metrics_));
}

double TrueTypeFace::WinAscentEm() const {
  QByteArray os2 = Table("OS/2");
  // usWinAscent is at 74, so at least 76 bytes are needed. Otherwise Qt's ascent is used, else the
  // hhea ascender.
  if (os2.size() >= 76) return sfnt::U16(os2, 74) / static_cast<double>(units_per_em_);
  if (raw_.isValid()) return raw_.ascent() / units_per_em_;
  return sfnt::S16(Table("hhea"), 4) / static_cast<double>(units_per_em_);
}

double TrueTypeFace::WinDescentEm() const {
  QByteArray os2 = Table("OS/2");
  if (os2.size() >= 78) return sfnt::U16(os2, 76) / static_cast<double>(units_per_em_);
  if (raw_.isValid()) return raw_.descent() / units_per_em_;
  // The hhea descender is negative, so it is negated to match usWinDescent.
  return -sfnt::S16(Table("hhea"), 6) / static_cast<double>(units_per_em_);
}

TrueTypeFace::Descriptor TrueTypeFace::descriptor() const {
  // Converts design units to thousandths of an em: 1433 in a 2048 em gives about 699.7.
  auto em = [&](double v) { return v * 1000.0 / units_per_em_; };
  const QByteArray head = Table("head"), hhea = Table("hhea"), os2 = Table("OS/2"),
                   post = Table("post");
  Descriptor d{};
  // The head bounding box is at 36 to 42, as signed values.
  d.x_min = em(sfnt::S16(head, 36));
  d.y_min = em(sfnt::S16(head, 38));
  d.x_max = em(sfnt::S16(head, 40));
  d.y_max = em(sfnt::S16(head, 42));
  d.ascent = em(sfnt::S16(hhea, 4));
  d.descent = em(sfnt::S16(hhea, 6));
  d.cap_height = d.ascent;
  // sCapHeight exists only from OS/2 version 2, at 88.
  if (sfnt::U16(os2, 0) >= 2 && os2.size() >= 90) d.cap_height = em(sfnt::S16(os2, 88));
  // italicAngle is 16.16 fixed point: 0xFFF40000 gives −12.
  d.italic_angle = static_cast<std::int32_t>(sfnt::U32(post, 4)) / 65536.0;
  // Bit 0 of macStyle marks bold.
  d.bold = (sfnt::U16(head, 44) & 1) != 0;
  // The IBM font class (serif classes 1 to 5 and 7), else PANOSE: Latin
  // text with a serif style.
  const int font_class = sfnt::U16(os2, 30) >> 8;
  const int panose_family = static_cast<unsigned char>(os2.size() > 33 ? os2[32] : 0);
  const int panose_serif = static_cast<unsigned char>(os2.size() > 33 ? os2[33] : 0);
  d.serif = (font_class >= 1 && font_class <= 5) || font_class == 7 ||
            (panose_family == 2 && panose_serif >= 2 && panose_serif <= 10);
  return d;
}

QByteArray TrueTypeFace::Table(std::string_view tag) const {
  auto it = tables_.find(tag);
  return it == tables_.end() ? QByteArray() : it->second;
}

QByteArray TrueTypeFace::GlyphData(std::uint16_t glyph) const {
  if (!has_outlines_ || glyph >= num_glyphs_) return {};
  std::uint32_t begin, end;
  if (long_loca_) {
    begin = sfnt::U32(loca_, 4 * glyph), end = sfnt::U32(loca_, 4 * glyph + 4);
  } else {
    // Short loca entries hold half the byte offset.
    begin = 2u * sfnt::U16(loca_, 2 * glyph), end = 2u * sfnt::U16(loca_, 2 * glyph + 2);
  }
  // An empty range (a blank glyph) or one past glyf returns empty.
  if (end <= begin || end > static_cast<std::uint32_t>(glyf_.size())) return {};
  return QByteArray::fromRawData(glyf_.constData() + begin, end - begin);
}

}  // namespace quillmark
