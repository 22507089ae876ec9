#include "hexview/gui/hex_pane.h"

#include <QPaintEvent>
#include <QPainter>

namespace vostrel {

HexPane::HexPane(int width, int height, QWidget* parent)
    : QWidget(parent), m_picture(width, height, QImage::Format_RGB32) {
  setFixedSize(width, height);
  // The picture covers the whole pane: nothing behind it needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_picture.fill(Qt::white);
}

void HexPane::clear() {
  m_picture.fill(Qt::white);
  update();
}

void HexPane::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.drawImage(event->rect(), m_picture, event->rect());
}

}  // namespace vostrel
