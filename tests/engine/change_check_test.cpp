/*
 * Tests the checks on a change's three texts. CanEverMatch says whether a SearchData text could
 * ever equal the image, CheckChange gives the first ChangeFault of a change's Offset, SearchData
 * and ReplaceData, and FaultWords gives each fault its English words. FaultOf puts key lines into
 * a plugin text and takes change 0 back out through PluginFile::changeTexts. So the section
 * reader's rules (blanks, quotes, NUL cuts, the 2047-character limit) decide what text CheckChange
 * receives. The tables also fix the order in which faults are reported when several are present.
 */
#include "engine/change_check.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

using namespace std::string_literals;

// Change 0 of a plugin made of these key lines, checked as the runner checks it.
ChangeFault FaultOf(const std::string& keys) {
  // The [Plugin] header is put in front because the reader finds no key that comes before any
  // section header.
  const PluginFile plugin = PluginFile::FromText("[Plugin]\r\n" + keys);
  // Index 0 selects the unnumbered keys Offset, SearchData and ReplaceData. The numbered test
  // below shows that index n selects the keys ending in n.
  return CheckChange(plugin.changeTexts(0));
}

// The image reads as upper-case hex text, two digits per byte: nothing else
// can equal it.
TEST(CanEverMatch, OnlyUpperCaseHexDigitsInPairs) {
  struct Case {
    std::string search;
    bool canMatch;
  };
  // Each false row breaks one rule: the text is empty, has lower-case or non-hex letters, has
  // punctuation or a blank, has an odd digit count, has bytes above 0x7F, or has an embedded NUL.
  // The s suffix keeps that NUL, where a char pointer would end the string at it.
  const Case cases[] = {
      {"00FF", true},  {"12AB", true},      {"0123456789ABCDEF", true},
      {"", false},     {"00ff", false},     {"aB", false},
      {"gg", false},   {"GG", false},       {"zz", false},
      {"A-", false},   {"AA BB", false},    {"00FF1", false},
      {"A", false},    {"\xC0\xC1", false}, {"AB\0"s "CD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("SearchData \"" + c.search + "\"");
    EXPECT_EQ(CanEverMatch(c.search), c.canMatch);
  }
}

