#include "fonts/shaped_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include <QChar>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

namespace quillmark {
namespace {

// Laid out at one pixel per design unit of the usual 2048-unit em, so that
// Qt's 1/64 pixel steps are far below anything a page shows.
constexpr int kPixelsPerEm = 2048;

}  // namespace

bool NeedsShaping(char32_t c) {
  switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI: return true;
    default: break;
  }
  // Conjoining Hangul letters build syllables only when shaped.
  if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF))
    return true;
  // Scripts whose letters stand glyph by glyph, as written.
  switch (QChar::script(c)) {
    case QChar::Script_Unknown:
    case QChar::Script_Inherited:
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Ethiopic:
    case QChar::Script_Cherokee:
    case QChar::Script_CanadianAboriginal:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Hangul:
    case QChar::Script_Yi: return false;
    default: return true;
  }
}

bool NeedsShaping(const std::string& utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) return false;
  for (char32_t c : QString::fromStdString(utf8).toUcs4())
    if (NeedsShaping(c)) return true;
  return false;
}

ShapedText Shape(FontFaces& faces, const QFont& font, const std::string& utf8) {
  // The family's own face first, so that runs in it share the chain's face
  // (and the file its subset).
  faces.ChainFor(font);
  const QString text = QString::fromStdString(utf8);
  QFont sized = font;
  sized.setPixelSize(kPixelsPerEm);
  QTextLayout layout(text, sized);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  // The direction of the text's first strong character, as Qt's painter
  // takes it; from the left end of its place either way.
  option.setTextDirection(Qt::LayoutDirectionAuto);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e9);
  layout.endLayout();

  ShapedText shaped;
  shaped.width_em = line.horizontalAdvance() / kPixelsPerEm;
  // The characters each glyph stands for: Qt tells the glyphs of a stretch
  // of text, though not the text of a glyph. A glyph is known by its face,
  // number and place; a ligature is in the runs of each of its characters.
  using Placed = std::tuple<TrueTypeFace*, quint32, qint64>;
  auto place = [](double x) { return static_cast<qint64>(std::llround(x * 64)); };
  std::map<Placed, std::u32string> characters;
  for (int i = 0; i < text.size();) {
    const int length = QChar::isHighSurrogate(text[i].unicode()) ? 2 : 1;
    const char32_t c = QStringView(text).mid(i, length).toUcs4().value(0);
    for (const QGlyphRun& run : line.glyphRuns(i, length)) {
      TrueTypeFace* face = faces.FaceOfRawFont(run.rawFont());
      const QList<quint32> glyphs = run.glyphIndexes();
      const QList<QPointF> positions = run.positions();
      for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
        std::u32string& of_glyph = characters[{face, glyphs[g], place(positions[g].x())}];
        if (of_glyph.empty() || of_glyph.back() != c) of_glyph += c;
      }
    }
    i += length;
  }
  for (const QGlyphRun& run : line.glyphRuns()) {
    TrueTypeFace* face = faces.FaceOfRawFont(run.rawFont());
    if (!face->has_outlines()) {
      // A colour bitmap face (emoji) draws nothing on paper; other outlines
      // (CFF) only Qt's writer embeds.
      if (!face->bitmaps_only()) shaped.embeddable = false;
      continue;
    }
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
      if (glyphs[g] == 0 || glyphs[g] > 0xFFFF) continue;  // nothing to draw it with
      auto c = characters.find({face, glyphs[g], place(positions[g].x())});
      shaped.glyphs.push_back({face, static_cast<std::uint16_t>(glyphs[g]),
                               c == characters.end() ? U"\uFFFD" : c->second,
                               positions[g].x() / kPixelsPerEm,
                               (positions[g].y() - line.ascent()) / kPixelsPerEm});
    }
  }
  std::stable_sort(shaped.glyphs.begin(), shaped.glyphs.end(),
                   [](const ShapedGlyph& a, const ShapedGlyph& b) { return a.x_em < b.x_em; });
  return shaped;
}

}  // namespace quillmark
