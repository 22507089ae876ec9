/*
 * Checks the ASCII helpers. EqualsFolded and LessFolded fold only the letters A to Z onto a to z,
 * and TrimBlanks strips only ASCII whitespace from both ends, so bytes above 0x7F such as 0xA0 and
 * 0xC0 are never folded or trimmed.
 */
#include "text/ascii.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

TEST(Ascii, FoldsAndTrimsOnlyAscii) {
  EXPECT_TRUE(EqualsFolded("OffSet1", "offset1"));
  EXPECT_TRUE(EqualsFolded("[@`{", "[@`{"));
  EXPECT_FALSE(EqualsFolded("[", "{"));  // 0x5B and 0x7B differ by 32 but are no letters
  EXPECT_FALSE(EqualsFolded("@", "`"));
  // 0xC0 and 0xE0 also differ by 32, but folding leaves high bytes as they are, so the two stay
  // unequal.
  EXPECT_FALSE(EqualsFolded("\xC0", "\xE0"));
  EXPECT_FALSE(EqualsFolded("ab", "abc"));
  EXPECT_EQ(TrimBlanks(" \t\r\n\v\fx y \t"), "x y");
  EXPECT_EQ(TrimBlanks("\xA0x\xA0"), "\xA0x\xA0");
  EXPECT_EQ(TrimBlanks("   "), "");
}

TEST(Ascii, OrdersByFoldedBytesThenByBytes) {
  const struct {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"alpha", "Beta", true},  {"Beta", "alpha", false}, {"B", "a", false},
      {"A", "a", true},         {"a", "A", false},         {"a", "a", false},
      {"ab", "ABC", true},      {"_", "a", true},          {"Z", "_", false},  // '_' lies between 'Z' and 'a'
      {"z", "\xC0", true},      {"", "a", true},
  };
  // Ties after folding are broken by the raw bytes: "A" and "a" fold equal, and 'A' (0x41) is
  // below 'a' (0x61), so "A" < "a" holds but not the reverse.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " < " + c.b);
    EXPECT_EQ(LessFolded(c.a, c.b), c.less);
  }
}

}  // namespace
}  // namespace vostrel
