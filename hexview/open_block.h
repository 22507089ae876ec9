#pragma once
// Open block: what a double-click on a line of the message log shows.
//
// A result line of a change reads "h" + eight offset characters + " ... " +
// the outcome, and its hidden hex text holds the bytes found at the offset
// when the change was tried; their count is the block's size. The block shown
// holds those bytes as they are in the image now: an "Ok" line shows the bytes
// written, a "Not Found" line the bytes that did not match.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/message_boxes.h"
#include "app/message_log.h"
#include "image/firmware_image.h"

namespace vostrel {

// A block of the image as the hex viewer shows it, with its status texts.
struct HexBlock {
  std::uint32_t offset = 0;  // the block's first byte
  std::string bytes;         // its bytes now, two upper-case hex digits each
  std::string startText;     // the eight characters after "h" in the log line
  std::string endText;       // offset + size - 1, eight upper-case hex digits
  std::string sizeText;      // the number of bytes, decimal
  std::string patchedText;   // "Yes", or "No" for a "Not Found" line
};

// The box shown for a "No such offset" line (information icon, OK button).
inline constexpr std::string_view kNoSuchOffsetText = "Размер файла меньше искомого смещения";
inline constexpr std::string_view kNoSuchOffsetCaption = " ";

enum class OpenBlockAction {
  Nothing,       // not a change's result line, or no line selected
  NoSuchOffset,  // show the box above
  ShowBlock,     // show `block` in the hex viewer
};

struct OpenBlockResult {
  OpenBlockAction action = OpenBlockAction::Nothing;
  HexBlock block;  // filled for ShowBlock only
};

// Whether `text` (UTF-8) matches `mask` as a whole, case-sensitively: "?" is
// any one character, "*" any run of characters (also none), every other
// character stands for itself.
[[nodiscard]] bool MatchesMask(std::string_view text, std::string_view mask);

// Works out what a double-click on `selected` shows (nullptr: no line is
// selected). For a block it reads the block's current bytes from the image,
// moving the image's position; bytes past the end read as 00, and the image
// is never enlarged to reach them.
[[nodiscard]] OpenBlockResult OpenBlock(const LogEntry* selected, FirmwareImage& image);

// The whole double-click: shows the box through `boxes`, or hands the block to
// `showBlock` (the hex viewer's doShowBlock), or does nothing.
void OpenBlock(const LogEntry* selected, FirmwareImage& image, MessageBoxes& boxes,
               const std::function<void(const HexBlock&)>& showBlock);

}  // namespace vostrel
