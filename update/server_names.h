#pragma once
// Names that come from the update server become local file names only after
// these checks, so nothing the server sends can leave the Plugins tree.
//
// A relative path from a links list is split at '/', each piece turned from
// Windows-1251 into UTF-8 and then percent-decoded (the encoding publishers
// use for names outside ASCII), and each decoded name is checked. "%2F",
// "%5C" and "%2E%2E" are refused like '/', '\' and "..".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

enum class NameFault : std::uint8_t {
  None,
  Empty,               // an empty name
  DotName,             // "." or ".."
  ControlCharacter,    // C0, DEL or a C1 control
  PathSeparator,       // '/' or '\'
  ForbiddenCharacter,  // one of <>:"|?* (character)
  NotUtf8,             // invalid UTF-8
  DotOrBlankAtEnd,
  BlankAtStart,
  ReservedDevice,      // CON, PRN, COM1, ... with any extension
  MalformedEscape,     // a percent escape that is not one (a server path's piece only)
};

// Why a name may not be used, as a value; server_names' words (English, for
// vostrel-cli) are NameRefusalText's, the windows' words update/words_ru.h's.
struct NameRefusal {
  NameFault fault = NameFault::None;
  std::string name;     // DotName: the name
  char character = 0;   // ForbiddenCharacter
  // The piece of a server path it was found in, as the list writes it
  // (UTF-8); nothing when a bare name was checked.
  std::optional<std::string> piece;

  [[nodiscard]] explicit operator bool() const noexcept { return fault != NameFault::None; }
};

// Whether `name` (decoded, UTF-8) may be a file or folder name in the tree.
// Refused: empty, "." and "..", '/', '\', control characters (C0, DEL and the
// C1 controls U+0080 to U+009F), characters Windows forbids (<>:"|?*, so
// drive letters too), invalid UTF-8, a trailing dot or blank, a leading
// blank, and Windows' reserved device names (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0-9, LPT0-9 and COM or LPT with a superscript 1, 2 or 3) in any
// case and with any extension.
[[nodiscard]] NameRefusal CheckName(std::string_view name);

// A refusal in English: "the character : in the name (a:b)". Empty for none.
[[nodiscard]] std::string NameRefusalText(const NameRefusal& refusal);

// Why `name` may not be used in English, or empty text when it may.
[[nodiscard]] std::string RefusedName(std::string_view name);

struct LocalNames {
  std::vector<std::string> names;  // the decoded names, UTF-8
  NameRefusal refusal;             // none when every name passed
};

// The names of a relative path from the server ("K750/R1CA021/clock.vrx").
[[nodiscard]] LocalNames DecodeServerPath(std::string_view relative);

// A URL of a links list (Windows-1251 bytes) as a person reads it, in the
// windows and in vostrel-cli alike: UTF-8, with the percent-escapes of bytes
// from 0x80 up decoded where they spell UTF-8 (Cyrillic names readable) and
// ASCII escapes (%2F, %25, %20) left as written, so that the address stays
// unambiguous; control characters then shown as \xHH (text/shown.h).
[[nodiscard]] std::string ShownUrl(std::string_view url);

// `name` (UTF-8) for a URL: every byte but ASCII letters, digits and -._~
// percent-encoded.
[[nodiscard]] std::string PercentEncodeName(std::string_view name);

}  // namespace vostrel
