/*
 * Converts between hex text and numbers or bytes. Reading goes through a 256-entry digit table
 * built at compile time, and writing takes upper-case digits from kHexDigits.
 */
#include "text/hex.h"

#include <array>

namespace vostrel {

namespace {

// The value of each hex digit, -1 for every other byte; a table instead of
// comparisons, as offsets are read a hundred thousand at a time.
constexpr auto kDigitValues = [] {
  std::array<signed char, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<signed char>(i);
  for (int i = 0; i < 6; ++i) {
    values['a' + i] = static_cast<signed char>(10 + i);
    values['A' + i] = static_cast<signed char>(10 + i);
  }
  return values;
}();

int DigitValue(char c) noexcept { return kDigitValues[static_cast<unsigned char>(c)]; }
}  // namespace

std::uint32_t HexToInt(std::string_view text) noexcept {
  std::uint32_t value = 0;
  for (char c : text) {
    const int digit = DigitValue(c);
    if (digit < 0) break;
    // Each digit shifts the older ones left four bits, so after eight digits the top ones drop
    // out: "123456789" gives 0x23456789.
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::size_t LeadingHexDigits(std::string_view text) noexcept {
  std::size_t count = 0;
  while (count < text.size() && DigitValue(text[count]) >= 0) ++count;
  return count;
}

bool IsHexText(std::string_view text) noexcept { return LeadingHexDigits(text) == text.size(); }

std::string IntToHex(std::uint32_t value, int digits) {
  std::string out;
  // A do-while loop, so the value 0 still writes the one digit "0".
  do {
    out.insert(out.begin(), kHexDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  // Pads only; a wider value is never cut: IntToHex(0x1234, 2) gives "1234".
  if (static_cast<int>(out.size()) < digits) out.insert(0, digits - out.size(), '0');
  return out;
}

void AppendHex(std::string& out, const std::uint8_t* bytes, std::size_t count) {
  const std::size_t start = out.size();
  // Grown once and filled through a pointer, two characters per byte: {0x0A, 0xFF} appends "0AFF".
  out.resize(start + 2 * count);
  char* p = out.data() + start;
  for (std::size_t i = 0; i < count; ++i) {
    *p++ = kHexDigits[bytes[i] >> 4];
    *p++ = kHexDigits[bytes[i] & 0xF];
  }
}

}  // namespace vostrel
