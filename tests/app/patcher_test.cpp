/*
 * Checks the patcher: a firmware file is loaded into an image, plugin files of offset, search and
 * replace keys are run against it, and each run logs a header, one line per change and a summary,
 * tallies the results, can be undone and can be saved. Each fixture test starts from a temp folder
 * holding a firmware of 0x130000 bytes and an empty PhoneA/Rev1 plugin folder. Hooks on the log,
 * the CID label and the boxes all push into one sequence, so their relative order can be checked
 * in one comparison. Plugin paths come from the catalogue, as the main window gets them, before
 * reaching patch or runPlugin.
 */
#include "app/patcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "catalogue/plugin_catalogue.h"
#include "platform/utf8_path.h"
#include "tests/support/firmware.h"
#include "tests/support/posix_only.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/troubled_reads.h"
#include "text/cp1251.h"
#include "text/hex.h"

namespace vostrel {
namespace {

using Lines = std::vector<std::string>;

// The four log lines a good load of the fixture firmware appends, the size as eight hex digits and
// then an empty line; the checks that read the log from index 4 skip exactly these.
const Lines kLoadLines49 = {"Файл успешно загружен", "CID 49", "Размер файла: 00130000", ""};

// A program folder with a firmware file of 0x130000 bytes (CID 49) and the
// plugin folder Plugins/PhoneA/Rev1.
class PatcherTest : public testing::Test {
 protected:
  // Runs before each test, so every test gets its own folder, firmware and recorder, and no
  // sequence is carried over.
  void SetUp() override {
    firmware = test::FirmwareBytes(0x130000, 0x31);
    firmwarePath = folder.write("firmware.bin", firmware);
    folder.makeFolder("Plugins/PhoneA/Rev1");
    // The three hooks share one vector, so a box shown before the label or the log lines would
    // show up as a different order.
    patcher.log.onAppended = [this](const LogEntry& entry) { sequence.push_back("log: " + entry.text); };
    patcher.onCidLabel = [this](const std::string& text) { sequence.push_back("label: " + text); };
    boxes.onShown = [this](const test::ShownBox& box) { sequence.push_back("box: " + box.caption); };
  }

  // Hex text of the firmware's original bytes.
  std::string original(std::size_t offset, std::size_t count) const { return test::HexOf(firmware, offset, count); }
  // Hex text of the image's bytes now.
  std::string current(std::size_t offset, std::size_t count) const {
    // Reads through test::ImageBytes, so bytes grown past the loaded size are visible too.
    return test::HexOf(test::ImageBytes(patcher.image), offset, count);
  }

  // Lines are joined with CR LF, and the file goes under PhoneA/Rev1, the only folder pathsOf
  // looks in.
  std::filesystem::path writePlugin(const std::string& name, std::initializer_list<std::string_view> lines) {
    return folder.write("Plugins/PhoneA/Rev1/" + name, test::CrLfLines(lines));
  }

  // The paths of the plugin files `names` of PhoneA / Rev1, as the catalogue
  // gives them to the main window.
  std::vector<std::string> pathsOf(const std::vector<std::string>& names) const {
    // A new catalogue is built on every call, so plugins written after SetUp are found.
    PluginCatalogue catalogue(folder / "Plugins");
    // The catalogue is walked in this order, start, then the phone, then the revision, before any
    // name is ticked.
    catalogue.doStart();
    catalogue.Revision("\\PhoneA");
    catalogue.doSearPlug("\\Rev1");
    std::vector<std::string> paths;
    // Each ticked name is reported through CurPlugNm, and the paths are collected in the order
    // they are reported.
    catalogue.CurPlugNm = [&paths](const std::string& path) { paths.push_back(path); };
    for (const std::string& name : names) catalogue.Checked(name);
    return paths;
  }
  // Runs the ticked names of PhoneA / Rev1 as the main window does.
  void patchTicked(const std::vector<std::string>& names) { patcher.patch(pathsOf(names)); }
  // Runs one plugin of PhoneA / Rev1, each outcome handed to eachChange.
  PluginSummary runTicked(const std::string& name, const ChangeVisitor& eachChange) {
    // The plugin must have been written first, since front is taken from the paths the catalogue
    // returns.
    const std::string path = pathsOf({name}).front();
    // The header is taken from the path text, while the file itself is opened through the path
    // converted back from UTF-8.
    return patcher.runPlugin(path, PluginFile(PathFromUtf8(path)), Direction::Apply, eachChange);
  }

