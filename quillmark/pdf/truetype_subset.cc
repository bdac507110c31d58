/*
 * Builds a TrueType font program that holds only chosen glyphs of a face, renumbered in the order
 * given, with the instructions stripped from each outline. Subset follows composite glyphs to
 * their components, including nested ones, and numbers each new part after the chosen glyphs. It
 * then copies every stripped outline into a new glyf table, rewriting component numbers, and
 * builds loca and hmtx alongside. Unhinted keeps each stripped outline in unhinted_, so later
 * subsets of the same face reuse it. FontFile joins the six tables into one sfnt with a sorted
 * directory and 4-byte padding.
 */
#include "pdf/truetype_subset.h"

#include <map>
#include <string>

#include "fonts/sfnt_bytes.h"

namespace quillmark {
namespace {

using sfnt::Append16;
using sfnt::Append32;
using sfnt::Put16;
using sfnt::Put32;
using sfnt::S16;
using sfnt::U16;

// Composite glyph flags.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHasScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHasXYScale = 0x0040;
constexpr std::uint16_t kHasTwoByTwo = 0x0080;
constexpr std::uint16_t kHasInstructions = 0x0100;

// Calls part(offset of the component's glyph number) for each component of
// a composite glyph; returns the offset just past the last component.
template <typename Part>
qsizetype ForEachComponent(const QByteArray& glyph, Part part) {
  // Components start after the 10-byte glyph header (contour count and bounding box). Each
  // component is flags (2 bytes), a glyph number (2 bytes), two arguments, then an optional
  // transform.
  qsizetype at = 10;
  for (;;) {
    // A component list cut short ends the walk at the data's end, so nothing past the glyph is
    // read.
    if (at + 4 > glyph.size()) return glyph.size();
    const std::uint16_t flags = U16(glyph, at);
    part(at + 2, flags);
    // The arguments take 2 bytes each with kArgsAreWords, else 1 each. For example, flags 0x0009
    // (words and a scale) give 4 + 4 + 2 = 10 bytes.
    at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
    if (flags & kHasScale)
      at += 2;
    else if (flags & kHasXYScale)
      at += 4;
    else if (flags & kHasTwoByTwo)
      at += 8;
    // Clamped, so a last component whose fields claim more bytes than the glyph holds still yields
    // an end inside the data.
    if (!(flags & kMoreComponents)) return std::min(at, glyph.size());
  }
}

// A negative contour count marks a composite; the size check makes sure the header is there to
// read.
bool IsComposite(const QByteArray& glyph) { return glyph.size() >= 10 && S16(glyph, 0) < 0; }

// Sums big-endian 32-bit words, padding the last partial word with zeros and wrapping modulo 2^32.
// For bytes 01 02 03 04 05 this is 0x01020304 + 0x05000000.
std::uint32_t Checksum(const QByteArray& t) {
  std::uint32_t sum = 0;
  for (qsizetype i = 0; i < t.size(); i += 4) {
    std::uint32_t word = 0;
    for (int j = 0; j < 4; ++j)
      word = word << 8 | (i + j < t.size() ? static_cast<unsigned char>(t[i + j]) : 0);
    sum += word;
  }
  return sum;
}

QByteArray FontFile(const std::map<std::string, QByteArray>& tables) {
  const int count = static_cast<int>(tables.size());
  int power = 1, log2 = 0;
  while (power * 2 <= count) power *= 2, ++log2;
  QByteArray font;
  Append32(font, 0x00010000);
  Append16(font, count);
  Append16(font, power * 16);
  Append16(font, log2);
  Append16(font, count * 16 - power * 16);
  // The first table follows the 12-byte header and 16 bytes per directory entry: 108 for six
  // tables.
  qsizetype offset = 12 + 16 * count;
  QByteArray data;
  for (const auto& [tag, table] : tables) {  // std::map keeps the tags sorted
    font.append(tag.data(), 4);
    Append32(font, Checksum(table));
    Append32(font, static_cast<std::uint32_t>(offset + data.size()));
    Append32(font, static_cast<std::uint32_t>(table.size()));
    data.append(table);
    // Pads after each table so the next one starts on a 4-byte boundary; the checksum and length
    // still cover only the unpadded table.
    data.append((4 - data.size() % 4) % 4, '\0');
  }
  font.append(data);
  return font;
}

}  // namespace

// Returns the cached copy when there is one. The returned reference stays valid later, because
// references to unordered_map elements survive rehashing.
const QByteArray& TrueTypeSubsetter::Unhinted(std::uint16_t glyph) {
  auto it = unhinted_.find(glyph);
  if (it != unhinted_.end()) return it->second;
  QByteArray data = face_.GlyphData(glyph);
  QByteArray out;
  if (IsComposite(data)) {
    // Cuts the glyph after its last component record, dropping the instructions that follow. Then
    // it clears the instruction flag on that last component; last is its flags offset, two bytes
    // before the glyph number handed to the callback.
    qsizetype end = ForEachComponent(data, [](qsizetype, std::uint16_t) {});
    out = data.left(end);
    // The last component's flags say whether instructions follow.
    qsizetype last = 10;
    ForEachComponent(out, [&](qsizetype at, std::uint16_t) { last = at - 2; });
    Put16(out, last, U16(out, last) & ~kHasInstructions);
  } else if (data.size() >= 12) {
    const qsizetype contours = S16(data, 0);
    // The instruction length follows the 2-byte end points of each contour. With 2 contours it
    // sits at 14; a length of 30 puts the flags and coordinates at 14 + 2 + 30 = 46.
    const qsizetype length_at = 10 + 2 * contours;
    const qsizetype rest = length_at + 2 + U16(data, length_at);
    if (contours >= 0 && rest <= data.size()) {
      // Keeps the header and end points, writes an instruction length of 0, and appends the flags
      // and coordinates unchanged.
      out = data.left(length_at);
      Append16(out, 0);
      out.append(data.constData() + rest, data.size() - rest);
    } else {
      out = QByteArray(data.constData(), data.size());  // not ours to mend
    }
  }
  return unhinted_.emplace(glyph, std::move(out)).first->second;
}

QByteArray TrueTypeSubsetter::Subset(const std::vector<std::uint16_t>& glyphs) {
  // Composites need their parts, and parts may be composites themselves.
  std::vector<std::uint16_t> order = glyphs;
  std::unordered_map<std::uint16_t, std::uint16_t> number;
  // A glyph listed twice keeps its first index; components refer to that one.
  for (std::size_t i = 0; i < order.size(); ++i) number.emplace(order[i], i);
  // order grows inside the loop, so the parts appended here are scanned in turn, and their own
  // parts are found too.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const QByteArray& data = Unhinted(order[i]);
    if (!IsComposite(data)) continue;
    ForEachComponent(data, [&](qsizetype at, std::uint16_t) {
      std::uint16_t part = U16(data, at);
      // The emplace succeeds only for a glyph not yet numbered; it takes the next index before
      // being appended.
      if (number.emplace(part, order.size()).second) order.push_back(part);
    });
  }

