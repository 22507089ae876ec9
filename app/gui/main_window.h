#pragma once
// The main window: the hub of the program. It owns the patching core (the
// firmware image and the message log inside a Patcher, with the patch run)
// and the plugin catalogue, and shows them: the chosen file and its
// CID, the phone list, the revision tabs with the plugin table, the message
// log and the three command buttons, with the menu and the hotkeys O, P, S, Q,
// H and R reaching every command.
//
// Modal questions go through Dialogs. The hex viewer, the plugin editor, the
// server plugin list and the About box are created here, hidden; the splash
// window is created here too and shows at once, for its two seconds.
//
// Layout: the controls sit at fixed positions in a client area sized as the
// 646 x 411 window (491 once expanded) leaves it under Windows' classic frame
// and menu bar; the window manager draws its own frame around it.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "app/gui/commands.h"
#include "app/gui/dialogs.h"
#include "app/gui/hotkeys.h"
#include "app/gui/main_menu.h"
#include "app/patcher.h"
#include "catalogue/plugin_catalogue.h"
#include "text/gui/tool_window.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace vostrel {
class AboutBox;
class HexViewer;
class PluginEditor;
class ServerPluginList;
class SplashWindow;
}

namespace vostrel::gui {

class GradientMenuStyle;
class MessageLogModel;
class PluginPicker;
class SingleInstance;

namespace ui_text {
inline constexpr const char* kCaption = "SonyEricsson Vostrel";
inline constexpr const char* kApplicationName = "SE Vostrel";
inline constexpr const char* kCredit = "SE Vostrel. Автор: команда разработчиков Vostrel";
inline constexpr const char* kDebugInfoCaption = "Debug Info";
inline constexpr const char* kFileNameBox = "Имя файла";
inline constexpr const char* kOpenButton = "Открыть";
inline constexpr const char* kPatchButton = "Пропатчить";
inline constexpr const char* kSaveButton = "Сохранить";
inline constexpr const char* kOpenTitle = "Выберите файл";
inline constexpr const char* kFirstOpenName = "Main File";
inline constexpr const char* kSaveTitle = "Сохранить как:";
inline constexpr const char* kClearLog = "Очистить";
inline constexpr const char* kNotSaved = "Образ не сохранён в файл";
inline constexpr const char* kNotSavedCaption = "Ошибка сохранения";
// Save after a load that failed: no image to write.
inline constexpr const char* kNothingToSave = "Файл прошивки не загружен: сохранять нечего";
inline constexpr const char* kNothingToSaveCaption = " ";
}  // namespace ui_text

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 646;
  static constexpr int kHeight = 411;
  static constexpr int kExpandedHeight = 491;
  // Windows' classic frame of a main window: border, title bar, menu bar.
  static constexpr vostrel::gui::ClassicFrame kFrame{.border = 3, .titleBar = 19, .menuBar = 20};

  // Builds the window and everything it owns, in start-up order. `programFolder`
  // holds the program file; its Plugins folder is the catalogue, unless the
  // program is installed there (then Plugins lies in the user's data folder,
  // see app/plugins_home.h).
  MainWindow(Dialogs& dialogs, const QString& programFolder, const QStringList& commandLine = {},
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start-up actions that follow construction: file-type registration,
  // no maximize box, the phone list, the menu entries that need a file
  // disabled, the Plugins folder ensured, dropped files accepted, then the
  // About box's texts (the login name is read here, once).
  void runStartUpActions();

  [[nodiscard]] vostrel::Patcher& patcher() { return m_patcher; }
  [[nodiscard]] vostrel::HexViewer& hexViewer() { return *m_hexViewer; }
  [[nodiscard]] vostrel::PluginEditor& pluginEditor() { return *m_editor; }
  [[nodiscard]] vostrel::ServerPluginList& serverPluginList() { return *m_serverList; }
  [[nodiscard]] vostrel::AboutBox& aboutBox() { return *m_about; }
  [[nodiscard]] vostrel::SplashWindow& splash() { return *m_splash; }
  [[nodiscard]] PluginPicker& pluginPicker() { return *m_picker; }
  [[nodiscard]] bool fileChosenOnce() const { return m_fileChosen; }
  [[nodiscard]] bool expanded() const { return m_expanded; }
  [[nodiscard]] QAction* menuEntry(int index) const { return m_menuEntries.at(static_cast<std::size_t>(index)).action; }

  // Commands (the handlers of the command table, and the window's own).
  void openFirmware();
  void showHexViewer();
  void fileChosen(const QString& path);
  void patch();
  // Takes the ticked plugins off, as vostrel-cli patch --reverse does.
  void takeOff();
  void save();
  void exit();
  void showServerPluginList();
  // The full update; the program closes once its restart notice is answered.
  void downloadPlugins();
  // The help box; Yes opens the plugin editor.
  void showHelp();
  // Asks for an original and a patched firmware and opens the plugin editor
  // on the plugin that turns the one into the other.
  void pluginFromTwoFirmwares();
  void showAbout();
  void clearLog();
  void openLogLine(int row);
  // Runs the command of menu entry `index`, as choosing it does.
  void runMenuEntry(int index);

  // The name the first save dialog proposes.
  [[nodiscard]] QString suggestedSaveName() const;

 protected:
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void buildMenu();
  void wirePatcher();
  void applyLayout();
  // The expanded layout, from the first plugin row selected on.
  void expand();
  void run(const Command& command);
  void hotkey(Hotkeys::Key key);
  void showLogMenu(const QPoint& globalPosition);
  // Opens the plugin editor modally, its questions modal over it.
  void openPluginEditor();

  Dialogs& m_dialogs;
  QString m_programFolder;
  std::filesystem::path m_pluginsFolder;  // the catalogue's Plugins folder
  vostrel::PluginCatalogue m_catalogue;
  vostrel::Patcher m_patcher;
  vostrel::HexViewer* m_hexViewer = nullptr;  // created hidden, child of this window
  vostrel::PluginEditor* m_editor = nullptr;  // likewise
  vostrel::ServerPluginList* m_serverList = nullptr;  // likewise
  vostrel::AboutBox* m_about = nullptr;  // likewise
  vostrel::SplashWindow* m_splash = nullptr;  // shown from the start for two seconds

  QWidget* m_client = nullptr;
  QLabel* m_cidLabel = nullptr;
  QLineEdit* m_fileNameBox = nullptr;
  QListView* m_log = nullptr;
  MessageLogModel* m_logModel = nullptr;
  PluginPicker* m_picker = nullptr;
  QPushButton* m_openButton = nullptr;
  QPushButton* m_patchButton = nullptr;
  QPushButton* m_saveButton = nullptr;
  std::vector<MenuEntry> m_menuEntries;
  GradientMenuStyle* m_menuStyle = nullptr;
  GradientMenuStyle* m_logMenuStyle = nullptr;

  Hotkeys* m_hotkeys = nullptr;
  SingleInstance* m_instance = nullptr;


  bool m_fileChosen = false;
  bool m_expanded = false;
  QString m_openName;
  std::optional<QString> m_saveName;  // nothing until the first save dialog
};

}  // namespace vostrel::gui
