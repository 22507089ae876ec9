/*
 * Tests IniSection, a reader of one named section of INI text. Keys and sections match with ASCII
 * case folded and blanks trimmed, one pair of matching quotes is taken off a value, the first
 * occurrence of a key wins, a NUL ends a name or value, and values stop at 2047 characters. The
 * kReaderCases table is run through a plain section and through one built from LargeString with
 * numbered bases, whose keys such as Offset12 are looked up by base and index. Later tests check
 * that both paths agree in any key order and for far indices, and that lineOf returns the stored
 * line a value came from.
 */
#include "engine/ini_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vostrel {
namespace {

using namespace std::string_literals;

// The text of a value looked up, or "absent".
std::string Text(const std::optional<IniSection::Value>& value) {
  // Turning an absent value into the word "absent" lets two lookups be compared as strings, and
  // keeps an absent key apart from a present key whose value is empty.
  return value ? std::string(value->text) : std::string("absent");
}

// One row per reader rule. The same rows drive the plain test, the numbered test and the lineOf
// test, so a rule added here is checked on every path.
struct ReaderCase {
  std::string name;
  std::string text;     // the file as stored
  std::string section;  // the section asked for
  std::string key;
  // An empty string and nullopt differ: a key with no value, as in the row where a line has no
  // '=', reads as the empty string.
  std::optional<std::string> value;  // nothing: the key is absent
};

// The reader's rules, one file text each.
const ReaderCase kReaderCases[] = {
    {"plain key", "[Plugin]\r\nAuthor=Ivan\r\n", "Plugin", "Author", "Ivan"},
    {"no line end at the end", "[Plugin]\r\nAuthor=Ivan", "Plugin", "Author", "Ivan"},
    {"runner's section name with a blank", "[Plugin]\r\nOffset=10\r\n", " Plugin", "Offset", "10"},
    {"section case and blanks inside brackets", "[  pLUGIN \t]\r\nOffset=10\r\n", " Plugin", "Offset", "10"},
    {"header indented", "   [Plugin]\r\nA=1\r\n", "Plugin", "A", "1"},
    {"header without closing bracket", "[Plugin\r\nA=1\r\n", "Plugin", "A", "1"},
    {"text after the closing bracket", "[Plugin] trailing\r\nA=1\r\n", "Plugin", "A", "1"},
    {"key case", "[Plugin]\r\nAUTHOR=Ivan\r\n", "Plugin", "author", "Ivan"},
    {"blanks around key, '=' and value", "[Plugin]\r\n  author \t=   Ivan Petrov  \t\r\n", "Plugin", "Author",
     "Ivan Petrov"},
    {"blanks around the asked key", "[Plugin]\r\nAuthor=Ivan\r\n", "Plugin", " Author ", "Ivan"},
    {"double quotes", "[Plugin]\r\nAuthor=\"Ivan\"\r\n", "Plugin", "Author", "Ivan"},
    {"single quotes", "[Plugin]\r\nAuthor='Ivan'\r\n", "Plugin", "Author", "Ivan"},
    {"quotes keep inner blanks", "[Plugin]\r\nAuthor= \" Ivan \" \r\n", "Plugin", "Author", " Ivan "},
    {"empty quotes", "[Plugin]\r\nAuthor=\"\"\r\n", "Plugin", "Author", ""},
    {"unmatched quotes stay", "[Plugin]\r\nAuthor=\"Ivan'\r\n", "Plugin", "Author", "\"Ivan'"},
    {"one quote stays", "[Plugin]\r\nAuthor=\"\r\n", "Plugin", "Author", "\""},
    {"quote inside stays", "[Plugin]\r\nAuthor=I\"van\"\r\n", "Plugin", "Author", "I\"van\""},
    {"empty value", "[Plugin]\r\nAuthor=\r\n", "Plugin", "Author", ""},
    {"second '=' belongs to the value", "[Plugin]\r\nA=b=c\r\n", "Plugin", "A", "b=c"},
    {"line without '=' is a key", "[Plugin]\r\n  Flag  \r\n", "Plugin", "Flag", ""},
    {"absent key", "[Plugin]\r\nA=1\r\n", "Plugin", "B", std::nullopt},
    {"absent section", "[Other]\r\nA=1\r\n", "Plugin", "A", std::nullopt},
    {"key before any section", "A=1\r\n[Plugin]\r\nB=2\r\n", "Plugin", "A", std::nullopt},
    {"key of another section", "[Plugin]\r\nB=2\r\n[Other]\r\nA=1\r\n", "Plugin", "A", std::nullopt},
    {"other section before", "[Other]\r\nA=9\r\n[Plugin]\r\nA=1\r\n", "Plugin", "A", "1"},
    {"first occurrence wins", "[Plugin]\r\nA=1\r\nA=2\r\n", "Plugin", "A", "1"},
    {"first occurrence wins across case", "[Plugin]\r\nmulti=2\r\nMULTI=5\r\n", "Plugin", "Multi", "2"},
    {"only the first section of the name", "[Plugin]\r\nA=1\r\n[Other]\r\n[plugin]\r\nB=2\r\n", "Plugin", "B",
     std::nullopt},
    {"';' is ordinary in a value", "[Plugin]\r\nA=x;y#z\r\n", "Plugin", "A", "x;y#z"},
    {"';' line is a key", "[Plugin]\r\n;A=1\r\n", "Plugin", ";A", "1"},
    {"';' line is no comment", "[Plugin]\r\n;A=1\r\n", "Plugin", "A", std::nullopt},
    {"'#' line is a key", "[Plugin]\r\n#A=1\r\n", "Plugin", "#A", "1"},
    {"CR alone ends lines", "[Plugin]\rA=1\rB=2\r", "Plugin", "B", "2"},
    {"LF alone ends lines", "[Plugin]\nA=1\nB=2\n", "Plugin", "B", "2"},
    {"mixed line ends", "[Plugin]\nA=1\r\n\r\nB=2\rC=3", "Plugin", "C", "3"},
    {"blank lines skipped", "\r\n\r\n[Plugin]\r\n\r\n   \r\nA=1\r\n", "Plugin", "A", "1"},
    {"numbered key", "[Plugin]\r\nOffset=1\r\nOffset12=C\r\nOffset1=B\r\n", "Plugin", "Offset12", "C"},
    {"numbered key case", "[Plugin]\r\nSEARCHDATA1=AB\r\n", "Plugin", "SearchData1", "AB"},
    {"numbered key is not its base", "[Plugin]\r\nOffset1=B\r\n", "Plugin", "Offset", std::nullopt},
    // Only the ASCII letters fold: the Cyrillic key and section stay as written.
    {"Cyrillic key upper/lower", "[Plugin]\r\n\xCA\xEB\xFE\xF7=1\r\n", "Plugin", "\xEA\xEB\xFE\xF7", std::nullopt},
    {"Cyrillic key exact", "[Plugin]\r\n\xCA\xEB\xFE\xF7=1\r\n", "Plugin", "\xCA\xEB\xFE\xF7", "1"},
    {"Cyrillic section upper/lower", "[\xD0\xE0\xE7\xE4\xE5\xEB]\r\nA=1\r\n", "\xF0\xE0\xE7\xE4\xE5\xEB", "A",
     std::nullopt},
    {"Cyrillic value kept", "[Plugin]\r\nAuthor=\xC8\xE2\xE0\xED\r\n", "Plugin", "Author", "\xC8\xE2\xE0\xED"},
    // The no-break space 0xA0 is not a blank.
    {"0xA0 around a value", "[Plugin]\r\nAuthor=\xA0Ivan\xA0\r\n", "Plugin", "Author", "\xA0Ivan\xA0"},
    {"0xA0 before a key", "[Plugin]\r\n\xA0" "Author=Ivan\r\n", "Plugin", "Author", std::nullopt},
    {"0xA0 in a section name", "[\xA0Plugin]\r\nA=1\r\n", "Plugin", "A", std::nullopt},
    // A NUL ends a name or a value.
    {"NUL in a value", "[Plugin]\r\nAuthor=Iv\0an\r\n"s, "Plugin", "Author", "Iv"},
    {"NUL in a key name", "[Plugin]\r\nAuth\0or=x\r\n"s, "Plugin", "Auth", "x"},
    {"NUL after a section name", "[Plugin\0junk]\r\nA=1\r\n"s, "Plugin", "A", "1"},
    {"NUL line does not end the file", "[Plugin]\r\n\0\r\nA=1\r\n"s, "Plugin", "A", "1"},
    // The 2047 limit.
    {"value of 2047 characters", "[Plugin]\r\nD=" + std::string(2047, 'A') + "\r\n", "Plugin", "D",
     std::string(2047, 'A')},
    {"value of 2048 characters", "[Plugin]\r\nD=" + std::string(2047, 'A') + "B\r\n", "Plugin", "D",
     std::string(2047, 'A')},
    {"value of 5000 characters", "[Plugin]\r\nD=" + std::string(5000, 'C') + "\r\nE=1\r\n", "Plugin", "D",
     std::string(2047, 'C')},
    {"key after a long value", "[Plugin]\r\nD=" + std::string(5000, 'C') + "\r\nE=1\r\n", "Plugin", "E", "1"},
};

// find and value are both checked. find tells an absent key from an empty value, while value gives
// empty text for an absent key and so cannot.
TEST(IniSection, ReadsLikeTheProfileRoutines) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.name);
    // The asked section name is trimmed and case-folded too, which is why " Plugin" matches "[
    // pLUGIN \t]".
    const IniSection section(c.text, c.section);
    const auto found = section.find(c.key);
    EXPECT_EQ(found.has_value(), c.value.has_value());
    if (found && c.value) {
      EXPECT_EQ(std::string(*found), *c.value);
    }
    EXPECT_EQ(std::string(section.value(c.key)), c.value.value_or(""));
  }
}

