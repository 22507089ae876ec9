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
