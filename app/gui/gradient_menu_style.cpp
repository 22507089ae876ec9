/*
 * Paints Qt popup menus by intercepting menu drawing and sizing in a QProxyStyle, passing every
 * other element to the base style. The panel and each item are filled with the same horizontal
 * gradient, so they join without seams. Items get a centred 16 x 16 icon, a left-aligned label, an
 * optional highlight and, for separators, a two-tone etched line. sizeFromContents and pixelMetric
 * use the same column, gap and margin constants as the drawing code, so measured sizes match what
 * is painted.
 */
#include "app/gui/gradient_menu_style.h"

#include <algorithm>

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace vostrel::gui {

namespace {

// Blends each RGB channel linearly and rounds half up; alpha is not carried. Example: silver 192
// toward white 255 at 0.75 gives 192 + 63 * 0.75 + 0.5 = 239.75, truncated to 239.
QColor Mix(QColor from, QColor to, double share) {
  const auto channel = [share](int a, int b) { return static_cast<int>(a + (b - a) * share + 0.5); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

constexpr int kTextGap = 6;
constexpr int kRightMargin = 14;

}  // namespace

GradientMenuStyle::GradientMenuStyle(QColor base) : m_base(base) {}

void GradientMenuStyle::paintBackground(QPainter* painter, const QRect& rect) const {
  if (rect.width() <= 0) return;
  QLinearGradient gradient(rect.left(), 0, rect.right() + 1, 0);
  // The second stop sits at the picture column's share of the width. For a 200 px item it is 22 /
  // 200 = 0.11, so the steep ramp covers the icon and the gentle one covers the text. Items
  // narrower than 22 px clamp the stop to 1.0.
  const double column = std::min(1.0, static_cast<double>(kPictureColumn) / rect.width());
  gradient.setColorAt(0.0, m_base);
  gradient.setColorAt(column, Mix(m_base, Qt::white, 0.75));
  gradient.setColorAt(1.0, Qt::white);
  painter->fillRect(rect, gradient);
}

void GradientMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (element != CE_MenuItem || item == nullptr) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  painter->save();
  const QRect rect = item->rect;
  paintBackground(painter, rect);

  // Separators get only the background and an etched line that starts after the picture column.
  // The early return still restores the painter.
  if (item->menuItemType == QStyleOptionMenuItem::Separator) {
    const int y = rect.center().y();
    painter->setPen(Mix(m_base, Qt::black, 0.35));
    painter->drawLine(rect.left() + kPictureColumn + 2, y, rect.right() - 2, y);
    painter->setPen(Qt::white);
    painter->drawLine(rect.left() + kPictureColumn + 2, y + 1, rect.right() - 2, y + 1);
    painter->restore();
    return;
  }

  const bool enabled = (item->state & State_Enabled) != 0;
  const bool selected = enabled && (item->state & State_Selected) != 0;
  if (selected) painter->fillRect(rect.adjusted(1, 0, -1, 0), item->palette.brush(QPalette::Active, QPalette::Highlight));

  if (!item->icon.isNull()) {
    const QPixmap picture = item->icon.pixmap(QSize(16, 16), enabled ? QIcon::Normal : QIcon::Disabled);
    // The icon is centred in the 22 px column: (22 - 16) / 2 = 3 px from the left, and 2 px from
    // the top in a 20 px row.
    const int x = rect.left() + (kPictureColumn - 16) / 2;
    const int y = rect.top() + (rect.height() - 16) / 2;
    painter->drawPixmap(x, y, picture);
  }

  QColor text = item->palette.color(QPalette::Active, QPalette::Text);
  if (selected) text = item->palette.color(QPalette::Active, QPalette::HighlightedText);
  // Checked last, so the disabled colour wins over the highlight colour.
  if (!enabled) text = item->palette.color(QPalette::Disabled, QPalette::Text);
  painter->setPen(text);
  painter->setFont(item->font);
  QString label = item->text;
  // Anything after a tab is dropped, so only the text before it is drawn.
  if (const auto tab = label.indexOf(QLatin1Char('\t')); tab >= 0) label.truncate(tab);
  const QRect textRect = rect.adjusted(kPictureColumn + kTextGap, 0, -kRightMargin, 0);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextHideMnemonic, label);
  painter->restore();
}

void GradientMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const {
  if (element == PE_PanelMenu) {
    paintBackground(painter, option->rect);
    return;
  }
  if (element == PE_FrameMenu) {
    painter->save();
    painter->setPen(Mix(m_base, Qt::black, 0.4));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize GradientMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                          const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (type != CT_MenuItem || item == nullptr) return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
  // Separators ask for the fixed 7 px height. Entries ask for 22 + 6 + text width + 14, so an 80
  // px label gives 122, and a height of at least 20.
  if (item->menuItemType == QStyleOptionMenuItem::Separator) return {kPictureColumn, kSeparatorHeight};
  const QFontMetrics metrics(item->font);
  const int width = kPictureColumn + kTextGap + metrics.horizontalAdvance(item->text) + kRightMargin;
  return {width, std::max(kEntryHeight, metrics.height() + 4)};
}

int GradientMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    // A one-pixel panel border matches the rectangle drawn for PE_FrameMenu. Zero margins let the
    // item backgrounds reach the frame.
    case PM_MenuPanelWidth:
      return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuDesktopFrameWidth:
      return 0;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

}  // namespace vostrel::gui
