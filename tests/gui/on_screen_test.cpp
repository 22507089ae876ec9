// Windows stay on the screen's available area: the rule as numbers, then the
// real windows moved near an edge before they are shown or grow.

#include <QCheckBox>
#include <QScreen>
#include <QTreeWidget>

#include "editor/gui/plugin_editor.h"
#include "hexview/gui/hex_viewer.h"
#include "tests/gui/window_test.h"
#include "text/gui/tool_window.h"

namespace vostrel::gui::test {
namespace {

TEST(KeptOnScreenTest, MovesTheFrameOntoTheAreaNeverResizingIt) {
  // The available area of a 1280 x 1024 screen at scale 2, and one with a
  // panel of 30 pixels at its top.
  const QRect scaled(0, 0, 640, 512);
  const QRect belowPanel(0, 30, 1280, 994);
  const struct {
    const char* name;
    QRect frame;
    QRect area;
    QPoint expected;
  } cases[] = {
      {"inside: stays", {100, 100, 300, 200}, scaled, {100, 100}},
      {"touching every edge: stays", {0, 0, 640, 512}, scaled, {0, 0}},
      {"centred wider than half: off the left edge", {-5, 50, 650, 300}, scaled, {0, 50}},
      {"off the right edge", {500, 50, 300, 200}, scaled, {340, 50}},
      {"grown below the bottom", {0, 100, 640, 497}, scaled, {0, 15}},
      {"off right and bottom", {600, 400, 200, 200}, scaled, {440, 312}},
      {"under the panel", {10, 5, 300, 200}, belowPanel, {10, 30}},
      {"below the panel's screen", {10, 900, 300, 200}, belowPanel, {10, 824}},
      {"wider than the area: left edge on it", {50, 50, 660, 330}, scaled, {0, 50}},
      {"taller than the area: top edge on it", {50, 50, 300, 600}, scaled, {50, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeptOnScreen(c.frame, c.area), c.expected);
  }
}

using OnScreenTest = WindowTest;

bool OnArea(const QWidget& window) {
  return window.screen()->availableGeometry().contains(window.frameGeometry());
}

TEST_F(OnScreenTest, WindowsShownOrGrownNearAnEdgeAreMovedOntoTheScreen) {
  writePlugin(QStringLiteral("PhoneA"), QStringLiteral("R1"), QStringLiteral("a.vrx"), {{"Author", "Someone"}});
  MainWindow& w = window();
  const QRect area = w.screen()->availableGeometry();
  ASSERT_TRUE(OnArea(w)) << "at start";

  // Placed low enough that the expanded window would reach below the screen.
  w.move(area.x(), area.bottom() - w.frameGeometry().height() - 10);
  ASSERT_TRUE(OnArea(w)) << "a move within the screen is left as it is";
  choosePhone(QStringLiteral("PhoneA"));
  auto* table = find<QTreeWidget>("pluginTable");
  table->setCurrentItem(table->topLevelItem(0));
  ASSERT_TRUE(w.expanded());
  EXPECT_TRUE(OnArea(w)) << "grown: moved up";

  vostrel::HexViewer& viewer = w.hexViewer();
  viewer.move(area.right() - viewer.frameGeometry().width() / 2, area.bottom() - 20);
  viewer.doShowStart();
  EXPECT_TRUE(OnArea(viewer)) << "hex viewer shown";
  viewer.close();

  vostrel::PluginEditor& editor = w.pluginEditor();
  editor.move(area.x(), area.bottom() - editor.frameGeometry().height());
  editor.show();
  EXPECT_TRUE(OnArea(editor)) << "plugin editor shown";
  editor.findChild<QCheckBox*>(QStringLiteral("multiBox"))->setChecked(true);
  EXPECT_TRUE(OnArea(editor)) << "plugin editor grown for a second change";
  editor.close();
}

}  // namespace
}  // namespace vostrel::gui::test
