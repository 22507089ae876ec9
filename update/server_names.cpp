/*
 * Turns names and paths from the update server into checked local names, and local names into URL
 * text. DecodeServerPath splits a path at '/', converts each piece from Windows-1251 to UTF-8,
 * percent-decodes it with PercentDecode and passes it to CheckName, stopping at the first refused
 * piece. CheckName runs its tests in a fixed order, so a name with several faults reports the
 * first one found; NameRefusalText and RefusedName put a refusal into English. ShownUrl and
 * PercentEncodeName work the other way, for display and for building URLs.
 */
#include "update/server_names.h"

#include <array>

#include "text/ascii.h"
#include "text/cp1251.h"
#include "text/shown.h"

namespace vostrel {

namespace {

// A hex digit in either case, found through FoldAscii; -1 for anything else, which both
// PercentDecode and ShownUrl treat as no escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char folded = FoldAscii(c);
  if (folded >= 'a' && folded <= 'f') return folded - 'a' + 10;
  return -1;
}

// The bytes of `text` with every %XX decoded; false for a malformed escape.
bool PercentDecode(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two hex digits must follow: a lone trailing "%" is refused, and so is "%4" at the end, where
    // i + 2 equals the size.
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    // Example: "%2F" gives high 2 and low 15, so the byte 0x2F, a '/', which CheckName then
    // refuses as a path separator.
    out.push_back(static_cast<char>(high * 16 + low));
    // Skips the two hex digits; the loop's ++i passes the last one.
    i += 2;
  }
  return true;
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall to the else branch: continuation bytes cannot
    // start a sequence, and C0 or C1 could only start overlong two-byte forms.
    if (byte < 0x80) {
      ++i;
      continue;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
      code = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      code = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      code = byte & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF.
    static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by the length: E0 80 80 decodes to 0, below 0x800, so it is refused as
    // overlong.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

bool ReservedDeviceName(std::string_view name) {
  // The stem is everything before the first dot, so "con.txt" and "con.tar.gz" both test as "con";
  // trailing blanks are dropped, so "nul .txt" matches too.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::string_view kPlain[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (std::string_view device : kPlain) {
    if (EqualsFolded(stem, device)) return true;
  }
  // At least one character must follow "com" or "lpt"; "com" alone is an ordinary name.
  if (stem.size() < 4 || (!EqualsFolded(stem.substr(0, 3), "com") && !EqualsFolded(stem.substr(0, 3), "lpt"))) {
    return false;
  }
  // A digit, or one of the superscripts that Windows takes for 1, 2 and 3.
  const std::string_view number = stem.substr(3);
  // Exactly one character after the prefix counts, so "com10" passes as an ordinary name.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

// The tests run in order and the first fault wins; a refusal fills only the field its fault uses,
// and an accepted name gets a default NameRefusal, which tests false.
NameRefusal CheckName(std::string_view name) {
  const auto refused = [](NameFault fault) {
    NameRefusal refusal;
    refusal.fault = fault;
    return refusal;
  };
  if (name.empty()) return refused(NameFault::Empty);
  if (name == "." || name == "..") {
    NameRefusal refusal = refused(NameFault::DotName);
    refusal.name = name;
    return refusal;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const auto byte = static_cast<unsigned char>(c);
    // The byte scan comes before the UTF-8 check, so a control byte is reported as such even in a
    // name that is also invalid UTF-8.
    if (byte < 0x20 || byte == 0x7F) return refused(NameFault::ControlCharacter);
    // The C1 controls U+0080 to U+009F (C2 80 to C2 9F); the byte 0x98 of a
    // Windows-1251 list, which that code page leaves unassigned, arrives here
    // as U+0098.
    if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(name[i + 1]) >= 0x80) {
      return refused(NameFault::ControlCharacter);
    }
    if (c == '/' || c == '\\') return refused(NameFault::PathSeparator);
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      NameRefusal refusal = refused(NameFault::ForbiddenCharacter);
      refusal.character = c;
      return refusal;
    }
  }
  // A 0xC2 as the very last byte passes the C1 test above, since nothing follows it, and is
  // refused here as a cut-off sequence.
  if (!ValidUtf8(name)) return refused(NameFault::NotUtf8);
  // Example: "clock." and "clock " are refused here; a name of blanks only is not empty and ends
  // in a blank, so it is refused here too.
  if (name.back() == '.' || name.back() == ' ') return refused(NameFault::DotOrBlankAtEnd);
  if (name.front() == ' ') return refused(NameFault::BlankAtStart);
  if (ReservedDeviceName(name)) return refused(NameFault::ReservedDevice);
  return {};
}

