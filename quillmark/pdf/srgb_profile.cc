#include "pdf/srgb_profile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fonts/sfnt_bytes.h"

namespace quillmark {
namespace {

using sfnt::Append16;
using sfnt::Append32;
using sfnt::Put32;

std::uint32_t Signature(const char (&four)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(four[0])) << 24 |
         static_cast<unsigned char>(four[1]) << 16 | static_cast<unsigned char>(four[2]) << 8 |
         static_cast<unsigned char>(four[3]);
}

void AppendFixed(QByteArray& out, double v) {
  Append32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536))));
}

QByteArray Xyz(double x, double y, double z) {
  QByteArray tag;
  Append32(tag, Signature("XYZ "));
  Append32(tag, 0);
  AppendFixed(tag, x);
  AppendFixed(tag, y);
  AppendFixed(tag, z);
  return tag;
}

QByteArray Description(const char* text) {
  QByteArray tag;
  Append32(tag, Signature("desc"));
  Append32(tag, 0);
  Append32(tag, static_cast<std::uint32_t>(std::strlen(text) + 1));
  tag.append(text, static_cast<qsizetype>(std::strlen(text) + 1));
  Append32(tag, 0);  // no Unicode description
  Append32(tag, 0);
  Append16(tag, 0);  // no Macintosh description
  tag.append(68, '\0');
  return tag;
}

QByteArray Text(const char* text) {
  QByteArray tag;
  Append32(tag, Signature("text"));
  Append32(tag, 0);
  tag.append(text, static_cast<qsizetype>(std::strlen(text) + 1));
  return tag;
}

// The sRGB transfer function, from encoded value to linear light.
QByteArray ToneCurve() {
  constexpr int kSteps = 64;
  QByteArray tag;
  Append32(tag, Signature("curv"));
  Append32(tag, 0);
  Append32(tag, kSteps);
  for (int i = 0; i < kSteps; ++i) {
    double v = i / double(kSteps - 1);
    double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    Append16(tag, static_cast<std::uint32_t>(std::lround(linear * 65535)));
  }
  return tag;
}

}  // namespace

QByteArray SrgbProfile() {
  const QByteArray curve = ToneCurve();
  // Tags in the order of the tag table; the three tone curves share data.
  const std::vector<std::pair<const char*, QByteArray>> tags = {
      {"desc", Description(kSrgbProfileName)},
      {"cprt", Text("No copyright, use freely")},
      {"wtpt", Xyz(0.9505, 1.0, 1.0891)},
      {"rXYZ", Xyz(0.436065, 0.222488, 0.013916)},
      {"gXYZ", Xyz(0.385154, 0.716880, 0.097079)},
      {"bXYZ", Xyz(0.143080, 0.060608, 0.714173)},
      {"rTRC", curve},
      {"gTRC", QByteArray()},
      {"bTRC", QByteArray()},
  };

  QByteArray header;
  Append32(header, 0);  // the size, once known
  Append32(header, 0);  // no preferred colour management module
  Append32(header, 0x02100000);
  Append32(header, Signature("mntr"));
  Append32(header, Signature("RGB "));
  Append32(header, Signature("XYZ "));
  for (int part : {2024, 1, 1, 0, 0, 0}) Append16(header, part);
  Append32(header, Signature("acsp"));
  header.append(24, '\0');      // platform, flags, device maker, model, attributes
  Append32(header, 0);          // perceptual rendering
  AppendFixed(header, 0.9642);  // the D50 illuminant of the connection space
  AppendFixed(header, 1.0);
  AppendFixed(header, 0.8249);
  header.append(128 - header.size(), '\0');

  QByteArray table, data;
  Append32(table, static_cast<std::uint32_t>(tags.size()));
  const std::uint32_t data_start = 128 + 4 + 12 * static_cast<std::uint32_t>(tags.size());
  std::uint32_t curve_offset = 0;
  for (const auto& [signature, tag] : tags) {
    char four[5] = {};
    std::memcpy(four, signature, 4);
    Append32(table, Signature(four));
    if (tag.isEmpty()) {
      Append32(table, curve_offset);
      Append32(table, static_cast<std::uint32_t>(curve.size()));
      continue;
    }
    const std::uint32_t offset = data_start + static_cast<std::uint32_t>(data.size());
    if (tag.startsWith("curv")) curve_offset = offset;
    Append32(table, offset);
    Append32(table, static_cast<std::uint32_t>(tag.size()));
    data.append(tag);
    data.append((4 - data.size() % 4) % 4, '\0');
  }
  QByteArray profile = header + table + data;
  Put32(profile, 0, static_cast<std::uint32_t>(profile.size()));
  return profile;
}

}  // namespace quillmark
