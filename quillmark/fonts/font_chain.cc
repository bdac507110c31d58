/*
 * Resolves each character of a family and weight to a glyph, trying the family's main face first
 * and then the fallback faces, and remembers each answer. FontFaces owns every Face, keyed by
 * file, and every FontChain, keyed by family and weight. A chain holds references to faces in that
 * map, so FontFaces must outlive the chains it hands out.
 */
#include "fonts/font_chain.h"

#include "run_error.h"

namespace quillmark {

bool IsDefaultIgnorable(char32_t c) {
  // Unicode's Default_Ignorable_Code_Point property.
  return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 ||
         c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

FontChain::FontChain(FontFaces& faces, Face& main, std::unique_ptr<FallbackFaces> fallbacks)
    : faces_(faces), main_(main), fallbacks_(std::move(fallbacks)) {}

// Latin-1 answers live in fixed arrays; others go into a map. Once it holds 4096 entries, the next
// new character clears it and leaves just that one.
CharGlyph FontChain::Resolve(char32_t c) {
  if (c < 256) {
    if (!latin1_known_[c]) {
      latin1_[c] = Look(c);
      latin1_known_[c] = true;
    }
    return latin1_[c];
  }
  auto it = others_.find(c);
  if (it != others_.end()) return it->second;
  // Forgetting all at once costs a look-up each again, which is cheap
  // next to memory that grows with a hostile file.
  if (others_.size() >= kRemembered) others_.clear();
  return others_.emplace(c, Look(c)).first->second;
}

// Order matters: a main face that maps an ignorable character still draws it; only a character it
// lacks is checked for ignorability before the fallbacks are tried.
CharGlyph FontChain::Look(char32_t c) {
  auto in = [](Face& face, std::uint16_t glyph) {
    const int advance = face.Advance(glyph);
    return CharGlyph{CharGlyph::Kind::kGlyph, &face, glyph, advance,
                     advance / static_cast<double>(face.units_per_em())};
  };
  if (std::uint16_t glyph = main_.GlyphFor(c)) return in(main_, glyph);
  if (IsDefaultIgnorable(c)) return {CharGlyph::Kind::kInvisible, nullptr, 0, 0, 0};
  // At most three candidates are tried; a file that cannot be read is skipped, and the first face
  // with a glyph wins.
  for (const FaceFile& file : fallbacks_->With(c)) {
    Face* face = faces_.FaceOfFile(file);
    if (face == nullptr) continue;
    if (std::uint16_t glyph = face->GlyphFor(c)) return in(*face, glyph);
  }
  // Undrawable characters take the width of the main face's glyph 0.
  const int advance = main_.Advance(0);
  return {CharGlyph::Kind::kUndrawable, nullptr, 0, advance,
          advance / static_cast<double>(main_.units_per_em())};
}

FontChain& FontFaces::ChainFor(const std::string& family, bool bold) {
  auto key = std::make_pair(family, bold);
  auto it = chains_.find(key);
  if (it != chains_.end()) return *it->second;
  // fontconfig's best face for the family: the same that windows use.
  auto fallbacks = std::make_unique<FallbackFaces>(family, bold);
  // An empty path means fontconfig offered no embeddable face at all.
  Face* main = fallbacks->Best().path.empty() ? nullptr : FaceOfFile(fallbacks->Best());
  // A best face that cannot be read after all: the best that draws Latin.
  for (const FaceFile& file : fallbacks->With(U'A'))
    if (main == nullptr) main = FaceOfFile(file);
  // Neither the best face nor any face with 'A' could be read.
  if (main == nullptr) throw RunError("no font with outlines is installed for " + family);
  auto chain = std::make_unique<FontChain>(*this, *main, std::move(fallbacks));
  return *chains_.emplace(key, std::move(chain)).first->second;
}

// A failed read is stored as nullptr, so a bad file is not read again; map nodes do not move, so
// returned pointers stay valid.
Face* FontFaces::FaceOfFile(const FaceFile& file) {
  auto it = files_.find(file);
  if (it == files_.end()) {
    std::unique_ptr<Face> face = Face::FromFile(file.path, file.index);
    if (face && !face->has_outlines()) face.reset();
    it = files_.emplace(file, std::move(face)).first;
  }
  return it->second.get();
}

}  // namespace quillmark
