/*
 * Tests OpenBlock, which takes a clicked log line and a firmware image and decides whether to show
 * a hex block from the image. Only result lines with an eight-character offset text and a change
 * other than Malformed open a block. The block's size comes from the line's hidden hex, two digits
 * to a byte, and its bytes from the image as it is now. A NoSuchOffset line shows a message box
 * instead. The last test builds its lines through a real Patcher run.
 */
#include "app/open_block.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/patcher.h"
#include "tests/support/firmware.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/temp_folder.h"
#include "text/cp1251.h"
#include "text/hex.h"

namespace vostrel {
namespace {

using test::FirmwareBytes;
using test::TempFolder;

// A result line as the patch run writes it.
LogEntry ResultLine(ChangeResult result, std::string offsetText, std::string hidden) {
  // The text starts with h and the offset like real lines, but the first test shows that OpenBlock
  // goes by change and offsetText, not by text.
  LogEntry entry;
  entry.offsetText = std::move(offsetText);
  entry.text = "h" + entry.offsetText + " ... (words)";
  entry.hex = std::move(hidden);
  entry.change = result;
  return entry;
}

class OpenBlockTest : public ::testing::Test {
 protected:
  // Each test writes a 0x1000-byte firmware image to a temporary folder and opens it.
  void SetUp() override {
    bytes = FirmwareBytes(0x1000);
    image.doOpen(folder.write("firmware.bin", bytes));
    ASSERT_EQ(image.size(), bytes.size());
  }

  std::string imageHex(std::size_t offset, std::size_t count) const { return test::HexOf(bytes, offset, count); }

  TempFolder folder;
  std::string bytes;
  FirmwareImage image;
};

TEST_F(OpenBlockTest, LinesThatAreNotAChangeResultDoNothing) {
  // Plain lines do nothing, whatever their text says.
  for (const char* line : {"Sample", "Patched 4 bytes of 6 target", "", "Файл успешно загружен",
                           "h00000340 ... Ok -> 4 bytes", "h00200000 ... No such offset"}) {
    SCOPED_TRACE(line);
    LogEntry entry;
    entry.text = line;
    entry.hex = "AABBCCDD";
    EXPECT_EQ(OpenBlock(&entry, image).action, OpenBlockAction::Nothing);
  }
  // So do result lines whose Offset text is not eight characters long.
  for (const char* offset : {"0000010", "000000100", "", "0012АБ3"}) {
    SCOPED_TRACE(offset);
    for (const ChangeResult result : {ChangeResult::Applied, ChangeResult::NotFound, ChangeResult::NoSuchOffset}) {
      const LogEntry entry = ResultLine(result, offset, "AABBCCDD");
      EXPECT_EQ(OpenBlock(&entry, image).action, OpenBlockAction::Nothing);
    }
  }
  // A malformed change's line names no block, whatever its offset.
  for (const char* offset : {"00000340", "100000340"}) {
    SCOPED_TRACE(offset);
    const LogEntry entry = ResultLine(ChangeResult::Malformed, offset, "");
    EXPECT_EQ(OpenBlock(&entry, image).action, OpenBlockAction::Nothing);
  }
  // A null entry opens nothing and needs no other check.
  EXPECT_EQ(OpenBlock(nullptr, image).action, OpenBlockAction::Nothing);
}

TEST_F(OpenBlockTest, BuildsTheBlockFromTheLineAndTheImageAsItIsNow) {
  const struct {
    ChangeResult result;
    const char* offsetText;
    const char* hidden;
    std::uint32_t offset;
    std::size_t size;
    const char* startText;
    const char* endText;
    const char* patched;
  } cases[] = {
      {ChangeResult::Applied, "00000340", "00000000", 0x340, 4, "00000340", "00000343", "Yes"},
      {ChangeResult::NotFound, "00000345", "0102", 0x345, 2, "00000345", "00000346", "No"},
      {ChangeResult::Applied, "00000abc", "FF", 0xABC, 1, "00000abc", "00000ABC", "Yes"},
      // Reading stops at the first character that is not a hex digit.
      {ChangeResult::NotFound, "0012АБ34", "0102", 0x12, 2, "0012АБ34", "00000013", "No"},
      {ChangeResult::NotFound, "0012\u00A0B34", "0102", 0x12, 2, "0012\u00A0B34", "00000013", "No"},
      {ChangeResult::Applied, "00000010", "", 0x10, 0, "00000010", "0000000F", "Yes"},
      {ChangeResult::Applied, "00000000", "", 0x0, 0, "00000000", "FFFFFFFF", "Yes"},
  };
  // The end is offset plus size minus 1: 00000000 is 4 bytes, so 0x340 ends at 0x343. The end is
  // printed in upper case while the start keeps the text as written. A size of 0 gives offset
  // minus 1, wrapping to FFFFFFFF at 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offsetText);
    const LogEntry entry = ResultLine(c.result, c.offsetText, c.hidden);
    const OpenBlockResult result = OpenBlock(&entry, image);
    ASSERT_EQ(result.action, OpenBlockAction::ShowBlock);
    EXPECT_EQ(result.block.offset, c.offset);
    // The bytes come from the image, not from the hidden text.
    EXPECT_EQ(result.block.bytes, imageHex(c.offset, c.size));
    EXPECT_EQ(result.block.startText, c.startText);
    EXPECT_EQ(result.block.endText, c.endText);
    EXPECT_EQ(result.block.sizeText, std::to_string(c.size));
    EXPECT_EQ(result.block.patchedText, c.patched);
  }
}

TEST_F(OpenBlockTest, BytesPastTheEndReadAsZeroWithoutGrowingTheImage) {
  // At 0xFFE, three bytes take the image's last two and then 00 for 0x1000.
  const LogEntry straddling = ResultLine(ChangeResult::NotFound, "00000FFE", "010203");
  const OpenBlockResult result = OpenBlock(&straddling, image);
  ASSERT_EQ(result.action, OpenBlockAction::ShowBlock);
  EXPECT_EQ(result.block.bytes, imageHex(0xFFE, 2) + "00");

  const LogEntry beyond = ResultLine(ChangeResult::NotFound, "00100000", "0102");
  // 0x100000 lies wholly past the 0x1000-byte image, so both bytes read as 0, and the image keeps
  // its size.
  EXPECT_EQ(OpenBlock(&beyond, image).block.bytes, "0000");
  EXPECT_EQ(image.size(), 0x1000u);
}

TEST_F(OpenBlockTest, NoSuchOffsetShowsTheBoxAndNothingElse) {
  test::RecordingBoxes boxes;
  int shownBlocks = 0;
  const LogEntry entry = ResultLine(ChangeResult::NoSuchOffset, "00200000", "");
  // This overload shows a block through the callback or a message box through boxes; here only the
  // box must appear.
  OpenBlock(&entry, image, boxes, [&](const HexBlock&) { ++shownBlocks; });
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Размер файла меньше искомого смещения");
  EXPECT_EQ(boxes.shown[0].caption, " ");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Information);
  EXPECT_EQ(shownBlocks, 0);
  EXPECT_EQ(image.size(), 0x1000u);
}

