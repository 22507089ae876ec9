#include "text/russian_count.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

// The form follows the last two digits: 11 to 14 take the many form whatever
// their last digit says.
TEST(RussianCount, TheNounFollowsTheLastDigits) {
  struct Case {
    std::uint64_t count;
    const char* expected;
  };
  const Case cases[] = {
      {0, "0 байт"},     {1, "1 байт"},     {2, "2 байта"},     {4, "4 байта"},        {5, "5 байт"},
      {11, "11 байт"},   {12, "12 байт"},   {14, "14 байт"},    {21, "21 байт"},       {22, "22 байта"},
      {101, "101 байт"}, {111, "111 байт"}, {112, "112 байт"},  {1024, "1024 байта"},  {1000000, "1000000 байт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(RussianCount(c.count, kByteNoun), c.expected);
  }
  EXPECT_EQ(RussianCount(1, kCharacterNoun), "1 символ");
  EXPECT_EQ(RussianCount(3, kCharacterNoun), "3 символа");
  EXPECT_EQ(RussianCount(13, kCharacterNoun), "13 символов");
  EXPECT_EQ(RussianCount(31, kSecondNoun), "31 секунда");
}

}  // namespace
}  // namespace vostrel
