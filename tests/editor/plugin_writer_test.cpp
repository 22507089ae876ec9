/*
 * Tests that the editor's writer turns the twelve field texts into plugin bytes, and that it saves
 * those bytes to a path. The expected bytes pin the order of the keys and where the ten or
 * fourteen lines end. A save reports success as an empty string and failure as a message. The last
 * test writes a file and reads it back through PluginFile, so writer and reader are checked
 * against each other.
 */
#include "editor/plugin_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/plugin_file.h"
#include "tests/support/temp_folder.h"
#include "text/cp1251.h"
#include "text/hex.h"

namespace vostrel {
namespace {

// Gives each field its 1-based row number, "v1" to "v12", so the expected bytes show which field
// went under which key.
EditorTexts Filled() {
  EditorTexts texts;
  for (std::size_t row = 0; row < texts.size(); ++row) texts[row] = "v" + std::to_string(row + 1);
  return texts;
}

TEST(PluginWriter, WritesTheTenOrFourteenLinesAsTyped) {
  struct Case {
    const char* name;
    EditorTexts texts;
    bool secondChange;
    std::string bytes;
  };
  EditorTexts blanks{};
  blanks[0] = "  Иван ";                 // blanks kept, Cyrillic in Windows-1251
  blanks[2] = "\"quoted\" = ;x";         // nothing quoted or escaped
  blanks[3] = "snowman \u2603 and \u20AC";  // a character the code page lacks becomes '?'
  blanks[6] = "0012ab3";                 // odd length and lower case, as typed
  // With secondChange set, Multi=2 and the three numbered keys are added from rows 10 to 12.
  // Without it, those rows are dropped even when they are filled. U+20AC becomes the single byte
  // 0x88.
  const Case cases[] = {
      {"all empty", EditorTexts{}, false,
       "[Plugin]\r\nAuthor=\r\nPorted=\r\ninfo=\r\nDescription=\r\nphone=\r\nrevision=\r\nOffset=\r\nSearchData=\r\n"
       "ReplaceData=\r\n"},
      {"second change", Filled(), true,
       "[Plugin]\r\nAuthor=v1\r\nPorted=v2\r\ninfo=v3\r\nDescription=v4\r\nphone=v5\r\nrevision=v6\r\nOffset=v7\r\n"
       "SearchData=v8\r\nReplaceData=v9\r\nMulti=2\r\nOffset1=v10\r\nSearchData1=v11\r\nReplaceData1=v12\r\n"},
      {"second change hidden", Filled(), false,
       "[Plugin]\r\nAuthor=v1\r\nPorted=v2\r\ninfo=v3\r\nDescription=v4\r\nphone=v5\r\nrevision=v6\r\nOffset=v7\r\n"
       "SearchData=v8\r\nReplaceData=v9\r\n"},
      {"texts as typed", blanks, false,
       "[Plugin]\r\nAuthor=  \xC8\xE2\xE0\xED \r\nPorted=\r\ninfo=\"quoted\" = ;x\r\n"
       "Description=snowman ? and \x88\r\nphone=\r\nrevision=\r\nOffset=0012ab3\r\nSearchData=\r\nReplaceData=\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PluginFileBytes(c.texts, c.secondChange), c.bytes);
  }
  // The header line plus nine keys gives 10 lines, and Multi and three numbered keys make 14.
  EXPECT_EQ(PluginLines(Filled(), true).size(), 14u);
  EXPECT_EQ(PluginLines(Filled(), false).size(), 10u);
}

TEST(PluginWriter, SavesUnderTheNameAsGivenAndReplacesALongerFile) {
  test::TempFolder folder;
  const auto path = folder / "myplugin";  // no extension is added
  // The old file at 4096 bytes is longer than the plugin, so the equality below shows no tail of
  // it is left.
  test::WriteFile(path, std::string(4096, 'x'));
  // An empty string means the save succeeded.
  EXPECT_EQ(WritePluginFile(path, Filled(), true), "");
  EXPECT_EQ(test::ReadFile(path), PluginFileBytes(Filled(), true));
  EXPECT_FALSE(std::filesystem::exists(folder / "myplugin.vrx"));
}

TEST(PluginWriter, AFailedSaveSaysWhyAndLeavesTheOldFile) {
  test::TempFolder folder;
  folder.makeFolder("a folder.vrx");
  // The target is an existing folder, and the next target's parent folder does not exist; both
  // must give a message.
  EXPECT_NE(WritePluginFile(folder / "a folder.vrx", Filled(), false), "");
  EXPECT_NE(WritePluginFile(folder / "missing" / "p.vrx", Filled(), false), "");
  // A failed save neither removes what was there nor creates missing folders.
  EXPECT_TRUE(std::filesystem::is_directory(folder / "a folder.vrx"));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// What the editor writes is what the plugin reader reads, but for the
// surrounding blanks and quotes the reader takes off.
TEST(PluginWriter, ThePluginReaderReadsWhatWasWritten) {
  EditorTexts texts = Filled();
  texts[0] = "Иван";
  // The reader takes off the surrounding blanks, so this reads back as "spaced".
  texts[3] = " spaced ";
  // Leading zeros are kept as typed, and HexToInt reads the value as 0x12340.
  texts[6] = "00012340";
  texts[7] = "AABB";
  texts[8] = "ccdd";
  texts[9] = "00020000";
  texts[10] = "11";
  texts[11] = "22";
  test::TempFolder folder;
  for (const bool secondChange : {false, true}) {
    SCOPED_TRACE(secondChange ? "two changes" : "one change");
    const auto path = folder / "p.vrx";
    ASSERT_EQ(WritePluginFile(path, texts, secondChange), "");
    const PluginFile plugin(path);
    EXPECT_EQ(Cp1251ToUtf8(plugin.value("Author")), "Иван");
    EXPECT_EQ(plugin.value("Description"), "spaced");
    EXPECT_EQ(plugin.value("info"), "v3");
    // With no Multi line written, the reader's Multi is 0.
    EXPECT_EQ(plugin.Multi(), secondChange ? 2 : 0);
    const PluginFile::ChangeTexts first = plugin.changeTexts(0);
    EXPECT_EQ(HexToInt(first.offset), 0x12340u);
    EXPECT_EQ(first.search, "AABB");
    EXPECT_EQ(first.replace, "ccdd");
    const PluginFile::ChangeTexts second = plugin.changeTexts(1);
    // With the second change hidden, no numbered keys are written, so the reader's offset text
    // parses as 0 and its search text is empty.
    EXPECT_EQ(HexToInt(second.offset), secondChange ? 0x20000u : 0u);
    EXPECT_EQ(second.search, secondChange ? "11" : "");
  }
}

}  // namespace
}  // namespace vostrel
