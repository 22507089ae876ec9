#pragma once
// The hex viewer's vertical scroll bar: one position per row of the image.
//
// A drawn control rather than the platform's, because the viewer needs exactly
// this behaviour: 10-pixel arrows that step by one and repeat while held (the
// first repeat after 500 ms, then every 50 ms), a 10-pixel thumb that can be
// dragged, no paging on the track, no keys, no wheel, and valueChanged only
// when the position really changes. Geometry: ScrollTrack.

#include <QTimer>
#include <QWidget>

namespace vostrel {

class HexScrollBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFirstRepeatMs = 500;
  static constexpr int kRepeatMs = 50;

  explicit HexScrollBar(QWidget* parent = nullptr);

  [[nodiscard]] int value() const noexcept { return m_value; }
  [[nodiscard]] int maximum() const noexcept { return m_maximum; }

  // Sets the range 0 .. maximum; a position above it becomes the maximum
  // without valueChanged.
  void setMaximum(int maximum);
  // Sets the position, clamped to the range; raises valueChanged only when it
  // differs from the current one.
  void setValue(int value);

 signals:
  void valueChanged(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  enum class Held { Nothing, UpArrow, DownArrow, Thumb };

  void press(int y);
  void stepHeldArrow();
  [[nodiscard]] bool pointerOnHeldArrow() const;
  [[nodiscard]] QRect upArrowRect() const;
  [[nodiscard]] QRect downArrowRect() const;
  [[nodiscard]] QRect thumbRect() const;

  int m_maximum = 0;
  int m_value = 0;
  Held m_held = Held::Nothing;
  int m_pointerY = 0;
  int m_dragPressY = 0;
  int m_dragThumbTop = 0;
  QTimer m_repeat;
};

}  // namespace vostrel
