#pragma once
// The plugin table: a check box in front of every row, whole-row selection,
// one selected row. A click on a check box only ticks or unticks it; it does
// not select the row. Each row keeps its plugin's record: the file name the
// patch run is given and the information lines shown when it is selected,
// and, once known, its verdict against the open firmware: a word in the
// Статус column and the lines of it for the information panel.

#include <string>

#include <QPersistentModelIndex>
#include <QStringList>
#include <QTreeWidget>

#include "catalogue/plugin_catalogue.h"

namespace vostrel {
struct PluginFileCheck;
}

namespace vostrel::gui {

class PluginTable final : public QTreeWidget {
  Q_OBJECT

 public:
  using QTreeWidget::QTreeWidget;

  static constexpr int kVerdictColumn = 2;

  // A new unticked row for the plugin (not yet in any table).
  [[nodiscard]] static QTreeWidgetItem* NewRow(const vostrel::PluginRow& row);
  // The file name of a row's plugin, as the catalogue gave it.
  [[nodiscard]] static std::string FileName(const QTreeWidgetItem* item);
  // The author, porter and details lines of a row's plugin; none for no row.
  [[nodiscard]] static QStringList InfoLines(const QTreeWidgetItem* item);
  // Shows a row's verdict: its word (in a colour of its own) in the Статус
  // column, and keeps its lines for the information panel.
  static void SetVerdict(QTreeWidgetItem* item, const vostrel::PluginFileCheck& check);
  // Back to no verdict: an empty Статус cell, no lines.
  static void ClearVerdict(QTreeWidgetItem* item);
  // The panel's lines of a row's verdict: the verdict with the change behind
  // it, then what lint finds; empty before the verdict is known.
  [[nodiscard]] static QString VerdictText(const QTreeWidgetItem* item);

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
