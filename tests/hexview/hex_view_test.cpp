/*
 * Tests HexView's layout of a window of 14 rows by 16 bytes over a FirmwareImage. DrawBlockView
 * puts a block's text over the image, starting one row above the block's row, and returns the
 * scroll position. DrawPlainView shows the image from a scroll position, ShownCharacter maps a
 * byte to its shown character, and a whole image is checked against xxd. Every test loads its
 * bytes through a real file and calls ClearView before drawing, then checks the offsets and cells;
 * most of them also check that drawing left the image's size alone.
 */
#include "hexview/hex_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/firmware.h"
#include "tests/support/process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_folder.h"
#include "text/hex.h"

namespace vostrel {
namespace {

using namespace hexgeo;
using test::FirmwareBytes;
using test::TempFolder;

// Loads `bytes` into image through a real file, so SizeR is what a load sets.
void Load(FirmwareImage& image, const TempFolder& folder, const std::string& bytes) {
  // Opening a written file, rather than filling the image directly, lets the loaded size be set
  // the way a real load sets it.
  image.doOpen(folder.write("firmware.bin", bytes));
  ASSERT_EQ(image.size(), bytes.size());
}

// Cell i sits at column i mod 16, 25 pixels apart in the hex pane and 8 in the text pane, on rows
// 20 pixels high. For example, i = 20 gives column 4, hexX 100, textX 32 and y 20.
void ExpectPlace(const ByteCell& cell, int index) {
  EXPECT_EQ(cell.column, index % 16);
  EXPECT_EQ(cell.hexX, 25 * (index % 16));
  EXPECT_EQ(cell.textX, 8 * (index % 16));
  EXPECT_EQ(cell.y, 20 * (index / 16));
}

// Offset 0x1234 lies in row 0x123, so the view starts one row above at 0x1220, and the block's
// four bytes land in cells 0x1234 - 0x1220 = 20 to 23.
TEST(HexViewBlock, BlockAt1234ShowsTheRowAboveAndTheBlockInRed) {
  TempFolder folder;
  FirmwareImage image;
  const std::string bytes = FirmwareBytes(0x2000);
  Load(image, folder, bytes);
  HexView view(image);
  view.ClearView();

  // The returned scroll position is the first shown offset divided by 16: 0x1220 / 16 = 0x122.
  EXPECT_EQ(view.DrawBlockView(0x1234, "11223344"), 0x122u);

  // 14 rows starting at 0x1220 end at 0x1220 + 13 * 16 = 0x12F0.
  ASSERT_EQ(view.offsets().size(), 14u);
  EXPECT_EQ(view.offsets().front().text, "00001220");
  EXPECT_EQ(view.offsets().back().text, "000012F0");
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(view.offsets()[k].x, 10);
    EXPECT_EQ(view.offsets()[k].y, 20 * k);
  }

