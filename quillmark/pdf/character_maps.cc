/*
 * Builds the text of PDF character maps. CMapHeader opens one, CMapBody writes its entries in
 * blocks, and kCMapEnd closes it. ToUnicodeCMap maps each glyph code to its characters as UTF-16,
 * and EncodingCMap maps each code to a subset glyph number.
 */
#include "pdf/character_maps.h"

#include <algorithm>

#include "pdf/pdf_strings.h"

namespace quillmark {
namespace {

// A character map, in blocks of at most 100 entries as readers take them:
// entry(code, out) writes the code's line, or nothing to leave it out.
template <typename Entry>
std::string CMapBody(std::size_t count, const char* kind, Entry entry) {
  std::string map;
  // Blocks follow code ranges of 100, not counts of written entries: 250 codes give blocks from 0,
  // 100 and 200, and the first counts 99 lines when code 0 is left out.
  for (std::size_t first = 0; first < count; first += 100) {
    const std::size_t end = std::min(count, first + 100);
    std::string block;
    std::size_t lines = 0;
    for (std::size_t code = first; code < end; ++code) lines += entry(code, block);
    // A range whose codes all write nothing gets no block, so no empty begin/end pair appears.
    if (lines == 0) continue;
    map += std::to_string(lines) + " begin" + kind + "\n" + block + "end" + kind + "\n";
  }
  return map;
}

std::string CMapHeader(const std::string& name, const char* ordering, int type,
                       int code_bytes = 2) {
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (" +
         std::string(ordering) + ") /Supplement 0 >> def\n/CMapName /" + name + " def\n/CMapType " +
         std::to_string(type) + " def\n1 begincodespacerange\n" +
         (code_bytes == 1 ? "<00> <FF>" : "<0000> <FFFF>") + "\nendcodespacerange\n";
}

// A code as a character map writes it, in code_bytes bytes.
void AppendCode(std::string& out, unsigned code, int code_bytes) {
  std::string hex;
  AppendHex16(hex, code);
  out += '<';
  // AppendHex16 writes four hex digits, so a one-byte code keeps the last two: 65 becomes <41>.
  out += code_bytes == 1 ? hex.substr(2) : hex;
  out += '>';
}

constexpr char kCMapEnd[] = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

}  // namespace

std::string ToUnicodeCMap(const GlyphList& glyphs, int code_bytes) {
  return CMapHeader("Adobe-Identity-UCS", "UCS", 2, code_bytes) +
         CMapBody(glyphs.size(), "bfchar",
                  [&](std::size_t code, std::string& out) -> std::size_t {
                    // The index is the code; code 0 is the missing glyph, and an empty string
                    // marks a glyph that stands for nothing.
                    if (code == 0 || glyphs[code].second.empty()) return 0;
                    AppendCode(out, static_cast<unsigned>(code), code_bytes);
                    out += " <";
                    for (char32_t c : glyphs[code].second) AppendUtf16(out, c);
                    out += ">\n";
                    return 1;
                  }) +
         kCMapEnd;
}

std::string EncodingCMap(const std::string& name, const std::vector<std::uint16_t>& numbers) {
  return CMapHeader(name, "Identity", 1) +
         CMapBody(numbers.size(), "cidchar",
                  [&](std::size_t code, std::string& out) -> std::size_t {
                    out += '<';
                    AppendHex16(out, static_cast<unsigned>(code));
                    out += "> " + std::to_string(numbers[code]) + "\n";
                    return 1;
                  }) +
         kCMapEnd;
}

}  // namespace quillmark
