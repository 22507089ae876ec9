/*
 * Decides what a hex field shows after its text changes, and which state it keeps as last good.
 */
#include "editor/hex_input.h"

#include "text/hex.h"

namespace vostrel {

bool IsAcceptableHexText(std::string_view text) noexcept { return IsHexText(text); }

HexInput CheckHexInput(const HexFieldText& lastGood, const HexFieldText& changed) {
  if (!IsAcceptableHexText(changed.text)) return {lastGood, lastGood};
  // Empty text stays shown, but a later refusal still brings back the last non-empty state.
  if (changed.text.empty()) return {changed, lastGood};
  return {changed, changed};
}

}  // namespace vostrel