// Keys of numbered bases live in a table by index; every rule must read the
// same there. The cases' keys include these bases.
const IniSection::NumberedBases kBases = {"A", "Offset", "SearchData"};

// With LargeString and kBases, keys such as Offset12, SearchData1 and A1 go to the numbered store,
// and every row must read exactly as it does in the plain test.
TEST(IniSection, ReadsNumberedKeysByTheSameRules) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.name);
    const IniSection section(LargeString(c.text), c.section, kBases);
    const auto found = section.find(c.key);
    EXPECT_EQ(found.has_value(), c.value.has_value());
    EXPECT_EQ(std::string(section.value(c.key)), c.value.value_or(""));
  }
  struct Case {
    std::string text;
    std::string key;
    std::optional<std::string> value;
  };
  // A number counts as an index only if it has no leading zero and nothing after it. So A01 and
  // A1x stay ordinary keys, and A01 is not found as A1. A0 and very large numbers still read back
  // by their full name, whichever store holds them. The NUL row reads its key as Offs.
  const Case cases[] = {
      {"A1=x\r\na1=y\r\n", "A1", "x"},
      {"A1=x\r\n", " a1 ", "x"},
      {"A12=x\r\n", "A1", std::nullopt},
      {"A01=x\r\n", "A01", "x"},  // a leading zero makes an ordinary key
      {"A01=x\r\n", "A1", std::nullopt},
      {"A0=x\r\n", "A0", "x"},
      {"A1x=x\r\n", "A1x", "x"},
      {"A2147483647=x\r\n", "A2147483647", "x"},
      {"A2147483648=x\r\n", "A2147483648", "x"},
      {"A99999999999=x\r\n", "A99999999999", "x"},
      {"Offset3=x\r\nSearchData3=y\r\n", "SearchData3", "y"},
      {"Offset3\r\n", "Offset3", ""},
      {"Offset3=\"q\"\r\n", "Offset3", "q"},
      {"Offs\0et3=x\r\n"s, "Offs", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each row gets a [Plugin] header so that its keys sit in the section asked for.
    const IniSection section(LargeString("[Plugin]\r\n" + c.text), "Plugin", kBases);
    const auto found = section.find(c.key);
    EXPECT_EQ(found.has_value(), c.value.has_value());
    EXPECT_EQ(std::string(section.value(c.key)), c.value.value_or(""));
  }
}

