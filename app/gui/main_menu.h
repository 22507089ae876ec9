#pragma once
// The main window's menu bar, built from the command table.

#include <functional>
#include <vector>

#include "app/gui/commands.h"

class QAction;
class QFont;
class QMenuBar;
class QStyle;

namespace vostrel::gui {

struct MenuEntry {
  QAction* action;         // named "menuEntry<index>"
  const Command* command;  // its line of the table
};

// Fills `bar` from MainMenuTemplate(); choosing an entry calls `run` with its
// line. Returns the entries by index.
std::vector<MenuEntry> BuildMainMenu(QMenuBar& bar, QStyle* style, const QFont& font,
                                     const std::function<void(const Command&)>& run);

}  // namespace vostrel::gui
