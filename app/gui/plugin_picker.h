#pragma once
// The choice of what to patch: the phone list in its frame, the revision tabs
// with the plugin table over them, and the information panel of the selected
// plugin (its author, porter and details, then its verdict). The catalogue
// lists each level into these controls; the picker keeps no list of its own
// beyond the controls.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QScrollArea;
class QTabWidget;
class QTreeWidgetItem;
class QWidget;

namespace vostrel {
class MessageBoxes;
class PluginCatalogue;
struct PluginFileCheck;
}

namespace vostrel::gui {

class PluginTable;

class PluginPicker final : public QObject {
  Q_OBJECT

 public:
  // Creates the controls on `client` at their places and takes over the
  // catalogue's listing events. What goes wrong while a choice is listed is
  // shown through `boxes`.
  PluginPicker(vostrel::PluginCatalogue& catalogue, vostrel::MessageBoxes& boxes, QWidget* client);

  // Raised when the user selects a plugin row (after its lines are shown).
  std::function<void()> onRowSelected;
  // Raised when the table's rows are replaced: once it is emptied, and again
  // once a revision's rows are in.
  std::function<void()> onRowsReplaced;

  // Lists the phones (start-up); no phone is selected afterwards.
  void listPhones();
  // The phone list's item `item` chosen: its revisions, then the first one's plugins.
  void phoneChosen(int item);
  // The current revision tab's plugins into the table.
  void revisionShown();
  void showInfoPanel();

  // The full paths of the ticked rows' plugin files (Checked -> CurPlugNm),
  // top to bottom.
  [[nodiscard]] std::vector<std::string> tickedPaths();
  // The full paths of every row's plugin file, top to bottom.
  [[nodiscard]] std::vector<std::string> rowPaths();
  // A row's verdict into its Статус cell, and into the panel when the row is
  // the selected one.
  void showVerdict(int row, const vostrel::PluginFileCheck& check);
  // Every row without a verdict.
  void clearVerdicts();
  // The selected phone's text and the current tab's revision; empty when none.
  [[nodiscard]] QString selectedPhone() const;
  [[nodiscard]] QString selectedRevision() const;

 private:
  void rowSelected(int row);
  // The panel's lines for a row.
  void fillInfoPanel(const QTreeWidgetItem* item);
  // The paths of the rows, all of them or the ticked ones (Checked -> CurPlugNm).
  [[nodiscard]] std::vector<std::string> paths(bool tickedOnly);
  // The revision tab bar is a Tab stop while it has tabs.
  void updateTabStop();

  vostrel::PluginCatalogue& m_catalogue;
  vostrel::MessageBoxes& m_boxes;
  std::vector<std::string> m_tickedPaths;  // what CurPlugNm answers while paths asks
  QGroupBox* m_phoneGroup = nullptr;
  QComboBox* m_phoneList = nullptr;
  QTabWidget* m_revisionTabs = nullptr;
  PluginTable* m_pluginTable = nullptr;
  QScrollArea* m_infoPanel = nullptr;
  std::array<QLabel*, 3> m_infoLabels{};
  QLabel* m_verdictLabel = nullptr;
  QList<QTreeWidgetItem*> m_newRows;  // rows listed, added to the table at once
  bool m_listingRevisions = false;
};

}  // namespace vostrel::gui
