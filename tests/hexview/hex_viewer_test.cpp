/*
 * Tests HexViewer as a window over a FirmwareImage: its title and layout, the block and start
 * views, the status labels, the scroll bar's arrows, thumb and repeat timing, and the colours its
 * panes paint. The fixture owns a temporary folder, the loaded bytes and the image, and builds the
 * viewer over that image. load writes and opens a new firmware file, so the viewer's next view
 * takes the new size. Widgets are found by object name, and Ink counts pixel colours in a pane's
 * picture to tell the red block apart from dark text. Throughout, the bar's maximum is the size /
 * 16, rounded down: 100 bytes give 6 and 0x2000 give 0x200.
 */
#include "hexview/gui/hex_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <optional>
#include <string>

#include "app/open_block.h"
#include "app/patcher.h"
#include "hexview/gui/hex_pane.h"
#include "hexview/gui/hex_scroll_bar.h"
#include "tests/support/firmware.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/temp_folder.h"
#include "text/hex.h"

namespace vostrel {
namespace {

using test::FirmwareBytes;
using test::TempFolder;

// Pixels of a pane picture inside a rectangle, sorted by colour.
struct Ink {
  int red = 0;   // clearly red: red channel high, green and blue low
  int dark = 0;  // dark and grey (black text, anti-aliased)
  int reddish = 0;  // any pixel noticeably redder than it is green or blue
};

// The area is clipped to the picture, so any part past its edge counts nothing. One pixel can
// count in more than one class: a clear red one is also reddish.
Ink InkIn(const QImage& picture, const QRect& area) {
  Ink ink;
  const QRect inside = area.intersected(picture.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 90 && c.blue() < 90) ++ink.red;
      if (c.red() < 100 && c.green() < 100 && c.blue() < 100) ++ink.dark;
      if (c.red() - std::max(c.green(), c.blue()) > 40) ++ink.reddish;
    }
  }
  return ink;
}

class HexViewerTest : public ::testing::Test {
 protected:
  void load(std::size_t size) {
    bytes = FirmwareBytes(size);
    image.doOpen(folder.write("firmware.bin", bytes));
    ASSERT_EQ(image.size(), size);
  }

  HexPane* pane(const char* name) const { return viewer.findChild<HexPane*>(QString::fromLatin1(name)); }
  HexScrollBar* bar() const { return viewer.findChild<HexScrollBar*>(QStringLiteral("scrollBar")); }
  QString label(const char* name) const {
    auto* found = viewer.findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label shows as "<missing>" in the status text, so the comparison fails instead of
    // dereferencing null.
    return found != nullptr ? found->text() : QStringLiteral("<missing>");
  }
  std::string status() const {
    return (label("statusStart") + "|" + label("statusEnd") + "|" + label("statusSize") + "|" +
            label("statusPatched"))
        .toStdString();
  }
  int blockCells() const {
    int count = 0;
    for (const ByteCell& cell : viewer.view().cells()) count += cell.block ? 1 : 0;
    return count;
  }
  void pressLowerArrow() const {
    // A point 5 pixels above the bar's bottom edge falls on the lower arrow; each press and
    // release is one step.
    QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(10, bar()->height() - 5));
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(10, bar()->height() - 5));
  }
  // Only the offset, bytes and start text are set; the end, size and patched texts are left empty
  // unless a test fills them in.
  static HexBlock Block(std::uint32_t offset, std::string bytes) {
    HexBlock block;
    block.offset = offset;
    block.bytes = std::move(bytes);
    block.startText = IntToHex(offset, 8);
    return block;
  }

  TempFolder folder;
  std::string bytes;
  FirmwareImage image;
  // Declared after image, so it is built over a live image and destroyed before the image is.
  HexViewer viewer{image};
};

