/*
 * Tests the hex helpers. HexToInt reads the leading hex digits of either case into a 32-bit value
 * and stops at the first byte that is not a digit. IntToHex writes upper-case digits, padded with
 * zeros to a minimum width. HexByteCount turns a count of digits into a count of bytes, and
 * AppendHex adds two upper-case digits for each byte.
 */
#include "text/hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vostrel {
namespace {

TEST(HexToInt, ReadsLeadingHexDigitsModulo2To32) {
  struct Case {
    std::string text;
    std::uint32_t expected;
  };
  // Each digit shifts the value left by four bits, so past eight digits the earliest ones fall off
  // the top. "123456789" keeps 0x23456789, and "100000000" leaves 0.
  const Case cases[] = {
      {"", 0},
      {"0", 0},
      {"7", 7},
      {"1a2b", 0x1A2B},
      {"1A2B", 0x1A2B},
      {"aBcDeF", 0xABCDEF},
      {"0012AB34", 0x0012AB34},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"0x1A", 0},        // no prefix: reading stops at 'x'
      {"$1A", 0},
      {" 1A", 0},         // a blank before the digits ends the number at once
      {"1A 2B", 0x1A},
      {"12g4", 0x12},
      {"G1", 0},
      {"123456789", 0x23456789},   // nine digits: the first shifts out
      {"1A2B3C4D5E", 0x2B3C4D5E},
      {"100000000", 0},
      {"\xC0\xC1", 0},     // Cyrillic letters of the code page are no digits
      {"ff\xE0", 0xFF},
      {std::string("1\0" "2", 3), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(HexToInt(c.text), c.expected);
  }
}

TEST(IntToHex, WritesUpperCaseWithAtLeastTheDigitsAsked) {
  struct Case {
    std::uint32_t value;
    int digits;
    std::string expected;
  };
  // The width is only a minimum. 0x12345 asked for 2 digits still gives all five, and 0 asked for
  // 0 digits gives "0".
  const Case cases[] = {
      {0, 8, "00000000"},         {5000000, 8, "004C4B40"}, {16, 8, "00000010"},
      {0xFFFFFFFF, 8, "FFFFFFFF"}, {0xAB, 2, "AB"},          {0x5, 2, "05"},
      {0x12345, 2, "12345"},      {0, 2, "00"},             {0, 0, "0"},
      {0xABC, 0, "ABC"},          {0xdeadbeef, 1, "DEADBEEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value) + ", digits " + std::to_string(c.digits));
    EXPECT_EQ(IntToHex(c.value, c.digits), c.expected);
  }
}

TEST(HexByteCount, RoundsHalfTheLengthToTheEvenNeighbour) {
  struct Case {
    std::size_t length;
    std::size_t bytes;
  };
  // Half the length is rounded to the nearest whole number, with ties going to the even one: 1
  // gives 0.5 and so 0, 3 gives 1.5 and so 2, 5 gives 2.5 and so 2, 7 gives 3.5 and so 4, 4095
  // gives 2047.5 and so 2048.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1},  {3, 2},  {4, 2},    {5, 2},    {6, 3},
                        {7, 4}, {8, 4}, {9, 4},  {11, 6}, {13, 6},   {2046, 1023}, {2047, 1024},
                        {4093, 2046},   {4095, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    EXPECT_EQ(HexByteCount(c.length), c.bytes);
  }
}

TEST(AppendHex, AppendsTwoUpperCaseDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF, 0x10};
  std::string out = "h";
  AppendHex(out, bytes, sizeof bytes);
  EXPECT_EQ(out, "h000FA5FF10");
  // A zero count appends nothing.
  AppendHex(out, bytes, 0);
  EXPECT_EQ(out, "h000FA5FF10");
}

}  // namespace
}  // namespace vostrel
