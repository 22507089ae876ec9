#include "hexview/open_block.h"

#include <string>

#include "text/cp1251.h"
#include "text/hex.h"

namespace vostrel {

namespace {

constexpr std::string_view kChangeLine = "h???????? ... *";
constexpr std::string_view kNoSuchOffsetLine = "h???????? ... No such offset";
constexpr std::string_view kNotFoundLine = "h???????? ... Not Found";
constexpr std::size_t kStartLength = 8;

// Glob matching on single-byte text, with backtracking to the last "*".
bool MatchesBytes(std::string_view text, std::string_view mask) {
  std::size_t t = 0;
  std::size_t m = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = t;
    } else if (m < mask.size() && (mask[m] == '?' || mask[m] == text[t])) {
      ++t;
      ++m;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool MatchesMask(std::string_view text, std::string_view mask) {
  // Log text came from single-byte text, so "?" must count characters, not
  // UTF-8 bytes: match on the Windows-1251 form, one byte per character.
  return MatchesBytes(Utf8ToCp1251(text), Utf8ToCp1251(mask));
}

OpenBlockResult OpenBlock(const LogEntry* selected, FirmwareImage& image) {
  OpenBlockResult result;
  const std::string line = selected != nullptr ? Utf8ToCp1251(selected->text) : std::string();
  if (!MatchesBytes(line, kChangeLine)) return result;
  if (MatchesBytes(line, kNoSuchOffsetLine)) {
    result.action = OpenBlockAction::NoSuchOffset;
    return result;
  }

  HexBlock& block = result.block;
  const std::string start = line.substr(1, kStartLength);
  block.offset = HexToInt(start);
  block.startText = Cp1251ToUtf8(start);

  const std::size_t size = HexByteCount(selected->hex.size());
  // A block past the end reads as 00 without positioning there, which would
  // enlarge the image and so change what a later save writes.
  const bool inside = block.offset < image.size();
  if (inside) image.doPosition(block.offset);
  block.bytes.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = inside ? image.readByte().value_or(0) : 0;
    AppendHex(block.bytes, &byte, 1);
  }

  block.endText = IntToHex(block.offset + static_cast<std::uint32_t>(size) - 1, 8);
  block.sizeText = std::to_string(size);
  block.patchedText = MatchesBytes(line, kNotFoundLine) ? "No" : "Yes";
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
      if (showBlock) showBlock(result.block);
      break;
  }
}

}  // namespace vostrel