TEST_F(HexViewerTest, IsCreatedHiddenWithItsTitlesAndStatusTexts) {
  EXPECT_TRUE(viewer.isHidden());
  EXPECT_EQ(viewer.windowTitle(), "Hex Viewer");
  EXPECT_TRUE(viewer.windowFlags().testFlag(Qt::Tool));
  EXPECT_FALSE(viewer.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(viewer.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(viewer.pos(), QPoint(50, 50));
  EXPECT_EQ(viewer.minimumSize(), viewer.maximumSize());
  EXPECT_EQ(label("offsetTitle"), "Offset");
  EXPECT_EQ(label("hexTitle"), "  0    1    2    3     4    5    6    7    8    9    A    B    C    D    E    F");
  EXPECT_EQ(label("textTitle"), QString(21, ' '));
  EXPECT_EQ(status(), "Block start: |Block end: |Block size: |Patched: ");
  EXPECT_EQ(bar()->maximum(), 0);
  EXPECT_EQ(bar()->value(), 0);

  // All 14 rows stay above the status bar.
  auto* start = viewer.findChild<QLabel*>("statusStart");
  EXPECT_GE(start->geometry().top(), pane("hexPane")->geometry().bottom());
  EXPECT_EQ(pane("hexPane")->height(), 280);
  EXPECT_EQ(viewer.findChild<QLabel*>("statusPatched")->geometry().right() + 1, 600);
}

// The block at 0x1234 lies in row 0x123, so the bar stands at 0x122, one row above it.
TEST_F(HexViewerTest, BlockViewPaintsTheBlockRedAndTheLowerArrowGoesOnPlain) {
  load(0x2000);
  HexBlock block = Block(0x1234, "11223344");
  block.endText = "00001237";
  block.sizeText = "4";
  block.patchedText = "Yes";
  viewer.doShowBlock(block);

  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(status(), "Block start: 00001234|Block end: 00001237|Block size: 4 bytes|Patched: Yes");
  EXPECT_EQ(bar()->maximum(), 0x200);
  EXPECT_EQ(bar()->value(), 0x122);
  // The position the block view set ran no plain view over it.
  EXPECT_EQ(blockCells(), 4);

  const QImage& hex = pane("hexPane")->picture();
  const QImage& text = pane("textPane")->picture();
  // Windows' font engine smooths black glyphs with coloured fringes, so the
  // colours are told apart on the other systems only.
#ifndef _WIN32
  for (const ByteCell& cell : viewer.view().cells()) {
    SCOPED_TRACE(cell.column + 16 * cell.y / 20);
    const Ink hexInk = InkIn(hex, QRect(cell.hexX, cell.y, 25, 20));
    // The characters are 8 pixels apart; a glyph may touch its neighbour's edge.
    const Ink textInk = InkIn(text, QRect(cell.textX + 1, cell.y, 6, 20));
    if (cell.block) {
      EXPECT_GT(hexInk.red, 0);
      EXPECT_EQ(hexInk.dark, 0);
      EXPECT_GT(textInk.red, 0);
    } else {
      EXPECT_GT(hexInk.dark, 0);
      EXPECT_EQ(hexInk.reddish, 0);
      EXPECT_EQ(textInk.reddish, 0);
    }
  }
#endif
  EXPECT_GT(InkIn(pane("offsetPane")->picture(), QRect(0, 0, 95, 280)).dark, 0);

  // One step down redraws a plain view from 0x1230: no cell is marked as block and nothing in
  // either pane is reddish, while the status labels keep the block's texts.
  pressLowerArrow();
  EXPECT_EQ(bar()->value(), 0x123);
  ASSERT_EQ(viewer.view().offsets().size(), 14u);
  EXPECT_EQ(viewer.view().offsets().front().value, 0x1230u);
  EXPECT_EQ(viewer.view().cells().size(), 224u);
  EXPECT_EQ(blockCells(), 0);
  EXPECT_EQ(InkIn(hex, hex.rect()).reddish, 0);
  EXPECT_EQ(InkIn(text, text.rect()).reddish, 0);
  // The status bar keeps the block's texts.
  EXPECT_EQ(status(), "Block start: 00001234|Block end: 00001237|Block size: 4 bytes|Patched: Yes");
}

// The first change's search bytes are the image's own bytes at 0x200, so it applies; the test
// expects the second change, at 0x305, to be reported as not found. Double-clicking either log
// line goes through OpenBlock, which shows the block in the viewer.
TEST_F(HexViewerTest, DoubleClickOnOkAndNotFoundLines) {
  load(0x1000);
  const std::string applies = test::HexOf(bytes, 0x200, 4);
  const auto plugin = folder.write(
      "Sample.vrx", test::CrLfLines({"[Plugin]", "Multi=2", "Offset=00000200", "SearchData=" + applies,
                                     "ReplaceData=11223344", "Offset1=00000305", "SearchData1=FFFFFF",
                                     "ReplaceData1=000000"}));
  test::RecordingBoxes boxes;
  Patcher patcher(boxes);
  HexViewer shown(patcher.image);
  patcher.openFirmware(folder / "firmware.bin");
  patcher.patch({plugin.string()});
  // When the line is missing, the test records a failure and returns null.
  const auto line = [&](const std::string& text) -> const LogEntry* {
    for (const LogEntry& entry : patcher.log.entries())
      if (entry.text == text) return &entry;
    ADD_FAILURE() << "no log line " << text;
    return nullptr;
  };
  const auto doubleClick = [&](const LogEntry* entry) {
    OpenBlock(entry, patcher.image, boxes, [&](const HexBlock& block) { shown.doShowBlock(block); });
  };
  const auto statusOf = [&] {
    QStringList texts;
    for (const char* name : {"statusStart", "statusEnd", "statusSize", "statusPatched"})
      texts << shown.findChild<QLabel*>(name)->text();
    return texts.join('|').toStdString();
  };

  doubleClick(line("h00000200 ... Ok -> 4 bytes"));
  ASSERT_TRUE(shown.isVisible());
  EXPECT_EQ(statusOf(), "Block start: 00000200|Block end: 00000203|Block size: 4 bytes|Patched: Yes");
  const auto& cells = shown.view().cells();
  ASSERT_EQ(cells.size(), 224u);
  // The Ok line's block shows the replacement bytes. Offset 0x200 starts row 0x20, so the view
  // starts at 0x1F0 and the block begins at cell 16.
  EXPECT_EQ(cells[16].hex + cells[17].hex + cells[18].hex + cells[19].hex, "11223344");
  EXPECT_TRUE(cells[16].block);

  doubleClick(line("h00000305 ... Not Found"));
  EXPECT_EQ(statusOf(), "Block start: 00000305|Block end: 00000307|Block size: 3 bytes|Patched: No");
  EXPECT_TRUE(shown.view().cells()[21].block);
  // On a not-found line the block cell still holds the image's byte: 0x305 - 0x2F0 = 21. No
  // message box may have been shown for either line.
  EXPECT_EQ(shown.view().cells()[21].value, static_cast<std::uint8_t>(bytes[0x305]));
  EXPECT_TRUE(boxes.shown.empty());
}

// 100 bytes give positions 0 to 6. From position 5 one step reaches 6, and holding the arrow
// through six more repeat periods adds no further changes.
TEST_F(HexViewerTest, HoldingTheLowerArrowAtTheLastButOneRowStepsOnce) {
  load(100);  // rows 0 to 6
  viewer.doShowStart();
  ASSERT_EQ(bar()->maximum(), 6);
  bar()->setValue(5);
  QSignalSpy changes(bar(), &HexScrollBar::valueChanged);

  const QPoint lower(10, bar()->height() - 5);
  QTest::mousePress(bar(), Qt::LeftButton, {}, lower);
  QTest::qWait(HexScrollBar::kFirstRepeatMs + 6 * HexScrollBar::kRepeatMs);
  QTest::mouseRelease(bar(), Qt::LeftButton, {}, lower);

  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(bar()->value(), 6);
  // Position 6 of 100 bytes: the offset 60 and the bytes 60 to 63.
  ASSERT_EQ(viewer.view().offsets().size(), 1u);
  EXPECT_EQ(viewer.view().offsets()[0].text, "00000060");
  EXPECT_EQ(viewer.view().cells().size(), 4u);
}

// The value is read 200 ms before the first repeat and checked only if that reading really came
// before kFirstRepeatMs, so a slow run cannot fail the check. By then only the press's own step
// should have happened.
TEST_F(HexViewerTest, AHeldArrowRepeatsOnlyAfterTheFirstDelay) {
  load(0x10000);
  viewer.doShowStart();
  const QPoint lower(10, bar()->height() - 5);
  QElapsedTimer clock;
  clock.start();
  QTest::mousePress(bar(), Qt::LeftButton, {}, lower);
  QTest::qWait(HexScrollBar::kFirstRepeatMs - 200);
  const int beforeRepeat = bar()->value();
  const qint64 checkedAt = clock.elapsed();
  QTest::qWait(700);
  QTest::mouseRelease(bar(), Qt::LeftButton, {}, lower);
  const int released = bar()->value();
  // The extra wait after the release shows whether any repeat is still running.
  QTest::qWait(150);

  if (checkedAt < HexScrollBar::kFirstRepeatMs) {
    EXPECT_EQ(beforeRepeat, 1);
  }
  EXPECT_GT(released, 2);  // at 50 ms a step, ~14 steps in the 700 ms after the first delay
  // The upper bound is the press's step, plus one step of slack, plus one step for each 50 ms past
  // the first delay.
  EXPECT_LE(released, 1 + 1 + static_cast<int>(clock.elapsed() - HexScrollBar::kFirstRepeatMs) / 50);
  EXPECT_EQ(bar()->value(), released) << "no step after the release";
  EXPECT_EQ(viewer.view().offsets().front().value, 16u * static_cast<std::uint32_t>(released));
}

TEST_F(HexViewerTest, ThumbDragsButTrackWheelAndUpperArrowAtZeroDoNothing) {
  load(271 * 16);  // 271 rows: one pixel per row on a 301-pixel bar
  viewer.doShowStart();
  ASSERT_EQ(bar()->maximum(), 271);
  QSignalSpy changes(bar(), &HexScrollBar::valueChanged);

  QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(10, 5));  // upper arrow at 0
  QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(10, 5));
  // The wheel event and a click on the track must not move the bar, and neither may the upper
  // arrow at position 0: the spy sees no change.
  QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(10, 200));  // the track: no paging
  QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(10, 200));
  QWheelEvent wheel(QPointF(10, 150), bar()->mapToGlobal(QPointF(10, 150)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar(), &wheel);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(bar()->value(), 0);

  // The press lands on the thumb, whose top is at 10. At one pixel per row, moving it 100 pixels
  // down gives position 100, and moving it far below the bar clamps at the maximum of 271. That
  // makes the two changes the spy counts.
  QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(10, 15));  // the thumb, top at 10
  QTest::mouseMove(bar(), QPoint(10, 115));
  EXPECT_EQ(bar()->value(), 100);
  QTest::mouseMove(bar(), QPoint(10, 2000));  // far below: the last row
  EXPECT_EQ(bar()->value(), 271);
  QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(10, 2000));
  EXPECT_EQ(changes.count(), 2);
  // The image's size is a multiple of 16: the last position shows nothing.
  EXPECT_TRUE(viewer.view().offsets().empty());
  EXPECT_TRUE(viewer.view().cells().empty());
}

