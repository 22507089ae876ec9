/*
 * Collects presses of six letter keys aimed at one window, then hands them out from a timer. An
 * application-wide event filter marks a key in m_pressed without consuming the event. tick, driven
 * by m_timer, clears each marked key in kPollOrder and calls onKey. setPolling is meant to follow
 * window activation, and stopping it discards unhandled marks. A re-entrancy flag makes ticks that
 * fire inside a command's nested event loop do nothing.
 */
#include "app/gui/hotkeys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vostrel::gui {

namespace {

// The enum's values 0 to 5 index m_pressed, whose size is kPollOrder.size().
std::size_t Slot(Hotkeys::Key key) { return static_cast<std::size_t>(key); }

// X11 key codes of the Latin letter keys on a PC keyboard (evdev + 8).
std::optional<Hotkeys::Key> KeyOfX11Code(quint32 code) {
  switch (code) {
    case 32:
      return Hotkeys::Key::O;
    case 33:
      return Hotkeys::Key::P;
    case 39:
      return Hotkeys::Key::S;
    case 24:
      return Hotkeys::Key::Q;
    case 43:
      return Hotkeys::Key::H;
    case 27:
      return Hotkeys::Key::R;
    default:
      return std::nullopt;
  }
}

}  // namespace

Hotkeys::Hotkeys(QWidget* window) : QObject(window), m_window(window) {
  m_timer.setInterval(kPollMilliseconds);
  connect(&m_timer, &QTimer::timeout, this, &Hotkeys::tick);
  m_timer.start();
  // Installed on the application, so key presses to any widget are seen, not only those to the
  // window itself.
  QCoreApplication::instance()->installEventFilter(this);
}

Hotkeys::~Hotkeys() {
  // The application may already be destroyed when this object goes, hence the check.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

void Hotkeys::setPolling(bool polling) {
  if (polling) {
    m_timer.start();
  } else {
    m_timer.stop();
    m_pressed.fill(false);
  }
}

std::optional<Hotkeys::Key> Hotkeys::KeyOf(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_O:
      return Key::O;
    case Qt::Key_P:
      return Key::P;
    case Qt::Key_S:
      return Key::S;
    case Qt::Key_Q:
      return Key::Q;
    case Qt::Key_H:
      return Key::H;
    case Qt::Key_R:
      return Key::R;
    default:
      break;
  }
  // Only on the xcb platform is the native scan code tried, after the Qt key code found no letter.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return KeyOfX11Code(event.nativeScanCode());
  return std::nullopt;
}

bool Hotkeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == m_window) {
    const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
    if (!keyEvent.isAutoRepeat()) {
      if (const auto key = KeyOf(keyEvent)) m_pressed[Slot(*key)] = true;
    }
  }
  // Returning false lets the press reach its widget as usual.
  return false;
}

void Hotkeys::tick() {
  // A command's modal dialog runs its own event loop; the ticks inside it wait.
  if (m_inTick) return;
  m_inTick = true;
  for (const Key key : kPollOrder) {
    if (!m_pressed[Slot(key)]) continue;
    // The mark is cleared before onKey runs, so a new press during the command is noted for a
    // later tick.
    m_pressed[Slot(key)] = false;
    if (onKey) onKey(key);
  }
  m_inTick = false;
}

}  // namespace vostrel::gui
