// The sRGB colour profile a PDF file names as its output intent, built by
// Little CMS: an ICC version 2 display profile with the sRGB primaries, the
// D65 white point and the sRGB tone curve in 64 steps.
#ifndef QUILLMARK_PDF_SRGB_PROFILE_H_
#define QUILLMARK_PDF_SRGB_PROFILE_H_

#include <string>

namespace quillmark {

// Its description, which the output intent repeats.
inline constexpr const char* kSrgbProfileName = "sRGB IEC61966-2.1";

// The profile's bytes; empty when Little CMS cannot build it.
std::string SrgbProfile();

}  // namespace quillmark

#endif  // QUILLMARK_PDF_SRGB_PROFILE_H_
