#include "app/gui/plugin_table.h"

#include <QMouseEvent>
#include <QStyleOptionViewItem>

namespace vostrel::gui {

namespace {
constexpr int kFileNameRole = Qt::UserRole;
constexpr int kInfoLinesRole = Qt::UserRole + 1;
}  // namespace

QTreeWidgetItem* PluginTable::NewRow(const vostrel::PluginRow& row) {
  auto* item = new QTreeWidgetItem({QString::fromStdString(row.fileName), QString::fromStdString(row.description)});
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
  item->setCheckState(0, Qt::Unchecked);
  item->setData(0, kFileNameRole, QByteArray::fromStdString(row.fileName));
  item->setData(0, kInfoLinesRole,
                QStringList{QString::fromStdString(row.author), QString::fromStdString(row.ported),
                            QString::fromStdString(row.details)});
  return item;
}

std::string PluginTable::FileName(const QTreeWidgetItem* item) {
  return item != nullptr ? item->data(0, kFileNameRole).toByteArray().toStdString() : std::string();
}

QStringList PluginTable::InfoLines(const QTreeWidgetItem* item) {
  return item != nullptr ? item->data(0, kInfoLinesRole).toStringList() : QStringList();
}

QModelIndex PluginTable::checkBoxAt(const QPoint& position) const {
  const QModelIndex index = indexAt(position);
  if (!index.isValid() || index.column() != 0) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
  return box.contains(position) ? index : QModelIndex();
}

void PluginTable::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_pressedBox = checkBoxAt(event->position().toPoint());
    if (m_pressedBox.isValid()) {
      event->accept();
      return;
    }
  }
  QTreeWidget::mousePressEvent(event);
}

void PluginTable::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_pressedBox.isValid()) {
    const QModelIndex released = checkBoxAt(event->position().toPoint());
    if (released == m_pressedBox) {
      if (QTreeWidgetItem* item = itemFromIndex(released)) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      }
    }
    m_pressedBox = QPersistentModelIndex();
    event->accept();
    return;
  }
  QTreeWidget::mouseReleaseEvent(event);
}

void PluginTable::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double-click on a box ticks it again, like any click.
  if (event->button() == Qt::LeftButton) {
    m_pressedBox = checkBoxAt(event->position().toPoint());
    if (m_pressedBox.isValid()) {
      event->accept();
      return;
    }
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

}  // namespace vostrel::gui