// Closing only hides the viewer and keeps its position and status. doShowStart shows it again from
// position 0 with a plain view, yet the Patched text stays.
TEST_F(HexViewerTest, CloseOnlyHidesAndShowStartRedrawsFromZero) {
  load(0x2000);
  HexBlock block = Block(0x1234, "11223344");
  block.patchedText = "No";
  viewer.doShowBlock(block);
  viewer.close();
  EXPECT_TRUE(viewer.isHidden());
  EXPECT_EQ(bar()->value(), 0x122);
  EXPECT_EQ(label("statusPatched"), "Patched: No");

  viewer.doShowStart();
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(bar()->value(), 0);
  EXPECT_EQ(viewer.view().offsets().front().value, 0u);
  EXPECT_EQ(blockCells(), 0);
  EXPECT_EQ(InkIn(pane("hexPane")->picture(), pane("hexPane")->picture().rect()).reddish, 0);
  EXPECT_EQ(label("statusPatched"), "Patched: No");
}

// After a new load of 0x1000 bytes the maximum becomes 0x100. The block at 0x800 is in row 0x80,
// so the bar stands at 0x7F.
TEST_F(HexViewerTest, ANewFirmwareFileHidesItAndTheNextShowTakesTheNewSize) {
  load(100);
  viewer.doShowStart();
  ASSERT_EQ(bar()->maximum(), 6);
  viewer.doHide();
  EXPECT_TRUE(viewer.isHidden());

  load(0x1000);
  viewer.doShowBlock(Block(0x800, "00"));
  EXPECT_EQ(bar()->maximum(), 0x100);
  EXPECT_EQ(bar()->value(), 0x7F);
  EXPECT_EQ(blockCells(), 1);
}

