#pragma once
// What every secondary window of the program shares (header only; any gui/
// half may include it): a fixed tool window with only a close box, the
// button-face background and the program's font (WindowFont). Closing hides it without
// ending the program; Escape closes it, as it closes a dialog. Windows that
// start in the middle of the screen are put there by MoveToScreenCentre.
// Every window of the program is kept on its screen's available area
// (KeepOnScreen) whenever it is shown or changes its size: on a small or
// scaled screen it is moved, never cut.

#include <algorithm>

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QSize>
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

// Windows' classic frame around a window's client area, in pixels: the
// fixed outer sizes of the program's windows are those of Windows, and the
// window manager here draws its own frame around the client area.
struct ClassicFrame {
  int border;
  int titleBar;
  int menuBar = 0;

  // The client area (below the menu bar) of a window whose outer size is
  // width x height.
  [[nodiscard]] constexpr QSize clientSize(int width, int height) const {
    return {width - 2 * border, height - 2 * border - titleBar - menuBar};
  }
};

// A tool window's frame.
inline constexpr ClassicFrame kToolWindowFrame{.border = 3, .titleBar = 16};

inline constexpr Qt::WindowFlags kToolWindowFlags =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Where a window whose frame (title bar and borders included) is `frame` goes
// so that all of it lies on `available`: the top-left corner, moved as little
// as can be; the size never changes. A window larger than the area keeps its
// left or top edge on it, so that its title bar stays within reach.
[[nodiscard]] inline QPoint KeptOnScreen(const QRect& frame, const QRect& available) {
  const int x = std::min(frame.x(), available.x() + available.width() - frame.width());
  const int y = std::min(frame.y(), available.y() + available.height() - frame.height());
  return {std::max(x, available.x()), std::max(y, available.y())};
}

// Moves `window` by KeptOnScreen onto its screen's available area.
inline void KeepOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  const QRect frame = window.frameGeometry();
  const QPoint place = KeptOnScreen(frame, screen->availableGeometry());
  if (place != frame.topLeft()) window.move(place);  // a window's position is its frame's
}

// Keeps `window` on screen each time it is shown or resized.
class ScreenKeeper final : public QObject {
 public:
  explicit ScreenKeeper(QWidget& window) : QObject(&window), m_window(window) { window.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &m_window && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
      KeepOnScreen(m_window);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget& m_window;
};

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
  new ScreenKeeper(window);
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
