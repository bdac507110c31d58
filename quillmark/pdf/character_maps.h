// The character maps a file embeds with a font: from its codes to the text
// they stand for (what copying the text gives), and for a CFF font from
// its codes to the subset's glyphs.
#ifndef QUILLMARK_PDF_CHARACTER_MAPS_H_
#define QUILLMARK_PDF_CHARACTER_MAPS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {

// A glyph of a face and the characters it stands for (more than one for a
// ligature), in the order a file first shows them.
using GlyphList = std::vector<std::pair<std::uint16_t, std::u32string>>;

// Codes, the list's indexes, to their characters. Code 0 is the missing
// glyph, and the second glyph of one character stands for nothing: neither
// is in the map. Codes are two bytes, or one for a simple font's list of
// at most 256 (by its codes, empty where it shows none).
std::string ToUnicodeCMap(const GlyphList& glyphs, int code_bytes = 2);

// The map named name of the file's codes of a CFF face, numbered as it
// first shows its glyphs, to numbers[code], the glyphs of the subset,
// which keeps the face's order.
std::string EncodingCMap(const std::string& name, const std::vector<std::uint16_t>& numbers);

}  // namespace quillmark

#endif  // QUILLMARK_PDF_CHARACTER_MAPS_H_
