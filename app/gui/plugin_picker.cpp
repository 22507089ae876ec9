/*
 * Builds the phone list, revision tabs, plugin table and information panel on the client widget,
 * and drives them from the catalogue's callbacks. Choosing a phone empties the tabs and asks the
 * catalogue for its revisions, which arrive through onRevis as tabs. onEndSearchRev then lists the
 * current tab's plugins through PlugssList into m_newRows, and these are added to the table in one
 * call. Selecting a row fills the panel from that row's stored lines. Path queries go through the
 * catalogue's Checked, whose answers come back through CurPlugNm into m_tickedPaths.
 */
#include "app/gui/plugin_picker.h"

#include <utility>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include "app/gui/guarded.h"
#include "app/gui/plugin_table.h"
#include "catalogue/plugin_catalogue.h"
#include "text/gui/focus_mark.h"
#include "text/gui/qt_text.h"

namespace vostrel::gui {

namespace {

constexpr const char* kPhoneGroup = "Модель телефона";
constexpr const char* kNoPhone = "Не выбрано";
constexpr const char* kPluginColumn = "Плагин";
constexpr const char* kInfoColumn = "Описание";
constexpr const char* kVerdictColumn = "Статус";
constexpr int kInfoLineStep = 21;
constexpr int kVerdictTextWidth = 605;

// A tab caption shows '&' itself instead of marking a shortcut.
QString TabCaption(const std::string& name) { return Utf8(name).replace(QLatin1Char('&'), QLatin1String("&&")); }

}  // namespace

PluginPicker::PluginPicker(vostrel::PluginCatalogue& catalogue, vostrel::MessageBoxes& boxes, QWidget* client)
    : QObject(client), m_catalogue(catalogue), m_boxes(boxes) {
  // The frame first, so that the list lies over it.
  m_phoneGroup = new QGroupBox(Utf8(kPhoneGroup), client);
  m_phoneGroup->setObjectName(QStringLiteral("phoneGroup"));
  m_phoneGroup->setGeometry(490, 0, 129, 53);

  m_phoneList = new QComboBox(client);
  m_phoneList->setObjectName(QStringLiteral("phoneList"));
  m_phoneList->setGeometry(500, 20, 110, 21);
  m_phoneList->setEditable(false);
  // The item data holds the name's bytes, which phoneChosen reads back; the displayed text is not
  // used for the request.
  m_phoneList->addItem(Utf8(kNoPhone), QByteArray(kNoPhone));
  // No item is shown as chosen until the user picks one.
  m_phoneList->setCurrentIndex(-1);
  connect(m_phoneList, &QComboBox::activated, this,
          [this](int item) { Guarded(m_boxes, [&] { phoneChosen(item); }); });

  m_revisionTabs = new QTabWidget(client);
  m_revisionTabs->setObjectName(QStringLiteral("revisionTabs"));
  m_revisionTabs->setGeometry(205, 60, 430, 240);
  connect(m_revisionTabs, &QTabWidget::currentChanged, this, [this] {
    // While phoneChosen removes and adds tabs, each change of the current tab would otherwise
    // start a plugin search of its own.
    if (!m_listingRevisions) Guarded(m_boxes, [this] { revisionShown(); });
  });

  m_pluginTable = new PluginTable(client);
  m_pluginTable->setObjectName(QStringLiteral("pluginTable"));
  m_pluginTable->setGeometry(210, 85, 420, 210);
  m_pluginTable->setColumnCount(3);
  m_pluginTable->setHeaderLabels({Utf8(kPluginColumn), Utf8(kInfoColumn), Utf8(kVerdictColumn)});
  m_pluginTable->header()->setStretchLastSection(false);
  m_pluginTable->header()->setSectionsMovable(false);
  m_pluginTable->setColumnWidth(0, 130);
  m_pluginTable->setColumnWidth(1, 216);
  m_pluginTable->setColumnWidth(PluginTable::kVerdictColumn, 70);
  m_pluginTable->setRootIsDecorated(false);
  m_pluginTable->setItemsExpandable(false);
  m_pluginTable->setIndentation(0);
  m_pluginTable->setUniformRowHeights(true);
  m_pluginTable->setAllColumnsShowFocus(true);
  m_pluginTable->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pluginTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pluginTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The table lies inside the tab widget's rectangle (205,60 to 635,300), over the empty tab
  // pages, so it must stay on top.
  m_pluginTable->raise();
  MarkFocus(*m_pluginTable);
  connect(m_pluginTable, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> selected = m_pluginTable->selectedItems();
    // With single selection, the first selected item is the only one; an emptied selection leaves
    // the panel as it was.
    if (!selected.isEmpty()) rowSelected(m_pluginTable->indexOfTopLevelItem(selected.first()));
  });