// The lines a real patch run writes: a change that applies, one whose bytes
// differ and one past the end of the image, under a header that reads like a
// result line (the plugin's file name) and must open nothing.
TEST_F(OpenBlockTest, OnTheLinesOfARealPatchRun) {
  const std::string applies = imageHex(0x200, 4);
  const std::string differs = "FFFFFFFF";
  ASSERT_NE(imageHex(0x300, 4), differs);
  // Three changes: at 0x200 the search data is the image's own bytes, so it applies. At 0x300 it
  // is FFFFFFFF, which the assertion above shows differs. 0x200000 is past the 0x1000-byte image.
  const auto plugin = folder.write(
      "h00000300 ... Not Found.vrx", test::CrLfLines({"[Plugin]", "Multi=3", "Offset=00000200", "SearchData=" + applies,
                                     "ReplaceData=11223344", "Offset1=00000300", "SearchData1=" + differs,
                                     "ReplaceData1=00000000", "Offset2=00200000", "SearchData2=00",
                                     "ReplaceData2=01"}));
  test::RecordingBoxes boxes;
  Patcher patcher(boxes);
  patcher.openFirmware(folder / "firmware.bin");
  // Clearing drops the lines from opening the firmware, so the patch run's lines start at
  // entries[0].
  patcher.log.clear();
  patcher.patch({plugin.string()});

  const auto& entries = patcher.log.entries();
  ASSERT_GE(entries.size(), 4u);
  ASSERT_EQ(entries[0].text, "h00000300 ... Not Found");
  ASSERT_EQ(entries[1].text, "h00000200 ... Ok -> 4 bytes");
  ASSERT_EQ(entries[2].text, "h00000300 ... Not Found");
  ASSERT_EQ(entries[3].text, "h00200000 ... No such offset");

  std::optional<HexBlock> shown;
  const auto show = [&](const HexBlock& block) { shown = block; };

  OpenBlock(&entries[0], patcher.image, boxes, show);  // the header
  EXPECT_FALSE(shown);

  OpenBlock(&entries[1], patcher.image, boxes, show);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->bytes, "11223344");  // what was written; the hidden text gave the size
  EXPECT_EQ(shown->patchedText, "Yes");
  // 0x200 plus 4 bytes minus 1 gives 0x203.
  EXPECT_EQ(shown->endText, "00000203");

  shown.reset();
  OpenBlock(&entries[2], patcher.image, boxes, show);
  ASSERT_TRUE(shown);
  // The hidden hex of this Not Found line equals what the image still holds at 0x300, so the block
  // shows the same bytes.
  EXPECT_EQ(shown->bytes, entries[2].hex);
  EXPECT_EQ(shown->patchedText, "No");

  shown.reset();
  // The past-the-end line shows the box and no block.
  OpenBlock(&entries[3], patcher.image, boxes, show);
  EXPECT_FALSE(shown);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Размер файла меньше искомого смещения");
}

}  // namespace
}  // namespace vostrel
