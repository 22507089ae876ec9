/*
 * Tests the two pure functions behind the splash window's shape. IsCutOut tests a 32-bit pixel
 * against a colour key bit by bit. ShapeRuns turns the kept pixels of a row-major picture into
 * runs, each given as row, first column and length.
 */
#include "about/splash_shape.h"

#include <gtest/gtest.h>

#include <vector>

namespace vostrel {
namespace {

// Packs the channels as 0xAARRGGBB, opaque by default: Rgb(192, 220, 192) is 0xFFC0DCC0.
constexpr std::uint32_t Rgb(int red, int green, int blue, int alpha = 0xFF) {
  return static_cast<std::uint32_t>(alpha) << 24 | static_cast<std::uint32_t>(red) << 16 |
         static_cast<std::uint32_t>(green) << 8 | static_cast<std::uint32_t>(blue);
}

// A pixel is cut when every colour bit set in the key is also set in the pixel. 191 is cut short
// because it lacks the 64 bit that 192 has, while 193, 222, 195 keeps all of them.
TEST(SplashShape, APixelIsCutOutWhenItHoldsEveryBitOfTheKey) {
  const struct {
    const char* name;
    std::uint32_t pixel;
    bool cut;
  } cases[] = {
      {"white", Rgb(255, 255, 255), true},
      {"the key itself", Rgb(192, 220, 192), true},
      {"one bit short in blue", Rgb(192, 220, 191), false},
      {"one bit short in red", Rgb(191, 220, 192), false},
      {"one bit short in green", Rgb(192, 219, 192), false},
      {"bits beyond the key", Rgb(0xC1, 0xDE, 0xC3), true},  // 193, 222, 195
      {"light grey", Rgb(230, 230, 230), false},             // 230 & 220 = 196
      {"black", Rgb(0, 0, 0), false},
      {"green of the emblem", Rgb(0x2C, 0x8F, 0x3C), false},
      {"transparent white", Rgb(255, 255, 255, 0), true},    // alpha plays no part
      {"opaque black with no alpha", Rgb(0, 0, 0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsCutOut(c.pixel), c.cut);
  }
}

// Traced case: {W, G, G, G, W, W} at width 3 gives rows {W, G, G} and {G, W, W}. That yields a run
// of 2 from column 1 in row 0 and a run of 1 from column 0 in row 1. A short last row is still
// read, and a width of 0 gives no runs.
TEST(SplashShape, PixelsKeptBecomeRunsRowByRow) {
  constexpr std::uint32_t W = Rgb(255, 255, 255);
  constexpr std::uint32_t G = Rgb(0, 128, 0);
  const struct {
    const char* name;
    std::vector<std::uint32_t> pixels;
    int width;
    std::vector<ShapeRun> runs;
  } cases[] = {
      {"nothing kept", {W, W, W, W}, 2, {}},
      {"everything kept", {G, G, G, G, G, G}, 3, {{0, 0, 3}, {1, 0, 3}}},
      {"two runs in a row", {G, W, G, G, W}, 5, {{0, 0, 1}, {0, 2, 2}}},
      {"a run ends at the row's end, not beyond", {W, G, G, G, W, W}, 3, {{0, 1, 2}, {1, 0, 1}}},
      {"a disc", {W, G, W, G, G, G, W, G, W}, 3, {{0, 1, 1}, {1, 0, 3}, {2, 1, 1}}},
      {"a last row cut short", {G, G, W, G}, 3, {{0, 0, 2}, {1, 0, 1}}},
      {"no pixels", {}, 4, {}},
      {"no width", {G, G}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShapeRuns(c.pixels, c.width), c.runs);
  }
}

}  // namespace
}  // namespace vostrel
