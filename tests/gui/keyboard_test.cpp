// The keyboard: Escape closes the tool windows, and every control that Tab
// reaches shows that it has the focus.

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "editor/gui/plugin_editor.h"
#include "hexview/gui/hex_viewer.h"
#include "tests/gui/window_test.h"
#include "update/gui/server_plugin_list.h"

namespace vostrel::gui::test {
namespace {

class KeyboardTest : public WindowTest {
 protected:
  // The main window, with the update server where nothing listens (the
  // server list fetches its tree when it closes).
  MainWindow& windowWithoutServer() {
    qputenv("VOSTREL_UPDATE_BASE_URL", "http://127.0.0.1:1/vostrel/plugins/");
    MainWindow& w = window();
    qunsetenv("VOSTREL_UPDATE_BASE_URL");
    return w;
  }
};

// What the window system does when the user brings a window to the front
// (offscreen has no activation of its own).
void Activate(QWidget& window) {
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(window.isActiveWindow());
}

// Escape pressed on the control that has the focus, as the user presses it.
void PressEscapeIn(QWidget& shown) {
  Activate(shown);
  QWidget* focus = shown.focusWidget() != nullptr ? shown.focusWidget() : &shown;
  QTest::keyClick(focus, Qt::Key_Escape);
}

TEST_F(KeyboardTest, EscapeClosesTheToolWindows) {
  MainWindow& w = windowWithoutServer();
  const struct {
    const char* name;
    QWidget* window;
    bool modal;  // open returns once the window has closed
    std::function<void()> open;
  } cases[] = {
      {"hex viewer", &w.hexViewer(), false, [&] { w.hexViewer().doShowStart(); }},
      {"plugin editor", &w.pluginEditor(), true, [&] { w.pluginEditor().open(); }},
      {"server plugin list", &w.serverPluginList(), true, [&] { (void)w.serverPluginList().open(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool openAfterEscape = true;
    const auto escape = [&] {
      PressEscapeIn(*c.window);
      openAfterEscape = c.window->isVisible();
      // A window Escape left open is closed here, so that a modal one returns.
      if (openAfterEscape) c.window->close();
    };
    if (c.modal) {
      QTimer::singleShot(0, c.window, escape);
      c.open();
    } else {
      c.open();
      escape();
    }
    EXPECT_FALSE(openAfterEscape);
    EXPECT_FALSE(c.window->isVisible());
  }
  EXPECT_TRUE(w.isVisible()) << "Escape in a tool window leaves the main window be";
}

// Every Tab stop of a window looks different with the focus than without it:
// the window is drawn with the focus on the control, then on the next Tab
// stop, and the control's place (with a margin for a frame drawn around it)
// must differ between the two pictures.
struct TabStops {
  std::set<std::string> visited;
  std::vector<std::string> unmarked;
};

std::string NameOf(const QWidget& widget) {
  return widget.objectName().isEmpty() ? widget.metaObject()->className() : widget.objectName().toStdString();
}

TabStops WalkTabStops(QWidget& window) {
  TabStops stops;
  Activate(window);
  // Reached by Tab from the start: some styles show the focus only once the
  // keyboard has moved it.
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window, Qt::Key_Tab);
  QWidget* first = nullptr;
  for (int step = 0; step < 50; ++step) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != &window || focus == first) break;
    if (first == nullptr) first = focus;
    stops.visited.insert(NameOf(*focus));
    const QImage with = window.grab().toImage();
    QTest::keyClick(focus, Qt::Key_Tab);
    if (QApplication::focusWidget() == focus) break;  // a single Tab stop
    const QImage without = window.grab().toImage();
    const QRect place = QRect(focus->mapTo(&window, QPoint(0, 0)), focus->size()).adjusted(-3, -3, 3, 3);
    if (with.copy(place) == without.copy(place)) stops.unmarked.push_back(NameOf(*focus));
  }
  return stops;
}

TEST_F(KeyboardTest, EveryTabStopShowsTheFocus) {
  writePlugin(QStringLiteral("PhoneA"), QStringLiteral("R1"), QStringLiteral("a.vrx"),
              {{"Author", "Someone"}, {"Description", "a plugin with details to show"}});
  MainWindow& w = windowWithoutServer();
  using Names = std::vector<std::string>;
  using Set = std::set<std::string>;

  // At start the log and the plugin table are empty, and there is no tab.
  TabStops stops = WalkTabStops(w);
  EXPECT_EQ(stops.visited, (Set{"phoneList", "pluginTable", "messageLog", "openButton"})) << "main window at start";
  EXPECT_EQ(stops.unmarked, Names{}) << "main window at start";

  // Expanded: the revision tab and the information panel are Tab stops too.
  choosePhone(QStringLiteral("PhoneA"));
  auto* table = find<QTreeWidget>("pluginTable");
  table->setCurrentItem(table->topLevelItem(0));
  ASSERT_TRUE(w.expanded());
  stops = WalkTabStops(w);
  EXPECT_EQ(stops.visited,
            (Set{"phoneList", "qt_tabwidget_tabbar", "pluginTable", "pluginInfoPanel", "messageLog", "openButton"}))
      << "main window expanded";
  EXPECT_EQ(stops.unmarked, Names{}) << "main window expanded";

  for (QWidget* modal : {static_cast<QWidget*>(&w.pluginEditor()), static_cast<QWidget*>(&w.serverPluginList())}) {
    SCOPED_TRACE(modal->objectName().toStdString());
    QTimer::singleShot(0, modal, [&] {
      stops = WalkTabStops(*modal);
      modal->close();
    });
    if (modal == &w.pluginEditor()) {
      w.pluginEditor().open();
    } else {
      (void)w.serverPluginList().open();
    }
    EXPECT_GE(stops.visited.size(), 3U);
    EXPECT_EQ(stops.unmarked, Names{});
  }
}

}  // namespace
}  // namespace vostrel::gui::test
