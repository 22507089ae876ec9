/*
 * Converts text between the Windows-1251 code page and Unicode. Reading goes byte by byte: 0xC0
 * and up map to one contiguous range, 0x80 to 0xBF are looked up in kHighHalf, and the code point
 * is written as UTF-8. Writing decodes UTF-8 or UTF-16LE into code points, and Put maps each one
 * back through the same rule and table. The output pointer never passes the read position, so file
 * text converts in place. The decoders are templates over an `unheld` callback: the public
 * functions pass either a no-op or one that records the offsets of '?' bytes.
 */
#include "text/cp1251.h"

#include <array>
#include <cstdint>

namespace vostrel {

namespace {

// Code points of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Handles at most three bytes. Every value CodePoint returns is below 0x10000, so the four-byte
// form is never needed. Example: 0x0410 gives 0xD0 0x90.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t CodePoint(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);  // А..я in order
  return kHighHalf[byte - 0x80];
}

// The byte of a character, '?' when the code page has none.
char Cp1251Byte(char32_t cp) noexcept {
  if (cp < 0x80) return static_cast<char>(cp);
  // This block is the inverse of CodePoint's 0xC0 rule. Any other character is found by a linear
  // scan of the 64 table entries, which returns the first match.
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(0xC0 + (cp - 0x0410));
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

// Stands for a character no code page holds (a malformed one included).
constexpr char32_t kNoCharacter = 0xFFFD;

// Writes the byte of cp, telling `unheld` where a '?' stands for a character
// the code page cannot hold.
template <typename Unheld>
void Put(char*& out, const char* start, char32_t cp, Unheld& unheld) {
  const char byte = Cp1251Byte(cp);
  // A real '?' in the input also becomes '?', so it is not reported. Any other character that
  // comes out as '?' is reported at its offset in the output.
  if (byte == '?' && cp != U'?') unheld(static_cast<std::size_t>(out - start));
  *out++ = byte;
}

template <typename Unheld>
std::size_t ConvertUtf8(std::string_view text, char* out, Unheld&& unheld) {
  char* const start = out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      length = 1;
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07;
    }
    // A lead byte of no known form leaves length at 0 and is invalid. This covers a stray
    // continuation byte and 0xF8 and up. A sequence cut off by the end of the text is invalid too.
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too;
    // read as characters they would smuggle in '/' or '.' written long.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 AF decodes to 0x2F, which is below the two-byte minimum of 0x80, so it is
    // rejected. kSmallest is indexed only while valid is still true, so length is then 1 to 4.
    if (valid && (cp < kSmallest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) valid = false;
    // An invalid sequence writes one '?' and advances a single byte, so the next byte is read
    // again as a lead. For example, E2 41 gives '?' and then 'A'.
    if (!valid) {
      unheld(static_cast<std::size_t>(out - start));
      *out++ = '?';
      ++i;
      continue;
    }
    Put(out, start, cp, unheld);
    i += static_cast<std::size_t>(length);
  }
  return static_cast<std::size_t>(out - start);
}

template <typename Unheld>
std::size_t ConvertUtf16Le(std::string_view bytes, char* out, Unheld&& unheld) {
  char* const start = out;
  std::size_t i = 0;
  while (i + 1 < bytes.size()) {
    const auto unit = [&bytes](std::size_t at) {
      return static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                   (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    const char16_t first = unit(i);
    i += 2;
    // Only a high unit followed by a low unit forms a pair. A high unit followed by anything else
    // becomes its own '?', and the next unit is read fresh.
    if (first >= 0xD800 && first <= 0xDBFF && i + 1 < bytes.size() && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
      i += 2;  // a pair: a character past U+FFFF, which the code page never holds
      Put(out, start, kNoCharacter, unheld);
      continue;
    }
    Put(out, start, (first >= 0xD800 && first <= 0xDFFF) ? kNoCharacter : first, unheld);
  }
  // The loop needs two bytes per unit, so an odd size leaves one byte, which becomes a final '?'.
  if (i < bytes.size()) Put(out, start, kNoCharacter, unheld);  // half a unit at the end
  return static_cast<std::size_t>(out - start);
}

template <typename Unheld>
std::size_t ConvertFileText(char* bytes, std::size_t size, Unheld&& unheld) {
  const std::string_view text(bytes, size);
  // Both decoders write no faster than they read, so the text converts in place.
  if (text.starts_with(kUtf8Mark)) return ConvertUtf8(text.substr(kUtf8Mark.size()), bytes, unheld);
  if (text.starts_with(kUtf16LeMark)) return ConvertUtf16Le(text.substr(kUtf16LeMark.size()), bytes, unheld);
  // Without a mark the bytes are left as they are, and nothing is reported to unheld.
  return size;
}

}  // namespace

void AppendCp1251AsUtf8(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, CodePoint(byte));
    }
  }
}

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  // Doubling is only a first guess. Characters at or above 0x800 take three UTF-8 bytes, and the
  // string grows past the reservation when needed.
  out.reserve(bytes.size() * 2);
  AppendCp1251AsUtf8(out, bytes);
  return out;
}

std::string Utf8ToCp1251(std::string_view text) {
  // The output is never longer than the input, so text.size() is enough room. The string is then
  // cut to the count written.
  std::string out(text.size(), '\0');
  out.resize(Utf8ToCp1251(text, out.data()));
  return out;
}

std::size_t Utf8ToCp1251(std::string_view text, char* out) noexcept {
  return ConvertUtf8(text, out, [](std::size_t) {});
}

std::size_t Utf16LeToCp1251(std::string_view bytes, char* out) noexcept {
  return ConvertUtf16Le(bytes, out, [](std::size_t) {});
}

std::size_t FileTextToCp1251(char* bytes, std::size_t size) noexcept {
  return ConvertFileText(bytes, size, [](std::size_t) {});
}

std::size_t FileTextToCp1251(char* bytes, std::size_t size, std::vector<std::size_t>& unheld) {
  return ConvertFileText(bytes, size, [&unheld](std::size_t at) { unheld.push_back(at); });
}

}  // namespace vostrel
