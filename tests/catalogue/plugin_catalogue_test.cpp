/*
 * Tests the walk PluginCatalogue makes down a Plugins folder, one level per call and in order:
 * doStart names each phone folder through phones, Revision names one phone's revision folders
 * through onRevis and then counts its plain files through onEndSearchRev, doSearPlug gives a
 * PluginRow through PlugssList for each plugin of one revision, and Checked gives a plugin's full
 * path through CurPlugNm. Each call takes a backslash path below the folder the call before it
 * set. A missing folder lists as empty; a folder that cannot be listed and a plugin that cannot be
 * read whole are reported through onUnreadableFolder and onUnreadablePlugin.
 */
#include "catalogue/plugin_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/plugin_file.h"
#include "tests/support/posix_only.h"
#include "tests/support/skip.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/troubled_reads.h"
#include "text/cp1251.h"

namespace vostrel {
namespace {

const std::string kNb = "\xC2\xA0";  // the no-break space

// Plugins/
//   Alpha/ beta/ gamma/          phones (created out of order)
//   beta/R1/  beta/R2/           revisions; beta also holds two plain files
//   beta/R2: a.vrx, B.VRX, c.Vrx, readme.txt, .hidden.vrx, old/ (with x.vrx), dir.vrx/
class PluginCatalogueTest : public testing::Test {
 protected:
  // Folders are made out of order, and dot entries, plain files and non-plugin files sit beside
  // the real ones, so each listing must sort and filter, not merely echo the disk.
  void SetUp() override {
    folder.makeFolder("Plugins/gamma");
    folder.makeFolder("Plugins/Alpha");
    folder.makeFolder("Plugins/beta/R2/old");
    folder.makeFolder("Plugins/beta/R1");
    folder.makeFolder("Plugins/beta/R2/dir.vrx");
    // A dot folder that must not be listed as a phone.
    folder.makeFolder("Plugins/.git");
    folder.write("Plugins/root.txt", "not a phone");
    folder.write("Plugins/beta/notes.txt", "x");
    folder.write("Plugins/beta/list.vrx", "x");
    folder.write("Plugins/beta/.hidden", "x");
    folder.write("Plugins/beta/R2/a.vrx",
                 test::CrLfLines({"[Plugin]", "Author=Ivan", "info=Removes the beep", "Offset=00000010"}));
    // Windows-1251 texts: "Иван", "Пётр", "Звук", "Без щелчка".
    folder.write("Plugins/beta/R2/B.VRX",
                 test::CrLfLines({"[plugin]", "Author = \"\xC8\xE2\xE0\xED\"", "Ported=\xCF\xB8\xF2\xF0",
                                  "Description=\xC7\xE2\xF3\xEA", "info=\xC1\xE5\xE7 \xF9\xE5\xEB\xF7\xEA\xE0"}));
    // Binary bytes and no [Plugin] section: still listed, with every text empty.
    folder.write("Plugins/beta/R2/c.Vrx", test::Bytes({0x00, 0xFF, 0x01}) + " binary, no section");
    // Plugin content under a .txt name: not listed, as only the .vrx extension, in any letter
    // case, makes a plugin.
    folder.write("Plugins/beta/R2/readme.txt", "[Plugin]\r\ninfo=not a plugin\r\n");
    folder.write("Plugins/beta/R2/.hidden.vrx", "[Plugin]\r\ninfo=hidden\r\n");
    // A plugin one folder below the revision: not listed, as the search does not go into
    // subfolders.
    folder.write("Plugins/beta/R2/old/x.vrx", "[Plugin]\r\ninfo=too deep\r\n");

    // Every callback records one line, so a test compares the whole order of calls at once.
    catalogue.phones = [this](const std::string& name) { events.push_back("phones " + name); };
    catalogue.onRevis = [this](const std::string& name) { events.push_back("onRevis " + name); };
    catalogue.onEndSearchRev = [this](std::int64_t n) { events.push_back("onEndSearchRev " + std::to_string(n)); };
    catalogue.PlugssList = [this](const PluginRow& row) {
      events.push_back("PlugssList " + row.fileName + " | " + row.description + " | " + row.author + " | " +
                       row.ported + " | " + row.details);
    };
    catalogue.CurPlugNm = [this](const std::string& path) { events.push_back("CurPlugNm " + path); };
  }

