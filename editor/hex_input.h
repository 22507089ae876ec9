#pragma once
// The input rule of the editor's hex fields, as a pure function.
//
// After every change of a hex field's text, whatever caused it, the new text
// is checked: empty text, or text of the digits 0-9 and the letters a-f in
// either case, is acceptable. Acceptable non-empty text is kept and becomes
// the field's last good state (text and caret). Empty text stays, and the
// last good state stays as it was. Any other text is refused: the field shows
// its last good text again, with the caret where it was then (empty text and
// caret 0 when the field never held acceptable non-empty text).

#include <string>
#include <string_view>

namespace vostrel {

// A field's text (UTF-8) with its caret, counted in characters.
struct HexFieldText {
  std::string text;
  int caret = 0;

  friend bool operator==(const HexFieldText&, const HexFieldText&) = default;
};

struct HexInput {
  HexFieldText shown;     // what the field shows now
  HexFieldText lastGood;  // the last good state from now on
};

[[nodiscard]] bool IsAcceptableHexText(std::string_view text) noexcept;

[[nodiscard]] HexInput CheckHexInput(const HexFieldText& lastGood, const HexFieldText& changed);

}  // namespace vostrel