  QByteArray glyf;
  std::vector<std::uint32_t> offsets;
  QByteArray hmtx;
  for (std::uint16_t old : order) {
    offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
    const QByteArray& data = Unhinted(old);
    const qsizetype at = glyf.size();
    glyf.append(data);
    if (IsComposite(data)) {
      // Component offsets count from the glyph's start, so the writes go to at + part. The face's
      // numbers are read from this copy of the glyph.
      QByteArray copy = glyf.mid(at);
      ForEachComponent(copy, [&](qsizetype part, std::uint16_t) {
        Put16(glyf, at + part, number.at(U16(copy, part)));
      });
    }
    // Keeps every glyph offset even, so halving it for the short loca format loses nothing.
    glyf.append(glyf.size() % 2, '\0');
    // One full advance and side-bearing pair per glyph, which is why hhea's metric count is set to
    // the glyph count below.
    Append16(hmtx, face_.Advance(old));
    Append16(hmtx, static_cast<std::uint16_t>(face_.LeftSideBearing(old)));
  }
  // The closing offset marks the end of the last glyph: loca holds count + 1 entries.
  offsets.push_back(static_cast<std::uint32_t>(glyf.size()));

  // Offsets fit in two bytes (counted in words) up to 128 KiB of outlines.
  const bool short_loca = glyf.size() < 0x20000;
  QByteArray loca;
  for (std::uint32_t offset : offsets) {
    if (short_loca)
      Append16(loca, offset / 2);
    else
      Append32(loca, offset);
  }
  const std::uint32_t count = static_cast<std::uint32_t>(order.size());
  QByteArray head = face_.Table("head");
  // Gives the table its own bytes before the writes below change it.
  head.detach();
  Put32(head, 8, 0);  // checksum adjustment: nothing inside a PDF reads it
  // indexToLocFormat: 0 for halved 16-bit loca offsets, 1 for 32-bit ones.
  Put16(head, 50, short_loca ? 0 : 1);
  QByteArray hhea = face_.Table("hhea");
  hhea.detach();
  // numberOfHMetrics, matching the one hmtx pair written per glyph.
  Put16(hhea, 34, count);
  QByteArray maxp = face_.Table("maxp");
  maxp.detach();
  // maxp's glyph count.
  Put16(maxp, 4, count);
  // Only these six tables are written: no cmap and no hinting tables.
  return FontFile({{"glyf", glyf},
                   {"head", head},
                   {"hhea", hhea},
                   {"hmtx", hmtx},
                   {"loca", loca},
                   {"maxp", maxp}});
}

}  // namespace quillmark
