// Hotkeys and dropped files.

#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include "hexview/gui/hex_viewer.h"
#include "tests/gui/window_test.h"

namespace vostrel::gui::test {
namespace {

class HotkeyTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    writePlugin(QStringLiteral("P"), QStringLiteral("R"), QStringLiteral("one.vrx"),
                {{"Offset", "00000020"}, {"SearchData", FirmwareHex(0x20, 2)}, {"ReplaceData", "0000"}});
    writePlugin(QStringLiteral("P"), QStringLiteral("R"), QStringLiteral("zed.vrx"), {});
    firmware = writeFirmware(QStringLiteral("firmware.bin"), 0x100, kCid49);
    MainWindow& w = window();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    choosePhone(QStringLiteral("P"));
    tick(QStringLiteral("one.vrx"));
  }

  // Runs of the plugin so far: one header line each.
  int runs() { return static_cast<int>(logLines().count(QStringLiteral("one"))); }

  // A whole press: the key goes down, stays down for `held` ms with the
  // keyboard's auto-repeat, and comes up; then two ticks' time passes. What a
  // key should do is awaited with Eventually, so a slow machine only waits.
  void press(QWidget* target, Qt::Key key, const QString& text, int held = 0) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    for (int waited = 0; waited < held; waited += 30) {
      QTest::qWait(30);
      QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, text, true);
      QApplication::sendEvent(target, &repeat);
    }
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
    QTest::qWait(2 * Hotkeys::kPollMilliseconds);
  }

  static bool Eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

  QString firmware;
};

// The keys of the commands that need a firmware do nothing before one is
// chosen, then run their command (R takes off what P put on; the hex
// viewer's last: it takes the focus).
TEST_F(HotkeyTest, CommandKeysWaitForAFileThenRunTheirCommand) {
  struct Case {
    Qt::Key key;
    const char* text;
    std::function<bool()> ran;
  };
  const Case cases[] = {
      {Qt::Key_P, "p", [&] { return runs() == 1; }},
      {Qt::Key_S, "s", [&] { return dialogs.callsOf(DialogCall::Kind::Save).size() == 1; }},
      {Qt::Key_R, "r", [&] { return runs() == 2; }},
      {Qt::Key_H, "h", [&] { return window().hexViewer().isVisible(); }},
  };
  auto* table = find<QTreeWidget>("pluginTable");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    press(table, c.key, QString::fromLatin1(c.text));
    EXPECT_FALSE(c.ran()) << "no file chosen yet";
  }
  EXPECT_TRUE(logLines().isEmpty());
  EXPECT_TRUE(dialogs.calls.empty());

  window().fileChosen(firmware);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    press(table, c.key, QString::fromLatin1(c.text));
    EXPECT_TRUE(Eventually(c.ran));
  }
  EXPECT_EQ(logLines().count(QStringLiteral("h00000020 ... Ok -> 2 bytes")), 2) << "put on, then taken off";
  const vostrel::FirmwareImage& image = window().patcher().image;
  ASSERT_EQ(image.size(), 0x100u);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data()), 0x100), Firmware(0x100, kCid49));
  ASSERT_FALSE(window().hexViewer().view().offsets().empty());
  EXPECT_EQ(window().hexViewer().view().offsets().front().text, "00000000") << "the image from its start";
}

// A key held over several of the poll's ticks is one press.
TEST_F(HotkeyTest, AHeldKeyRunsItsCommandOnce) {
  auto* table = find<QTreeWidget>("pluginTable");
  window().fileChosen(firmware);
  press(table, Qt::Key_P, QStringLiteral("p"), 250);
  EXPECT_TRUE(Eventually([&] { return runs() == 1; }));
  QTest::qWait(3 * Hotkeys::kPollMilliseconds);
  EXPECT_EQ(runs(), 1);
}

TEST_F(HotkeyTest, OpenKeyAlsoReachesTheFocusedControl) {
  auto* table = find<QTreeWidget>("pluginTable");
  table->setFocus();
  ASSERT_EQ(table->topLevelItem(1)->text(0), QStringLiteral("zed.vrx"));
  table->setCurrentItem(table->topLevelItem(1));
  dialogs.files = {firmware};
  press(table, Qt::Key_O, QStringLiteral("o"));
  ASSERT_TRUE(Eventually([&] { return dialogs.callsOf(DialogCall::Kind::Open).size() == 1; }));
  EXPECT_EQ(find<QLineEdit>("fileNameBox")->text(), firmware);
  EXPECT_EQ(table->currentItem()->text(0), QStringLiteral("one.vrx")) << "the table searched for 'o' itself";
}

TEST_F(HotkeyTest, ModifiersAreNotLookedAt) {
  window().fileChosen(firmware);
  // Ctrl, Shift and Alt are not looked at.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(find<QTreeWidget>("pluginTable"), &down);
  EXPECT_TRUE(Eventually([&] { return runs() == 1; }));
}

TEST_F(HotkeyTest, QuitKeyClosesTheWindow) {
  press(find<QTreeWidget>("pluginTable"), Qt::Key_Q, QStringLiteral("q"));
  EXPECT_TRUE(Eventually([&] { return !window().isVisible(); }));
}

TEST_F(HotkeyTest, KeysStopWhileTheWindowIsInactive) {
  MainWindow& w = window();
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(w.findChild<Hotkeys*>()->isPolling());
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_TRUE(w.findChild<Hotkeys*>()->isPolling());
}

TEST_F(HotkeyTest, ThreeDroppedFilesAreLoadedInTurn) {
  const QString first = writeFirmware(QStringLiteral("a.bin"), 0x40, 0x1D);
  const QString second = writeFirmware(QStringLiteral("b.bin"), 0x40, 0x2A);
  const QString third = writeFirmware(QStringLiteral("c.bin"), 0x80, 0x24);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(third)});
  MainWindow& w = window();
  const QPoint where(300, 200);
  QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &drop);
  QTest::qWait(0);
  QCoreApplication::processEvents();

  EXPECT_EQ(logLines(), QStringList({QStringLiteral("Файл успешно загружен"), QStringLiteral("CID 36"),
                                     QStringLiteral("Размер файла: 00000080"), QString()}));
  EXPECT_EQ(find<QLineEdit>("fileNameBox")->text(), third);
  // The second file's box shows that it was loaded on the way.
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_TRUE(dialogs.calls[0].title.endsWith(QStringLiteral("Bad description")));
}

}  // namespace
}  // namespace vostrel::gui::test
