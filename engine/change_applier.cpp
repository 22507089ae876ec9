#include "engine/change_applier.h"

#include <algorithm>

#include "text/hex.h"

namespace vostrel {

ChangeResult ChangeApplier::doReplace(const CurrentChange& change, const std::optional<std::string>& found,
                                      FirmwareImage& image) {
  // What a plugin does not clearly say is never written.
  if (change.fault != ChangeFault::None) return ChangeResult::Malformed;
  const std::string_view replacement = change.RD;
  const std::size_t count = HexByteCount(replacement.size());
  const std::uint64_t offset = change.OfDig;
  // The runner judged the offset against the size at load; a take-off may
  // have cut the image shorter since, and a change never writes past its end.
  if (change.Confed1_ == 1 || offset >= image.size() || offset + count >= kImageLimit) {
    return ChangeResult::NoSuchOffset;
  }
  // Nothing read (nothing asked for) never matches.
  if (!found || *found != change.SD) return ChangeResult::NotFound;

  // Replacing SD by RD in a text equal to SD gives RD: write RD's bytes.
  image.doPosition(offset);
  for (std::size_t j = 0; j < count; ++j) {
    // Piece j is two characters, or one when the text ends there.
    const std::string_view piece = replacement.substr(2 * j, 2);
    image.writeByte(static_cast<std::uint8_t>(HexToInt(piece) & 0xFF));
  }
  return ChangeResult::Applied;
}

std::uint64_t SizeBeforeGrowth(std::uint64_t offset, std::string_view search, std::uint64_t replaceBytes,
                               std::uint64_t sizeBefore) noexcept {
  if (offset + replaceBytes < sizeBefore) return sizeBefore;
  std::uint64_t kept = HexByteCount(search.size());
  while (kept > 1 && search.substr(2 * (kept - 1), 2) == "00") --kept;
  return std::min(sizeBefore, offset + std::max<std::uint64_t>(kept, 1));
}

}  // namespace vostrel
