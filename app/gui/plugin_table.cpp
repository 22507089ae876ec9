/*
 * Makes each plugin row a QTreeWidgetItem that carries its file name, information lines and
 * verdict text under custom data roles, and lets static helpers read and write them from the
 * picker. SetVerdict puts a coloured word in the Статус column and a longer text for the panel.
 * The mouse handlers take left clicks on a row's check box away from the selection: a press on a
 * box is remembered, and the release on the same box toggles it.
 */
#include "app/gui/plugin_table.h"

#include <string>

#include <QBrush>
#include <QColor>
#include <QMouseEvent>
#include <QStyleOptionViewItem>

#include "app/plugin_check.h"
#include "engine/lint_words.h"
#include "text/gui/qt_text.h"

namespace vostrel::gui {

namespace {
// The file name and info lines are stored on column 0, the verdict text on kVerdictColumn.
constexpr int kFileNameRole = Qt::UserRole;
constexpr int kInfoLinesRole = Qt::UserRole + 1;
constexpr int kVerdictTextRole = Qt::UserRole + 2;

constexpr const char* kVerdictPrefix = "Статус: ";
constexpr const char* kUnreadable = "файл плагина не прочитан";
constexpr const char* kNoSection = "в файле нет секции [Plugin]";
constexpr const char* kFindingsHeading = "Замечания к плагину:";

// Dark enough to read on white and on the selection; the word says it all
// the same.
QColor VerdictColour(vostrel::Verdict verdict) {
  switch (verdict) {
    case vostrel::Verdict::Applies:
      return {0, 120, 0};
    case vostrel::Verdict::Applied:
      return {0, 70, 170};
    case vostrel::Verdict::PartlyApplied:
      return {170, 100, 0};
    case vostrel::Verdict::Conflicts:
      return {200, 0, 0};
    case vostrel::Verdict::Malformed:
      return {130, 0, 130};
  }
  // A value outside the listed ones gets an invalid colour.
  return {};
}

}  // namespace

QTreeWidgetItem* PluginTable::NewRow(const vostrel::PluginRow& row) {
  auto* item = new QTreeWidgetItem(
      {QString::fromStdString(row.fileName), QString::fromStdString(row.description), QString()});
  // Without ItemIsEditable the cells cannot be edited, and checking is toggled by the mouse
  // handlers.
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

void PluginTable::SetVerdict(QTreeWidgetItem* item, const vostrel::PluginFileCheck& check) {
  // Refused by check as it is refused by the run: shown as malformed.
  const vostrel::Verdict verdict = check.check ? check.check->verdict : vostrel::Verdict::Malformed;
  // For example "Статус: <word> — <change>", then on new lines the findings heading and the lint
  // lines.
  std::string text = kVerdictPrefix;
  text += vostrel::VerdictWordsRu(verdict);
  if (!check.check) {
    text += " — ";
    text += check.read == vostrel::ReadStatus::Read ? kNoSection : kUnreadable;
  } else if (check.check->change) {
    text += " — " + vostrel::DescribeChangeRu(*check.check->change);
  }
  if (!check.findings.empty()) {
    text += '\n';
    text += kFindingsHeading;
    text += '\n' + vostrel::LintFindingLinesRu(check.findings);
  }
  // The cell shows only the word; the full text is kept for the panel.
  item->setText(kVerdictColumn, Utf8(vostrel::VerdictWordsRu(verdict)));
  item->setForeground(kVerdictColumn, QBrush(VerdictColour(verdict)));
  item->setData(kVerdictColumn, kVerdictTextRole, Utf8(text));
}

void PluginTable::ClearVerdict(QTreeWidgetItem* item) {
  // Rows that never had a verdict are skipped; item must not be null.
  if (!item->data(kVerdictColumn, kVerdictTextRole).isValid()) return;
  item->setText(kVerdictColumn, QString());
  item->setData(kVerdictColumn, Qt::ForegroundRole, QVariant());
  item->setData(kVerdictColumn, kVerdictTextRole, QVariant());
}

QString PluginTable::VerdictText(const QTreeWidgetItem* item) {
  return item != nullptr ? item->data(kVerdictColumn, kVerdictTextRole).toString() : QString();
}

QModelIndex PluginTable::checkBoxAt(const QPoint& position) const {
  const QModelIndex index = indexAt(position);
  if (!index.isValid() || index.column() != 0) return {};
  QStyleOptionViewItem option;
  // The option is prepared as for painting, so the style computes the indicator rectangle the view
  // draws.
  initViewItemOption(&option);
  option.rect = visualRect(index);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
  return box.contains(position) ? index : QModelIndex();
}

void PluginTable::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // A press on a box is accepted without the base handler, so the selection stays as it was.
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
    // The persistent index follows its row, so releasing over another row's box, or off the boxes,
    // changes nothing.
    if (released == m_pressedBox) {
      if (QTreeWidgetItem* item = itemFromIndex(released)) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      }
    }
    // The remembered press is cleared whether or not the box was toggled.
    m_pressedBox = QPersistentModelIndex();
    event->accept();
    return;
  }
  QTreeWidget::mouseReleaseEvent(event);
}

void PluginTable::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double-click on a box ticks it again, like any click.
  if (event->button() == Qt::LeftButton) {
    // Recorded like a press, so the following release toggles the box again.
    m_pressedBox = checkBoxAt(event->position().toPoint());
    if (m_pressedBox.isValid()) {
      event->accept();
      return;
    }
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

}  // namespace vostrel::gui
