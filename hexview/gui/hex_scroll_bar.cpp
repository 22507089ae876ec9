/*
 * Draws the viewer's scroll bar and turns left-button presses into position changes. press asks
 * ScrollTrack which part lies under the pointer. An arrow steps at once and starts m_repeat, whose
 * handler keeps stepping only while the pointer stays on that arrow. The thumb records where the
 * drag began, so moves shift it by the pointer's travel. Release and hiding both clear m_held and
 * stop the timer, and painting reads m_held with the pointer's height to draw an arrow pressed.
 */
#include "hexview/gui/hex_scroll_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>

#include <algorithm>

#include "hexview/scroll_track.h"

namespace vostrel {

namespace {

// The dark edge of a pressed box, drawn at its bottom and right.
constexpr QColor kPressedEdge(128, 128, 128);

// A box with light top and left edges and dark bottom and right edges, or the
// other way round when pressed.
void DrawBox(QPainter& painter, const QRect& box, const QPalette& palette, bool pressed) {
  painter.fillRect(box, palette.color(QPalette::Button));
  const QColor topLeft = pressed ? palette.color(QPalette::Dark) : palette.color(QPalette::Light);
  const QColor bottomRight = pressed ? kPressedEdge : palette.color(QPalette::Dark);
  painter.setPen(topLeft);
  painter.drawLine(box.topLeft(), box.topRight());
  painter.drawLine(box.topLeft(), box.bottomLeft());
  painter.setPen(bottomRight);
  painter.drawLine(box.bottomLeft(), box.bottomRight());
  painter.drawLine(box.topRight(), box.bottomRight());
}

void DrawArrow(QPainter& painter, const QRect& box, bool up, bool pressed) {
  // A pressed arrow moves one pixel right and down, as if sunk. The triangle is 7 pixels wide and
  // spans from one pixel above the centre to two below.
  const QPoint c = box.center() + (pressed ? QPoint(1, 1) : QPoint(0, 0));
  QPolygon triangle;
  if (up) triangle << QPoint(c.x() - 3, c.y() + 2) << QPoint(c.x() + 3, c.y() + 2) << QPoint(c.x(), c.y() - 1);
  else triangle << QPoint(c.x() - 3, c.y() - 1) << QPoint(c.x() + 3, c.y() - 1) << QPoint(c.x(), c.y() + 2);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::black);
  painter.drawPolygon(triangle);
  painter.setBrush(Qt::NoBrush);
}

}  // namespace

HexScrollBar::HexScrollBar(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  connect(&m_repeat, &QTimer::timeout, this, [this] {
    // The first timeout comes kFirstRepeatMs after the press; setting the interval here makes each
    // later one come every kRepeatMs. The timer keeps running while the pointer is off the arrow,
    // so moving back onto it resumes stepping.
    m_repeat.setInterval(kRepeatMs);
    if (pointerOnHeldArrow()) stepHeldArrow();
  });
}

void HexScrollBar::setMaximum(int maximum) {
  // A negative maximum becomes 0, so the unsigned casts below never see a negative number.
  m_maximum = std::max(0, maximum);
  if (m_value > m_maximum) m_value = m_maximum;
  update();
}

void HexScrollBar::setValue(int value) {
  value = std::clamp(value, 0, m_maximum);
  // The comparison comes after clamping: stepping up from 0 clamps -1 back to 0 and raises
  // nothing.
  if (value == m_value) return;
  m_value = value;
  update();
  emit valueChanged(m_value);
}

QRect HexScrollBar::upArrowRect() const { return {0, 0, width(), ScrollTrack::kArrowHeight}; }

QRect HexScrollBar::downArrowRect() const {
  return {0, height() - ScrollTrack::kArrowHeight, width(), ScrollTrack::kArrowHeight};
}

QRect HexScrollBar::thumbRect() const {
  const ScrollTrack track(height(), static_cast<std::uint32_t>(m_maximum));
  return {0, track.thumbTop(static_cast<std::uint32_t>(m_value)), width(), ScrollTrack::kThumbHeight};
}

