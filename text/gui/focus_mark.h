#pragma once
// A focus mark for the controls that show none of their own while they are
// empty or have no current item (lists, tables, trees, scroll areas): a frame
// in the highlight colour along the control's edges while it has the keyboard
// focus (header only; any gui/ half may include it).
//
// The frame is a child drawn over the control, transparent to the mouse; it
// follows the control's size and hides when the focus leaves.

#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace vostrel::gui {

class FocusMark final : public QWidget {
 public:
  static constexpr int kWidth = 2;

  explicit FocusMark(QWidget& control) : QWidget(&control), m_control(control) {
    setObjectName(control.objectName() + QStringLiteral("FocusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    control.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &m_control) {
      switch (event->type()) {
        case QEvent::FocusIn:
          setGeometry(m_control.rect());
          raise();
          show();
          break;
        case QEvent::FocusOut:
          hide();
          break;
        case QEvent::Resize:
          setGeometry(m_control.rect());
          break;
        default:
          break;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), kWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal half = kWidth / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
  }

 private:
  QWidget& m_control;
};

// Gives `control` its focus mark (owned by the control).
inline void MarkFocus(QWidget& control) { new FocusMark(control); }

}  // namespace vostrel::gui
