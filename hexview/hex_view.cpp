#include "hexview/hex_view.h"

#include <algorithm>
#include <array>

#include "text/cp1251.h"
#include "text/hex.h"

namespace vostrel {

using namespace hexgeo;

std::string ShownCharacter(std::uint8_t value) {
  if (value < 32) return ".";
  const char byte = static_cast<char>(value);
  return Cp1251ToUtf8(std::string_view(&byte, 1));
}

void HexView::ClearView() {
  m_hexX = 0;
  m_textX = 0;
  m_rowY = 0;
  m_offsetY = 0;
  m_column = 0;
  m_offsets.clear();
  m_cells.clear();
}

void HexView::DrawByte(std::string_view h, bool block) {
  // A row past the 14th falls below the panes and is never seen.
  if (m_rowY < kPaneHeight) {
    ByteCell cell;
    cell.hex = h;
    cell.value = static_cast<std::uint8_t>(HexToInt(h));
    cell.character = ShownCharacter(cell.value);
    cell.block = block;
    cell.column = m_column;
    cell.hexX = m_hexX;
    cell.textX = m_textX;
    cell.y = m_rowY;
    m_cells.push_back(std::move(cell));
  }
  m_hexX += kCellPitch;
  m_textX += kCharPitch;
  if (m_column == kBytesPerRow - 1) {
    m_rowY += kRowPitch;
    m_hexX = 0;
    m_textX = 0;
  }
  m_column = (m_column + 1) % kBytesPerRow;
}

void HexView::DrawOffset(std::uint32_t v) {
  m_offsets.push_back(OffsetCell{v, IntToHex(v, 8), kOffsetX, m_offsetY});
  m_offsetY += kRowPitch;
}

void HexView::drawImageBytes(std::uint64_t from, std::size_t count) {
  std::array<std::uint8_t, kBytesPerView> bytes{};
  count = std::min(count, bytes.size());
  m_image.readForDisplay(from, bytes.data(), count);
  for (std::size_t i = 0; i < count; ++i) {
    const char digits[2] = {kHexDigits[bytes[i] >> 4], kHexDigits[bytes[i] & 0xF]};
    DrawByte(std::string_view(digits, 2), false);
  }
}

std::uint32_t HexView::DrawBlockView(std::uint32_t offset, std::string_view bytes) {
  const std::uint32_t rowStart = offset - offset % kBytesPerRow;
  // Normally one row above the block's row; a block in the first row has none
  // above it, and the view starts at 0 instead of wrapping to FFFFFFF0.
  const std::uint32_t first = rowStart >= kBytesPerRow ? rowStart - kBytesPerRow : 0;
  const std::uint32_t before = offset - first;
  // Block bytes are drawn in pieces of two characters; an odd text ends in a
  // one-character piece, which counts as a byte too.
  const std::uint64_t blockBytes = (bytes.size() + 1) / 2;

  drawImageBytes(first, before);

  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // Once the rows run past the panes nothing further can be seen, and no
    // byte after the block is drawn either (the block fills the view).
    if (m_rowY >= kPaneHeight) break;
    DrawByte(bytes.substr(i, 2), true);
  }

  for (int k = 0; k < kRowsPerView; ++k) DrawOffset(first + static_cast<std::uint32_t>(k * kBytesPerRow));

  const std::int64_t after = kBytesPerView - static_cast<std::int64_t>(before + blockBytes);
  if (after > 0) drawImageBytes(std::uint64_t{offset} + blockBytes, static_cast<std::size_t>(after));

  return first / kBytesPerRow;
}

void HexView::DrawPlainView(std::uint32_t p) {
  const std::uint64_t start = std::uint64_t{p} * kBytesPerRow;
  const std::uint64_t recorded = m_image.SizeR().value_or(0);

  for (int k = 0; k < kRowsPerView; ++k) {
    const std::uint64_t v = start + static_cast<std::uint64_t>(k * kBytesPerRow);
    if (v >= recorded) break;
    DrawOffset(static_cast<std::uint32_t>(v));
  }

  if (start >= recorded) return;
  drawImageBytes(start, static_cast<std::size_t>(std::min<std::uint64_t>(kBytesPerView, recorded - start)));
}

}  // namespace vostrel
