#include "engine/change_applier.h"

#include <algorithm>

#include "text/hex.h"

namespace vostrel {

void ChangeApplier::doReplace(const ChangeTag& tag) {
  const std::optional<std::string>& found = Str();
  const std::string& search = SD();
  const bool equal = found.has_value() && *found == search;

  // What a plugin does not clearly say is never written.
  if (const ChangeFault fault = Fault ? Fault() : ChangeFault::None; fault != ChangeFault::None) {
    if (onMalformed) onMalformed(tag, fault);
    return;
  }
  const std::string& replacement = RD();
  const std::size_t count = HexByteCount(replacement.size());
  std::uint64_t position = Of();
  if (Conf_() == 1 || position + count >= kImageLimit) {
    if (SizeError) SizeError(tag);
    return;
  }
  if (!equal) {
    if (onEvent4) onEvent4(tag);
    return;
  }

  // Replacing SD by RD in a text equal to SD gives RD: write RD's bytes.
  FirmwareImage& image = Stream();
  for (std::size_t j = 0; j < count; ++j) {
    // Piece j is two characters, or one when the text ends there.
    const std::string_view piece = std::string_view(replacement).substr(2 * j, 2);
    const auto byte = static_cast<std::uint8_t>(HexToInt(piece) & 0xFF);
    if (Pos) Pos(position);
    image.writeByte(byte);
    ++position;
  }
  if (onReplace) onReplace(tag);
}

std::uint64_t SizeBeforeGrowth(std::uint64_t offset, std::string_view search, std::uint64_t replaceBytes,
                               std::uint64_t sizeBefore) noexcept {
  if (offset + replaceBytes < sizeBefore) return sizeBefore;
  std::uint64_t kept = HexByteCount(search.size());
  while (kept > 1 && search.substr(2 * (kept - 1), 2) == "00") --kept;
  return std::min(sizeBefore, offset + std::max<std::uint64_t>(kept, 1));
}

}  // namespace vostrel
