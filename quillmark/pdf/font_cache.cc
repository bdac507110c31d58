#include "pdf/font_cache.h"

#include <cstdint>
#include <vector>

#include "pdf/font_subset.h"
#include "pdf/object_writer.h"
#include "pdf/pdf_strings.h"
#include "run_error.h"

namespace quillmark {
namespace {

// Six capitals that tell this subset from others: of other faces, of the
// same face with other glyphs, and of the face's other font.
std::string SubsetTag(const Face& face, const GlyphList& glyphs, bool simple) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : face.postscript_name()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  if (simple) h = (h ^ 0x5349u) * 1099511628211ull;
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

const PdfFontCache::Embedding* PdfFontCache::Recent(const Key& key) {
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->first == key) {
      recent_.splice(recent_.begin(), recent_, it);
      return &it->second;
    }
  }
  return nullptr;
}

const PdfFontCache::Embedding& PdfFontCache::Keep(Key key, Embedding e) {
  recent_.emplace_front(std::move(key), std::move(e));
  if (recent_.size() > kKept) recent_.pop_back();
  return recent_.front().second;
}

const PdfFontCache::Embedding& PdfFontCache::For(const Face& face, const GlyphList& glyphs) {
  Key key{{&face, Kind::kCid}, glyphs};
  if (const Embedding* e = Recent(key)) return *e;
  return Keep(std::move(key), Cid(face, glyphs));
}

const PdfFontCache::Embedding& PdfFontCache::ForSimple(const Face& face, const GlyphList& by_code) {
  Key key{{&face, Kind::kSimple}, by_code};
  if (const Embedding* e = Recent(key)) return *e;
  return Keep(std::move(key), Simple(face, by_code));
}

PdfFontCache::Embedding PdfFontCache::Cid(const Face& face, const GlyphList& glyphs) {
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
  const std::string tag = SubsetTag(face, glyphs, false);
  std::string glyph_map;
  if (cff) {
    glyph_map = EncodingCMap(tag + "-" + face.postscript_name(), subset.numbers);
  } else {
    for (std::uint16_t number : subset.numbers) {
      glyph_map += static_cast<char>(number >> 8);
      glyph_map += static_cast<char>(number & 0xFF);
    }
  }
  return Embedding{tag,
                   face.outlines(),
                   Deflate(subset.program),
                   subset.program.size(),
                   Deflate(ToUnicodeCMap(glyphs)),
                   Deflate(glyph_map),
                   widths};
}

// A reader of a simple TrueType font with a standard encoding takes each
// code's character and looks its glyph up in the program's character map;
// the widths are the file's own, in thousandths of an em as the layout
// measured them.
PdfFontCache::Embedding PdfFontCache::Simple(const Face& face, const GlyphList& by_code) {
  std::vector<std::uint16_t> ids{0};
  std::u32string characters;
  int first = -1, last = -1;
  for (int code = 0; code < static_cast<int>(by_code.size()); ++code) {
    if (by_code[code].first == 0) continue;
    ids.push_back(by_code[code].first);
    characters += by_code[code].second;
    if (first < 0) first = code;
    last = code;
  }
  FontSubset subset = SourceOf(face).Of(ids, characters);
  if (subset.program.empty() || first < 0)
    throw RunError("cannot embed a subset of the font " + face.postscript_name());
  const double em = 1000.0 / face.units_per_em();
  std::string widths =
      "/FirstChar " + std::to_string(first) + " /LastChar " + std::to_string(last) + " /Widths [";
  for (int code = first; code <= last; ++code)
    widths +=
        ' ' + (by_code[code].first == 0 ? "0" : Format(face.Advance(by_code[code].first) * em));
  widths += " ]";
  return Embedding{SubsetTag(face, by_code, true),
                   face.outlines(),
                   Deflate(subset.program),
                   subset.program.size(),
                   Deflate(ToUnicodeCMap(by_code, 1)),
                   std::string(),
                   widths};
}

}  // namespace quillmark