// A block in row 0 has no row above it, so the bar goes to 0 from wherever it was, and the block's
// first byte sits at cell 5 on the top row.
TEST_F(HexViewerTest, ABlockInTheFirstRowStartsTheViewAtZero) {
  load(0x1000);
  viewer.doShowStart();
  bar()->setValue(40);
  viewer.doShowBlock(Block(0x5, "AABB"));
  EXPECT_EQ(bar()->value(), 0);
  EXPECT_EQ(viewer.view().offsets().front().text, "00000000");
  ASSERT_EQ(viewer.view().cells().size(), 224u);
  EXPECT_TRUE(viewer.view().cells()[5].block);
  EXPECT_EQ(viewer.view().cells()[5].y, 0);
}

// With nothing loaded the maximum is 0, no rows are drawn, and no pane has any dark pixel.
TEST_F(HexViewerTest, WithNoImageEveryViewIsEmpty) {
  viewer.doShowStart();
  EXPECT_EQ(bar()->maximum(), 0);
  EXPECT_TRUE(viewer.view().offsets().empty());
  EXPECT_TRUE(viewer.view().cells().empty());
  for (const char* name : {"offsetPane", "hexPane", "textPane"}) {
    const QImage& picture = pane(name)->picture();
    EXPECT_EQ(InkIn(picture, picture.rect()).dark, 0) << name;
  }
}

}  // namespace
}  // namespace vostrel
