#pragma once
// The single-letter hotkeys of the main window: O, P, S, Q, H and R, with or
// without Shift, Ctrl or Alt.
//
// An application event filter notes every press of those keys that reaches
// the window or one of its controls (the event goes on to the control as
// usual). A 50 ms timer, running while the window is active, hands each noted
// key to onKey, in the order O, P, S, Q, H, R. A key is handed over once per
// press: holding it down, with the keyboard's auto-repeat, does not repeat its
// command, and a press shorter than one tick is not lost.

#include <array>
#include <functional>
#include <optional>

#include <QObject>
#include <QTimer>

class QKeyEvent;
class QWidget;

namespace vostrel::gui {

class Hotkeys final : public QObject {
  Q_OBJECT

 public:
  enum class Key { O, P, S, Q, H, R };
  static constexpr std::array<Key, 6> kPollOrder{Key::O, Key::P, Key::S, Key::Q, Key::H, Key::R};
  static constexpr int kPollMilliseconds = 50;

  // Starts the timer (the window activating restarts it anyway).
  explicit Hotkeys(QWidget* window);
  ~Hotkeys() override;

  std::function<void(Key)> onKey;

  // Runs the timer while the window is active; stopping forgets noted keys.
  void setPolling(bool polling);
  [[nodiscard]] bool isPolling() const { return m_timer.isActive(); }

  // The hotkey a key event stands for: its letter, or on X11 the physical key
  // (so that the keys work with a Cyrillic layout too).
  [[nodiscard]] static std::optional<Key> KeyOf(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void tick();

  QWidget* m_window;
  QTimer m_timer;
  std::array<bool, kPollOrder.size()> m_pressed{};
  bool m_inTick = false;
};

}  // namespace vostrel::gui
