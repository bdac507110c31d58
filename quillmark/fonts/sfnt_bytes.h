// Big-endian numbers in font tables, read with bounds checked: a value past
// the end of a table reads as 0, so that a damaged face gives wrong glyphs
// rather than a crash.
#ifndef QUILLMARK_FONTS_SFNT_BYTES_H_
#define QUILLMARK_FONTS_SFNT_BYTES_H_

#include <cstdint>

#include <QByteArray>

namespace quillmark::sfnt {

inline std::uint16_t U16(const QByteArray& t, qsizetype at) {
  if (at < 0 || at + 2 > t.size()) return 0;
  auto* p = reinterpret_cast<const unsigned char*>(t.constData()) + at;
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline std::int16_t S16(const QByteArray& t, qsizetype at) {
  return static_cast<std::int16_t>(U16(t, at));
}
inline std::uint32_t U32(const QByteArray& t, qsizetype at) {
  return static_cast<std::uint32_t>(U16(t, at)) << 16 | U16(t, at + 2);
}

inline void Put16(QByteArray& t, qsizetype at, std::uint32_t v) {
  t[at] = static_cast<char>(v >> 8);
  t[at + 1] = static_cast<char>(v);
}
inline void Put32(QByteArray& t, qsizetype at, std::uint32_t v) {
  Put16(t, at, v >> 16);
  Put16(t, at + 2, v & 0xFFFF);
}
inline void Append16(QByteArray& t, std::uint32_t v) {
  t.append(static_cast<char>(v >> 8));
  t.append(static_cast<char>(v));
}
inline void Append32(QByteArray& t, std::uint32_t v) {
  Append16(t, v >> 16);
  Append16(t, v & 0xFFFF);
}

}  // namespace quillmark::sfnt

#endif  // QUILLMARK_FONTS_SFNT_BYTES_H_
