#include "editor/hex_input.h"

#include "text/ascii.h"

namespace vostrel {

bool IsAcceptableHexText(std::string_view text) noexcept {
  for (const char c : text) {
    const char folded = FoldAscii(c);
    if (!((folded >= '0' && folded <= '9') || (folded >= 'a' && folded <= 'f'))) return false;
  }
  return true;
}

HexInput CheckHexInput(const HexFieldText& lastGood, const HexFieldText& changed) {
  if (!IsAcceptableHexText(changed.text)) return {lastGood, lastGood};
  if (changed.text.empty()) return {changed, lastGood};
  return {changed, changed};
}

}  // namespace vostrel
