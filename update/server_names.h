#pragma once
// Names that come from the update server become local file names only after
// these checks, so nothing the server sends can leave the Plugins tree.
//
// A relative path from a links list is split at '/', each piece turned from
// Windows-1251 into UTF-8 and then percent-decoded (the encoding publishers
// use for names outside ASCII), and each decoded name is checked. "%2F",
// "%5C" and "%2E%2E" are refused like '/', '\' and "..".

#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

// Why `name` (decoded, UTF-8) may not be a file or folder name in the tree,
// or empty text when it may. Refused: empty, "." and "..", '/', '\', control
// characters (C0, DEL and the C1 controls U+0080 to U+009F), characters
// Windows forbids (<>:"|?*, so drive letters too), invalid UTF-8, a trailing
// dot or blank, a leading blank, and Windows' reserved device names (CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 and COM or LPT with a superscript
// 1, 2 or 3) in any case and with any extension.
[[nodiscard]] std::string RefusedName(std::string_view name);

struct LocalNames {
  std::vector<std::string> names;  // the decoded names, UTF-8
  std::string problem;             // empty when every name passed
};

// The names of a relative path from the server ("K750/R1CA021/clock.vrx").
[[nodiscard]] LocalNames DecodeServerPath(std::string_view relative);

// `name` (UTF-8) for a URL: every byte but ASCII letters, digits and -._~
// percent-encoded.
[[nodiscard]] std::string PercentEncodeName(std::string_view name);

}  // namespace vostrel