  // Only the visible texts, from index `from` on, so a test can skip the load lines or an earlier
  // run.
  Lines texts(std::size_t from = 0) const {
    Lines lines;
    for (std::size_t i = from; i < patcher.log.size(); ++i) lines.push_back(patcher.log.entries()[i].text);
    return lines;
  }
  // at throws on an index past the log instead of reading out of range.
  const std::string& hexOf(std::size_t index) const { return patcher.log.entries().at(index).hex; }

  test::TempFolder folder;
  test::RecordingBoxes boxes;
  Patcher patcher{boxes};
  std::string firmware;
  std::filesystem::path firmwarePath;
  std::vector<std::string> sequence;
};

// On a known CID the label is set before any log line, and no box is shown.
TEST_F(PatcherTest, AKnownCidLogsTheLoadLines) {
  patcher.openFirmware(firmwarePath);
  EXPECT_EQ(sequence, (Lines{"label: CID 49", "log: Файл успешно загружен", "log: CID 49",
                             "log: Размер файла: 00130000", "log: "}));
  EXPECT_TRUE(boxes.shown.empty());
}

// An empty file and a file of 40 bytes both fail the CID check; 40 is 0x28, hence the size text
// 00000028.
TEST_F(PatcherTest, AnUnknownCidShowsTheBoxBeforeTheLogLines) {
  for (std::size_t size : {std::size_t{0}, std::size_t{40}}) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    sequence.clear();
    boxes.shown.clear();
    patcher.openFirmware(folder.write("unknown.bin", test::FirmwareBytes(size, 0x2A)));
    const std::string sizeText = size == 0 ? "00000000" : "00000028";
    // The box comes first, then the label, and the success line is left out of the log.
    EXPECT_EQ(sequence, (Lines{"box: " + std::string(31, ' ') + "Bad description", "label: Unknown CID",
                               "log: CID файла не распознан", "log: Размер файла: " + sizeText, "log: "}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, std::string(13, ' ') + "CID файла не распознан\n" +
                                       "Возможно файл поврежден или упакован\n" + std::string(4, ' ') +
                                       "Убедитесь в правильности выбора");
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Warning);
  }
}

// Every case first loads the good firmware, so the checks show that a failed load also clears what
// was loaded before.
TEST_F(PatcherTest, AFileThatCannotBeLoadedShowsOnlyTheErrorBoxAndClearsTheLabel) {
#ifndef _WIN32
  // Mode 0 leaves the file unreadable for any user but root.
  const auto unreadable = folder.write("unreadable.bin", firmware);
  test::SetMode(unreadable, 0);
  const auto fifo = folder / "pipe.bin";
  ASSERT_TRUE(test::MakeFifo(fifo));
#endif
  // The system's own text for an errno value, which the box adds in parentheses after its Russian
  // reason.
  const auto message = [](int error) { return std::generic_category().message(error); };
  struct Case {
    std::string name;
    std::filesystem::path path;
    std::string box;
    bool notAsRoot = false;  // root reads every file
  };
  const Case cases[] = {
      {"missing file", folder / "missing.bin", "File name not found!"},
      {"missing folder", folder / "no folder" / "f.bin", "File name not found!"},
      {"below a file", firmwarePath / "f.bin", "File name not found!"},
      {"folder", folder.path(), "File name not found!"},
      {"name too long", folder / std::string(300, 'n'),
       "File name not found!\nСлишком длинное имя файла (" + message(ENAMETOOLONG) + ")"},
#ifdef _WIN32
      {"device", "NUL", "File cannot be read!"},
#else
      {"named pipe", fifo, "File cannot be read!"},
      {"file the user may not read", unreadable, "File cannot be read!\nНет прав доступа (" + message(EACCES) + ")",
       true},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Root reads a file of mode 0, so that case cannot fail for root.
    if (c.notAsRoot && test::RunningAsRoot()) continue;
    ASSERT_TRUE(patcher.openFirmware(firmwarePath));
    EXPECT_TRUE(patcher.firmwareLoaded());
    sequence.clear();
    boxes.shown.clear();

    EXPECT_FALSE(patcher.openFirmware(c.path));
    EXPECT_FALSE(patcher.firmwareLoaded());
    // A failed load shows the box, sets an empty label and appends no log line.
    EXPECT_EQ(sequence, (Lines{"box: File stream Error", "label: "}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.box);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::None);
    EXPECT_EQ(patcher.image.size(), 0u);
  }
}

// The example of a patch run: change 0 applies, change 1 finds other bytes.
TEST_F(PatcherTest, APluginRunLogsAHeaderAResultPerChangeAndASummary) {
  // Change 1 searches for the original two bytes with the top bit flipped by XOR 0x8000, so it
  // never matches; for instance, original 1234 is searched for as 9234.
  writePlugin("Sample.vrx", {"[Plugin]", "Author=Test", "info=Sample", "Multi=2", "Offset=0012AB34",
                             "SearchData=" + original(0x12AB34, 4), "ReplaceData=DEADBEEF", "Offset1=0012AC00",
                             "SearchData1=" + IntToHex(HexToInt(original(0x12AC00, 2)) ^ 0x8000, 4),
                             "ReplaceData1=0000"});
  patcher.openFirmware(firmwarePath);
  std::vector<std::string> outcomes;  // each outcome's values, copied while they are valid
  const PluginSummary summary = runTicked("Sample.vrx", [&](const ChangeOutcome& o) {
    outcomes.push_back(std::to_string(o.index) + " " + std::to_string(static_cast<int>(o.result)) + " " +
                       std::string(o.offsetText) + " " + IntToHex(o.offset, 8) + " " + std::string(o.expected) + " " +
                       std::string(o.replacement) + " " + std::string(o.found) + " " + std::to_string(o.bytes));
  });

  // Result 0 is applied and 1 not found. `found` holds the bytes read even when they did not
  // match, and `bytes` is the length of the search data: 4 and 2.
  EXPECT_EQ(outcomes, (Lines{"0 0 0012AB34 0012AB34 " + original(0x12AB34, 4) + " DEADBEEF " + original(0x12AB34, 4) +
                                 " 4",
                             "1 1 0012AC00 0012AC00 " + IntToHex(HexToInt(original(0x12AC00, 2)) ^ 0x8000, 4) +
                                 " 0000 " + original(0x12AC00, 2) + " 2"}));
  // Target 6 is the sum of both search lengths, 4 + 2, while Patched counts only the applied
  // change.
  EXPECT_EQ(summary.bytes.Patched, 4);
  EXPECT_EQ(summary.bytes.Target, 6);
  EXPECT_EQ(summary.changes.applied, 1);
  EXPECT_EQ(summary.changes.notFound, 1);
  Lines expected = kLoadLines49;
  expected.insert(expected.end(), {"Sample", "h0012AB34 ... Ok -> 4 bytes", "h0012AC00 ... Not Found",
                                   "Patched 4 bytes of 6 target", ""});
  EXPECT_EQ(texts(), expected);
  // The hidden texts hold the bytes found before anything was written.
  EXPECT_EQ(hexOf(5), original(0x12AB34, 4));
  EXPECT_EQ(hexOf(6), original(0x12AC00, 2));
  // Index 4 is the plugin header and 7 the summary; neither one carries hidden bytes.
  EXPECT_EQ(hexOf(4), "");
  EXPECT_EQ(hexOf(7), "");

  EXPECT_EQ(current(0x12AB34, 4), "DEADBEEF");
  // A change that is not found leaves its bytes as they were.
  EXPECT_EQ(current(0x12AC00, 2), original(0x12AC00, 2));
  EXPECT_EQ(patcher.image.size(), firmware.size());
  EXPECT_EQ(test::ReadFile(firmwarePath), firmware);  // the file on disk is never touched
  EXPECT_EQ(patcher.tally().applied, 1);
  EXPECT_EQ(patcher.tally().notFound, 1);
  EXPECT_FALSE(patcher.tally().allApplied());
}

// Outside.VRX checks that an upper case extension is still cut from the header.
TEST_F(PatcherTest, OutcomesOfSeveralPluginsInTickedOrder) {
  writePlugin("all.vrx", {"[Plugin]", "Multi=3", "Offset=00000100", "SearchData=" + original(0x100, 2),
                          "ReplaceData=1111", "Offset1=00000200", "SearchData1=" + original(0x200, 3),
                          "ReplaceData1=222222", "Offset2=00000300", "SearchData2=" + original(0x300, 1),
                          "ReplaceData2=33"});
  // Its first offset lies past the image, yet its 2 search bytes still count in its target of 4.
  writePlugin("Outside.VRX", {"[Plugin]", "Multi=2", "Offset=FFFFFFFF", "SearchData=0000", "ReplaceData=0000",
                              "Offset1=0012ab40", "SearchData1=" + original(0x12AB40, 2), "ReplaceData1=4444"});
  // An empty search gives a target of 0 and a Not Found that writes nothing.
  writePlugin("none.vrx", {"[Plugin]", "Offset=00000500", "SearchData=", "ReplaceData=55"});
  patcher.openFirmware(firmwarePath);
  const std::size_t start = patcher.log.size();
  patchTicked({"all.vrx", "Outside.VRX", "none.vrx"});

  EXPECT_EQ(texts(start), (Lines{
                              "all",
                              "h00000100 ... Ok -> 2 bytes",
                              "h00000200 ... Ok -> 3 bytes",
                              "h00000300 ... Ok -> 1 bytes",
                              "Patched 6 bytes of 6 target",
                              "",
                              "Outside",
                              "hFFFFFFFF ... No such offset",
                              "h0012ab40 ... Ok -> 2 bytes",
                              "Patched 2 bytes of 4 target",
                              "",
                              "none",
                              "h00000500 ... Not Found",
                              "Patched 0 bytes of 0 target",
                              "",
                          }));
  // start + 7 counts four lines of all.vrx, its summary, an empty line and Outside's header, which
  // lands on Outside's first change.
  EXPECT_EQ(hexOf(start + 7), "");  // "No such offset" carries no bytes
  EXPECT_EQ(patcher.log.entries()[start + 7].change, ChangeResult::NoSuchOffset);
  EXPECT_EQ(patcher.log.entries()[start + 12].change, ChangeResult::NotFound);
  EXPECT_EQ(patcher.log.entries()[start + 1].change, ChangeResult::Applied);
  EXPECT_EQ(patcher.log.entries()[start + 1].offsetText, "00000100");
  EXPECT_FALSE(patcher.log.entries()[start].change);  // the header
  EXPECT_EQ(hexOf(start + 12), "");  // an empty search text reads nothing
  EXPECT_EQ(current(0x100, 2), "1111");
  EXPECT_EQ(current(0x200, 3), "222222");
  EXPECT_EQ(current(0x300, 1), "33");
  EXPECT_EQ(current(0x12AB40, 2), "4444");
  EXPECT_EQ(current(0x500, 1), original(0x500, 1));

  // Runs accumulate in the image: the same plugin again finds its own bytes.
  const std::size_t again = patcher.log.size();
  // The image still holds 1111, so the original search bytes no longer match, and the hidden text
  // shows what was found instead.
  patchTicked({"all.vrx"});
  EXPECT_EQ(texts(again), (Lines{"all", "h00000100 ... Not Found", "h00000200 ... Not Found",
                                 "h00000300 ... Not Found", "Patched 0 bytes of 6 target", ""}));
  EXPECT_EQ(hexOf(again + 1), "1111");
}

// A malformed change is recorded as such: no bytes found, nothing written,
// counted apart from the changes that were compared, and the rest of the
// plugin still runs.
TEST_F(PatcherTest, AMalformedChangeIsRecordedAndTheNextOneRuns) {
  // 12G4 is not hex; the search length of that change still counts, which gives the target of 4.
  writePlugin("m.vrx", {"[Plugin]", "Multi=2", "Offset=00000100", "SearchData=" + original(0x100, 2),
                        "ReplaceData=12G4", "Offset1=00000200", "SearchData1=" + original(0x200, 2),
                        "ReplaceData1=5A5A"});
  patcher.openFirmware(firmwarePath);
  std::vector<ChangeFault> faults;
  runTicked("m.vrx", [&](const ChangeOutcome& o) { faults.push_back(o.fault); });

  EXPECT_EQ(texts(4), (Lines{"m", "h00000100 ... ReplaceData not hex", "h00000200 ... Ok -> 2 bytes",
                             "Patched 2 bytes of 4 target", ""}));
  EXPECT_EQ(faults, (std::vector<ChangeFault>{ChangeFault::ReplaceNotHex, ChangeFault::None}));
  EXPECT_EQ(patcher.log.entries()[5].change, ChangeResult::Malformed);
  EXPECT_EQ(hexOf(5), "");
  EXPECT_EQ(current(0x100, 2), original(0x100, 2));
  EXPECT_EQ(current(0x200, 2), "5A5A");
  EXPECT_EQ(patcher.tally().malformed, 1);
  EXPECT_EQ(patcher.tally().applied, 1);
  EXPECT_EQ(patcher.tally().notFound, 0);
  EXPECT_FALSE(patcher.tally().allApplied());
}

// With no plugins there is no header, no summary and no empty line.
TEST_F(PatcherTest, NoTickedPluginLogsNothing) {
  patcher.openFirmware(firmwarePath);
  const std::size_t before = patcher.log.size();
  patchTicked({});
  EXPECT_EQ(patcher.log.size(), before);
}

TEST_F(PatcherTest, AChangeOverhangingTheEndGrowsTheImage) {
  // 0x12FFFF, the last byte; the search is that byte plus two zero bytes past the end, which match
  // because a read past the end gives zeros.
  const std::size_t last = firmware.size() - 1;
  writePlugin("tail.vrx", {"[Plugin]", "Offset=" + IntToHex(static_cast<std::uint32_t>(last), 8),
                           "SearchData=" + original(last, 1) + "0000", "ReplaceData=ABCDEF"});
  patcher.openFirmware(firmwarePath);
  patchTicked({"tail.vrx"});
  EXPECT_EQ(texts(4), (Lines{"tail", "h0012FFFF ... Ok -> 3 bytes", "Patched 3 bytes of 3 target", ""}));
  ASSERT_EQ(patcher.image.size(), firmware.size() + 2);
  EXPECT_EQ(current(last, 3), "ABCDEF");
  // The replacement of 3 bytes at the last byte grows the image by 2, while SizeR stays at the
  // size loaded.
  EXPECT_EQ(patcher.image.SizeR(), firmware.size());
}

// What runs wrote since the image's keepUndo, growth and a cut included, goes
// back with its undoWrites: a run can be tried without changing the image.
TEST_F(PatcherTest, UndoPutsBackWhatTheRunsWroteGrewAndCut) {
  const std::size_t last = firmware.size() - 1;
  const auto tail = writePlugin("tail.vrx", {"[Plugin]", "Multi=2", "Offset=" + IntToHex(static_cast<std::uint32_t>(last), 8),
                                             "SearchData=" + original(last, 1) + "0000", "ReplaceData=ABCDEF",
                                             "Offset1=00000010", "SearchData1=" + original(0x10, 2),
                                             "ReplaceData1=0102"});
  const auto imageNow = [this] { return std::string(test::ImageBytes(patcher.image)); };
  patcher.openFirmware(firmwarePath);

  // keepUndo marks the state that undoWrites brings back, the image size included.
  patcher.image.keepUndo();
  patcher.runPlugin(tail.string(), PluginFile(tail));
  ASSERT_EQ(patcher.image.size(), firmware.size() + 2);
  patcher.image.undoWrites();
  EXPECT_TRUE(imageNow() == firmware);

  // After the undo, the image is the firmware again, so the run applies once more and grows it.
  patcher.runPlugin(tail.string(), PluginFile(tail));
  const std::string grown = imageNow();
  const std::size_t lines = patcher.log.size();
  patcher.image.keepUndo();
  // Taking off runs the changes last first, as the log order shows, and cuts back the 2 grown
  // bytes.
  patcher.runPlugin(tail.string(), PluginFile(tail), Direction::TakeOff);
  EXPECT_EQ(texts(lines), (Lines{"tail", "h00000010 ... Ok -> 2 bytes", "h0012FFFF ... Ok -> 3 bytes",
                                 "Cut 2 bytes at the end: size 00130000", "Restored 5 bytes of 5 target", ""}));
  EXPECT_TRUE(imageNow() == firmware) << "taken off";
  // The undo after a take-off puts back both the written bytes and the growth.
  patcher.image.undoWrites();
  EXPECT_TRUE(imageNow() == grown) << "and put back";
}

// The header is asked for by paths of more than four characters only.
TEST_F(PatcherTest, APathOfFourCharactersOrFewerGetsNoHeader) {
  patcher.openFirmware(firmwarePath);
  // The plugin is built from text, so no file or catalogue is needed, and the path alone decides
  // the header.
  const PluginFile plugin = PluginFile::FromText(test::CrLfLines({"[Plugin]", "Offset=FFFFFFFF"}));
  for (const std::string path : {"x.vr", "xy.vr"}) {
    SCOPED_TRACE(path);
    patcher.log.clear();
    patcher.runPlugin(path, plugin);
    Lines expected = {"hFFFFFFFF ... No such offset", "Patched 0 bytes of 0 target", ""};
    // x.vr has four characters and gets no header; xy.vr has five and gets xy.
    if (path.size() > 4) expected.insert(expected.begin(), "xy");
    EXPECT_EQ(texts(), expected);
  }
}

TEST_F(PatcherTest, MultiTwoWithoutNumberedKeysRunsAnEmptySecondChange) {
  writePlugin("two.vrx", {"[Plugin]", "Multi=2", "Offset=00000010", "SearchData=" + original(0x10, 2),
                          "ReplaceData=0102"});
  patcher.openFirmware(firmwarePath);
  patchTicked({"two.vrx"});
  // The second change has no keys, so its offset text is empty and shows as a bare h; it adds
  // nothing to the target.
  EXPECT_EQ(texts(4), (Lines{"two", "h00000010 ... Ok -> 2 bytes", "h ... Not Found", "Patched 2 bytes of 2 target",
                             ""}));
}

// A huge Multi without numbered keys: a thousand empty changes run, the rest
// are reported in one line, and the summary is what running them all would give.
TEST_F(PatcherTest, AHugeMultiEndsWithOneSkippedLine) {
  // Multi is the largest 32 bit int, 2147483647: change 0 plus 1000 empty changes are run, which
  // leaves 2147483647 − 1001 = 2147482646 skipped.
  writePlugin("Huge.vrx", {"[Plugin]", "Multi=2147483647", "Offset=00000010", "SearchData=" + original(0x10, 2),
                           "ReplaceData=0102"});
  patcher.openFirmware(firmwarePath);
  patchTicked({"Huge.vrx"});

  Lines expected = {"Huge", "h00000010 ... Ok -> 2 bytes"};
  expected.insert(expected.end(), 1000, "h ... Not Found");
  expected.insert(expected.end(), {"Skipped 2147482646 more empty changes", "Patched 2 bytes of 2 target", ""});
  EXPECT_EQ(texts(4), expected);
  // Not Found counts only the 1000 empty changes that ran, not the skipped ones.
  EXPECT_EQ(patcher.tally().skipped, 2147482646);
  EXPECT_EQ(patcher.tally().notFound, 1000);
  EXPECT_FALSE(patcher.tally().allApplied());
}

// Only the first change of a plugin gets a header line, whatever the index of
// the numbered changes.
TEST_F(PatcherTest, NumberedChangesPastAThousandGetNoHeader) {
  // Changes 1 to 1000 have no keys, 1001 applies, and 1002 has an offset past the end with no
  // search; the target is 1 + 1.
  writePlugin("Big.vrx", {"[Plugin]", "Multi=1003", "Offset=00000010", "SearchData=" + original(0x10, 1),
                          "ReplaceData=01", "Offset1001=00001001", "SearchData1001=" + original(0x1001, 1),
                          "ReplaceData1001=02", "Offset1002=FFFFFFFF"});
  patcher.openFirmware(firmwarePath);
  patchTicked({"Big.vrx"});

  Lines expected = {"Big", "h00000010 ... Ok -> 1 bytes"};
  expected.insert(expected.end(), 1000, "h ... Not Found");
  expected.insert(expected.end(), {"h00001001 ... Ok -> 1 bytes", "hFFFFFFFF ... No such offset",
                                   "Patched 2 bytes of 2 target", ""});
  EXPECT_EQ(texts(4), expected);
  EXPECT_EQ(current(0x1001, 1), "02");
}

// After a failed load the image is empty and its recorded size 0: every change
// is outside, and nothing is written into the empty buffer.
TEST_F(PatcherTest, AfterAFailedLoadEveryChangeIsOutside) {
  // Even change 0, at offset 0 with an empty search, is outside an image of size 0; the target of
  // 2 comes from SearchData1.
  writePlugin("p.vrx", {"[Plugin]", "Multi=2", "Offset=00000000", "SearchData=", "ReplaceData=11",
                        "Offset1=00000004", "SearchData1=0000", "ReplaceData1=2222"});
  struct Case {
    std::string name;
    bool loadFirst;
  };
  for (const Case& c : {Case{"nothing loaded before", false}, Case{"a good file loaded before", true}}) {
    SCOPED_TRACE(c.name);
    if (c.loadFirst) patcher.openFirmware(firmwarePath);
    patcher.openFirmware(folder / "missing.bin");
    patcher.log.clear();
    patchTicked({"p.vrx"});
    EXPECT_EQ(texts(), (Lines{"p", "h00000000 ... No such offset", "h00000004 ... No such offset",
                              "Patched 0 bytes of 2 target", ""}));
    EXPECT_EQ(patcher.image.size(), 0u);
    EXPECT_EQ(patcher.image.SizeR(), 0u);
  }
}

// A plugin file that is not read whole is run as a file without keys, so its
// changes are never applied. A failed read or a huge file says so in a box; a
// missing file stays silent.
TEST_F(PatcherTest, APluginNotReadWholeIsNeverApplied) {
  // The whole plugin text, which applies both changes when it is read whole.
  const std::string text = test::CrLfLines({"[Plugin]", "Multi=2", "Offset=00000020", "SearchData=" + original(0x20, 2),
                                            "ReplaceData=A5A5", "Offset1=00000040",
                                            "SearchData1=" + original(0x40, 2), "ReplaceData1=5A5A"});
  // A read that fails after this many bytes has seen change 0 whole but none of change 1, and
  // still nothing may be applied.
  const std::size_t firstChange = text.find("Offset1");  // change 0 whole, change 1 not yet

  // What a file without keys logs: change 0 at offset 0 with nothing to find.
  const Lines unreadLog = {"p", "h ... Not Found", "Patched 0 bytes of 0 target", ""};
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> prepare;
    bool failsPartWay;
    bool warns;
  };
  const Case cases[] = {
      {"missing file", [](const auto&) {}, false, false},
      {"read fails part way", [&](const auto& path) { test::WriteFile(path, text); }, true, true},
      {"4 GiB file",
       [&](const auto& path) {
         test::WriteFile(path, text);
         // The same text in a file made 4 GiB long without writing its bytes.
         ASSERT_TRUE(test::MakeSparseFile(path, std::uint64_t{1} << 32));
       },
       false, true},
      {"folder", [](const auto& path) { std::filesystem::create_directory(path); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / "Plugins/PhoneA/Rev1/p.vrx";
    // Clears the file or the folder a previous case left.
    std::filesystem::remove_all(path);
    c.prepare(path);
    // Reloading gives each case the original image again.
    patcher.openFirmware(firmwarePath);
    patcher.log.clear();
    boxes.shown.clear();
    {
      // The optional is scoped to this block, so the failing reads end before the checks run.
      std::optional<test::TroubledReads> trouble;
      if (c.failsPartWay) trouble.emplace(test::ReadTrouble::FailsAfter, firstChange);
      patchTicked({"p.vrx"});
    }
    EXPECT_EQ(texts(), unreadLog);
    EXPECT_EQ(current(0x20, 2), original(0x20, 2));
    EXPECT_EQ(current(0x40, 2), original(0x40, 2));
    if (c.warns) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      // The path in the box uses the platform's own separators.
      EXPECT_EQ(boxes.shown[0].text, "Plugin file cannot be read!\n" + std::filesystem::path(path).make_preferred().string());
      EXPECT_EQ(boxes.shown[0].caption, "File stream Error");
      EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Warning);
    } else {
      EXPECT_TRUE(boxes.shown.empty());
    }
  }
  // The same file read whole applies both changes.
  const auto path = folder / "Plugins/PhoneA/Rev1/p.vrx";
  std::filesystem::remove_all(path);
  patcher.openFirmware(firmwarePath);
  // The path is given directly, not through the catalogue.
  patcher.patch({test::WriteFile(path, text).string()});
  EXPECT_EQ(current(0x20, 2), "A5A5");
  EXPECT_EQ(current(0x40, 2), "5A5A");
}

