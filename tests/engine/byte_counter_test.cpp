/*
 * Tests ByteCounter, which tallies bytes across a plugin's changes. notM1 starts a plugin from
 * zero, and doLength counts a search text as half its length. notFound takes back the last count
 * from Patched only, and BytesR returns both totals and clears them.
 */
#include "engine/byte_counter.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel {
namespace {

long long Count(ByteCounter& counter, std::size_t length) { return counter.doLength(std::string(length, 'A')); }

TEST(ByteCounter, CountsPatchedAndTargetBytesFromTheSearchText) {
  ByteCounter counter;
  counter.notM1();
  EXPECT_EQ(Count(counter, 4), 2);
  EXPECT_EQ(Count(counter, 6), 3);
  // Target stays at 2+3=5 while Patched drops to 2.
  counter.notFound();  // takes back the 3 counted last
  const ByteTotals totals = counter.BytesR();
  EXPECT_EQ(totals.Patched, 2);
  EXPECT_EQ(totals.Target, 5);
}

TEST(ByteCounter, RoundsOddLengthsToTheEvenNeighbour) {
  struct Case {
    std::size_t length;
    long long bytes;
  };
  // Half the length, with halves going to the even side: 5 gives 2.5 and counts 2, 7 gives 3.5 and
  // counts 4, 1 gives 0.
  const Case cases[] = {{0, 0}, {1, 0}, {3, 2}, {5, 2}, {7, 4}, {2047, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    ByteCounter counter;
    counter.notM1();
    EXPECT_EQ(Count(counter, c.length), c.bytes);
    EXPECT_EQ(counter.BytesR().Target, c.bytes);
  }
}

TEST(ByteCounter, EachPluginStartsFromNothing) {
  ByteCounter counter;
  counter.notM1();
  Count(counter, 8);
  const ByteTotals first = counter.BytesR();
  EXPECT_EQ(first.Patched, 4);
  EXPECT_EQ(first.Target, 4);

  // BytesR starts again from 0, and so does notM1 after a plugin cut short.
  Count(counter, 2);
  counter.notFound();
  const ByteTotals second = counter.BytesR();
  EXPECT_EQ(second.Patched, 0);
  // The 1 counted after the reset stays in Target though notFound took it from Patched.
  EXPECT_EQ(second.Target, 1);
  Count(counter, 6);
  // notM1 drops the 3 just counted, so nothing carries into the next plugin.
  counter.notM1();
  const ByteTotals nothing = counter.BytesR();
  EXPECT_EQ(nothing.Patched, 0);
  EXPECT_EQ(nothing.Target, 0);
}

}  // namespace
}  // namespace vostrel
