#pragma once
// Open block: what a double-click on a line of the message log shows.
//
// Only a change's result line opens anything, and only when its Offset text
// has exactly eight characters (the block's start as the hex viewer shows
// it); a malformed change's line opens nothing, as its data names no block. The hidden hex text holds the bytes found at the offset when the
// change was tried; their count is the block's size. The block shown holds
// those bytes as they are in the image now: an applied change shows the bytes
// written, a "Not Found" one the bytes that did not match.

#include <functional>
#include <string_view>

#include "app/message_log.h"
#include "hexview/hex_block.h"
#include "image/firmware_image.h"
#include "text/message_boxes.h"

namespace vostrel {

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
