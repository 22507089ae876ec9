#pragma once
// ASCII-only letter case and blanks, as plugin files and folder names use
// them: bytes from 0x80 up are never letters or blanks here.

#include <string_view>

namespace vostrel {

[[nodiscard]] constexpr char FoldAscii(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Space and \t \n \v \f \r; not the no-break space 0xA0.
[[nodiscard]] constexpr bool IsBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

[[nodiscard]] bool EqualsFolded(std::string_view a, std::string_view b) noexcept;
// Orders by folded bytes; texts equal when folded are ordered by their bytes.
[[nodiscard]] bool LessFolded(std::string_view a, std::string_view b) noexcept;
[[nodiscard]] std::string_view TrimBlanks(std::string_view text) noexcept;

}  // namespace vostrel
