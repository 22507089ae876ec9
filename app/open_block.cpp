/*
 * The first OpenBlock decides what a log line opens and builds the block; the second carries that
 * decision out through a message box or the showBlock callback.
 */
#include "app/open_block.h"

#include <string>
#include <vector>

#include "text/cp1251.h"
#include "text/hex.h"

namespace vostrel {

namespace {
// The block's start as the hex viewer's status shows it.
constexpr std::size_t kStartLength = 8;
}  // namespace

OpenBlockResult OpenBlock(const LogEntry* selected, FirmwareImage& image) {
  OpenBlockResult result;
  if (selected == nullptr || !selected->change || *selected->change == ChangeResult::Malformed) return result;
  // Counted in characters: the text came from single-byte text.
  if (Utf8ToCp1251(selected->offsetText).size() != kStartLength) return result;
  // The length check comes first, so a no-such-offset line whose Offset text is not eight
  // characters opens nothing either.
  if (*selected->change == ChangeResult::NoSuchOffset) {
    result.action = OpenBlockAction::NoSuchOffset;
    return result;
  }

  HexBlock& block = result.block;
  block.offset = HexToInt(selected->offsetText);
  block.startText = selected->offsetText;

  const std::size_t size = HexByteCount(selected->hex.size());
  std::vector<std::uint8_t> bytes(size);
  image.readForDisplay(block.offset, bytes.data(), bytes.size());
  AppendHex(block.bytes, bytes.data(), bytes.size());

  // The end is the offset of the last byte: a start of 00000100 with 3 bytes gives 00000102.
  block.endText = IntToHex(block.offset + static_cast<std::uint32_t>(size) - 1, 8);
  block.sizeText = std::to_string(size);
  // Every outcome that reaches here other than NotFound reads as patched.
  block.patchedText = *selected->change == ChangeResult::NotFound ? "No" : "Yes";
  result.action = OpenBlockAction::ShowBlock;
  return result;
}

void OpenBlock(const LogEntry* selected, FirmwareImage& image, MessageBoxes& boxes,
               const std::function<void(const HexBlock&)>& showBlock) {
  OpenBlockResult result = OpenBlock(selected, image);
  switch (result.action) {
    case OpenBlockAction::Nothing:
      break;
    case OpenBlockAction::NoSuchOffset:
      boxes.showMessage(kNoSuchOffsetText, kNoSuchOffsetCaption, BoxIcon::Information);
      break;
    case OpenBlockAction::ShowBlock:
      // An empty callback means the block is worked out but shown nowhere.
      if (showBlock) showBlock(result.block);
      break;
  }
}

}  // namespace vostrel
