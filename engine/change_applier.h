#pragma once
// Verifies one change against the image and writes it.
//
// doReplace compares the image's bytes at the change's offset (as hex text)
// with the search text and, when they are equal, writes the replace text's
// bytes there, raising Pos before each byte. Exactly one outcome follows each
// call: onReplace (written), onMalformed (the change's data is malformed, see
// CheckChange), SizeError (offset outside the image, or bytes that would
// reach 4 GiB, which no image may) or onEvent4 (search bytes not found). A
// failure leaves the image untouched.
//
// Inputs are fetched at the moment they are needed; nothing is kept between
// calls. The tag is handed back unchanged with the outcome.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/change_check.h"
#include "image/firmware_image.h"

namespace vostrel {

// What the patch run hands to doReplace: the plugin's path for change 0, the
// change index for the numbered changes.
using ChangeTag = std::variant<std::string, std::int64_t>;

class ChangeApplier {
 public:
  // Inputs.
  std::function<const std::optional<std::string>&()> Str;  // image bytes as hex text
  std::function<const std::string&()> SD;
  std::function<const std::string&()> RD;
  std::function<std::uint32_t()> Of;
  std::function<FirmwareImage&()> Stream;
  std::function<int()> Conf_;
  std::function<ChangeFault()> Fault;

  // Raised for every byte about to be written; the receiver positions the image.
  std::function<void(std::uint64_t position)> Pos;

  std::function<void(const ChangeTag&)> onReplace;
  std::function<void(const ChangeTag&)> onEvent4;
  std::function<void(const ChangeTag&)> SizeError;
  std::function<void(const ChangeTag&, ChangeFault)> onMalformed;

  // Images stay below 4 GiB: a change whose bytes would reach this is outside.
  static constexpr std::uint64_t kImageLimit = std::uint64_t{1} << 32;

  void doReplace(const ChangeTag& tag);
};

// The size an image had before a patch run grew it, judged once a change has
// been taken off (its SearchData written back) and only when the change's
// bytes (`reach` of them from `offset`) end the image: a patch run compared
// the 00 bytes that end SearchData with the bytes past the old end, so those,
// and whatever ReplaceData wrote past SearchData, are what it added. The
// change's first byte always stays, as it lay inside the image. Nothing when
// there is nothing to cut. An image that really ended in the 00 bytes a
// change matched looks the same and is cut too.
[[nodiscard]] std::optional<std::uint64_t> SizeBeforeGrowth(std::uint64_t offset, std::string_view search,
                                                            std::uint64_t reach, std::uint64_t imageSize) noexcept;

}  // namespace vostrel