  m_infoPanel = new QScrollArea(client);
  m_infoPanel->setObjectName(QStringLiteral("pluginInfoPanel"));
  m_infoPanel->setGeometry(5, 305, 630, 85);
  m_infoPanel->setFrameShape(QFrame::NoFrame);
  // The labels widget keeps its own size, and its adjustSize after each fill sets the scroll
  // range.
  m_infoPanel->setWidgetResizable(false);
  auto* labels = new QWidget;
  labels->setObjectName(QStringLiteral("pluginInfoLines"));
  const std::array<const char*, 3> labelNames{"pluginAuthorLabel", "pluginPortedLabel", "pluginDetailsLabel"};
  for (std::size_t i = 0; i < m_infoLabels.size(); ++i) {
    m_infoLabels[i] = new QLabel(labels);
    m_infoLabels[i]->setObjectName(QString::fromLatin1(labelNames[i]));
    m_infoLabels[i]->move(0, static_cast<int>(i) * kInfoLineStep);
    m_infoLabels[i]->adjustSize();
  }
  m_verdictLabel = new QLabel(labels);
  m_verdictLabel->setObjectName(QStringLiteral("pluginVerdictLabel"));
  // Three lines of 21 pixels put the verdict at y = 63, below the author, porter and details
  // lines.
  m_verdictLabel->move(0, static_cast<int>(m_infoLabels.size()) * kInfoLineStep);
  m_verdictLabel->setTextFormat(Qt::PlainText);
  // A verdict's change and the lint findings run long: wrapped within the
  // panel, beside its vertical scroll bar, they are read by scrolling down.
  m_verdictLabel->setWordWrap(true);
  m_verdictLabel->setFixedWidth(kVerdictTextWidth);
  labels->adjustSize();
  m_infoPanel->setWidget(labels);
  m_infoPanel->hide();
  MarkFocus(*m_infoPanel);
  // No tabs exist yet, so the tab bar starts without focus.
  updateTabStop();

  // Each phone the catalogue lists becomes an item, keeping its name as bytes for phoneChosen.
  m_catalogue.phones = [this](const std::string& name) {
    m_phoneList->addItem(Utf8(name), QByteArray::fromStdString(name));
  };
  m_catalogue.onRevis = [this](const std::string& name) {
    // Each tab gets an empty page; the plugins are shown in the shared table, not on the page.
    const int tab = m_revisionTabs->addTab(new QWidget, TabCaption(name));
    m_revisionTabs->tabBar()->setTabData(tab, QByteArray::fromStdString(name));
  };
  // The end of the revision listing reopens tab changes and lists the current tab's plugins once.
  m_catalogue.onEndSearchRev = [this](std::int64_t) {
    m_listingRevisions = false;
    updateTabStop();
    revisionShown();
  };
  // Rows are only collected here; revisionShown adds them after doSearPlug returns.
  m_catalogue.PlugssList = [this](const vostrel::PluginRow& row) { m_newRows.append(PluginTable::NewRow(row)); };
  // Each answer to a Checked call made by paths is appended in the order of the calls.
  m_catalogue.CurPlugNm = [this](const std::string& path) { m_tickedPaths.push_back(path); };
}

void PluginPicker::listPhones() {
  m_catalogue.doStart();
  // Listing may add items, so the current index is cleared again afterwards.
  m_phoneList->setCurrentIndex(-1);
}

void PluginPicker::phoneChosen(int item) {
  // Also rejects an index that is no longer in the list.
  if (item < 0 || item >= m_phoneList->count()) return;
  m_phoneList->setCurrentIndex(item);
  const std::string phone = m_phoneList->itemData(item).toByteArray().toStdString();

  m_listingRevisions = true;
  while (m_revisionTabs->count() > 0) {
    QWidget* page = m_revisionTabs->widget(0);
    m_revisionTabs->removeTab(0);
    // removeTab does not delete the page, so it is deleted here.
    delete page;
  }
  updateTabStop();
  // The listing ends with onEndSearchRev, which shows the first revision.
  m_catalogue.Revision("\\" + phone);
  // Cleared here too, so later tab switches by the user reach revisionShown whatever the listing
  // raised.
  m_listingRevisions = false;
}

