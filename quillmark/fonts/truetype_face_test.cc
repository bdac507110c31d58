/*
 * Checks TrueTypeFace against Qt's own reading of the same fonts. Names, PDF descriptor metrics,
 * glyph ids, advances and glyph bytes must agree with what QRawFont reports for the face the
 * system resolves for Times New Roman. A face comes either from a QRawFont or from raw file bytes
 * with a face index. The collection test builds a two-face .ttc in memory from the fallback files,
 * so both paths can be compared glyph by glyph. Truncated bytes and a missing file must give a
 * face that reports not ok, never a crash.
 */
#include "fonts/truetype_face.h"

#include <QFile>
#include <QFont>
#include <QRawFont>
#include <gtest/gtest.h>

#include "fonts/fallback_faces.h"
#include "fonts/sfnt_bytes.h"

namespace quillmark {
namespace {

// The font Qt matches for the family at 100 pixels, bold or not; the face read from it is whatever
// the system substitutes, which the assertions below name.
QRawFont RawTimes(bool bold) {
  QFont font("Times New Roman");
  font.setBold(bold);
  font.setPixelSize(100);
  return QRawFont::fromFont(font);
}

// The bytes of the first file the fallback search offers for 'A' in this family and weight, or an
// empty array when there is none or it cannot be opened. Callers assert the result is non-empty
// before they use it.
QByteArray FileOf(const char* family, bool bold) {
  std::vector<FaceFile> files = FallbackFacesFor(U'A', family, bold);
  if (files.empty()) return {};
  QFile file(QString::fromStdString(files[0].path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The faces of single-face files as one collection, as a .ttc file holds
// them: each face's table directory points into the shared file.
QByteArray Collection(const std::vector<QByteArray>& faces) {
  QByteArray file("ttcf");
  // The header holds the tag, the collection version and the face count, then one 4-byte offset
  // per face; the offsets are zeroed here and filled in as each face is appended.
  sfnt::Append32(file, 0x00010000);
  sfnt::Append32(file, static_cast<std::uint32_t>(faces.size()));
  qsizetype offsets_at = file.size();
  file.append(4 * faces.size(), '\0');
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const QByteArray& face = faces[f];
    // Each face's directory starts at the current end of the file, so that end becomes the face's
    // offset.
    sfnt::Put32(file, offsets_at + 4 * f, static_cast<std::uint32_t>(file.size()));
    const int tables = sfnt::U16(face, 4);
    const qsizetype directory = file.size();
    // Copies the 12-byte header and one 16-byte record per table; the table count comes from
    // offset 4 of the face.
    file.append(face.left(12 + 16 * tables));
    for (int t = 0; t < tables; ++t) {
      const qsizetype record = 12 + 16 * t;
      const std::uint32_t offset = sfnt::U32(face, record + 8),
                          length = sfnt::U32(face, record + 12);
      // The record's offset field, 8 bytes in, is rewritten to where the table's data is about to
      // land in the collection; the length is kept.
      sfnt::Put32(file, directory + record + 8, static_cast<std::uint32_t>(file.size()));
      file.append(face.mid(offset, length));
      // Pads each table to a 4-byte boundary: at a size of 37 this appends 3 zero bytes, at 40
      // none.
      file.append((4 - file.size() % 4) % 4, '\0');
    }
  }
  return file;
}

TEST(TrueTypeFaceTest, KnowsTheFaceAsAPdfDescribesIt) {
  TrueTypeFace face(RawTimes(true));
  ASSERT_TRUE(face.ok());
  EXPECT_TRUE(face.has_outlines());
  EXPECT_EQ(face.postscript_name(), "LiberationSerif-Bold");
  EXPECT_EQ(face.family(), "Liberation Serif");
  TrueTypeFace::Descriptor d = face.descriptor();
  // The descriptor's ascent is in thousandths of an em, so 891 matches the 0.891 em of
  // WinAscentEm.
  EXPECT_NEAR(d.ascent, 891, 1);
  EXPECT_LT(d.descent, 0);
  EXPECT_TRUE(d.bold);
  EXPECT_TRUE(d.serif);
  EXPECT_NEAR(face.WinAscentEm(), 0.891, 0.001);
  EXPECT_NEAR(face.WinDescentEm(), 0.216, 0.001);
  EXPECT_FALSE(TrueTypeFace(RawTimes(false)).descriptor().bold);
}

TEST(TrueTypeFaceTest, GlyphsAndAdvancesAreTheFacesOwn) {
  QRawFont raw = RawTimes(false);
  TrueTypeFace face(raw);
  // A, é, € and a letter from the far end of the map.
  QList<quint32> expected = raw.glyphIndexesForString("A\xC3\xA9\xE2\x82\xAC\xEF\xAC\x81");
  ASSERT_EQ(expected.size(), 4);
  EXPECT_EQ(face.GlyphFor(U'A'), expected[0]);
  EXPECT_EQ(face.GlyphFor(U'\u00E9'), expected[1]);
  EXPECT_EQ(face.GlyphFor(U'\u20AC'), expected[2]);
  EXPECT_EQ(face.GlyphFor(U'\uFB01'), expected[3]);
  EXPECT_EQ(face.GlyphFor(U'\U0001F600'), 0) << "no emoji in a Times face";
  EXPECT_EQ(face.GlyphFor(U'\u4E2D'), 0);
  // The design width Qt measures with: 'W' is 0.944 em.
  EXPECT_EQ(face.Advance(face.GlyphFor(U'W')), 1933);
  EXPECT_EQ(face.units_per_em(), 2048);
  EXPECT_FALSE(face.GlyphData(face.GlyphFor(U'W')).isEmpty());
  EXPECT_TRUE(face.GlyphData(face.GlyphFor(U' ')).isEmpty()) << "a blank has no outline";
}

TEST(TrueTypeFaceTest, ReadsEachFaceOfACollection) {
  QByteArray regular = FileOf("Liberation Serif", false), bold = FileOf("Liberation Serif", true);
  ASSERT_FALSE(regular.isEmpty());
  ASSERT_FALSE(bold.isEmpty());
  const QByteArray collection = Collection({regular, bold});

  TrueTypeFace first(collection, 0), second(collection, 1);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first.postscript_name(), "LiberationSerif");
  EXPECT_EQ(second.postscript_name(), "LiberationSerif-Bold");
  // Qt's bold face is the reference. Face 1 of the collection holds the same bold file, so its
  // glyph ids, advances and glyph bytes must match exactly.
  TrueTypeFace from_qt(RawTimes(true));
  for (char32_t c : {U'W', U'g', U'\u00E9', U'\u20AC'}) {
    std::uint16_t glyph = second.GlyphFor(c);
    EXPECT_EQ(glyph, from_qt.GlyphFor(c)) << static_cast<int>(c);
    EXPECT_EQ(second.Advance(glyph), from_qt.Advance(glyph)) << static_cast<int>(c);
    EXPECT_EQ(second.GlyphData(glyph), from_qt.GlyphData(glyph)) << static_cast<int>(c);
  }
  // The two weights differ, so the comparison above cannot pass by reading face 0 for both.
  EXPECT_NE(first.Advance(first.GlyphFor(U'W')), second.Advance(second.GlyphFor(U'W')));
  EXPECT_FALSE(TrueTypeFace(collection, 2).ok()) << "a collection of two has no third face";
  EXPECT_FALSE(TrueTypeFace(regular, 1).ok()) << "a single face has only face 0";
  EXPECT_TRUE(TrueTypeFace(regular, 0).ok());
}

TEST(TrueTypeFaceTest, DamagedBytesGiveNoFaceRatherThanACrash) {
  QByteArray regular = FileOf("Liberation Serif", false);
  ASSERT_FALSE(regular.isEmpty());
  // These prefixes end inside the header, the table directory and the tables. Each must give a
  // face that is not ok and maps 'A' to glyph 0.
  for (qsizetype length : {0, 4, 12, 100, 1000}) {
    const QByteArray cut = regular.left(length);
    TrueTypeFace face(cut, 0);
    EXPECT_FALSE(face.ok()) << length;
    EXPECT_EQ(face.GlyphFor(U'A'), 0) << length;
  }
  EXPECT_EQ(TrueTypeFace::FromFile("/nonexistent/face.ttf", 0), nullptr);
}

}  // namespace
}  // namespace quillmark
