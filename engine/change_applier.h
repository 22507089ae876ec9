#pragma once
// Verifies one change against the image and writes it.
//
// doReplace compares the image's bytes at the change's offset (as hex text)
// with the search text and, when they are equal, writes the replace text's
// bytes there, raising Pos before each byte. Exactly one outcome follows each
// call: onReplace (written), onEvent4 (search bytes not found) or SizeError
// (offset outside the image). A failure leaves the image untouched.
//
// Inputs are fetched at the moment they are needed; nothing is kept between
// calls. The tag is handed back unchanged with the outcome.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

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

  // Raised for every byte about to be written; the receiver positions the image.
  std::function<void(std::uint64_t position)> Pos;

  std::function<void(const ChangeTag&)> onReplace;
  std::function<void(const ChangeTag&)> onEvent4;
  std::function<void(const ChangeTag&)> SizeError;

  void doReplace(const ChangeTag& tag);
};

}  // namespace vostrel