void PluginPicker::updateTabStop() {
  // A tab bar without tabs has nothing to show the focus on.
  m_revisionTabs->tabBar()->setFocusPolicy(m_revisionTabs->count() > 0 ? Qt::TabFocus : Qt::NoFocus);
}

void PluginPicker::revisionShown() {
  // The table and the collected rows are emptied before listeners hear of the empty table.
  m_pluginTable->clear();
  m_newRows.clear();
  if (onRowsReplaced) onRowsReplaced();
  const int tab = m_revisionTabs->currentIndex();
  const std::string revision =
      tab >= 0 ? m_revisionTabs->tabBar()->tabData(tab).toByteArray().toStdString() : std::string();
  m_catalogue.doSearPlug("\\" + revision);
  m_pluginTable->addTopLevelItems(m_newRows);
  m_newRows.clear();
  if (onRowsReplaced) onRowsReplaced();
}

void PluginPicker::showInfoPanel() { m_infoPanel->show(); }

void PluginPicker::rowSelected(int row) {
  fillInfoPanel(m_pluginTable->topLevelItem(row));
  if (onRowSelected) onRowSelected();
}

void PluginPicker::fillInfoPanel(const QTreeWidgetItem* item) {
  const QStringList lines = PluginTable::InfoLines(item);
  for (std::size_t i = 0; i < m_infoLabels.size(); ++i) {
    m_infoLabels[i]->setText(lines.value(static_cast<qsizetype>(i)));
    m_infoLabels[i]->adjustSize();
  }
  m_verdictLabel->setText(PluginTable::VerdictText(item));
  m_verdictLabel->adjustSize();
  // The labels' container is resized so the scroll area's range follows the new text length.
  m_infoPanel->widget()->adjustSize();
}

void PluginPicker::showVerdict(int row, const vostrel::PluginFileCheck& check) {
  QTreeWidgetItem* item = m_pluginTable->topLevelItem(row);
  if (item == nullptr) return;
  PluginTable::SetVerdict(item, check);
  // An unselected row's verdict is kept in the row and shown when the row is selected.
  if (item->isSelected()) fillInfoPanel(item);
}

void PluginPicker::clearVerdicts() {
  {
    // One repaint for the whole column instead of a change signal per cell:
    // thousands of rows are cleared while the window waits.
    const QSignalBlocker quiet(m_pluginTable->model());
    for (int row = 0; row < m_pluginTable->topLevelItemCount(); ++row) {
      PluginTable::ClearVerdict(m_pluginTable->topLevelItem(row));
    }
  }
  m_pluginTable->viewport()->update();
  const QList<QTreeWidgetItem*> selected = m_pluginTable->selectedItems();
  // The selected row's panel is refilled so it no longer shows the cleared verdict.
  if (!selected.isEmpty()) fillInfoPanel(selected.first());
}

std::vector<std::string> PluginPicker::tickedPaths() { return paths(true); }

std::vector<std::string> PluginPicker::rowPaths() { return paths(false); }

std::vector<std::string> PluginPicker::paths(bool tickedOnly) {
  // Any leftover answers are dropped so only this call's paths are returned.
  m_tickedPaths.clear();
  for (int row = 0; row < m_pluginTable->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = m_pluginTable->topLevelItem(row);
    // Ticks are read from column 0, where each row's check box is.
    if (!tickedOnly || item->checkState(0) == Qt::Checked) m_catalogue.Checked(PluginTable::FileName(item));
  }
  // Returns the collected paths and leaves m_tickedPaths empty for the next call.
  return std::exchange(m_tickedPaths, {});
}

QString PluginPicker::selectedPhone() const {
  // Returns the item's displayed text, not its stored bytes.
  return m_phoneList->currentIndex() >= 0 ? m_phoneList->currentText() : QString();
}

QString PluginPicker::selectedRevision() const {
  const int tab = m_revisionTabs->currentIndex();
  // The revision comes from the tab's data, not from its caption, whose '&' signs are doubled.
  return tab >= 0 ? QString::fromUtf8(m_revisionTabs->tabBar()->tabData(tab).toByteArray()) : QString();
}

}  // namespace vostrel::gui