  const auto& cells = view.cells();
  // 14 rows of 16 give 224 cells, and each cell maps to image offset 0x1220 + i.
  ASSERT_EQ(cells.size(), 224u);
  for (int i = 0; i < 224; ++i) {
    SCOPED_TRACE(i);
    ExpectPlace(cells[i], i);
    const bool block = i >= 20 && i < 24;
    EXPECT_EQ(cells[i].block, block);
    if (!block) {
      EXPECT_EQ(cells[i].value, static_cast<std::uint8_t>(bytes[0x1220 + i]));
    }
  }
  EXPECT_EQ(cells[20].hex, "11");
  EXPECT_EQ(cells[21].hex, "22");
  EXPECT_EQ(cells[22].hex, "33");
  EXPECT_EQ(cells[23].hex, "44");
  EXPECT_EQ(cells[20].column, 4);
  EXPECT_EQ(cells[23].column, 7);
  EXPECT_EQ(cells[20].y, 20);
  // The cells just outside the block keep the image's bytes: cell 19 is 0x1220 + 19 = 0x1233 and
  // cell 24 is 0x1238.
  EXPECT_EQ(cells[19].hex, IntToHex(static_cast<std::uint8_t>(bytes[0x1233]), 2));
  EXPECT_EQ(cells[24].hex, IntToHex(static_cast<std::uint8_t>(bytes[0x1238]), 2));
}

// Every block view, checked against a plain description: the 224 offsets from
// the first shown row on, each a block byte (from the block text) or an image
// byte (00 past the end), at its row and column.
struct BlockCase {
  const char* name;
  std::size_t imageSize;
  std::uint32_t offset;
  std::string blockText;
  // Expected first offset of the view; the expected return value is this divided by 16.
  std::uint32_t firstShown;
};

// Builds count bytes of hex text that cycle A0 to AF, so a long block has known digits at every
// cell.
std::string Pattern(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += IntToHex(static_cast<std::uint32_t>(0xA0 + i % 16), 2);
  return text;
}

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

class HexViewBlockCases : public ::testing::TestWithParam<BlockCase> {};

TEST_P(HexViewBlockCases, ShowsTheBlockAmongItsNeighbours) {
  const BlockCase& c = GetParam();
  TempFolder folder;
  FirmwareImage image;
  const std::string bytes = FirmwareBytes(c.imageSize);
  Load(image, folder, bytes);
  HexView view(image);
  view.ClearView();

  EXPECT_EQ(view.DrawBlockView(c.offset, c.blockText), c.firstShown / 16);

  ASSERT_EQ(view.offsets().size(), 14u);
  for (std::uint32_t k = 0; k < 14; ++k) EXPECT_EQ(view.offsets()[k].value, c.firstShown + 16 * k);

  // Two hex digits make one byte; odd-length text has its own test below.
  const std::uint64_t blockBytes = c.blockText.size() / 2;
  ASSERT_EQ(view.cells().size(), 224u);
  for (int i = 0; i < 224; ++i) {
    SCOPED_TRACE(i);
    const ByteCell& cell = view.cells()[i];
    ExpectPlace(cell, i);
    // The sum is taken in 64 bits so it cannot wrap for offsets near the top of the 32-bit range.
    const std::uint64_t at = std::uint64_t{c.firstShown} + static_cast<std::uint64_t>(i);
    const bool inBlock = at >= c.offset && at < c.offset + blockBytes;
    EXPECT_EQ(cell.block, inBlock);
    if (inBlock) {
      // A block cell shows its own pair of digits, taken from the block text at twice its distance
      // from the block's offset.
      EXPECT_EQ(cell.hex, c.blockText.substr(2 * (at - c.offset), 2));
    } else {
      // Any cell past the image's end must show and hold 00.
      const std::uint8_t expected = at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0;
      EXPECT_EQ(cell.hex, IntToHex(expected, 2));
      EXPECT_EQ(cell.value, expected);
    }
  }
  EXPECT_EQ(image.size(), c.imageSize) << "the view must never enlarge the image";
}

// Each firstShown is the block's row start minus 16, except for blocks in row 0. For example,
// 0x0345 gives 0x0330, 0x0FFC gives 0x0FE0, and 0x0017, in row 1, gives 0x0000. For
// "ExactlyFillsTheView", the block starts at cell 0x345 - 0x330 = 21, so 224 - 21 = 203 bytes end
// on the last cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexViewBlockCases,
    ::testing::Values(
        BlockCase{"RowStart", 0x1000, 0x0340, "0102", 0x0330},
        BlockCase{"LastColumn", 0x1000, 0x034F, "0102", 0x0330},
        BlockCase{"EmptyBlock", 0x1000, 0x0345, "", 0x0330},
        BlockCase{"EmptyBlockAtRowStart", 0x1000, 0x0340, "", 0x0330},
        // Longer than 208 - (offset mod 16): the block fills the view.
        BlockCase{"LongerThanTheView", 0x1000, 0x0345, Pattern(300), 0x0330},
        BlockCase{"ExactlyFillsTheView", 0x1000, 0x0345, Pattern(224 - 21), 0x0330},
        // After the image's last byte the view goes on with 00.
        BlockCase{"EndsAtTheImageEnd", 0x1000, 0x0FFC, "01020304", 0x0FE0},
        BlockCase{"PastTheImageEnd", 0x1000, 0x1800, "0000", 0x17F0},
        BlockCase{"SecondRow", 0x1000, 0x0017, "AABB", 0x0000},
        // First row: no row above it; the view starts at offset 0.
        BlockCase{"FirstRow", 0x1000, 0x0005, "AABBCC", 0x0000},
        BlockCase{"ImageStart", 0x1000, 0x0000, "AABBCC", 0x0000}),
    [](const auto& info) { return std::string(info.param.name); });

// Offset 0x100 is in row 0x10, so the view starts at 0xF0 and the block begins at cell 16. The
// text "ABC" fills that cell with AB, and cell 17 gets the lone digit C, which has value 0x0C, a
// control code, so it is shown as a dot.
TEST(HexViewBlock, OddBlockTextEndsInAOneCharacterCell) {
  TempFolder folder;
  FirmwareImage image;
  Load(image, folder, FirmwareBytes(0x400));
  HexView view(image);
  view.ClearView();
  (void)view.DrawBlockView(0x100, "ABC");

  const auto& cells = view.cells();
  ASSERT_EQ(cells.size(), 224u);
  EXPECT_EQ(cells[16].hex, "AB");
  EXPECT_EQ(cells[17].hex, "C");
  EXPECT_TRUE(cells[17].block);
  EXPECT_EQ(cells[17].value, 0x0C);
  EXPECT_EQ(cells[17].character, ".");
  EXPECT_FALSE(cells[18].block);
}

