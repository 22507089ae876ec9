// What the editor makes of a plugin it reads: which plugins its fields hold
// whole, which keep their changes as read, and that a plugin made from two
// images comes back from the editor as diff writes it.

#include "editor/opened_plugin.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/change_check.h"
#include "tests/support/firmware.h"
#include "tests/support/plugin_meaning.h"
#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

// Joins the given lines through test::CrLfLines, so each case can list a plugin line by line
// instead of writing line ends by hand.
std::string File(std::initializer_list<std::string_view> lines) { return test::CrLfLines(lines); }

// Each case reads a plugin text and checks three things: how many changes the editor reports,
// whether its fields show a second change, and which lines it keeps as read.
TEST(OpenedPluginTest, FieldsHoldUpToTwoHexChangesAndEveryOtherPluginKeepsItsChanges) {
  struct Case {
    const char* name;
    std::string file;
    // The count the opened plugin reports. It is 1 even when no change key is present, and it
    // follows Multi when Multi is above 1, up to 2147483647.
    std::int32_t changes;
    bool secondChange;
    std::string kept;  // empty: the fields hold it
  };
  // Kept lines come out grouped by change number with Multi last. In "three changes" the file
  // reads Offset2, Multi, Offset, SearchData, Offset1, but the kept text is Offset, SearchData,
  // Offset1, Offset2, Multi. A non-hex offset, a numbered key with no Multi, a NUL or non-ASCII
  // bytes each make the plugin kept rather than held by the fields.
  const Case cases[] = {
      {"one change", File({"[Plugin]", "Offset=10", "SearchData=aabb", "ReplaceData=CCDD"}), 1, false, ""},
      {"no change keys at all", File({"[Plugin]", "Author=x"}), 1, false, ""},
      {"two changes", File({"[Plugin]", "Multi=2", "Offset1=20", "Offset=10", "SearchData1=01", "ReplaceData1=02"}),
       2, true, ""},
      {"Multi 1 says one change", File({"[Plugin]", "Multi=1", "Offset=10"}), 1, false, ""},
      {"three changes", File({"[Plugin]", "Offset2=30", "Multi=3", "Offset=10", "SearchData=01", "Offset1=20"}), 3,
       true, File({"Offset=10", "SearchData=01", "Offset1=20", "Offset2=30", "Multi=3"})},
      {"an offset that is not hex digits", File({"[Plugin]", "Offset=0x10", "SearchData=01", "ReplaceData=02"}), 1,
       false, File({"Offset=0x10", "SearchData=01", "ReplaceData=02"})},
      {"a numbered key beyond Multi", File({"[Plugin]", "Offset=10", "offset1=20"}), 1, false,
       File({"Offset=10", "offset1=20"})},
      {"a value cut at a NUL", File({"[Plugin]", "Offset=10", std::string_view("SearchData=01\0zz", 16)}), 1, false,
       File({"Offset=10", std::string_view("SearchData=01\0zz", 16)})},
      {"lines as written, blanks and quotes included",
       File({"[Plugin]", " offset = \"0x10\" ", "SEARCHDATA=' 01'", "Multi = '2' ", "ReplaceData1"}), 2, true,
       File({" offset = \"0x10\" ", "SEARCHDATA=' 01'", "ReplaceData1", "Multi = '2' "})},
      {"a huge Multi over one change", File({"[Plugin]", "Offset=10", "Multi=2147483647"}), 2147483647, true,
       File({"Offset=10", "Multi=2147483647"})},
      {"texts beyond ASCII stay as read", File({"[Plugin]", "Offset=10", "SearchData=\xEF\xF0\xE8"}), 1, false,
       File({"Offset=10", "SearchData=\xEF\xF0\xE8"})},
  };
  for (const Case& c : cases) {
    // Puts the case name in any failure message, since all the cases share one test.
    SCOPED_TRACE(c.name);
    const OpenedPlugin opened = OpenedPluginOf(PluginFile::FromText(c.file));
    EXPECT_EQ(opened.changes, c.changes);
    EXPECT_EQ(opened.secondChange, c.secondChange);
    EXPECT_EQ(opened.keptChanges, c.kept);
  }
}