  // Declared before catalogue, so the temporary folder exists when catalogue is built from its
  // path.
  test::TempFolder folder;
  PluginCatalogue catalogue{folder / "Plugins"};
  std::vector<std::string> events;
};

TEST_F(PluginCatalogueTest, ListsPhonesSortedWithoutDotEntriesOrFiles) {
  catalogue.doStart();
  // Sorted, with .git and root.txt left out.
  EXPECT_EQ(events, (std::vector<std::string>{"phones Alpha", "phones beta", "phones gamma"}));
  EXPECT_EQ(catalogue.root(), folder / "Plugins");
}

TEST_F(PluginCatalogueTest, ListsRevisionsThenCountsThePlainFiles) {
  catalogue.doStart();
  events.clear();
  // beta's plain files are notes.txt and list.vrx; .hidden is not counted, so the count is 2,
  // given after R1 and R2 in order.
  catalogue.Revision("\\beta");
  EXPECT_EQ(events, (std::vector<std::string>{"onRevis R1", "onRevis R2", "onEndSearchRev 2"}));

  folder.write("Plugins/gamma/one", "");
  folder.write("Plugins/gamma/two.vrx", "");
  folder.write("Plugins/gamma/three.txt", "");
  events.clear();
  catalogue.Revision("\\gamma");
  // A phone with no revisions still reports its count, here three files whatever their extension.
  EXPECT_EQ(events, (std::vector<std::string>{"onEndSearchRev 3"}));

  events.clear();
  catalogue.Revision("\\no such phone");
  // An unknown phone gives a count of 0 and nothing else.
  EXPECT_EQ(events, (std::vector<std::string>{"onEndSearchRev 0"}));
}

TEST_F(PluginCatalogueTest, ListsEachPluginAsARow) {
  // No-break spaces (0xA0) inside the texts stay part of them.
  folder.write("Plugins/beta/R2/d.vrx", test::CrLfLines({"[Plugin]", "Author=A\xA0" "B", "info=one\xA0two\xA0three",
                                                         "Description=x\xA0"}));
  catalogue.doStart();
  catalogue.Revision("\\beta");
  events.clear();
  catalogue.doSearPlug("\\R2");
  // Rows come in name order regardless of letter case (a, B, c, d). Keys and the section name
  // match in any case, spaces around = and quotes around a value are dropped, Windows-1251 texts
  // arrive as UTF-8, and a missing key leaves its labelled field empty.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "PlugssList a.vrx | Removes the beep | Автор: Ivan | Портировал:  | Доп. сведения: ",
                        "PlugssList B.VRX | Без щелчка | Автор: Иван | Портировал: Пётр | Доп. сведения: Звук",
                        "PlugssList c.Vrx |  | Автор:  | Портировал:  | Доп. сведения: ",
                        "PlugssList d.vrx | one" + kNb + "two" + kNb + "three | Автор: A" + kNb +
                            "B | Портировал:  | Доп. сведения: x" + kNb,
                    }));
  // After doSearPlug the catalogue keeps the revision folder that Checked builds paths in.
  EXPECT_EQ(catalogue.revisionFolder(), folder / "Plugins" / "beta" / "R2");
}

// A plugin whose read fails part way is listed without texts, never with those
// of the part that was read.
TEST_F(PluginCatalogueTest, APluginNotReadWholeIsListedWithoutTexts) {
  // Each failed plugin is reported before its row, with the reason as its number.
  catalogue.onUnreadablePlugin = [this](const std::filesystem::path& path, ReadStatus why) {
    events.push_back("onUnreadablePlugin " + path.filename().string() + " " +
                     std::to_string(static_cast<int>(why)));
  };
  catalogue.doStart();
  catalogue.Revision("\\beta");
  events.clear();
  {
    const test::TroubledReads trouble(test::ReadTrouble::FailsAfter, 40);  // past a.vrx's Author and info
    catalogue.doSearPlug("\\R2");
  }
  // c.Vrx is shorter than the point of failure: read whole, it has no section.
  const std::string empty = " |  | Автор:  | Портировал:  | Доп. сведения: ";
  const std::string ioError = std::to_string(static_cast<int>(ReadStatus::IoError));
  EXPECT_EQ(events, (std::vector<std::string>{"onUnreadablePlugin a.vrx " + ioError, "PlugssList a.vrx" + empty,
                                              "onUnreadablePlugin B.VRX " + ioError, "PlugssList B.VRX" + empty,
                                              "PlugssList c.Vrx" + empty}));
}

