#include "hexview/scroll_track.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

// The viewer's bar is 301 pixels tall: the thumb's top travels over 271.
constexpr int kHeight = 301;

TEST(ScrollTrack, ThumbTopFollowsThePosition) {
  const struct {
    std::uint32_t maximum;
    std::uint32_t p;
    int top;
  } cases[] = {
      {0, 0, 10},          // no range: one pixel per step, the thumb at the top
      {271, 0, 10},        // one pixel per row
      {271, 100, 110},
      {271, 271, 281},     // the bottom of the thumb meets the lower arrow
      {6, 1, 55},          // 45.17 pixels per row, rounded
      {6, 6, 281},
      {4096, 2048, 146},   // 0.066 pixels per row: 135.5 rounds up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "M=" << c.maximum << " p=" << c.p);
    EXPECT_EQ(ScrollTrack(kHeight, c.maximum).thumbTop(c.p), c.top);
  }
}

TEST(ScrollTrack, ADraggedThumbGivesTheNearestPositionInRange) {
  const struct {
    std::uint32_t maximum;
    int top;
    std::uint32_t p;
  } cases[] = {
      {271, 110, 100}, {271, -50, 0}, {271, 500, 271}, {6, 32, 0},  // 22 px is 0.49 rows
      {6, 33, 1},      {6, 281, 6},   {0, 200, 0},     {4096, 146, 2056},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "M=" << c.maximum << " top=" << c.top);
    EXPECT_EQ(ScrollTrack(kHeight, c.maximum).positionForThumbTop(c.top), c.p);
  }
}

TEST(ScrollTrack, PartsAlongTheBar) {
  const ScrollTrack track(kHeight, 271);
  const struct {
    int y;
    std::uint32_t p;
    ScrollTrack::Part part;
  } cases[] = {
      {0, 0, ScrollTrack::Part::UpArrow},    {9, 0, ScrollTrack::Part::UpArrow},
      {10, 0, ScrollTrack::Part::Thumb},     {19, 0, ScrollTrack::Part::Thumb},
      {20, 0, ScrollTrack::Part::Track},     {105, 100, ScrollTrack::Part::Track},
      {110, 100, ScrollTrack::Part::Thumb},  {290, 271, ScrollTrack::Part::Thumb},
      {291, 271, ScrollTrack::Part::DownArrow}, {300, 0, ScrollTrack::Part::DownArrow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "y=" << c.y << " p=" << c.p);
    EXPECT_EQ(track.partAt(c.y, c.p), c.part);
  }
}

}  // namespace
}  // namespace vostrel
