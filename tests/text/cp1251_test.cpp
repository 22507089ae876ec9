#include "text/cp1251.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

std::string ByteName(int byte) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", byte);
  return name;
}

// Splits UTF-8 text into its characters (each one to four bytes).
[[maybe_unused]] std::vector<std::string> Utf8Characters(const std::string& text) {
  std::vector<std::string> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// The system's converter as the reference: each byte of the code page against
// what `iconv -f CP1251 -t UTF-8` makes of it.
TEST(Cp1251, EveryByteConvertsLikeTheSystemIconv) {
  VOSTREL_SKIP_ON_WINDOWS(test::kLinuxReference);
  test::TempFolder folder;
  std::string input;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != 0x98) input += static_cast<char>(byte);
  }
  const auto inputFile = folder.write("cp1251.bin", input);

  const test::ProcessResult iconv = test::RunProcess({"iconv", "-f", "CP1251", "-t", "UTF-8"}, inputFile);
  ASSERT_EQ(iconv.exitCode, 0) << iconv.err;
  const std::vector<std::string> expected = Utf8Characters(iconv.out);
  ASSERT_EQ(expected.size(), input.size()) << "iconv gave one character per byte";

  for (std::size_t i = 0; i < input.size(); ++i) {
    const int byte = static_cast<unsigned char>(input[i]);
    SCOPED_TRACE("byte " + ByteName(byte));
    EXPECT_EQ(Cp1251ToUtf8(std::string(1, input[i])), expected[i]);
  }
  EXPECT_EQ(Cp1251ToUtf8(input), iconv.out);

  // 0x98 is unassigned; the system's iconv may refuse it. We keep it as U+0098.
  const auto oneByte = folder.write("x98.bin", "\x98");
  const test::ProcessResult single = test::RunProcess({"iconv", "-f", "CP1251", "-t", "UTF-8"}, oneByte);
  if (single.exitCode == 0) {
    EXPECT_EQ(Cp1251ToUtf8("\x98"), single.out);
  }
  EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xC2\x98");
}

TEST(Cp1251, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string utf8 = Cp1251ToUtf8(all);
  EXPECT_EQ(Utf8ToCp1251(utf8), all);
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE("byte " + ByteName(byte));
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(std::string(1, static_cast<char>(byte)))),
              std::string(1, static_cast<char>(byte)));
  }
}

TEST(Cp1251, KnownTextsConvertBothWays) {
  struct Case {
    std::string cp1251;
    std::string utf8;
  };
  const Case cases[] = {
      {"Plugin", "Plugin"},
      {"\xC0\xE2\xF2\xEE\xF0", "Автор"},
      {"\xA8\xB8", "Ёё"},
      {"\x88", "€"},
      {"\xB9", "№"},
      {"\xA0", "\xC2\xA0"},  // the no-break space
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
  }
}

TEST(Cp1251, CharactersTheCodePageCannotHoldBecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp1251;
  };
  const Case cases[] = {
      {"日本", "??"},                 // three-byte characters outside the code page
      {"a😀b", "a?b"},               // a four-byte character
      {"\xC3\xA9", "?"},             // é: Latin-1, not in this code page
      {"A\xC3" "B", "A?B"},          // a lead byte without its continuation
      {"A\x80" "B", "A?B"},          // a continuation byte alone
      {"\xFF", "?"},                 // never valid in UTF-8
      {"\xD0", "?"},                 // cut short at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp1251);
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
  }
}

TEST(Cp1251, OverlongAndSurrogateSequencesAreNotReadAsCharacters) {
  // "/" and "А" written with more bytes than needed, and a lone surrogate, are
  // malformed: they must not turn into the characters they seem to encode.
  const std::string cases[] = {"\xC0\xAF", "\xE0\x80\xAF", "\xE0\x90\x90", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
  for (const std::string& text : cases) {
    const std::string converted = Utf8ToCp1251(text);
    SCOPED_TRACE(testing::PrintToString(converted));
    ASSERT_FALSE(converted.empty());
    EXPECT_EQ(converted.find_first_not_of('?'), std::string::npos);
  }
}

}  // namespace
}  // namespace vostrel

namespace vostrel {
namespace {

// A byte-order mark says how a text file is encoded; the text becomes
// Windows-1251 in the same buffer, and the places of the characters it could
// not hold can be had too.
TEST(FileTextToCp1251, FollowsTheByteOrderMark) {
  const auto utf16 = test::Utf16LeFile;
  struct Case {
    std::string name;
    std::string bytes;
    std::string cp1251;
    std::vector<std::size_t> unheld;  // where a '?' stands for a lost character
  };
  const Case cases[] = {
      {"no mark: bytes as they are", "A=\xC8\xE2\r\n", "A=\xC8\xE2\r\n", {}},
      {"no mark, UTF-8 inside", "A=Ив", "A=\xD0\x98\xD0\xB2", {}},
      {"UTF-8 mark", "\xEF\xBB\xBF" "A=Иван №1 €", "A=\xC8\xE2\xE0\xED \xB9\x31 \x88", {}},
      {"UTF-8 mark, character outside the code page", "\xEF\xBB\xBF☃x", "?x", {0}},
      {"UTF-8 mark, malformed byte", "\xEF\xBB\xBF\xC8x", "?x", {0}},
      {"UTF-8 mark, a question mark of its own", "\xEF\xBB\xBF?x☃", "?x?", {2}},
      {"UTF-8 mark only", "\xEF\xBB\xBF", "", {}},
      {"UTF-16LE", utf16(u"[Plugin]\r\nA=Ив"), "[Plugin]\r\nA=\xC8\xE2", {}},
      {"UTF-16LE, pair past U+FFFF", utf16(u"a\U0001F600b"), "a?b", {1}},
      {"UTF-16LE, lone surrogate", utf16(u"a") + std::string("\x00\xD8", 2) + utf16(u"b").substr(2), "a?b", {1}},
      {"UTF-16LE, odd last byte", utf16(u"ab") + "c", "ab?", {2}},
      {"UTF-16LE mark only", "\xFF\xFE", "", {}},
      {"big-endian mark: bytes as they are", "\xFE\xFF" "A", "\xFE\xFF" "A", {}},
      {"mark not at the start", "x\xEF\xBB\xBF", "x\xEF\xBB\xBF", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.bytes;
    text.resize(FileTextToCp1251(text.data(), text.size()));
    EXPECT_EQ(text, c.cp1251);
    std::string again = c.bytes;
    std::vector<std::size_t> unheld;
    again.resize(FileTextToCp1251(again.data(), again.size(), unheld));
    EXPECT_EQ(again, c.cp1251);
    EXPECT_EQ(unheld, c.unheld);
  }
}

}  // namespace
}  // namespace vostrel
