#include "pdf/font_subset.h"

#include <hb-subset.h>

namespace quillmark {
namespace {

std::string TableOf(hb_face_t* face, hb_tag_t tag) {
  hb_blob_t* blob = hb_face_reference_table(face, tag);
  unsigned size = 0;
  const char* data = hb_blob_get_data(blob, &size);
  std::string table(data == nullptr ? "" : std::string(data, size));
  hb_blob_destroy(blob);
  return table;
}

std::string FileOf(hb_face_t* face) {
  hb_blob_t* blob = hb_face_reference_blob(face);
  unsigned size = 0;
  const char* data = hb_blob_get_data(blob, &size);
  std::string file(data == nullptr ? "" : std::string(data, size));
  hb_blob_destroy(blob);
  return file;
}

// The subset of face, whose tables come from source (face's own, or the
// same made ready).
FontSubset Cut(const Face& face, hb_face_t* source, const std::vector<std::uint16_t>& glyphs,
               const std::u32string& characters) {
  FontSubset subset;
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) return subset;
  hb_set_t* wanted = hb_subset_input_glyph_set(input);
  for (std::uint16_t glyph : glyphs) hb_set_add(wanted, glyph);
  // A character map only of the characters asked for: otherwise a PDF
  // file maps its own codes. No hinting: a reader scales outlines itself.
  // No layout tables or names beyond what a font program needs.
  hb_set_t* mapped = hb_subset_input_unicode_set(input);
  hb_set_clear(mapped);
  for (char32_t c : characters) hb_set_add(mapped, c);
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
  hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t tag :
       {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
        HB_TAG('n', 'a', 'm', 'e'), HB_TAG('p', 'o', 's', 't'), HB_TAG('k', 'e', 'r', 'n'),
        HB_TAG('O', 'S', '/', '2'), HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'),
        HB_TAG('M', 'A', 'T', 'H'), HB_TAG('V', 'O', 'R', 'G'), HB_TAG('D', 'S', 'I', 'G'),
        HB_TAG('g', 'a', 's', 'p'), HB_TAG('h', 'd', 'm', 'x'), HB_TAG('L', 'T', 'S', 'H'),
        HB_TAG('V', 'D', 'M', 'X'), HB_TAG('m', 'e', 't', 'a')})
    hb_set_add(dropped, tag);
  if (characters.empty()) hb_set_add(dropped, HB_TAG('c', 'm', 'a', 'p'));

  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(source, input);
  hb_subset_input_destroy(input);
  if (plan == nullptr) return subset;
  hb_face_t* cut = hb_subset_plan_execute_or_fail(plan);
  if (cut != nullptr) {
    const hb_map_t* old_to_new = hb_subset_plan_old_to_new_glyph_mapping(plan);
    const hb_map_t* new_to_old = hb_subset_plan_new_to_old_glyph_mapping(plan);
    for (std::uint16_t glyph : glyphs)
      subset.numbers.push_back(static_cast<std::uint16_t>(hb_map_get(old_to_new, glyph)));
    const unsigned count = hb_face_get_glyph_count(cut);
    for (unsigned n = 0; n < count; ++n) {
      const hb_codepoint_t old = hb_map_get(new_to_old, n);
      subset.advances.push_back(
          old == HB_MAP_VALUE_INVALID ? 0 : face.Advance(static_cast<std::uint16_t>(old)));
    }
    subset.program = face.outlines() == Face::Outlines::kCff
                         ? TableOf(cut, HB_TAG('C', 'F', 'F', ' '))
                         : FileOf(cut);
    hb_face_destroy(cut);
  }
  hb_subset_plan_destroy(plan);
  return subset;
}

}  // namespace

FontSubset SubsetOf(const Face& face, const std::vector<std::uint16_t>& glyphs,
                    const std::u32string& characters) {
  return Cut(face, face.hb_face(), glyphs, characters);
}

// HarfBuzz's preprocessing keeps every glyph under its number, so that
// subsets of the prepared face are those of the face itself.
SubsetSource::SubsetSource(const Face& face)
    : face_(face), prepared_(hb_subset_preprocess(face.hb_face())) {}

SubsetSource::~SubsetSource() { hb_face_destroy(prepared_); }

FontSubset SubsetSource::Of(const std::vector<std::uint16_t>& glyphs,
                            const std::u32string& characters) const {
  return Cut(face_, prepared_, glyphs, characters);
}

}  // namespace quillmark
