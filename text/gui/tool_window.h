#pragma once
// What every secondary window of the program shares (header only; any gui/
// half may include it): a fixed tool window with only a close box, the
// button-face background and the program's font (WindowFont). Closing hides it without
// ending the program; Escape closes it, as it closes a dialog. Windows that
// start in the middle of the screen are put there by MoveToScreenCentre.

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QString>
#include <QWidget>

namespace vostrel::gui {

// The program's window font: "MS Sans Serif" 8 where it exists; elsewhere its
// metric stand-in, sized so that a character cell is 14 pixels high as there.
inline QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setPixelSize(12);
  return font;
}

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
  // Whichever control has the focus: none of them uses Escape for itself.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
}

// Places a window of the given outer size in the middle of the primary screen
// (integer halves).
inline void MoveToScreenCentre(QWidget& window, int width, int height) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    window.move(area.x() + area.width() / 2 - width / 2, area.y() + area.height() / 2 - height / 2);
  }
}

}  // namespace vostrel::gui
