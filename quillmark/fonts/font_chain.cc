#include "fonts/font_chain.h"

#include <QRawFont>

namespace quillmark {
namespace {

QString RawFontKey(const QRawFont& raw) {
  return raw.familyName() + '/' + raw.styleName() + '/' + QString::number(raw.weight()) + '/' +
         QString::number(raw.style());
}

}  // namespace

bool IsDefaultIgnorable(char32_t c) {
  // Unicode's Default_Ignorable_Code_Point property.
  return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 ||
         c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

FontChain::FontChain(FontFaces& faces, std::unique_ptr<TrueTypeFace> main, std::string family,
                     bool bold)
    : faces_(faces), main_(std::move(main)), family_(std::move(family)), bold_(bold) {}

const CharGlyph& FontChain::Resolve(char32_t c) {
  if (c < 256) {
    if (!latin1_known_[c]) {
      latin1_[c] = Look(c);
      latin1_known_[c] = true;
    }
    return latin1_[c];
  }
  auto it = others_.find(c);
  if (it == others_.end()) it = others_.emplace(c, Look(c)).first;
  return it->second;
}

CharGlyph FontChain::Look(char32_t c) {
  auto in = [](TrueTypeFace& face, std::uint16_t glyph) {
    const int advance = face.Advance(glyph);
    return CharGlyph{CharGlyph::Kind::kGlyph, &face, glyph, advance,
                     advance / static_cast<double>(face.units_per_em())};
  };
  if (std::uint16_t glyph = main_->GlyphFor(c)) return in(*main_, glyph);
  if (IsDefaultIgnorable(c)) return {CharGlyph::Kind::kInvisible, nullptr, 0, 0, 0};
  for (const FaceFile& file : FallbackFacesFor(c, family_, bold_)) {
    TrueTypeFace* face = faces_.FaceOfFile(file);
    if (face == nullptr) continue;
    if (std::uint16_t glyph = face->GlyphFor(c)) return in(*face, glyph);
  }
  const int advance = main_->Advance(0);
  return {CharGlyph::Kind::kUndrawable, nullptr, 0, advance,
          advance / static_cast<double>(main_->units_per_em())};
}

FontChain& FontFaces::ChainFor(const QFont& font) {
  auto key = std::make_pair(font.family(), font.bold());
  auto it = chains_.find(key);
  if (it != chains_.end()) return *it->second;
  // The face Qt resolves the family to: the same that windows and Qt's
  // own printing use.
  QFont query = font;
  query.setPixelSize(1000);
  QRawFont raw = QRawFont::fromFont(query);
  auto main = std::make_unique<TrueTypeFace>(raw);
  raw_faces_.emplace(RawFontKey(raw), main.get());
  auto chain =
      std::make_unique<FontChain>(*this, std::move(main), font.family().toStdString(), font.bold());
  return *chains_.emplace(key, std::move(chain)).first->second;
}

TrueTypeFace* FontFaces::FaceOfRawFont(const QRawFont& raw) {
  TrueTypeFace*& face = raw_faces_[RawFontKey(raw)];
  if (face == nullptr) {
    other_raw_faces_.push_back(std::make_unique<TrueTypeFace>(raw));
    face = other_raw_faces_.back().get();
  }
  return face;
}

TrueTypeFace* FontFaces::FaceOfFile(const FaceFile& file) {
  auto it = files_.find(file);
  if (it == files_.end()) {
    std::unique_ptr<TrueTypeFace> face = TrueTypeFace::FromFile(file.path, file.index);
    if (face && !face->has_outlines()) face.reset();
    it = files_.emplace(file, std::move(face)).first;
  }
  return it->second.get();
}

}  // namespace quillmark