bool HexScrollBar::pointerOnHeldArrow() const {
  // While a button is down the pointer counts as confined to the bar, so only
  // its height decides whether it is still on the arrow.
  if (m_held == Held::UpArrow) return m_pointerY < ScrollTrack::kArrowHeight;
  // The down arrow covers the bottom kArrowHeight rows.
  if (m_held == Held::DownArrow) return m_pointerY >= height() - ScrollTrack::kArrowHeight;
  return false;
}

// Goes through setValue, so steps clamp at the ends and signal only on a real change.
void HexScrollBar::stepHeldArrow() { setValue(m_held == Held::UpArrow ? m_value - 1 : m_value + 1); }

void HexScrollBar::press(int y) {
  m_pointerY = y;
  const ScrollTrack track(height(), static_cast<std::uint32_t>(m_maximum));
  switch (track.partAt(y, static_cast<std::uint32_t>(m_value))) {
    case ScrollTrack::Part::UpArrow:
    case ScrollTrack::Part::DownArrow:
      // y tells which arrow was hit. m_held is set and the bar repainted before the first step, so
      // the arrow shows pressed.
      m_held = y < ScrollTrack::kArrowHeight ? Held::UpArrow : Held::DownArrow;
      update();
      m_repeat.start(kFirstRepeatMs);
      stepHeldArrow();
      break;
    case ScrollTrack::Part::Thumb:
      m_held = Held::Thumb;
      // The press point and thumb top are kept so a drag moves the thumb by the pointer's travel
      // instead of jumping to the pointer.
      m_dragPressY = y;
      m_dragThumbTop = track.thumbTop(static_cast<std::uint32_t>(m_value));
      break;
    case ScrollTrack::Part::Track:
      break;  // no paging
  }
}

void HexScrollBar::mousePressEvent(QMouseEvent* event) {
  // Other buttons do nothing here, and in mouseReleaseEvent they do not end a hold.
  if (event->button() != Qt::LeftButton) return;
  press(event->position().toPoint().y());
}

void HexScrollBar::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click is a press like the first.
  mousePressEvent(event);
}

void HexScrollBar::mouseMoveEvent(QMouseEvent* event) {
  // The pointer is clamped to the bar's rows; the max guards a bar of zero height.
  const int y = std::clamp(event->position().toPoint().y(), 0, std::max(0, height() - 1));
  // Taken before m_pointerY changes, so leaving or re-entering the held arrow repaints it.
  const bool wasOnArrow = pointerOnHeldArrow();
  m_pointerY = y;
  if (m_held == Held::Thumb) {
    const ScrollTrack track(height(), static_cast<std::uint32_t>(m_maximum));
    // Pressed at y 100 with the thumb top at 95, a move to y 130 asks for thumb top 125.
    const auto p = track.positionForThumbTop(m_dragThumbTop + (y - m_dragPressY));
    setValue(static_cast<int>(p));
  } else if (wasOnArrow != pointerOnHeldArrow()) {
    update();
  }
}

void HexScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_held = Held::Nothing;
  m_repeat.stop();
  update();
}

// Accepting the wheel makes it do nothing here and keeps the event from going on to the parent.
void HexScrollBar::wheelEvent(QWheelEvent* event) { event->accept(); }

void HexScrollBar::hideEvent(QHideEvent* /*event*/) {
  // A hidden bar can get no release; stop a held arrow here.
  m_held = Held::Nothing;
  m_repeat.stop();
}

void HexScrollBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  // An arrow looks pressed only while it is held and the pointer is still on it.
  const bool upPressed = m_held == Held::UpArrow && pointerOnHeldArrow();
  const bool downPressed = m_held == Held::DownArrow && pointerOnHeldArrow();
  const QRect up = upArrowRect();
  const QRect down = downArrowRect();
  DrawBox(painter, up, palette(), upPressed);
  DrawArrow(painter, up, true, upPressed);
  DrawBox(painter, down, palette(), downPressed);
  DrawArrow(painter, down, false, downPressed);
  // The thumb is never drawn pressed.
  DrawBox(painter, thumbRect(), palette(), false);
}

}  // namespace vostrel
