#include "fonts/face.h"

#include <hb-ot.h>

#include <algorithm>

namespace quillmark {
namespace {

// A name from the face's name table, in UTF-8; empty when it has none.
std::string NameString(hb_face_t* face, hb_ot_name_id_t id) {
  unsigned size = 0;
  size = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, nullptr);
  if (size == 0) return {};
  std::string name(size + 1, '\0');
  unsigned length = size + 1;
  hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &length, name.data());
  name.resize(length);
  return name;
}

// The characters a PDF name may hold without escapes.
std::string PdfNameCharacters(const std::string& name) {
  std::string out;
  for (char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '+')
      out += c;
  return out.empty() ? "Font" : out;
}

// A few fields of a face's small tables that HarfBuzz does not hand out as
// such (the head table's box, the hhea line figures, the OS/2 class), read
// from its blob with bounds checked: a missing field reads as 0.
class TableFields {
 public:
  TableFields(hb_face_t* face, hb_tag_t tag) : blob_(hb_face_reference_table(face, tag)) {
    data_ = hb_blob_get_data(blob_, &size_);
  }
  ~TableFields() { hb_blob_destroy(blob_); }
  TableFields(const TableFields&) = delete;
  TableFields& operator=(const TableFields&) = delete;

  unsigned size() const { return size_; }
  unsigned Byte(unsigned at) const {
    return at < size_ ? static_cast<unsigned char>(data_[at]) : 0;
  }
  std::uint16_t U16(unsigned at) const {
    return static_cast<std::uint16_t>(Byte(at) << 8 | Byte(at + 1));
  }
  std::int16_t S16(unsigned at) const { return static_cast<std::int16_t>(U16(at)); }

 private:
  hb_blob_t* blob_;
  const char* data_;
  unsigned size_ = 0;
};

// Bitmap faces (colour emoji) have neither table; CFF2 outlines vary with
// their axes, and no PDF font program takes them.
Face::Outlines OutlinesOf(hb_face_t* face) {
  auto has = [&](hb_tag_t tag) {
    hb_blob_t* blob = hb_face_reference_table(face, tag);
    const bool present = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    return present;
  };
  if (has(HB_TAG('g', 'l', 'y', 'f')) && has(HB_TAG('l', 'o', 'c', 'a')))
    return Face::Outlines::kTrueType;
  if (has(HB_TAG('C', 'F', 'F', ' '))) return Face::Outlines::kCff;
  return Face::Outlines::kNone;
}

}  // namespace

std::unique_ptr<Face> Face::FromFile(const std::string& path, int index) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (blob == nullptr) return nullptr;
  std::unique_ptr<Face> face;
  if (index >= 0 && static_cast<unsigned>(index) < hb_face_count(blob))
    face.reset(new Face(hb_face_create(blob, static_cast<unsigned>(index))));
  hb_blob_destroy(blob);  // the face holds its own reference
  if (face && face->glyph_count() == 0) face.reset();
  return face;
}

std::unique_ptr<Face> Face::FromBytes(const std::string& bytes, int index) {
  hb_blob_t* blob = hb_blob_create_or_fail(bytes.data(), static_cast<unsigned>(bytes.size()),
                                           HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
  if (blob == nullptr) return nullptr;
  std::unique_ptr<Face> face;
  if (index >= 0 && static_cast<unsigned>(index) < hb_face_count(blob))
    face.reset(new Face(hb_face_create(blob, static_cast<unsigned>(index))));
  hb_blob_destroy(blob);
  if (face && face->glyph_count() == 0) face.reset();
  return face;
}

Face::Face(hb_face_t* face) : face_(face), font_(hb_font_create(face)) {
  std::fill(std::begin(latin1_), std::end(latin1_), 0xFFFF);
  units_per_em_ = static_cast<int>(hb_face_get_upem(face));
  // Glyph numbers are 16 bits wide in every table that holds them.
  glyph_count_ = static_cast<int>(std::min(hb_face_get_glyph_count(face), 0x10000u));
  if (units_per_em_ < 16) glyph_count_ = 0;
  // Design units throughout: advances come back as the face states them.
  hb_font_set_scale(font_, units_per_em_, units_per_em_);
  outlines_ = OutlinesOf(face);
  family_ = NameString(face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
  if (family_.empty()) family_ = NameString(face, HB_OT_NAME_ID_FONT_FAMILY);
  postscript_name_ = NameString(face, HB_OT_NAME_ID_POSTSCRIPT_NAME);
  postscript_name_ = PdfNameCharacters(postscript_name_.empty() ? family_ : postscript_name_);
}

Face::~Face() {
  hb_font_destroy(font_);
  hb_face_destroy(face_);
}

std::uint16_t Face::GlyphFor(char32_t c) const {
  if (c < 256 && latin1_[c] != 0xFFFF) return latin1_[c];
  hb_codepoint_t glyph = 0;
  if (!hb_font_get_nominal_glyph(font_, c, &glyph) || glyph >= static_cast<unsigned>(glyph_count_))
    glyph = 0;
  if (c < 256) latin1_[c] = static_cast<std::uint16_t>(glyph);
  return static_cast<std::uint16_t>(glyph);
}

int Face::Advance(std::uint16_t glyph) const {
  if (glyph >= glyph_count_) return 0;
  return static_cast<int>(hb_font_get_glyph_h_advance(font_, glyph));
}

double Face::WinAscentEm() const {
  hb_position_t ascent = 0;
  if (!hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT, &ascent))
    ascent = TableFields(face_, HB_TAG('h', 'h', 'e', 'a')).S16(4);
  return ascent / static_cast<double>(units_per_em_);
}

double Face::WinDescentEm() const {
  hb_position_t descent = 0;
  if (!hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT, &descent))
    descent = -TableFields(face_, HB_TAG('h', 'h', 'e', 'a')).S16(6);
  return descent / static_cast<double>(units_per_em_);
}

Face::Descriptor Face::descriptor() const {
  auto em = [&](double v) { return v * 1000.0 / units_per_em_; };
  const TableFields head(face_, HB_TAG('h', 'e', 'a', 'd')), hhea(face_, HB_TAG('h', 'h', 'e', 'a')),
      os2(face_, HB_TAG('O', 'S', '/', '2'));
  Descriptor d{};
  d.x_min = em(head.S16(36));
  d.y_min = em(head.S16(38));
  d.x_max = em(head.S16(40));
  d.y_max = em(head.S16(42));
  d.ascent = em(hhea.S16(4));
  d.descent = em(hhea.S16(6));
  hb_position_t cap_height = 0;
  d.cap_height = hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap_height) &&
                         cap_height != 0
                     ? em(cap_height)
                     : d.ascent;
  d.italic_angle = hb_style_get_value(font_, HB_STYLE_TAG_SLANT_ANGLE);
  d.bold = (head.U16(44) & 1) != 0;
  // The IBM font class (serif classes 1 to 5 and 7), else PANOSE: Latin
  // text with a serif style.
  const unsigned font_class = os2.U16(30) >> 8;
  const unsigned panose_family = os2.Byte(32), panose_serif = os2.Byte(33);
  d.serif = (font_class >= 1 && font_class <= 5) || font_class == 7 ||
            (panose_family == 2 && panose_serif >= 2 && panose_serif <= 10);
  return d;
}

}  // namespace quillmark