// CheckChange judges only whether the text can be read as hex of the right shape; whether the
// bytes can match is left to CanEverMatch. So lower case and missing keys pass. In these rows
// ReplaceEmpty comes only where SearchData has text; if both are empty, or SearchData is absent,
// the change passes.
TEST(CheckChange, RefusesMalformedDataAndNothingElse) {
  struct Case {
    std::string name;
    std::string keys;  // the plugin's key lines
    ChangeFault fault;
  };
  // Offset digits are read up to the first non-hex character and leading zeros don't count. So
  // 000012340, with nine characters but five significant digits, passes, while 100012340 keeps all
  // nine and is refused. 0x1A reads as 0 and stops at the x, and "1A 2B" stops at the blank.
  const Case cases[] = {
      {"well-formed", "Offset=0012AB34\r\nSearchData=12AB\r\nReplaceData=9000\r\n", ChangeFault::None},
      {"lower case anywhere", "Offset=0012ab34\r\nSearchData=12ab\r\nReplaceData=0aFf\r\n", ChangeFault::None},
      {"every key missing", "", ChangeFault::None},
      {"both texts empty", "Offset=10\r\nSearchData=\r\nReplaceData=\r\n", ChangeFault::None},
      {"search text missing", "Offset=10\r\nReplaceData=AB\r\n", ChangeFault::None},
      {"nine digits, eight significant", "Offset=000012340\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::None},
      {"offset text after its digits", "Offset=1A 2B\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::None},
      {"offset with a prefix", "Offset=0x1A\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::None},
      {"nine significant digits", "Offset=100012340\r\nSearchData=AB\r\nReplaceData=CD\r\n",
       ChangeFault::OffsetTooLong},
      // An Offset that does not start with a hex digit would read as 0.
      {"offset not a number", "Offset=G\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::OffsetNotHex},
      {"offset with a minus sign", "Offset=-1\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::OffsetNotHex},
      {"offset with a plus sign", "Offset=+1\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::OffsetNotHex},
      {"offset after a dollar sign", "Offset=$1A\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::OffsetNotHex},
      {"offset after a no-break space", "Offset=\xA0" "40\r\nSearchData=AB\r\nReplaceData=CD\r\n",
       ChangeFault::OffsetNotHex},
      {"a blank kept inside quotes", "Offset=\" 40\"\r\nSearchData=AB\r\nReplaceData=CD\r\n",
       ChangeFault::OffsetNotHex},
      {"offset not hex without data", "Offset=G\r\n", ChangeFault::OffsetNotHex},
      // The reader takes blanks and quotes off first; lower case is hex.
      {"blanks around the offset", "Offset =  40 \r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::None},
      {"offset in quotes", "Offset=\"40\"\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::None},
      {"offset in lower case", "Offset=ff\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::None},
      {"a blank and more digits", "Offset=0 12340\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::None},
      {"empty offset", "Offset=\r\nSearchData=AB\r\nReplaceData=CD\r\n", ChangeFault::None},
      {"typo in ReplaceData", "Offset=10\r\nSearchData=AABB\r\nReplaceData=GGHHXXYY\r\n", ChangeFault::ReplaceNotHex},
      {"odd ReplaceData", "Offset=10\r\nSearchData=AABB\r\nReplaceData=AABBC\r\n", ChangeFault::ReplaceOddLength},
      {"NUL in SearchData", "Offset=10\r\nSearchData=AABB\0CCDD\r\nReplaceData=11223344\r\n"s,
       ChangeFault::SearchNotHex},
      {"NUL at the end of ReplaceData", "Offset=10\r\nSearchData=AABB\r\nReplaceData=1122\0\r\n"s,
       ChangeFault::ReplaceNotHex},
      {"NUL in the key name: another key", "Offset=10\r\nSearchData=AABB\r\nReplace\0Data=1122\r\n"s,
       ChangeFault::ReplaceEmpty},
      {"blank inside SearchData", "Offset=10\r\nSearchData=AA BB\r\nReplaceData=1122\r\n", ChangeFault::SearchNotHex},
      {"odd SearchData", "Offset=10\r\nSearchData=AABBC\r\nReplaceData=112233\r\n", ChangeFault::SearchOddLength},
      {"empty ReplaceData", "Offset=10\r\nSearchData=AABB\r\nReplaceData=\r\n", ChangeFault::ReplaceEmpty},
      {"missing ReplaceData", "Offset=10\r\nSearchData=AABB\r\n", ChangeFault::ReplaceEmpty},
      {"odd ReplaceData without SearchData", "Offset=10\r\nReplaceData=ABC\r\n", ChangeFault::ReplaceOddLength},
      // Several faults: the offset comes first, then SearchData, then ReplaceData.
      {"every fault at once", "Offset=123456789\r\nSearchData=X\r\nReplaceData=\r\n", ChangeFault::OffsetTooLong},
      {"offset not hex before the data", "Offset=G\r\nSearchData=X\r\nReplaceData=\r\n", ChangeFault::OffsetNotHex},
      {"SearchData before ReplaceData", "Offset=10\r\nSearchData=ABC\r\nReplaceData=G\r\n",
       ChangeFault::SearchOddLength},
      // A value cut at 2047 characters has odd length.
      {"ReplaceData of 2048 characters", "Offset=10\r\nSearchData=AB\r\nReplaceData=" + std::string(2048, 'A') + "\r\n",
       ChangeFault::ReplaceOddLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FaultOf builds a new plugin for each row, so no row sees another row's keys.
    EXPECT_EQ(FaultOf(c.keys), c.fault);
  }
}

// Multi=3 covers changes 0 to 2. Change 3 is asked for anyway, to show that an index with no keys
// checks as None, the same as an empty key list.
TEST(CheckChange, NumberedChangesAreCheckedByTheSameRule) {
  // SearchData1 holds a NUL, kept by the s suffix. The reader cuts the value there, yet the change
  // is still refused as SearchNotHex, even though the text before the NUL, AB, would pass on its
  // own.
  const PluginFile plugin = PluginFile::FromText(
      "[Plugin]\r\nMulti=3\r\nOffset=10\r\nSearchData=AB\r\nReplaceData=CD\r\n"
      "Offset1=10\r\nSearchData1=AB\0CD\r\nReplaceData1=CDEF\r\n"
      "Offset2=10\r\nSearchData2=AB\r\nReplaceData2=CDE\r\n"s);
  EXPECT_EQ(CheckChange(plugin.changeTexts(0)), ChangeFault::None);
  EXPECT_EQ(CheckChange(plugin.changeTexts(1)), ChangeFault::SearchNotHex);
  EXPECT_EQ(CheckChange(plugin.changeTexts(2)), ChangeFault::ReplaceOddLength);
  EXPECT_EQ(CheckChange(plugin.changeTexts(3)), ChangeFault::None);  // no keys at all
}

// The set drops duplicates, so matching it against seven distinct strings shows that no two of the
// seven faults share their words.
TEST(CheckChange, EachFaultHasWordsOfItsOwn) {
  std::set<std::string> words;
  for (const ChangeFault fault : {ChangeFault::OffsetTooLong, ChangeFault::OffsetNotHex, ChangeFault::SearchNotHex,
                                  ChangeFault::SearchOddLength, ChangeFault::ReplaceNotHex, ChangeFault::ReplaceOddLength,
                                  ChangeFault::ReplaceEmpty}) {
    words.insert(std::string(FaultWords(fault)));
  }
  EXPECT_EQ(words, (std::set<std::string>{"Offset over 8 digits", "Offset not hex", "SearchData not hex",
                                          "SearchData odd length", "ReplaceData not hex", "ReplaceData odd length",
                                          "ReplaceData empty"}));
  EXPECT_EQ(FaultWords(ChangeFault::None), "");
}

}  // namespace
}  // namespace vostrel