TEST_F(PatcherTest, AFileOfFourGibibytesIsRefusedWithAMessage) {
  const auto path = folder / "huge.bin";
  // 4 GiB plus 5 bytes, made without writing them.
  ASSERT_TRUE(test::MakeSparseFile(path, (std::uint64_t{1} << 32) + 5));
  patcher.openFirmware(path);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "File stream Error");
  EXPECT_NE(boxes.shown[0].text.find("4 GiB"), std::string::npos) << boxes.shown[0].text;
  // The refusal adds no log line, and the recorded size stays 0.
  EXPECT_EQ(patcher.log.size(), 0u);
  EXPECT_EQ(patcher.image.SizeR(), 0u);
}

TEST_F(PatcherTest, SaveWritesTheWholeImageOverAnyFile) {
  writePlugin("p.vrx", {"[Plugin]", "Offset=00000020", "SearchData=" + original(0x20, 2), "ReplaceData=A5A5"});
  patcher.openFirmware(firmwarePath);
  patchTicked({"p.vrx"});
  // The old output is 100 bytes longer than the image, so a save that only wrote over it would
  // leave its tail behind.
  const auto out = folder.write("out.bin", std::string(firmware.size() + 100, 'x'));

  EXPECT_EQ(patcher.save(out), "");
  std::string expected = firmware;
  expected[0x20] = expected[0x21] = '\xA5';
  EXPECT_EQ(test::ReadFile(out), expected);
  // Saving leaves the image's position at 0.
  EXPECT_EQ(patcher.image.position(), 0u);
  EXPECT_EQ(test::ReadFile(firmwarePath), firmware);

  std::error_code error;
  // A failed save returns its problem text, hands back the system's error code, and creates no
  // folder on the way.
  EXPECT_NE(patcher.save(folder / "no such folder" / "out.bin", &error), "");
  EXPECT_EQ(error, std::errc::no_such_file_or_directory) << "what the system said comes along";
  EXPECT_FALSE(std::filesystem::exists(folder / "no such folder"));
  // A good save clears an error code left by an earlier failure.
  EXPECT_EQ(patcher.save(out, &error), "");
  EXPECT_FALSE(error);
}

TEST(PatcherHeader, IsTheLastPathComponentWithoutItsLastExtension) {
  struct Case {
    std::string path;
    std::string header;
  };
  // Quotes around the path are dropped, both slash kinds split components, and a dot in a folder
  // name is ignored; .vrx alone leaves an empty header.
  const Case cases[] = {
      {"C:\\Vostrel\\Plugins\\K750\\R1\\Sample.vrx", "Sample"},
      {"/opt/vostrel/Plugins/K750/R1/Sample.vrx", "Sample"},
      {"\"C:\\Plugins\\My.Patch.vrx\"", "My.Patch"},
      {"C:\\Plugins\\dir.v1\\NoExtension", "NoExtension"},
      {"Sample.VRX", "Sample"},
      {"/a/.vrx", ""},
      {"/a/Имя.vrx", "Имя"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Patcher::HeaderOf(c.path), c.header);
  }
}

}  // namespace
}  // namespace vostrel