// A plugin file too large to read is reported as one that cannot be read, and
// listed without texts.
TEST(PluginCatalogueUnreadable, APluginTooLargeToReadIsReported) {
  test::TempFolder folder;
  folder.write("Plugins/P/R/a.vrx", "[Plugin]\r\ninfo=a\r\n");
  const auto big = folder / "Plugins/P/R/big.vrx";
  // A sparse file reaches one byte past the size limit without writing that much data.
  ASSERT_TRUE(test::MakeSparseFile(big, PluginFile::kLargestFile + 1));
  PluginCatalogue catalogue(folder / "Plugins");
  std::vector<std::string> events;
  catalogue.PlugssList = [&](const PluginRow& row) { events.push_back("row " + row.fileName + " " + row.description); };
  catalogue.onUnreadablePlugin = [&](const std::filesystem::path& path, ReadStatus why) {
    // The reported path is the revision path joined with the name, in lexically normal form.
    EXPECT_EQ(path, big.lexically_normal());
    events.push_back(std::string("unreadable ") + (why == ReadStatus::TooLarge ? "too large" : "other"));
  };
  catalogue.doStart();
  catalogue.Revision("\\P");
  catalogue.doSearPlug("\\R");
  // The large file is reported and then still listed, with an empty description.
  EXPECT_EQ(events, (std::vector<std::string>{"row a.vrx a", "unreadable too large", "row big.vrx "}));
}

TEST_F(PluginCatalogueTest, CheckedGivesThePathInTheCurrentRevisionEvenForAMissingFile) {
  catalogue.doStart();
  catalogue.Revision("\\beta");
  catalogue.doSearPlug("\\R2");
  events.clear();
  // Checked only joins the name to the revision folder with the platform's separators; it does not
  // check that the file is there.
  catalogue.Checked("a.vrx");
  catalogue.Checked("gone.vrx");
  EXPECT_EQ(events, (std::vector<std::string>{
                        "CurPlugNm " + (folder / "Plugins/beta/R2/a.vrx").make_preferred().string(),
                        "CurPlugNm " + (folder / "Plugins/beta/R2/gone.vrx").make_preferred().string(),
                    }));
}

TEST_F(PluginCatalogueTest, EachLevelStartsFromTheFolderTheLevelAboveSet) {
  catalogue.doStart();
  catalogue.Revision("\\gamma");
  events.clear();
  // Revision set gamma, so R2 is sought under gamma; a missing revision gives no rows and no
  // count.
  catalogue.doSearPlug("\\R2");  // gamma has no R2
  EXPECT_TRUE(events.empty());

  catalogue.Revision("\\beta");
  events.clear();
  catalogue.doSearPlug("\\R1");  // beta's R1 is empty
  EXPECT_TRUE(events.empty());
  catalogue.doSearPlug("\\R2");
  // Three rows: a.vrx, B.VRX and c.Vrx.
  EXPECT_EQ(events.size(), 3u);
}

TEST(PluginCatalogueMissing, AMissingPluginsFolderListsNothing) {
  test::TempFolder folder;
  PluginCatalogue catalogue(folder / "Plugins");
  std::vector<std::string> events;
  catalogue.phones = [&](const std::string& name) { events.push_back(name); };
  catalogue.onRevis = [&](const std::string& name) { events.push_back(name); };
  catalogue.onEndSearchRev = [&](std::int64_t n) { events.push_back(std::to_string(n)); };
  catalogue.PlugssList = [&](const PluginRow& row) { events.push_back(row.fileName); };
  catalogue.onUnreadableFolder = [&](const std::filesystem::path& path, const std::string&) {
    events.push_back("unreadable " + path.string());
  };
  catalogue.doStart();
  catalogue.Revision("\\P");
  catalogue.doSearPlug("\\R");
  // A missing folder is not reported as unreadable; only Revision's count of 0 is given.
  EXPECT_EQ(events, std::vector<std::string>{"0"});
}

