#include "pdf/srgb_profile.h"

#include <lcms2.h>

namespace quillmark {

namespace {

// The sRGB tone curve in this many steps: at most a tenth of an 8-bit step
// off between them, and a small profile in every file (a version 2 profile
// stores the curve as a table; Little CMS's own has 4096 steps).
constexpr int kCurveSteps = 64;

cmsToneCurve* SrgbCurve() {
  const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* exact = cmsBuildParametricToneCurve(nullptr, 4, parameters);
  if (exact == nullptr) return nullptr;
  cmsUInt16Number steps[kCurveSteps];
  for (int i = 0; i < kCurveSteps; ++i)
    steps[i] = cmsEvalToneCurve16(exact, static_cast<cmsUInt16Number>(i * 65535 / (kCurveSteps - 1)));
  cmsFreeToneCurve(exact);
  return cmsBuildTabulatedToneCurve16(nullptr, kCurveSteps, steps);
}

}  // namespace

std::string SrgbProfile() {
  // The primaries and white point of sRGB, as Little CMS's own profile has them.
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0},
                                     {0.1500, 0.0600, 1.0}};
  cmsToneCurve* curve = SrgbCurve();
  if (curve == nullptr) return {};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  if (profile == nullptr) return {};
  // Version 4 profiles are newer than the archival PDF files that name them.
  cmsSetProfileVersion(profile, 2.1);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", kSrgbProfileName);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  std::string bytes;
  cmsUInt32Number size = 0;
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  return bytes;
}

}  // namespace quillmark
