/*
 * Tests PluginFile, which holds the keys of a plugin's [Plugin] section. It is read from a path
 * (with a ReadStatus) or built from text by FromText, and it answers Multi, the per-change texts
 * from changeTexts, the sorted numbered change indices and plain key lookups through value. Each
 * test is a table of cases run in a loop, with SCOPED_TRACE naming the failing row. File cases
 * write into a TempFolder, and sparse files reach large sizes without writing their bytes.
 */
#include "engine/plugin_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include "tests/support/fifo.h"
#endif
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/troubled_reads.h"
#include "text/hex.h"

namespace vostrel {
namespace {

// The table shows how Multi is read. Blanks, a leading sign and quotes are allowed. Digits are
// read until the first non-digit, so "12abc" gives 12 and "0x10" gives 0. An absent key, an empty
// value or a value with no leading digits gives 0. The key name matches in any case, as "multi=4"
// shows.
TEST(PluginFile, MultiReadsASignedDecimalNumber) {
  struct Case {
    std::string line;  // the Multi line, or none
    std::int32_t multi;
  };
  const Case cases[] = {
      {"Multi=3", 3},     {"", 0},           {"Multi=", 0},          {"Multi=0", 0},
      {"Multi=1", 1},     {"Multi=-4", -4},  {"Multi=abc", 0},       {"Multi=+5", 5},
      {"Multi=12abc", 12}, {"Multi= 7 ", 7}, {"Multi=\"9\"", 9},     {"Multi=2147483647", 2147483647},
      {"Multi=0x10", 0},  {"Multi=- 3", 0},  {"multi=4", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // With the empty case, the section holds no Multi key at all, only the Offset line after it.
    const PluginFile plugin = PluginFile::FromText(test::CrLfLines({"[Plugin]", c.line, "Offset=10"}));
    EXPECT_EQ(plugin.Multi(), c.multi);
  }
}

// changeTexts(i) returns the Offset, SearchData and ReplaceData values with suffix i, or no suffix
// for change 0, exactly as written. HexToInt is applied only here in the test, to show what each
// offset text reads as.
TEST(PluginFile, ChangesUseTheNumberedKeysAndKeepTheirTexts) {
  const PluginFile plugin = PluginFile::FromText(test::CrLfLines({
      "[Plugin]",
      "Multi=3",
      "Offset=1a2b",
      "SearchData=00FF",
      "ReplaceData=0aFf",
      "Offset1=0x1A",
      "SearchData1=12 34",
      "Offset2=123456789",
      "ReplaceData2=AB",
      "Offset12=1A2B zz",
      "SearchData12=CC",
  }));
  struct Expected {
    std::string offsetText;
    std::uint32_t offset;  // the offset text read as hexadecimal
    std::string search;
    std::string replace;
  };
  struct Case {
    std::int32_t index;
    Expected expected;
  };
  // Offset "123456789" has nine hex digits, and the expected 0x23456789 shows only the low 32 bits
  // are kept. "0x1A" reads as 0 because the 'x' stops the digits after the leading 0. In "1A2B
  // zz", reading stops at the blank.
  const Case cases[] = {
      {0, {"1a2b", 0x1A2B, "00FF", "0aFf"}},
      {1, {"0x1A", 0, "12 34", ""}},
      {2, {"123456789", 0x23456789, "", "AB"}},
      {3, {"", 0, "", ""}},  // keys that do not exist read as empty text
      {12, {"1A2B zz", 0x1A2B, "CC", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("change " + std::to_string(c.index));
    const PluginFile::ChangeTexts texts = plugin.changeTexts(c.index);
    EXPECT_EQ(texts.offset, c.expected.offsetText);
    EXPECT_EQ(HexToInt(texts.offset), c.expected.offset);
    EXPECT_EQ(texts.search, c.expected.search);
    EXPECT_EQ(texts.replace, c.expected.replace);
  }
}

// numberedChanges lists each index once, in ascending order, however many of its keys appear:
// three keys give {3, 7}. The suffix must be plain decimal with no leading zero and must fit in
// int32, so 2147483648 is dropped. Unnumbered keys and other key names add nothing.
TEST(PluginFile, NumberedChangesAreTheIndicesOfAnyChangeKeyInOrder) {
  struct Case {
    std::string keys;
    std::vector<std::int32_t> numbered;
  };
  const Case cases[] = {
      {"Offset=1", {}},
      {"Offset1=1", {1}},
      {"SearchData7=AA\r\nOffset3=1\r\nReplaceData3=BB", {3, 7}},
      {"replacedata12=AA", {12}},
      {"Offset05=1", {}},         // not a spelling the runner asks for
      {"Offset1x=1", {}},
      {"Author5=x", {}},
      {"Offset2147483647=1", {2147483647}},
      {"Offset2147483648=1", {}},
      {"Offset99999999999=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(PluginFile::FromText("[Plugin]\r\n" + c.keys + "\r\n").numberedChanges(), c.numbered);
  }
}

// Every failing status leaves the section empty, so every lookup gives empty text or 0. A file
// without [Plugin] still reads as Read, yet has no keys.
TEST(PluginFile, AFileNotReadWholeOrWithoutTheSectionHasNoKeys) {
  test::TempFolder folder;
  const std::string plugin = test::CrLfLines({"[Plugin]", "Author=Somebody", "Multi=3", "Offset=10"});
  const auto good = folder.write("good.vrx", plugin);
  const auto other = folder.write("other.vrx", test::CrLfLines({"[Other]", "Multi=3", "Offset=10"}));
#ifndef _WIN32
  const auto fifo = folder / "pipe.vrx";
  ASSERT_TRUE(test::MakeFifo(fifo));
#endif
  const auto huge = folder / "huge.vrx";
  // A 4 GiB sparse file, 1 shifted left by 32 bytes, lies far past kLargestFile.
  ASSERT_TRUE(test::MakeSparseFile(huge, std::uint64_t{1} << 32));
  const auto overLimit = folder / "over.vrx";
  // One byte past kLargestFile is already TooLarge.
  ASSERT_TRUE(test::MakeSparseFile(overLimit, PluginFile::kLargestFile + 1));
  struct Case {
    std::string name;
    std::filesystem::path path;
    ReadStatus status;
    bool failsPartWay = false;
  };
  const Case cases[] = {
      {"missing file", folder / "missing.vrx", ReadStatus::NotFound},
      {"folder", folder.path(), ReadStatus::Folder},
#ifdef _WIN32
      {"device", "NUL", ReadStatus::NotRegularFile},
#else
      {"named pipe", fifo, ReadStatus::NotRegularFile},
#endif
      {"4 GiB file", huge, ReadStatus::TooLarge},
      {"a byte over the limit", overLimit, ReadStatus::TooLarge},
      {"read fails after the Author line", good, ReadStatus::IoError, true},
      {"no [Plugin] section", other, ReadStatus::Read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<test::TroubledReads> trouble;
    // Here `plugin` is still the text from the earlier line, because the PluginFile of that name
    // is declared on the next line. Reads fail once they reach the offset of "Multi", after the
    // Author line has been read. The empty Author shows that a partly read file keeps nothing. The
    // optional ends the trouble with each loop pass.
    if (c.failsPartWay) trouble.emplace(test::ReadTrouble::FailsAfter, plugin.find("Multi"));
    const PluginFile plugin(c.path);
    EXPECT_EQ(plugin.readStatus(), c.status);
    EXPECT_EQ(plugin.section().keyCount(), 0u);
    EXPECT_EQ(plugin.value("Author"), "");
    EXPECT_EQ(plugin.Multi(), 0);
    const PluginFile::ChangeTexts change = plugin.changeTexts(0);
    EXPECT_EQ(change.offset, "");
    EXPECT_EQ(change.search, "");
    EXPECT_EQ(change.replace, "");
  }
  // With the trouble gone, the same file now reads whole.
  const PluginFile read(good);
  EXPECT_EQ(read.readStatus(), ReadStatus::Read);
  EXPECT_EQ(read.value("Author"), "Somebody");
  EXPECT_EQ(PluginFile::FromText(plugin).readStatus(), ReadStatus::Read);
}

TEST(PluginFile, ABigPluginReadsEveryChange) {
  // Past a megabyte the text and its tables live in large pages.
  constexpr int kChanges = 40000;
  std::string text = "[Plugin]\r\nMulti=" + std::to_string(kChanges) + "\r\n";
  for (int i = 0; i < kChanges; ++i) {
    // Change 0 has no suffix, so suffixes run "", "1", … "39999".
    const std::string suffix = i == 0 ? "" : std::to_string(i);
    char offset[16];
    std::snprintf(offset, sizeof offset, "%08X", i * 16);
    text += "Offset" + suffix + "=" + offset + "\r\nSearchData" + suffix + "=AABBCCDD\r\nReplaceData" + suffix + "=" +
            std::to_string(i) + "\r\n";
  }
  // A second SearchData39999 comes after the first. The expected "AABBCCDD" at that index shows
  // the first one is read.
  text += "SearchData39999=later copy\r\n";
  ASSERT_GT(text.size(), std::size_t{1} << 20);
  test::TempFolder folder;
  const PluginFile plugin(folder.write("big.vrx", text));
  EXPECT_EQ(plugin.Multi(), kChanges);
  // numberedChanges leaves out change 0, so 40000 changes give 39999 indices.
  ASSERT_EQ(plugin.numberedChanges().size(), std::size_t{kChanges - 1});
  EXPECT_EQ(plugin.numberedChanges().back(), kChanges - 1);
  for (const int index : {0, 1, 9, 10, 12345, kChanges - 1}) {
    SCOPED_TRACE(index);
    const PluginFile::ChangeTexts texts = plugin.changeTexts(index);
    EXPECT_EQ(HexToInt(texts.offset), static_cast<std::uint32_t>(index * 16));
    EXPECT_EQ(texts.search, "AABBCCDD");
    EXPECT_EQ(texts.replace, std::to_string(index));
  }
  // Index 40000 has no keys and reads as empty.
  EXPECT_EQ(plugin.changeTexts(kChanges).offset, "");
}

// The section name and key lookups ignore case. Values lose surrounding blanks and quotes. High
// bytes in a file with no byte-order mark come back unchanged.
TEST(PluginFile, FileTextStaysWindows1251Bytes) {
  test::TempFolder folder;
  const auto path = folder.write("p.vrx", test::CrLfLines({"[plugin]", "Author=\xC8\xE2\xE0\xED", "info = \"x\" "}));
  const PluginFile plugin(path);
  EXPECT_EQ(plugin.value("Author"), "\xC8\xE2\xE0\xED");
  EXPECT_EQ(plugin.value("INFO"), "x");
  EXPECT_TRUE(plugin.hasSection());
}

// UTF-8 with a byte-order mark and UTF-16LE read as the same plugin in
// Windows-1251; what the code page cannot hold becomes '?'.
TEST(PluginFile, AByteOrderMarkSaysHowTheTextIsEncoded) {
  const std::string utf16 = test::Utf16LeFile(u"[Plugin]\r\nAuthor=Иван ☃\r\nMulti=2\r\nOffset1=0012AB34\r\n");
  const std::string inCp1251 = "\xC8\xE2\xE0\xED ?";
  struct Case {
    std::string name;
    std::string bytes;
    std::string author;  // as read; empty: no [Plugin] section found
  };
  // A trailing odd byte after UTF-16LE text is dropped without losing the section. A big-endian
  // mark is not decoded, so no section is found, yet the status is still Read.
  const Case cases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF[Plugin]\r\nAuthor=Иван ☃\r\nMulti=2\r\nOffset1=0012AB34\r\n", inCp1251},
      {"UTF-16LE", utf16, inCp1251},
      {"UTF-16LE with a lone last byte", utf16 + "A", inCp1251},
      {"UTF-8 without a mark stays bytes", "[Plugin]\r\nAuthor=Иван ☃\r\nMulti=2\r\nOffset1=0012AB34\r\n",
       "Иван ☃"},
      {"UTF-16 big-endian is not read", std::string("\xFE\xFF\0[\0P", 6), ""},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PluginFile plugin(folder.write("p.vrx", c.bytes));
    EXPECT_EQ(plugin.readStatus(), ReadStatus::Read);
    EXPECT_EQ(plugin.hasSection(), !c.author.empty());
    EXPECT_EQ(plugin.value("Author"), c.author);
    if (plugin.hasSection()) {
      EXPECT_EQ(plugin.Multi(), 2);
      EXPECT_EQ(plugin.changeTexts(1).offset, "0012AB34");
    }
  }
}

}  // namespace
}  // namespace vostrel
