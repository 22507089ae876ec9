/*
 * Builds the menu bar from the command table in one pass. Open and close marker lines switch
 * between adding top-level menus and adding entries to the last top-level menu. Every other line
 * yields a MenuEntry whose index is its position in the returned vector. The stored command
 * pointers and the triggered lambdas refer to lines of the table MainMenuTemplate returns, so that
 * table must outlive the menus.
 */
#include "app/gui/main_menu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>

namespace vostrel::gui {

std::vector<MenuEntry> BuildMainMenu(QMenuBar& bar, QStyle* style, const QFont& font,
                                     const std::function<void(const Command&)>& run) {
  std::vector<MenuEntry> entries;
  QMenu* submenu = nullptr;
  QMenu* lastTop = nullptr;
  for (const Command& line : MainMenuTemplate()) {
    if (OpensSubmenu(line)) {
      // Lines after an open marker go into the menu created last at top level. Marker lines
      // themselves make no entry.
      submenu = lastTop;
      continue;
    }
    if (ClosesSubmenu(line)) {
      submenu = nullptr;
      continue;
    }
    const QString text = QString::fromUtf8(line.text);
    QAction* action = nullptr;
    if (submenu == nullptr) {
      lastTop = bar.addMenu(text);
      lastTop->setStyle(style);
      lastTop->setFont(font);
      action = lastTop->menuAction();
    } else if (text == QLatin1String("-")) {
      action = submenu->addSeparator();
    } else {
      action = submenu->addAction(line.picture != nullptr ? QIcon(QString::fromUtf8(line.picture)) : QIcon(), text);
      QObject::connect(action, &QAction::triggered, &bar, [run, &line] { run(line); });
    }
    // The index is taken before the push, so the third entry is named "menuEntry2" and sits at
    // entries[2].
    action->setObjectName(QStringLiteral("menuEntry%1").arg(entries.size()));
    entries.push_back({action, &line});
  }
  bar.setFont(font);
  return entries;
}

}  // namespace vostrel::gui