// A folder that is there but cannot be listed lists as empty and says so.
TEST(PluginCatalogueUnreadable, AFolderThatCannotBeListedIsReported) {
  VOSTREL_SKIP_ON_WINDOWS(test::kPosixOnly);
  test::TempFolder folder;
  // Folders above the revision are opened to all, so only the revision's own mode stops the
  // listing.
  test::SetMode(folder.path(), 0755);
  folder.write("Plugins/P/R/a.vrx", "[Plugin]\r\ninfo=a\r\n");
  const auto revision = folder / "Plugins/P/R";
  test::SetMode(folder / "Plugins", 0755);
  test::SetMode(folder / "Plugins/P", 0755);
  test::SetMode(revision, 0300);  // may be entered, not listed
  // The walk runs inside test::AsOrdinaryUser, which returns the text the lambda gathers.
  const std::string seen = test::AsOrdinaryUser([&] {
    PluginCatalogue catalogue(folder / "Plugins");
    std::string events;
    catalogue.PlugssList = [&](const PluginRow& row) { events += "row " + row.fileName + "\n"; };
    catalogue.onUnreadableFolder = [&](const std::filesystem::path& path, const std::string& reason) {
      events += "unreadable " + path.string() + ": " + reason + "\n";
    };
    catalogue.doStart();
    catalogue.Revision("\\P");
    catalogue.doSearPlug("\\R");
    return events;
  });
  // The revision gives no rows, only one report with the system's reason.
  EXPECT_EQ(seen, "unreadable " + revision.string() + ": Permission denied\n");
}

// Plugin files saved as UTF-8 with a byte-order mark or as UTF-16LE list
// their texts like any other.
TEST(PluginCatalogueEncodings, ByteOrderMarksAreFollowed) {
  test::TempFolder folder;
  // The same text saved as UTF-16LE and as UTF-8 with a byte-order mark.
  folder.write("Plugins/P/R/utf16.vrx", test::Utf16LeFile(u"[Plugin]\r\nAuthor=Пётр\r\ninfo=Звук ☃\r\n"));
  folder.write("Plugins/P/R/utf8.vrx", "\xEF\xBB\xBF[Plugin]\r\nAuthor=Пётр\r\ninfo=Звук ☃\r\n");
  PluginCatalogue catalogue(folder / "Plugins");
  std::vector<std::string> rows;
  catalogue.PlugssList = [&](const PluginRow& row) {
    rows.push_back(row.fileName + " | " + row.description + " | " + row.author);
  };
  catalogue.doStart();
  catalogue.Revision("\\P");
  catalogue.doSearPlug("\\R");
  // Both read alike; the snowman, which Windows-1251 cannot hold, comes out as ?.
  EXPECT_EQ(rows, (std::vector<std::string>{"utf16.vrx | Звук ? | Автор: Пётр", "utf8.vrx | Звук ? | Автор: Пётр"}));
}

// Backslashes split the text into folders; leading, doubled and trailing ones add nothing, and
// spaces stay in a name.
TEST(AppendBackslashPath, TheBackslashSeparatesFolders) {
  const std::filesystem::path base = "/base/Plugins";
  EXPECT_EQ(AppendBackslashPath(base, "\\P1"), base / "P1");
  EXPECT_EQ(AppendBackslashPath(base, "\\P1\\R1"), base / "P1" / "R1");
  EXPECT_EQ(AppendBackslashPath(base, "P1\\\\R1\\"), base / "P1" / "R1");
  EXPECT_EQ(AppendBackslashPath(base, ""), base);
  EXPECT_EQ(AppendBackslashPath(base, "\\"), base);
  EXPECT_EQ(AppendBackslashPath(base, "\\K750 v2"), base / "K750 v2");
}

}  // namespace
}  // namespace vostrel
