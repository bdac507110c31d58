#include "pdf/font_cache.h"

#include <cstdint>
#include <vector>

#include "pdf/font_subset.h"
#include "pdf/object_writer.h"
#include "pdf/pdf_strings.h"
#include "run_error.h"

namespace quillmark {
namespace {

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

}  // namespace

// Made once a face: parsing its tables for each subset cost more than
// cutting the subset.
const SubsetSource& PdfFontCache::SourceOf(const Face& face) {
  std::unique_ptr<SubsetSource>& source = sources_[&face];
  if (source == nullptr) source = std::make_unique<SubsetSource>(face);
  return *source;
}

const PdfFontCache::Embedding& PdfFontCache::For(const Face& face, const GlyphList& glyphs) {
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->first.first == &face && it->first.second == glyphs) {
      recent_.splice(recent_.begin(), recent_, it);
      return it->second;
    }
  }
  std::vector<std::uint16_t> ids;
  for (const auto& entry : glyphs) ids.push_back(entry.first);
  FontSubset subset = SourceOf(face).Of(ids);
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

}  // namespace quillmark
