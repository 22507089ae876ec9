/*
 * Reads each row of a picture's pixels and records the stretches of pixels that IsCutOut keeps, as
 * one-pixel-high runs.
 */
#include "about/splash_shape.h"

#include <algorithm>
#include <cstddef>

namespace vostrel {

std::vector<ShapeRun> ShapeRuns(std::span<const std::uint32_t> pixels, int width) {
  std::vector<ShapeRun> runs;
  if (width <= 0) return runs;
  const auto rowLength = static_cast<std::size_t>(width);
  for (std::size_t start = 0, top = 0; start < pixels.size(); start += rowLength, ++top) {
    const std::span<const std::uint32_t> row = pixels.subspan(start, std::min(rowLength, pixels.size() - start));
    int runLeft = -1;
    // x runs one past the row's end, so a run that reaches the right edge is closed too. A row of
    // kept, kept, cut, kept gives runs at left 0 of width 2 and at left 3 of width 1.
    for (std::size_t x = 0; x <= row.size(); ++x) {
      const bool kept = x < row.size() && !IsCutOut(row[x]);
      if (kept && runLeft < 0) runLeft = static_cast<int>(x);
      if (!kept && runLeft >= 0) {
        runs.push_back({static_cast<int>(top), runLeft, static_cast<int>(x) - runLeft});
        runLeft = -1;
      }
    }
  }
  return runs;
}

}  // namespace vostrel
