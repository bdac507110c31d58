#include "fonts/shaped_text.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>

#include "common/text_decoding.h"

namespace quillmark {
namespace {

// A stretch of the text in one face, one embedding level and one script;
// face is nullptr for characters no face draws.
struct Run {
  std::size_t begin, end;
  Face* face;
  FriBidiLevel level;
  hb_script_t script;
  double gap_em;  // the width of such characters
};

bool IsMark(char32_t c) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
    default: return false;
  }
}

// The face of each character: a mark or joiner stays in the face of the
// letter before it when that face has it, so that they shape together.
std::vector<CharGlyph> FacesOf(FontChain& chain, const std::u32string& text) {
  std::vector<CharGlyph> faces;
  faces.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    CharGlyph g = chain.Resolve(text[i]);
    Face* before = i > 0 ? faces[i - 1].face : nullptr;
    if (before != nullptr && g.face != before &&
        (g.kind == CharGlyph::Kind::kInvisible ||
         (IsMark(text[i]) && before->GlyphFor(text[i]) != 0))) {
      g.kind = CharGlyph::Kind::kGlyph;
      g.face = before;
    }
    faces.push_back(g);
  }
  return faces;
}

// Scripts of each character, with common and inherited characters (digits,
// punctuation, marks) taking the script of the text around them.
std::vector<hb_script_t> ScriptsOf(const std::u32string& text) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(text.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_COMMON;
  for (std::size_t i = 0; i < text.size(); ++i) {
    hb_script_t s = hb_unicode_script(unicode, text[i]);
    if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) last = s;
    scripts[i] = last;
  }
  // What comes before the first real script takes that script.
  for (std::size_t i = 0; i < text.size() && scripts[i] == HB_SCRIPT_COMMON; ++i) scripts[i] = last;
  return scripts;
}

std::vector<Run> RunsOf(FontChain& chain, const std::u32string& text) {
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size());
  const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
  const auto length = static_cast<FriBidiStrIndex>(text.size());
  fribidi_get_bidi_types(chars, length, types.data());
  fribidi_get_bracket_types(chars, length, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;  // from the first strong character
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                          levels.data()) == 0)
    std::fill(levels.begin(), levels.end(), 0);
  const std::vector<CharGlyph> faces = FacesOf(chain, text);
  const std::vector<hb_script_t> scripts = ScriptsOf(text);

  std::vector<Run> runs;
  for (std::size_t i = 0; i < text.size(); ++i) {
    Face* face = faces[i].kind == CharGlyph::Kind::kGlyph ? faces[i].face : nullptr;
    if (faces[i].kind == CharGlyph::Kind::kInvisible && face == nullptr) continue;
    if (runs.empty() || runs.back().end != i || runs.back().face != face ||
        runs.back().level != levels[i] || runs.back().script != scripts[i])
      runs.push_back({i, i, face, levels[i], scripts[i], 0});
    runs.back().end = i + 1;
    if (face == nullptr) runs.back().gap_em += faces[i].advance_em;
  }
  // Runs in visual order: from the highest level down to the lowest odd
  // one, each stretch of runs at that level or above is reversed.
  FriBidiLevel highest = 0, lowest_odd = 255;
  for (const Run& run : runs) {
    highest = std::max(highest, run.level);
    if (run.level % 2) lowest_odd = std::min(lowest_odd, run.level);
  }
  for (FriBidiLevel level = highest; level >= lowest_odd && level > 0; --level) {
    for (std::size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < runs.size() && runs[j].level >= level) ++j;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                   runs.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return runs;
}

// Shapes one run with the whole text as context, adding its glyphs from
// pen_em on; returns the run's width.
double ShapeRun(const std::u32string& text, const Run& run, double pen_em, ShapedText& out) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()),
                      static_cast<int>(text.size()), static_cast<unsigned>(run.begin),
                      static_cast<int>(run.end - run.begin));
  hb_buffer_set_direction(buffer, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, run.script);
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_set_flags(buffer, hb_buffer_flags_t(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES |
                                                (run.begin == 0 ? HB_BUFFER_FLAG_BOT : 0) |
                                                (run.end == text.size() ? HB_BUFFER_FLAG_EOT : 0)));
  hb_buffer_guess_segment_properties(buffer);
  // Design advances as everywhere else: no kerning.
  const hb_feature_t no_kerning = {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START,
                                   HB_FEATURE_GLOBAL_END};
  hb_shape(run.face->hb_font(), buffer, &no_kerning, 1);

  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, nullptr);
  // The characters of a cluster run up to the next cluster in text order.
  std::vector<std::uint32_t> clusters;
  for (unsigned g = 0; g < count; ++g) clusters.push_back(info[g].cluster);
  std::sort(clusters.begin(), clusters.end());
  clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
  std::vector<bool> given(clusters.size(), false);

  const double em = run.face->units_per_em();
  double pen = 0;
  for (unsigned g = 0; g < count; ++g) {
    const std::size_t k = static_cast<std::size_t>(
        std::lower_bound(clusters.begin(), clusters.end(), info[g].cluster) - clusters.begin());
    const std::size_t end = k + 1 < clusters.size() ? clusters[k + 1] : run.end;
    if (info[g].codepoint != 0 && info[g].codepoint <= 0xFFFF) {
      std::u32string characters;
      if (!given[k]) characters = text.substr(info[g].cluster, end - info[g].cluster);
      given[k] = true;
      out.glyphs.push_back({run.face, static_cast<std::uint16_t>(info[g].codepoint),
                            std::move(characters), pen_em + (pen + position[g].x_offset) / em,
                            -position[g].y_offset / em});
    }
    pen += position[g].x_advance;
  }
  hb_buffer_destroy(buffer);
  return pen / em;
}

}  // namespace

bool NeedsShaping(char32_t c) {
  switch (fribidi_get_bidi_type(c)) {
    case FRIBIDI_TYPE_RTL:
    case FRIBIDI_TYPE_AL:
    case FRIBIDI_TYPE_RLE:
    case FRIBIDI_TYPE_RLO:
    case FRIBIDI_TYPE_RLI: return true;
    default: break;
  }
  // Conjoining Hangul letters build syllables only when shaped.
  if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF))
    return true;
  // Scripts whose letters stand glyph by glyph, as written.
  switch (hb_unicode_script(hb_unicode_funcs_get_default(), c)) {
    case HB_SCRIPT_UNKNOWN:
    case HB_SCRIPT_INHERITED:
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_ARMENIAN:
    case HB_SCRIPT_GEORGIAN:
    case HB_SCRIPT_ETHIOPIC:
    case HB_SCRIPT_CHEROKEE:
    case HB_SCRIPT_CANADIAN_SYLLABICS:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_BOPOMOFO:
    case HB_SCRIPT_HANGUL:
    case HB_SCRIPT_YI: return false;
    default: return true;
  }
}

bool NeedsShaping(const std::string& utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) return false;
  for (std::size_t at = 0; at < utf8.size();)
    if (NeedsShaping(common::NextCodePoint(utf8, at))) return true;
  return false;
}

ShapedText Shape(FontChain& chain, const std::string& utf8) {
  const std::u32string text = common::CodePoints(utf8);
  ShapedText shaped;
  for (const Run& run : RunsOf(chain, text))
    shaped.width_em += run.face == nullptr ? run.gap_em : ShapeRun(text, run, shaped.width_em, shaped);
  return shaped;
}

}  // namespace quillmark
