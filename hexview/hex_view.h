#pragma once
// What the hex viewer shows: 14 rows of 16 bytes of the firmware image as row
// offsets, two-digit hex cells and characters, in three panes side by side.
//
// HexView is the drawing core without any painting. It walks a view exactly
// as the painter draws it (a cursor per pane that ClearView resets, one
// DrawByte per byte, one DrawOffset per row) and records every text with its
// pane position; the window paints these records and nothing else.
//
// Two views:
//  - block view: a block of the image (offset and hex text) in red, with the
//    row above the block's first row as context and the rows after it;
//  - plain view: 14 rows starting at the row the scroll bar names, all black.
//
// Image access: the view reads the image one byte at a time through its single
// shared position, but never sets the position past the end (that would
// enlarge the image); a byte at or past the end is shown as 00. It leaves the
// position after the last byte it read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/firmware_image.h"

namespace vostrel {

namespace hexgeo {
inline constexpr int kBytesPerRow = 16;
inline constexpr int kRowsPerView = 14;
inline constexpr int kBytesPerView = kBytesPerRow * kRowsPerView;  // 224
inline constexpr int kRowPitch = 20;
inline constexpr int kCellPitch = 25;    // hex pane: column c at x = 25 c
inline constexpr int kCharPitch = 8;     // text pane: column c at x = 8 c
inline constexpr int kOffsetX = 10;      // offset pane: the text's x
inline constexpr int kPaneHeight = kRowPitch * kRowsPerView;  // 280
inline constexpr int kOffsetPaneWidth = 95;
inline constexpr int kHexPaneWidth = 400;
inline constexpr int kTextPaneWidth = 132;
}  // namespace hexgeo

// One row offset as the offset pane shows it.
struct OffsetCell {
  std::uint32_t value = 0;
  std::string text;  // eight upper-case hex digits
  int x = 0;
  int y = 0;
};

// One byte as the hex and the text pane show it.
struct ByteCell {
  std::string hex;        // two digits; one for the last piece of an odd block text
  std::uint8_t value = 0; // the byte those digits stand for
  std::string character;  // UTF-8 of the text pane's character ("." below 32)
  bool block = false;     // a block byte: bold face, red
  int column = 0;         // 0 .. 15
  int hexX = 0;           // x in the hex pane
  int textX = 0;          // x in the text pane
  int y = 0;              // y in both panes
};

// The character the text pane shows for a byte: "." for codes below 32, the
// Windows-1251 character for 32 to 255. UTF-8.
[[nodiscard]] std::string ShownCharacter(std::uint8_t value);

class HexView {
 public:
  explicit HexView(FirmwareImage& image) : m_image(image) {}

  // Empties the panes and sets every cursor to 0.
  void ClearView();

  // Draws the block view of the hex text `bytes` at `offset` (expects a
  // cleared view). Returns the first shown row (the offset of the top row / 16),
  // which the caller puts on its scroll bar without redrawing.
  //
  // The top row is the row above the block's row. A block in the image's
  // first row (offset below 16) has no row above it: there the view starts at
  // offset 0, so the block sits in the top row and nothing before the image
  // is read or shown.
  [[nodiscard]] std::uint32_t DrawBlockView(std::uint32_t offset, std::string_view bytes);

  // Draws the plain view from offset 16 p (expects a cleared view). Stops at
  // the size the image had when it was loaded; an empty image shows nothing.
  void DrawPlainView(std::uint32_t p);

  // What the panes show now: the offsets top to bottom, the byte cells in
  // drawing order. Cells below the panes' bottom edge are not kept.
  [[nodiscard]] const std::vector<OffsetCell>& offsets() const noexcept { return m_offsets; }
  [[nodiscard]] const std::vector<ByteCell>& cells() const noexcept { return m_cells; }

 private:
  void DrawByte(std::string_view h, bool block);
  void DrawOffset(std::uint32_t v);
  // Draws `count` (at most one view of) ordinary bytes, the image's from
  // `from` on, 00 past its end.
  void drawImageBytes(std::uint64_t from, std::size_t count);

  FirmwareImage& m_image;
  int m_hexX = 0;
  int m_textX = 0;
  int m_rowY = 0;
  int m_offsetY = 0;
  int m_column = 0;
  std::vector<OffsetCell> m_offsets;
  std::vector<ByteCell> m_cells;
};

}  // namespace vostrel
