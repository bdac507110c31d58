// The embedded objects of a face's subsets, kept across the files of a
// run: records that show the same glyphs share them, and building and
// compressing a font program costs more than the rest of a file.
#ifndef QUILLMARK_PDF_FONT_CACHE_H_
#define QUILLMARK_PDF_FONT_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "fonts/face.h"
#include "pdf/character_maps.h"
#include "pdf/font_subset.h"

namespace quillmark {

// A face's embedded objects for one glyph list.
class PdfFontCache {
 public:
  struct Embedding {
    std::string tag;             // the subset's six capitals
    Face::Outlines outlines;     // which font program it is
    std::string program;         // deflated font program
    std::size_t program_length;  // before compression
    std::string to_unicode;      // deflated character map: codes to text
    std::string encoding;        // deflated map of codes to the subset's glyphs
    // A CID font's /W array's contents; a simple font's /FirstChar,
    // /LastChar and /Widths entries.
    std::string widths;
  };
  // The CID font's: glyphs[0] is the missing glyph; a file's characters
  // are numbered as the list's indexes.
  const Embedding& For(const Face& face, const GlyphList& glyphs);
  // The simple font's, a TrueType face's glyphs by their one-byte codes
  // (256 entries, glyph 0 where a code is not shown), each code the
  // character's in WinAnsiEncoding. Its program maps those characters to
  // their glyphs, which is how a reader finds them; no encoding map.
  const Embedding& ForSimple(const Face& face, const GlyphList& by_code);

 private:
  // Which of a face's fonts an embedding is for.
  enum class Kind : std::uint8_t { kCid, kSimple };
  using Key = std::pair<std::pair<const Face*, Kind>, GlyphList>;
  const SubsetSource& SourceOf(const Face& face);
  const Embedding* Recent(const Key& key);
  const Embedding& Keep(Key key, Embedding e);
  Embedding Cid(const Face& face, const GlyphList& glyphs);
  Embedding Simple(const Face& face, const GlyphList& by_code);

  static constexpr std::size_t kKept = 32;
  std::map<const Face*, std::unique_ptr<SubsetSource>> sources_;
  std::list<std::pair<Key, Embedding>> recent_;
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_FONT_CACHE_H_
