#pragma once
// Verifies one change against the image and writes it.
//
// doReplace compares the image's bytes at the change's offset (as hex text,
// read there by the image's doConvert) with the change's SD and, when they
// are equal, writes RD's bytes there. It returns exactly one outcome:
// Applied (written), Malformed (the change's data is malformed, see
// CheckChange), NoSuchOffset (offset outside the image as loaded or as it is
// now, or bytes that would reach 4 GiB, which no image may) or NotFound (search bytes not there). A
// failure leaves the image untouched.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/plugin_runner.h"
#include "image/firmware_image.h"

namespace vostrel {

enum class ChangeResult : std::uint8_t {
  Applied,       // the search bytes were found and the replace bytes written
  NotFound,      // the bytes at the offset differ from the search bytes
  NoSuchOffset,  // the offset lies outside the image
  Malformed,     // the change's data is malformed; nothing was written
};

class ChangeApplier {
 public:
  // Images stay below 4 GiB: a change whose bytes would reach this is outside.
  static constexpr std::uint64_t kImageLimit = std::uint64_t{1} << 32;

  // doReplace: checks `change` against `found` (the image's bytes at its
  // offset as hex text; nothing when none was asked for) and, when they are
  // its SD, writes its RD into `image` at its offset.
  [[nodiscard]] static ChangeResult doReplace(const CurrentChange& change, const std::optional<std::string>& found,
                                              FirmwareImage& image);
};

// The size an image takes once a change has been taken off (its SearchData
// written back at `offset`), from `sizeBefore`, its size before that. A
// SearchData byte past the end stands for nothing there (a patch run compared
// it as 00 with no byte), so it is never kept. And when the change's
// ReplaceData (`replaceBytes` long) reaches the end, a patch run may have
// grown the image by it: the image ends again after SearchData's last byte
// that is not 00 (never before the change's first byte, which lay inside).
// An image that really ended in 00 bytes its ReplaceData wrote over looks the
// same and loses them too.
[[nodiscard]] std::uint64_t SizeBeforeGrowth(std::uint64_t offset, std::string_view search,
                                             std::uint64_t replaceBytes, std::uint64_t sizeBefore) noexcept;

}  // namespace vostrel
