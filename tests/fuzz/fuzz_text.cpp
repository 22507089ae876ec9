// Hex text and Windows-1251 on arbitrary bytes: the round trips that must hold.
//
// The input is read four ways: as Windows-1251 bytes, as UTF-8 text (which
// may be malformed), as a text file's bytes (after a byte-order mark or none)
// and, from its first five bytes, as a number and a digit count for IntToHex.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/ascii.h"
#include "text/cp1251.h"
#include "text/decimal.h"
#include "text/hex.h"

namespace {

using namespace vostrel;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void CheckCp1251(std::string_view bytes) {
  // Every byte of the code page is a character and comes back as itself.
  const std::string utf8 = Cp1251ToUtf8(bytes);
  Check(Utf8ToCp1251(utf8) == bytes);
  std::string appended = "x";
  AppendCp1251AsUtf8(appended, bytes);
  Check(appended == "x" + utf8);

  // Arbitrary text: one byte per character, '?' for what the code page lacks
  // and for every byte of a malformed sequence, so never longer than the text.
  const std::string back = Utf8ToCp1251(bytes);
  Check(back.size() <= bytes.size());
  Check(Utf8ToCp1251(Cp1251ToUtf8(back)) == back);
  // Nothing replaced means nothing lost: the text was well-formed and every
  // character has its byte.
  if (back.find('?') == std::string::npos && bytes.find('?') == std::string_view::npos) {
    Check(Cp1251ToUtf8(back) == bytes);
  }
}

// A text file's bytes: converted in place, never longer; without a mark they
// stay as they are. Windows-1251 text written as UTF-8 after a mark, or as
// UTF-16LE after FF FE, comes back byte for byte.
void CheckFileText(std::string_view bytes) {
  std::string text(bytes);
  text.resize(FileTextToCp1251(text.data(), text.size()));
  Check(text.size() <= bytes.size());
  if (!bytes.starts_with("\xEF\xBB\xBF") && !bytes.starts_with("\xFF\xFE")) Check(text == bytes);

  std::string utf8 = "\xEF\xBB\xBF" + Cp1251ToUtf8(bytes);
  utf8.resize(FileTextToCp1251(utf8.data(), utf8.size()));
  Check(utf8 == bytes);

  const std::string wide = Cp1251ToUtf8(bytes);
  std::string utf16 = "\xFF\xFE";
  for (std::size_t i = 0; i < wide.size();) {
    // Every character of the code page is one UTF-16 unit: one to three bytes of UTF-8.
    const auto lead = static_cast<unsigned char>(wide[i]);
    char16_t unit = lead;
    if (lead >= 0xE0) {
      unit = static_cast<char16_t>(((lead & 0x0F) << 12) | ((wide[i + 1] & 0x3F) << 6) | (wide[i + 2] & 0x3F));
      i += 3;
    } else if (lead >= 0xC0) {
      unit = static_cast<char16_t>(((lead & 0x1F) << 6) | (wide[i + 1] & 0x3F));
      i += 2;
    } else {
      i += 1;
    }
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  utf16.resize(FileTextToCp1251(utf16.data(), utf16.size()));
  Check(utf16 == bytes);
}

void CheckHex(std::string_view text, std::uint32_t value, int digits) {
  const std::string hex = IntToHex(value, digits);
  Check(hex.size() >= static_cast<std::size_t>(digits) && hex.size() <= std::max<std::size_t>(digits, 8));
  Check(hex.size() == static_cast<std::size_t>(digits) || hex.front() != '0' || hex == "0");
  for (char c : hex) Check(IsUpperHexDigit(c));
  Check(HexToInt(hex) == value);
  Check(HexToInt(hex + "g" + std::string(text)) == value);  // the first non-digit ends the number

  // Leading digits shift in modulo 2^32; the first other character ends the number.
  std::uint32_t expected = 0;
  std::size_t leading = 0;
  for (char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) break;
    expected = expected << 4 | static_cast<std::uint32_t>(digit);
    ++leading;
  }
  Check(HexToInt(text) == expected);
  Check(LeadingHexDigits(text) == leading);
  Check(IsHexText(text) == (leading == text.size()));

  const std::size_t bytes = HexByteCount(text.size());
  if (text.size() % 2 == 0) {
    Check(bytes * 2 == text.size());
  } else {
    Check(bytes % 2 == 0 && (bytes * 2 == text.size() + 1 || bytes * 2 + 1 == text.size()));
  }

  // Two upper-case digits per byte, appended, each pair reading back as its byte.
  std::string out = "h";
  AppendHex(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  Check(out.size() == 1 + 2 * text.size() && out.front() == 'h');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view pair = std::string_view(out).substr(1 + 2 * i, 2);
    Check(IsUpperHexDigit(pair[0]) && IsUpperHexDigit(pair[1]));
    Check(HexToInt(pair) == static_cast<unsigned char>(text[i]));
  }
}

// The leading decimal number: its sign, and the digits it read, taken modulo
// 2^32 by the standard library's own reading.
void CheckDecimal(std::string_view text) {
  const LeadingDecimal number = ReadLeadingDecimal(text);
  std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  Check(number.negative == (start == 1 && text[0] == '-'));
  std::size_t end = start;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  std::string_view digits = text.substr(start, end - start);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() < 20) {
    const std::uint64_t value = digits.empty() ? 0 : std::stoull(std::string(digits));
    Check(static_cast<std::uint32_t>(value) == number.low32);
  }
}

// ASCII folding: symmetric, and exactly one order of two different texts.
void CheckAscii(std::string_view a, std::string_view b) {
  Check(EqualsFolded(a, b) == EqualsFolded(b, a));
  Check(EqualsFolded(a, a));
  if (a != b) Check(LessFolded(a, b) != LessFolded(b, a));
  const std::string_view trimmed = TrimBlanks(a);
  Check(trimmed.empty() || (!IsBlank(trimmed.front()) && !IsBlank(trimmed.back())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckCp1251(input);

  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && i < size; ++i) value = value << 8 | data[i];
  const int digits = size > 4 ? data[4] % 12 : 8;
  CheckHex(input, value, digits);
  CheckFileText(input);
  CheckDecimal(input);
  CheckAscii(input.substr(0, size / 2), input.substr(size / 2));
  return 0;
}
