#pragma once
// A block of the image as the hex viewer shows it, with its status texts.

#include <cstdint>
#include <string>

namespace vostrel {

struct HexBlock {
  std::uint32_t offset = 0;  // the block's first byte
  std::string bytes;         // its bytes now, two upper-case hex digits each
  std::string startText;     // the block's start as its result line shows it
  std::string endText;       // offset + size - 1, eight upper-case hex digits
  std::string sizeText;      // the number of bytes, decimal
  std::string patchedText;   // "Yes", or "No" when the change's bytes were not found
};

}  // namespace vostrel
