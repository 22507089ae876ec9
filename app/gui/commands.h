#pragma once
// The main window's commands in one table: the menu template with, for each
// entry, its picture, its hotkey, whether it waits for a firmware file and
// the window's handler. A new command is one line here plus its handler.
//
// Template rules: "(" and ")" open and close the submenu of the entry above
// them, "-" is a separator. Every other line is an entry whose index, counted
// from 0 in template order, is its number in the menu.

#include <optional>
#include <span>

#include "app/gui/hotkeys.h"

namespace vostrel::gui {

class MainWindow;

struct Command {
  const char* text;
  const char* picture = nullptr;             // resource path of its 16 x 16 picture
  std::optional<Hotkeys::Key> hotkey{};
  bool needsFile = false;                    // disabled, and its hotkey ignored, until a file was chosen
  void (MainWindow::*handler)() = nullptr;   // none: choosing the entry does nothing
};

[[nodiscard]] std::span<const Command> MainMenuTemplate();

[[nodiscard]] inline bool OpensSubmenu(const Command& line) { return line.text[0] == '(' && line.text[1] == '\0'; }
[[nodiscard]] inline bool ClosesSubmenu(const Command& line) { return line.text[0] == ')' && line.text[1] == '\0'; }

}  // namespace vostrel::gui
