#pragma once
// What every secondary window of the program shares (header only; any gui/
// half may include it): a fixed tool window with only a close box, the
// button-face background and the program's font. Closing hides it without
// ending the program.

#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace vostrel::gui {

inline constexpr Qt::WindowFlags kToolWindowFlags =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

inline void SetUpToolWindow(QWidget& window, const QString& caption, const QFont& font) {
  window.setWindowTitle(caption);
  window.setAttribute(Qt::WA_QuitOnClose, false);
  QPalette face = window.palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  window.setPalette(face);
  window.setAutoFillBackground(true);
  window.setFont(font);
}

}  // namespace vostrel::gui