// Bytes below 0x20 are shown as a dot, 0x20 to 0x7F as themselves, and 0x80 and up as their
// Windows-1251 letters, written out here in UTF-8.
TEST(HexViewCharacters, ControlCodesAreDotsAndTheRestWindows1251) {
  const struct {
    std::uint8_t value;
    const char* shown;
  } cases[] = {{0x00, "."}, {0x09, "."}, {0x1F, "."},      {0x20, " "},      {0x41, "A"},
               {0x7F, "\x7F"}, {0x80, "Ђ"}, {0xA8, "Ё"}, {0xC0, "А"}, {0xFF, "я"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.value));
    EXPECT_EQ(ShownCharacter(c.value), c.shown);
  }

  // The same through a view: the hex pane keeps the digits.
  TempFolder folder;
  FirmwareImage image;
  Load(image, folder, FirmwareBytes(0x100));
  HexView view(image);
  view.ClearView();
  (void)view.DrawBlockView(0x40, "00091F2041C0");
  const char* const hex[] = {"00", "09", "1F", "20", "41", "C0"};
  const char* const shown[] = {".", ".", ".", " ", "A", "А"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view.cells()[16 + i].hex, hex[i]);
    EXPECT_EQ(view.cells()[16 + i].character, shown[i]);
  }
}

TEST(HexViewBlock, ClearViewStartsTheNextViewAtTheTopLeft) {
  TempFolder folder;
  FirmwareImage image;
  Load(image, folder, FirmwareBytes(0x1000));
  HexView view(image);
  view.ClearView();
  (void)view.DrawBlockView(0x345, "0102");
  // After ClearView, the next plain view must begin at column 0, y 0, not go on from where the
  // block view ended.
  view.ClearView();
  EXPECT_TRUE(view.cells().empty());
  EXPECT_TRUE(view.offsets().empty());
  view.DrawPlainView(2);
  ASSERT_FALSE(view.cells().empty());
  ExpectPlace(view.cells().front(), 0);
  EXPECT_EQ(view.offsets().front().y, 0);
}

struct PlainCase {
  const char* name;
  std::size_t imageSize;  // 0: no image was ever loaded
  std::uint32_t p;
  std::size_t offsets;
  std::size_t cells;
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.name; }

class HexViewPlainCases : public ::testing::TestWithParam<PlainCase> {};

// Position p starts the view at offset 16 * p, and cell i must hold image byte start + i.
TEST_P(HexViewPlainCases, ShowsTheRowsFromTheScrollPosition) {
  const PlainCase& c = GetParam();
  TempFolder folder;
  FirmwareImage image;
  const std::string bytes = FirmwareBytes(c.imageSize);
  if (c.imageSize != 0) Load(image, folder, bytes);
  HexView view(image);
  view.ClearView();
  view.DrawPlainView(c.p);

  const std::uint32_t start = 16 * c.p;
  ASSERT_EQ(view.offsets().size(), c.offsets);
  for (std::size_t k = 0; k < c.offsets; ++k) {
    EXPECT_EQ(view.offsets()[k].value, start + 16 * k);
    EXPECT_EQ(view.offsets()[k].y, static_cast<int>(20 * k));
  }
  ASSERT_EQ(view.cells().size(), c.cells);
  for (std::size_t i = 0; i < c.cells; ++i) {
    SCOPED_TRACE(i);
    ExpectPlace(view.cells()[i], static_cast<int>(i));
    EXPECT_FALSE(view.cells()[i].block);
    EXPECT_EQ(view.cells()[i].value, static_cast<std::uint8_t>(bytes[start + i]));
  }
  EXPECT_EQ(image.size(), c.imageSize);
}

