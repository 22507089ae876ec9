#pragma once
// One pane of the hex viewer: an off-screen picture of the pane's size that the
// view is drawn into, and a widget that repaints itself from that picture.

#include <QImage>
#include <QWidget>

namespace vostrel {

class HexPane : public QWidget {
  Q_OBJECT

 public:
  HexPane(int width, int height, QWidget* parent = nullptr);

  // The picture the view draws into; logical size = the pane's size.
  [[nodiscard]] QImage& picture() noexcept { return m_picture; }
  [[nodiscard]] const QImage& picture() const noexcept { return m_picture; }

  // Fills the picture with white and asks for a repaint.
  void clear();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_picture;
};

}  // namespace vostrel
