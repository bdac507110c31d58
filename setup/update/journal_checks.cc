/*
 * Checks journal words before a recovery acts on them. A name must be a single plain component, a
 * route a relative path made only of such names, and a temporary name must follow the pattern the
 * copies use.
 */
#include "update/journal_checks.h"

#include <cstddef>
#include <string_view>

namespace setup {
namespace {

constexpr std::string_view kTemporaryMark = ".setup-";
constexpr std::size_t kTemporaryDigits = 8;

bool IsLowerLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Splits on every '/', so a leading, trailing or doubled slash gives an empty component and fails;
// "" stands for the installation folder itself.
bool IsPlainRoute(const std::string& route) {
  if (route.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = route.find('/', start);
    std::size_t end = slash == std::string::npos ? route.size() : slash;
    if (!IsPlainName(route.substr(start, end - start))) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

bool IsTemporaryName(const std::string& name) {
  // The suffix is 15 bytes, so the shortest accepted name is 17, as in ".x.setup-00000000";
  // "..setup-a1b2c3d4" has 16 bytes and falls short.
  std::size_t suffix = kTemporaryMark.size() + kTemporaryDigits;
  // "." , at least one byte of the name, the mark, the digits.
  if (!IsPlainName(name) || name.size() < 2 + suffix || name[0] != '.') return false;
  std::string_view tail = std::string_view(name).substr(name.size() - suffix);
  if (!tail.starts_with(kTemporaryMark)) return false;
  for (char c : tail.substr(kTemporaryMark.size()))
    if (!IsLowerLetterOrDigit(c)) return false;
  return true;
}

}  // namespace setup
