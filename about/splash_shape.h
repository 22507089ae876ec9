#pragma once
// The splash window's shape: which pixels of its picture are cut out, and the
// rest as horizontal runs one pixel high (their union is the window's shape).

#include <cstdint>
#include <span>
#include <vector>

namespace vostrel {

// A pixel is cut out when every bit set in the key is set in it, channel by
// channel: white and nearly white go, together with any colour that happens
// to carry the key's bits.
inline constexpr std::uint8_t kSplashKeyRed = 192;
inline constexpr std::uint8_t kSplashKeyGreen = 220;
inline constexpr std::uint8_t kSplashKeyBlue = 192;

// `pixel` as 0xAARRGGBB; alpha plays no part.
[[nodiscard]] constexpr bool IsCutOut(std::uint32_t pixel) noexcept {
  const auto red = static_cast<std::uint8_t>(pixel >> 16);
  const auto green = static_cast<std::uint8_t>(pixel >> 8);
  const auto blue = static_cast<std::uint8_t>(pixel);
  return (red & kSplashKeyRed) == kSplashKeyRed && (green & kSplashKeyGreen) == kSplashKeyGreen &&
         (blue & kSplashKeyBlue) == kSplashKeyBlue;
}

struct ShapeRun {
  int top = 0;
  int left = 0;
  int width = 0;
  friend bool operator==(const ShapeRun&, const ShapeRun&) = default;
};

// The runs of pixels kept, row by row from the top, left to right in a row.
// `pixels` holds `width` pixels per row (0xAARRGGBB); a last row cut short
// counts as far as it goes.
[[nodiscard]] std::vector<ShapeRun> ShapeRuns(std::span<const std::uint32_t> pixels, int width);

}  // namespace vostrel