std::string NameRefusalText(const NameRefusal& refusal) {
  std::string words;
  switch (refusal.fault) {
    case NameFault::None:
      return {};
    // Returns at once: its piece is the whole message, so it is not added again in brackets like
    // the other faults' pieces.
    case NameFault::MalformedEscape:
      return "a malformed percent escape in " + refusal.piece.value_or("");
    case NameFault::Empty:
      words = "an empty name";
      break;
    case NameFault::DotName:
      words = "the name " + refusal.name;
      break;
    case NameFault::ControlCharacter:
      words = "a control character in the name";
      break;
    case NameFault::PathSeparator:
      words = "a path separator in the name";
      break;
    case NameFault::ForbiddenCharacter:
      words = std::string("the character ") + refusal.character + " in the name";
      break;
    case NameFault::NotUtf8:
      words = "the name is not valid UTF-8";
      break;
    case NameFault::DotOrBlankAtEnd:
      words = "a dot or blank at the end of the name";
      break;
    case NameFault::BlankAtStart:
      words = "a blank at the start of the name";
      break;
    case NameFault::ReservedDevice:
      words = "a reserved device name";
      break;
  }
  // Example: ForbiddenCharacter ':' with piece "a:b" gives "the character : in the name (a:b)"; a
  // bare CheckName result has no piece and gets no brackets.
  return refusal.piece ? words + " (" + *refusal.piece + ")" : words;
}

std::string RefusedName(std::string_view name) { return NameRefusalText(CheckName(name)); }

LocalNames DecodeServerPath(std::string_view relative) {
  LocalNames result;
  std::string decoded;
  // Each pass handles one piece between slashes; an empty piece, from "a//b" or a trailing '/',
  // decodes to an empty name and is refused as Empty. Names gathered before a refused piece stay
  // in the result.
  for (;;) {
    const std::size_t slash = relative.find('/');
    const std::string_view piece = relative.substr(0, slash);
    // Converting before decoding means the escapes spell raw UTF-8 bytes, while unescaped bytes
    // are read as Windows-1251.
    if (!PercentDecode(Cp1251ToUtf8(piece), decoded)) {
      result.refusal.fault = NameFault::MalformedEscape;
      // The piece is reported converted but still percent-encoded, as the list writes it.
      result.refusal.piece = Cp1251ToUtf8(piece);
      return result;
    }
    if (NameRefusal refusal = CheckName(decoded)) {
      refusal.piece = Cp1251ToUtf8(piece);
      result.refusal = std::move(refusal);
      return result;
    }
    result.names.push_back(decoded);
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return result;
}

std::string ShownUrl(std::string_view url) {
  const std::string text = Cp1251ToUtf8(url);
  // The byte of the escape at `at`, or -1 when there is none there.
  const auto escaped = [&text](std::size_t at) {
    if (at + 2 >= text.size() || text[at] != '%') return -1;
    const int high = HexValue(text[at + 1]);
    const int low = HexValue(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
  };
  std::string decoded;
  std::string run;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    run.clear();
    // Gathers consecutive escapes whose bytes are 0x80 or above; an ASCII escape such as %2F ends
    // the run and is copied later one character at a time.
    for (int byte; (byte = escaped(end)) >= 0x80; end += 3) run.push_back(static_cast<char>(byte));
    if (run.empty()) {
      decoded.push_back(text[i++]);
      continue;
    }
    // A run that forms valid UTF-8 is shown decoded, any other is copied as written: "%D0%90"
    // becomes the two bytes D0 90, while a lone "%D0" is not valid UTF-8 and stays "%D0".
    decoded.append(ValidUtf8(run) ? std::string_view(run) : std::string_view(text).substr(i, end - i));
    i = end;
  }
  return Shown(decoded);
}

std::string PercentEncodeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Only these unreserved characters pass; every other byte, each byte of a multi-byte character
    // included, becomes %XX in upper-case hex, so a blank becomes %20.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

}  // namespace vostrel