// A change the reader refuses stays refused through a save, and one it reads
// keeps its texts: the kept lines are saved as written, whatever the reader
// would take off them.
TEST(OpenedPluginTest, ASaveKeepsWhatEveryChangeDoes) {
  struct Case {
    const char* name;
    std::string file;
    // Index into the per-change meanings that PluginMeaning returns for the file.
    std::int32_t change;  // the change the file's fault is in
    ChangeFault fault;
  };
  // Case "a Multi with a blank inside its quotes" expects change 0 to be fine. Multi " 3" reads as
  // 0, so the bad SearchData1=GG never runs, and the save must not make it run.
  const Case cases[] = {
      {"an Offset quoted twice", File({"[Plugin]", "Offset=\"\"10\"\"", "SearchData=AA", "ReplaceData=BB"}), 0,
       ChangeFault::OffsetNotHex},
      {"a SearchData with blanks inside its quotes",
       File({"[Plugin]", "Multi=2", "Offset=10", "SearchData=AA", "ReplaceData=BB", "Offset1=20",
             "SearchData1=\" BB \"", "ReplaceData1=CC"}),
       1, ChangeFault::SearchNotHex},
      {"a SearchData cut at a NUL",
       File({"[Plugin]", "Offset=10", std::string_view("SearchData=AA\0FF", 15), "ReplaceData=BB"}), 0,
       ChangeFault::SearchNotHex},
      {"a ReplaceData with a blank inside its quotes",
       File({"[Plugin]", "Offset=10", "SearchData=AA", "ReplaceData=' CC'"}), 0, ChangeFault::ReplaceNotHex},
      {"a ReplaceData cut at a NUL after quotes",
       File({"[Plugin]", "Offset=10", "SearchData=AA", std::string_view("ReplaceData=\"CC\"\0", 17)}), 0,
       ChangeFault::ReplaceNotHex},
      // Multi reads as 0 with its blank: one change runs, not three.
      {"a Multi with a blank inside its quotes",
       File({"[Plugin]", "Multi=\" 3\"", "Offset=10", "SearchData=AA", "ReplaceData=BB", "Offset1=20",
             "SearchData1=GG", "ReplaceData1=CC", "Offset2=30", "SearchData2=11", "ReplaceData2=22"}),
       0, ChangeFault::None},
      {"an Offset with a blank inside its quotes", File({"[Plugin]", "Offset=' 10'", "SearchData=AA", "ReplaceData=BB"}),
       0, ChangeFault::OffsetNotHex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // PluginMeaning gives what each change does, fault included, and this is the yardstick the
    // saved file is held to.
    const std::vector<test::ChangeMeaning> read = test::PluginMeaning(c.file);
    // Stops before indexing when a case names a change the file does not have.
    ASSERT_LT(static_cast<std::size_t>(c.change), read.size());
    // Checks the case's own premise first, so a later mismatch points at the save and not at the
    // case.
    ASSERT_EQ(read[static_cast<std::size_t>(c.change)].fault, c.fault) << "the file says what the case says";
    const OpenedPlugin opened = OpenedPluginOf(PluginFile::FromText(c.file));
    const std::string saved = EditorFileBytes(opened.texts, opened.secondChange, opened.keptChanges);
    // Compares the whole meaning vector, so a refused change must stay refused and every other
    // change must keep its texts.
    EXPECT_EQ(test::PluginMeaning(saved), read) << saved;
  }
}

TEST(OpenedPluginTest, FieldsShowTheDescriptionInUtf8AndTheFirstTwoChanges) {
  const OpenedPlugin opened = OpenedPluginOf(PluginFile::FromText(File(
      {"[Plugin]", "Author=\xC8\xE2\xE0\xED", "Ported=p", "info=\xC3\xF0\xEE\xEC\xF7\xE5", "Description=d",
       "phone=K750", "revision=R1A", "Multi=3", "Offset=10", "SearchData=01", "ReplaceData=02", "Offset1=20",
       "SearchData1=03", "ReplaceData1=04", "Offset2=30"})));
  // Field order is Author, Ported, info, Description, phone, revision, then Offset, SearchData and
  // ReplaceData for two changes. The Windows-1251 head values are shown as UTF-8.
  const EditorTexts expected{"Иван", "p", "Громче", "d", "K750", "R1A", "10", "01", "02", "20", "03", "04"};
  EXPECT_EQ(opened.texts, expected);
  // Multi=3 and Offset2 go beyond what the fields can show, so the plugin keeps its changes while
  // the fields still show the first two.
  EXPECT_TRUE(opened.keepsChanges());
}

// Saving a plugin that keeps its changes writes the head from the edited texts and empty head
// texts as bare key lines. The kept change lines follow, with Multi moved last, and the Offset
// fields in texts are ignored.
TEST(OpenedPluginTest, SavedWithKeptChangesTheDescriptionReplacesTheHead) {
  const OpenedPlugin opened =
      OpenedPluginOf(PluginFile::FromText(File({"[Plugin]", "Author=old", "Multi=3", "Offset=10", "Offset1=20"})));
  EditorTexts texts = opened.texts;
  texts[0] = "Новый";
  texts[4] = "K750";
  EXPECT_EQ(EditorFileBytes(texts, opened.secondChange, opened.keptChanges),
            File({"[Plugin]", "Author=\xCD\xEE\xE2\xFB\xE9", "Ported=", "info=", "Description=", "phone=K750",
                  "revision=", "Offset=10", "Offset1=20", "Multi=3"}));
}

// The editor's file of a plugin made from two images has the changes diff
// writes; kept changes come out as diff's very lines, Multi last.
TEST(OpenedPluginTest, APluginFromTwoImagesSavesTheChangesDiffWrites) {
  test::TempFolder folder;
  // An original image of 0x1000 bytes; every offset used below lies within it.
  const std::string original = test::FirmwareBytes(0x1000);
  struct Case {
    const char* name;
    std::string patched;
    std::int32_t changes;
    bool kept;
  };
  // The original with the bytes at `offsets` inverted, each a run of `run`
  // bytes, and `grow` bytes more at its end.
  const auto flipped = [&](std::initializer_list<std::size_t> offsets, std::size_t run = 1, std::size_t grow = 0) {
    std::string bytes = original;
    for (const std::size_t offset : offsets) {
      // Inverting a byte always changes it, so each run becomes a difference diff must report.
      for (std::size_t i = offset; i < offset + run; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    }
    bytes.append(grow, '\x5A');
    return bytes;
  };
  // A run one byte past ImageDiff::kLongestChange splits into two changes, and 20 grown bytes add
  // a second change after the flipped one. Only three changes exceed the fields, so only that case
  // is kept.
  const Case cases[] = {
      {"one change", flipped({0x40}), 1, false},
      {"two changes", flipped({0x40, 0x100}), 2, false},
      {"three changes", flipped({0x40, 0x100, 0x200}), 3, true},
      {"a run longer than one change holds", flipped({0x10}, ImageDiff::kLongestChange + 1), 2, false},
      {"grown", flipped({0x40}, 1, 20), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path a = folder.write("a.bin", original);
    const fs::path b = folder.write("b.bin", c.patched);
    const PluginFromImages made = MakePluginFromImages(a, b);
    ASSERT_EQ(made.result.status, DiffStatus::Ok);
    EXPECT_EQ(made.plugin.changes, c.changes);
    EXPECT_EQ(made.plugin.keepsChanges(), c.kept);
    // Writes diff's own plugin for the same pair with default options, as the reference the
    // editor's file is compared with.
    ASSERT_EQ(WriteDiffPlugin(a, b, DiffOptions{}, folder.path() / "diff.vrx").status, DiffStatus::Ok);
    const std::string diffFile = test::ReadFile(folder / "diff.vrx");
    const std::string editorFile =
        EditorFileBytes(made.plugin.texts, made.plugin.secondChange, made.plugin.keptChanges);
    // Only kept changes are diff's very lines. Held ones are rebuilt from the fields, so they are
    // compared by Multi and by each change's texts instead.
    if (c.kept) {
      EXPECT_EQ(editorFile, diffFile);
    }
    const PluginFile fromDiff = PluginFile::FromText(diffFile);
    const PluginFile fromEditor = PluginFile::FromText(editorFile);
    EXPECT_EQ(fromEditor.Multi(), fromDiff.Multi());
    for (std::int32_t index = 0; index < c.changes; ++index) {
      SCOPED_TRACE(index);
      EXPECT_EQ(fromEditor.changeTexts(index).offset, fromDiff.changeTexts(index).offset);
      EXPECT_EQ(fromEditor.changeTexts(index).search, fromDiff.changeTexts(index).search);
      EXPECT_EQ(fromEditor.changeTexts(index).replace, fromDiff.changeTexts(index).replace);
    }
  }
}

// When diff refuses the pair, the result carries its status and the plugin is empty: no texts and
// no kept changes.
TEST(OpenedPluginTest, ImagesThatDiffRefusesGiveNoPlugin) {
  test::TempFolder folder;
  const std::string original = test::FirmwareBytes(0x100);
  struct Case {
    const char* name;
    std::string patched;
    DiffStatus status;
  };
  const Case cases[] = {
      {"the same", original, DiffStatus::Identical},
      {"shorter", original.substr(0, 0x80), DiffStatus::Shorter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PluginFromImages made =
        MakePluginFromImages(folder.write("a.bin", original), folder.write("b.bin", c.patched));
    EXPECT_EQ(made.result.status, c.status);
    EXPECT_EQ(made.plugin.texts, EditorTexts{});
    EXPECT_FALSE(made.plugin.keepsChanges());
  }
}

}  // namespace
}  // namespace vostrel