TEST(IniSection, TheFirstOccurrenceOfANumberedKeyWinsWhereverItIsKept) {
  // A far index comes first; once later keys have grown the table past it, a
  // second copy lands in the table and must not win.
  std::string text = "[Plugin]\r\nOffset5000=first\r\nOffset900000=far\r\n";
  // Index 5000 of Offset is first given before the loop, then inside it, then once more after it,
  // and SearchData7 is given twice. Counted once each, the keys are 6000 Offset, 6000 SearchData
  // and Offset900000, which is 12001.
  for (int i = 1; i <= 6000; ++i) {
    text += "Offset" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    text += "SearchData" + std::to_string(i) + "=S" + std::to_string(i) + "\r\n";
  }
  // These repeats come after the loop has grown the table past 5000 and 7, so they reach the
  // table's own slots, where the earlier value must still win.
  text += "Offset5000=second\r\nSearchData7=again\r\n";
  const IniSection section(LargeString(text), "Plugin", kBases);
  EXPECT_EQ(section.value("Offset5000"), "first");
  // lookupNumbered takes the base's position in kBases, so 1 is Offset and 2 is SearchData.
  EXPECT_EQ(Text(section.lookupNumbered(1, 5000)), "first");
  EXPECT_EQ(section.value("offset900000"), "far");
  EXPECT_EQ(Text(section.lookupNumbered(1, 900000)), "far");
  // No Offset6001 was written, because the loop stops at 6000.
  EXPECT_EQ(Text(section.lookupNumbered(1, 6001)), "absent");
  EXPECT_EQ(Text(section.lookupNumbered(2, 7)), "S7");
  EXPECT_EQ(section.value("SEARCHDATA4321"), "S4321");
  // Base 0 is A, and this text has no A1.
  EXPECT_EQ(Text(section.lookupNumbered(0, 1)), "absent");
  EXPECT_EQ(section.keyCount(), 12001u);

  std::vector<std::int32_t> indices;
  // The walk's output is sorted and deduplicated, so only distinct indices are counted, whatever
  // repeats the walk yields across bases.
  section.forEachNumberedIndex([&](std::int32_t index) { indices.push_back(index); });
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  // The distinct indices are 1 to 6000 plus 900000, 6001 in all. In sorted order, position 5999
  // holds 6000 and the last holds 900000.
  ASSERT_EQ(indices.size(), 6001u);
  EXPECT_EQ(indices.front(), 1);
  EXPECT_EQ(indices[5999], 6000);
  EXPECT_EQ(indices.back(), 900000);
}

