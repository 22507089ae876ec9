/*
 * Copies text byte by byte, writing control bytes as \xHH and keeping every other byte, so UTF-8
 * letters pass unchanged.
 */
#include "text/shown.h"

#include "text/hex.h"

namespace vostrel {

void AppendShown(std::string& out, std::string_view text) {
  const auto escape = [&out](unsigned value) {
    out += "\\x";
    out += kHexDigits[value >> 4];
    out += kHexDigits[value & 0xF];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      // A C1 control in UTF-8 is C2 followed by 80 to 9F; both bytes give way to the second's
      // code, so U+0085 shows as \x85.
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
}

std::string Shown(std::string_view text) {
  std::string out;
  AppendShown(out, text);
  return out;
}

}  // namespace vostrel
