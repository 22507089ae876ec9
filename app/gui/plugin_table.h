#pragma once
// The plugin table: a check box in front of every row, whole-row selection,
// one selected row. A click on a check box only ticks or unticks it; it does
// not select the row. Each row keeps its plugin's record: the file name the
// patch run is given and the information lines shown when it is selected.

#include <string>

#include <QPersistentModelIndex>
#include <QStringList>
#include <QTreeWidget>

#include "catalogue/plugin_catalogue.h"

namespace vostrel::gui {

class PluginTable final : public QTreeWidget {
  Q_OBJECT

 public:
  using QTreeWidget::QTreeWidget;

  // A new unticked row for the plugin (not yet in any table).
  [[nodiscard]] static QTreeWidgetItem* NewRow(const vostrel::PluginRow& row);
  // The file name of a row's plugin, as the catalogue gave it.
  [[nodiscard]] static std::string FileName(const QTreeWidgetItem* item);
  // The author, porter and details lines of a row's plugin; none for no row.
  [[nodiscard]] static QStringList InfoLines(const QTreeWidgetItem* item);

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
