// The sRGB colour profile a PDF file names as its output intent, built here
// rather than copied from a file of unclear origin: an ICC version 2 display
// profile with the sRGB primaries (adapted to D50, as ICC profiles state
// them), the D65 white point and the sRGB tone curve in 64 steps (at most
// a tenth of an 8-bit step off between them).
#ifndef QUILLMARK_PDF_SRGB_PROFILE_H_
#define QUILLMARK_PDF_SRGB_PROFILE_H_

#include <QByteArray>

namespace quillmark {

// Its description, which the output intent repeats.
inline constexpr const char* kSrgbProfileName = "sRGB IEC61966-2.1";

QByteArray SrgbProfile();

}  // namespace quillmark

#endif  // QUILLMARK_PDF_SRGB_PROFILE_H_
