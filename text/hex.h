#pragma once
// Hexadecimal text as the program reads and writes it.
//
// Hex text is two upper-case digits per byte, high half first, no separators.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vostrel {

// The upper-case hex digits by value.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Reads text as an unsigned 32-bit hexadecimal number: digits 0-9, a-f and A-F
// are taken from the left, the first other character ends the number, there is
// no prefix ("0x1A" reads as 0), older digits shift out modulo 2^32, and empty
// text gives 0.
[[nodiscard]] std::uint32_t HexToInt(std::string_view text) noexcept;

// The number of hex digits at the start of text: the digits HexToInt reads.
[[nodiscard]] std::size_t LeadingHexDigits(std::string_view text) noexcept;

// Whether every character of text is a hex digit (0-9, a-f, A-F); true for
// empty text.
[[nodiscard]] bool IsHexText(std::string_view text) noexcept;

// Writes value in upper-case hexadecimal with at least `digits` digits.
[[nodiscard]] std::string IntToHex(std::uint32_t value, int digits);

// The number of bytes a hex text of `length` characters stands for: half the
// length rounded to the nearest whole number, an exact half going to the even
// neighbour (5 characters count 2 bytes, 7 count 4).
[[nodiscard]] constexpr std::size_t HexByteCount(std::size_t length) noexcept {
  const std::size_t half = length / 2;
  if (length % 2 == 0) return half;
  return half % 2 == 0 ? half : half + 1;
}

// Appends the two upper-case hex digits of each byte to out.
void AppendHex(std::string& out, const std::uint8_t* bytes, std::size_t count);

}  // namespace vostrel
