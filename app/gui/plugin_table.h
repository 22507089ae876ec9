#pragma once
// The plugin table: a check box in front of every row, whole-row selection,
// one selected row. A click on a check box only ticks or unticks it; it does
// not select the row.

#include <QPersistentModelIndex>
#include <QTreeWidget>

namespace vostrel::gui {

class PluginTable final : public QTreeWidget {
  Q_OBJECT

 public:
  using QTreeWidget::QTreeWidget;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The row whose check box lies under the position, if any.
  [[nodiscard]] QModelIndex checkBoxAt(const QPoint& position) const;

  QPersistentModelIndex m_pressedBox;
};

}  // namespace vostrel::gui