// Rows are counted from the loaded size. At p = 0x100 - 3 on 0x1000 bytes only 3 rows (48 cells)
// are left, and 100 bytes hold 6 full rows plus one row of 4.
INSTANTIATE_TEST_SUITE_P(Cases, HexViewPlainCases,
                         ::testing::Values(PlainCase{"Start", 0x1000, 0, 14, 224},
                                           PlainCase{"Middle", 0x1000, 0x20, 14, 224},
                                           PlainCase{"LastFullView", 0x1000, 0x100 - 14, 14, 224},
                                           PlainCase{"NearTheEnd", 0x1000, 0x100 - 3, 3, 48},
                                           // 100 bytes: the range is 0 to 6, the last row holds 4 bytes.
                                           PlainCase{"ShortImageStart", 100, 0, 7, 100},
                                           PlainCase{"ShortImageLastRow", 100, 6, 1, 4},
                                           // p = size / 16 with a size that is a multiple of 16.
                                           PlainCase{"AtTheEnd", 0x1000, 0x100, 0, 0},
                                           PlainCase{"NoImage", 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The image grows to 160 bytes through writeByte, but the view still stops at the 100 bytes of the
// load: position 6 shows offset 96 with only 4 cells.
TEST(HexViewPlain, StopsAtTheLoadedSizeWhenTheImageHasGrown) {
  TempFolder folder;
  FirmwareImage image;
  Load(image, folder, FirmwareBytes(100));
  image.doPosition(100);
  for (int i = 0; i < 60; ++i) image.writeByte(0xEE);
  ASSERT_EQ(image.size(), 160u);

  HexView view(image);
  view.ClearView();
  view.DrawPlainView(6);
  EXPECT_EQ(view.offsets().size(), 1u);
  EXPECT_EQ(view.cells().size(), 4u);
}

// Position 1000 starts at offset 16000, far past 100 bytes; nothing is drawn and the image does
// not grow.
TEST(HexViewPlain, AScrollPositionPastTheImageDrawsNothingAndLeavesItsSize) {
  TempFolder folder;
  FirmwareImage image;
  Load(image, folder, FirmwareBytes(100));
  HexView view(image);
  view.ClearView();
  view.DrawPlainView(1000);
  EXPECT_TRUE(view.offsets().empty());
  EXPECT_TRUE(view.cells().empty());
  EXPECT_EQ(image.size(), 100u);
}

// The offsets, hex cells and characters of a whole image, view after view,
// against xxd's dump of the same file.
TEST(HexViewPlain, MatchesXxdOverAWholeImage) {
  // The reference dump comes from running xxd, so the test is skipped on Windows.
  VOSTREL_SKIP_ON_WINDOWS(test::kLinuxReference);
  TempFolder folder;
  std::string bytes;
  // 1000 bytes is not a multiple of 16, so the dump ends with a short row.
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 37 + i / 256) & 0xFF);
  const auto path = folder.write("image.bin", bytes);
  FirmwareImage image;
  image.doOpen(path);
  ASSERT_EQ(image.SizeR().value_or(0), 1000u);

  const test::ProcessResult xxd = test::RunProcess({"xxd", "-u", "-g1", "-c16", path.string()});
  ASSERT_EQ(xxd.exitCode, 0) << xxd.err;
  std::vector<std::string> lines;
  std::istringstream in(xxd.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // 1000 = 62 * 16 + 8.
  ASSERT_EQ(lines.size(), 63u);  // 62 full rows and one of 8 bytes

  HexView view(image);
  std::size_t row = 0;
  // Each view covers 14 rows, so p steps by 14 and the view's rows are matched against the next 14
  // lines of the dump until every line is used.
  for (std::uint32_t p = 0; row < lines.size(); p += 14) {
    view.ClearView();
    view.DrawPlainView(p);
    ASSERT_FALSE(view.offsets().empty());
    for (std::size_t k = 0; k < view.offsets().size(); ++k, ++row) {
      SCOPED_TRACE(lines[row]);
      // "00000010: 41 42 ... 4F  AB..O": offset, 16 cells of 3 characters, two blanks, characters.
      const std::string& line = lines[row];
      std::string offset = line.substr(0, 8);  // xxd writes it in lower case
      for (char& ch : offset) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(view.offsets()[k].text, offset);
      // Every row has 16 columns except the last, which has the 8 bytes left over.
      const std::size_t columns = std::min<std::size_t>(16, bytes.size() - 16 * row);
      // The character column starts after 10 characters of offset, colon and blank, then 3
      // characters for each of the 16 cells, then one more blank.
      const std::string dumped = line.substr(10 + 3 * 16 + 1);
      ASSERT_EQ(dumped.size(), columns);
      for (std::size_t c = 0; c < columns; ++c) {
        const ByteCell& cell = view.cells()[16 * k + c];
        EXPECT_EQ(cell.hex, line.substr(10 + 3 * c, 2));
        // xxd prints 20..7E as themselves and a dot for everything else; we
        // print the Windows-1251 character from 7F on.
        if (cell.value < 0x20) {
          EXPECT_EQ(cell.character, ".");
        } else if (cell.value < 0x7F) {
          EXPECT_EQ(cell.character, std::string(1, dumped[c]));
        } else {
          // From 0x7F on, this view shows a Windows-1251 character, which differs from xxd's
          // output, so the only check is that xxd printed a dot.
          EXPECT_EQ(dumped[c], '.');
        }
      }
    }
  }
  // Every line of the dump must have been matched, no more and no fewer.
  EXPECT_EQ(row, lines.size());
}

}  // namespace
}  // namespace vostrel