// Whatever the order of the numbered keys, each reads as the plain map reads
// it: the first occurrence wins, far indices included.
TEST(IniSection, NumberedKeysReadAlikeInAnyOrder) {
  const auto line = [](std::string_view base, int index, std::string_view value) {
    return std::string(base) + std::to_string(index) + "=" + std::string(value) + "\r\n";
  };
  std::string ascending = "[Plugin]\r\n";
  std::string descending = "[Plugin]\r\n";
  constexpr int kLast = 5000;
  for (int i = 1; i <= kLast; ++i) {
    ascending += line("Offset", i, std::to_string(i)) + line("SearchData", i, "S" + std::to_string(i));
    // j runs from 5000 down to 1 while i runs up, so descending writes the same keys in reverse
    // order.
    const int j = kLast + 1 - i;
    descending += line("Offset", j, std::to_string(j)) + line("SearchData", j, "S" + std::to_string(j));
  }
  // The tail repeats Offset7, adds index 2000000000, adds a key of base A and adds SearchData5010
  // beyond the loop. Its position decides whether Offset7 first reads 7 or "later copy".
  const std::string tail = line("Offset", 7, "later copy") + line("Offset", 2000000000, "far") +
                           line("A", 3, "x") + line("SearchData", kLast + 10, "past the last");
  // In the third order the tail comes first, so its Offset7 is the first occurrence and must win
  // in both readers.
  for (const std::string& text : {ascending + tail, descending + tail, tail + descending}) {
    SCOPED_TRACE(text.substr(10, 40));
    const IniSection numbered(LargeString(text), "Plugin", kBases);
    // The plain reader, built without bases, is the reference that every numbered lookup must
    // match.
    const IniSection plain(text, "Plugin");
    EXPECT_EQ(numbered.keyCount(), plain.keyCount());
    for (const int index : {1, 2, 7, 999, 2500, kLast - 1, kLast, kLast + 10, 2000000000}) {
      SCOPED_TRACE(index);
      for (std::size_t which = 0; which < kBases.size(); ++which) {
        const std::string key = std::string(kBases[which]) + std::to_string(index);
        // Base A is tried too. None of the listed indices has an A key, so those lookups must be
        // absent on both sides.
        EXPECT_EQ(Text(numbered.lookupNumbered(which, index)), Text(plain.lookup(key)));
        EXPECT_EQ(numbered.find(key), plain.find(key));
      }
    }
  }
}

