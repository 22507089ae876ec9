/*
 * Maps scroll positions to thumb pixels and back, and a y to the part of the bar under it;
 * positionForThumbTop undoes thumbTop, rounding and clamping to 0 .. M.
 */
#include "hexview/scroll_track.h"

#include <cmath>

namespace vostrel {

double ScrollTrack::step() const noexcept {
  if (m_maximum == 0) return 1.0;
  // With height 290 and M 130: (290 - 30) / 130 = 2 px, so position 5 puts the thumb top at 10 +
  // 10 = 20.
  return static_cast<double>(m_height - 2 * kArrowHeight - kThumbHeight) / static_cast<double>(m_maximum);
}

int ScrollTrack::thumbTop(std::uint32_t p) const noexcept {
  return kArrowHeight + static_cast<int>(std::lround(static_cast<double>(p) * step()));
}

std::uint32_t ScrollTrack::positionForThumbTop(int top) const noexcept {
  const double rows = std::round(static_cast<double>(top - kArrowHeight) / step());
  if (rows <= 0) return 0;
  if (rows >= static_cast<double>(m_maximum)) return m_maximum;
  return static_cast<std::uint32_t>(rows);
}

ScrollTrack::Part ScrollTrack::partAt(int y, std::uint32_t p) const noexcept {
  if (y < kArrowHeight) return Part::UpArrow;
  // Both arrows are tested before the thumb, so they win where they overlap it.
  if (y >= m_height - kArrowHeight) return Part::DownArrow;
  const int top = thumbTop(p);
  if (y >= top && y < top + kThumbHeight) return Part::Thumb;
  return Part::Track;
}

}  // namespace vostrel
