#pragma once
// The geometry of the hex viewer's scroll bar, as numbers.
//
//   y = 0            +--------+
//                    |   ^    |  upper arrow, 10 px
//   y = 10           +--------+
//                    | thumb  |  10 px, top at 10 + p s
//                    |  ...   |
//   y = height - 10  +--------+
//                    |   v    |  lower arrow, 10 px
//                    +--------+
//
// The thumb's top travels over height - 30 pixels for the positions 0 .. M,
// s = (height - 30) / M pixels per position (1 when M is 0).

#include <cstdint>

namespace vostrel {

class ScrollTrack {
 public:
  static constexpr int kArrowHeight = 10;
  static constexpr int kThumbHeight = 10;

  enum class Part { UpArrow, DownArrow, Thumb, Track };

  ScrollTrack(int height, std::uint32_t maximum) : m_height(height), m_maximum(maximum) {}

  // Pixels per position.
  [[nodiscard]] double step() const noexcept;
  // The thumb's top for position p, rounded to the nearest pixel.
  [[nodiscard]] int thumbTop(std::uint32_t p) const noexcept;
  // The position for a thumb dragged to `top`, clamped to 0 .. M.
  [[nodiscard]] std::uint32_t positionForThumbTop(int top) const noexcept;
  // What lies at y while the position is p.
  [[nodiscard]] Part partAt(int y, std::uint32_t p) const noexcept;

 private:
  int m_height;
  std::uint32_t m_maximum;
};

}  // namespace vostrel