TEST(IniSection, SaysWhenANulCutAValue) {
  // cutAtNul is set only when a NUL ended the value early. B counts as cut even though only a
  // blank came before its NUL. D has its NUL in the key name, so its value 4 is whole.
  const std::string text = "[Plugin]\r\nA=1\0junk\r\nB=2 \0\r\nC=3\r\nD\0=4\r\nOffset1=5\0\r\nOffset2=6\r\n"s;
  const IniSection section(LargeString(text), "Plugin", kBases);
  struct Case {
    std::string key;
    std::string value;
    bool cut;
  };
  const Case cases[] = {
      {"A", "1", true}, {"B", "2", true}, {"C", "3", false}, {"D", "4", false}, {"Offset1", "5", true},
      {"Offset2", "6", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const auto value = section.lookup(c.key);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->text, c.value);
    EXPECT_EQ(value->cutAtNul, c.cut);
  }
  // The flag is kept on the numbered path too.
  EXPECT_TRUE(section.lookupNumbered(1, 1)->cutAtNul);
  EXPECT_FALSE(section.lookupNumbered(1, 2)->cutAtNul);
}

// The line a value was read from, read again on its own, gives that value:
// whatever the rules took off it is still there.
TEST(IniSection, GivesTheLineAValueWasReadFrom) {
  for (const bool numbered : {false, true}) {
    for (const ReaderCase& c : kReaderCases) {
      SCOPED_TRACE(c.name);
      // An empty NumberedBases makes the section plain, so each row is checked in both stores.
      const IniSection section(LargeString(c.text), c.section, numbered ? kBases : IniSection::NumberedBases{});
      const auto value = section.lookup(c.key);
      if (!value) continue;
      const std::string_view line = section.lineOf(*value);
      // The returned line carries no line end.
      EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
      // Reading the line again under a new header must give the same value. This shows the raw
      // line still holds the blanks, quotes and text after a NUL that the lookup took off.
      const IniSection alone("[x]\r\n" + std::string(line), "x");
      EXPECT_EQ(Text(alone.lookup(c.key)), *c.value) << line;
    }
  }
  struct Case {
    std::string text;
    std::string key;
    std::string line;
  };
  // The raw line keeps blanks, tabs, quotes and the text after a NUL. For a repeated key it is the
  // first such line, and a last line with no line end runs to the end of the text.
  const Case cases[] = {
      {"[Plugin]\r\n  offset \t=  \" 10 \"  \t\r\n", "Offset", "  offset \t=  \" 10 \"  \t"},
      {"[Plugin]\r\nSearchData1=AA\0FF\r\n"s, "SearchData1", "SearchData1=AA\0FF"s},
      {"[Plugin]\rOffset2\rA=1", "Offset2", "Offset2"},
      {"[Plugin]\nOffset=1\nOffset=2\n", "Offset", "Offset=1"},
      {"[Plugin]\r\nA=", "A", "A="},
      {"[Plugin]\r\nA= \r\n", "A", "A= "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const IniSection section(LargeString(c.text), "Plugin", kBases);
    EXPECT_EQ(section.lineOf(*section.lookup(c.key)), c.line);
  }
  const IniSection other("[Plugin]\r\nA=1\r\n", "Plugin");
  // lineOf gives empty text for a value that another IniSection returned, even when that section
  // was built from identical text.
  EXPECT_EQ(IniSection("[Plugin]\r\nA=1\r\n", "Plugin").lineOf(*other.lookup("A")), "") << "not its value";
}

// found is true when a header matches the name, whatever keys follow it. A key named Plugin does
// not count, a header with no keys does, and a default-built section is not found and reads every
// key as empty.
TEST(IniSection, TellsWhetherTheSectionWasFound) {
  EXPECT_TRUE(IniSection("[ plugin ]\r\n", " Plugin").found());
  EXPECT_TRUE(IniSection("[Other]\r\nA=1\r\n[Plugin]", "Plugin").found());
  EXPECT_FALSE(IniSection("[Other]\r\nPlugin=1\r\n", "Plugin").found());
  EXPECT_FALSE(IniSection("", "Plugin").found());
  EXPECT_FALSE(IniSection().found());
  EXPECT_EQ(IniSection().value("A"), "");
  // The second A is a repeat, and b, a line without '=', is a key, so the count is 2.
  EXPECT_EQ(IniSection("[Plugin]\r\nA=1\r\nb\r\nA=2\r\n", "Plugin").keyCount(), 2u);
}

}  // namespace
}  // namespace vostrel
