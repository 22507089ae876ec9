/*
 * Compares ASCII text case-insensitively and trims blanks from string views, using the header's
 * FoldAscii and IsBlank. TrimBlanks returns a view into its input.
 */
#include "text/ascii.h"

#include <algorithm>

namespace vostrel {

bool EqualsFolded(std::string_view a, std::string_view b) noexcept {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

bool LessFolded(std::string_view a, std::string_view b) noexcept {
  const auto folded = [](char x, char y) {
    return static_cast<unsigned char>(FoldAscii(x)) < static_cast<unsigned char>(FoldAscii(y));
  };
  // The two folded comparisons decide less or greater. Texts that are equal when folded fall back
  // to their raw bytes, so "ABC" sorts before "abc".
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
  return a < b;
}

std::string_view TrimBlanks(std::string_view text) noexcept {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace vostrel
