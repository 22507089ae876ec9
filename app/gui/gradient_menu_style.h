#pragma once
// The look of the program's popup menus: each entry drawn by us with its
// 16 x 16 picture at the left and its text after it, over a background that
// runs from a base colour at the left edge to white at the right (steeply
// across the picture column, gently after it). The entry under the mouse is
// filled with the highlight colour. Set it on QMenu widgets only.

#include <QColor>
#include <QProxyStyle>

namespace vostrel::gui {

class GradientMenuStyle final : public QProxyStyle {
  Q_OBJECT

 public:
  static constexpr QColor kSilver{192, 192, 192};  // the main menu
  static constexpr QColor kGrey{128, 128, 128};    // the log's context menu
  static constexpr int kPictureColumn = 22;
  static constexpr int kEntryHeight = 20;
  static constexpr int kSeparatorHeight = 7;

  explicit GradientMenuStyle(QColor base);

  [[nodiscard]] QColor base() const { return m_base; }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                         const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

 private:
  void paintBackground(QPainter* painter, const QRect& rect) const;

  QColor m_base;
};

}  // namespace vostrel::gui
