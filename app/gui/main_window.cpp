/*
 * Builds the main window and carries out its commands. The constructor creates the controls, the
 * hidden companion windows, the menu, the hotkeys and the single-instance link in a fixed order,
 * and runStartUpActions follows it. Buttons, menu entries, hotkeys, the log's double-click and
 * Enter, and drops reach their work through Guarded, so exceptions become warning boxes.
 * m_fileChosen gates the commands that need a file, and m_expanded picks between the two layouts.
 * The Dialogs owner is switched to whichever window its questions must be modal over.
 */
#include "app/gui/main_window.h"

#include <system_error>
#include <utility>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "about/gui/about_box.h"
#include "about/gui/splash_window.h"
#include "about/help_text.h"
#include "platform/current_user.h"
#include "app/gui/file_type_registration.h"
#include "app/gui/gradient_menu_style.h"
#include "app/gui/guarded.h"
#include "app/gui/message_log_model.h"
#include "app/gui/plugin_picker.h"
#include "app/gui/single_instance.h"
#include "app/open_block.h"
#include "app/plugins_home.h"
#include "editor/gui/plugin_editor.h"
#include "hexview/gui/hex_viewer.h"
#include "text/cp1251.h"
#include "text/gui/focus_mark.h"
#include "text/gui/qt_text.h"
#include "text/gui/tool_window.h"
#include "update/gui/server_plugin_list.h"
#include "update/update_client.h"

// Resources of a static library are linked in only when named.
static void InitVostrelResources() { Q_INIT_RESOURCE(vostrel); }

namespace vostrel::gui {

namespace {

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QStringLiteral(":/vostrel/vostrel-%1.png").arg(size));
  return icon;
}

// Keeps only local file URLs. A null mime data or a drag without local files yields an empty list,
// which the drag handlers treat as a refusal.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

constexpr int kButtonsTop = 315;
constexpr int kExpandedButtonsTop = 400;
constexpr int kLogColumnWidth = 168;

}  // namespace

// m_catalogue is built from m_pluginsFolder. This works because the header declares
// m_pluginsFolder first, and members initialise in declaration order.
MainWindow::MainWindow(Dialogs& dialogs, const QString& programFolder, const QStringList& commandLine,
                       QWidget* parent)
    : QMainWindow(parent),
      m_dialogs(dialogs),
      m_programFolder(programFolder),
      m_pluginsFolder(vostrel::PluginsFolder(ToPath(programFolder))),
      m_catalogue(m_pluginsFolder),
      m_patcher(dialogs),
      m_openName(Utf8(ui_text::kFirstOpenName)) {
  // The resources must be registered before ProgramIcon reads the ":/vostrel" files below.
  InitVostrelResources();

  // The window itself first, then its controls and neighbours.
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(Utf8(ui_text::kCaption));
  setWindowIcon(ProgramIcon());
  setFont(WindowFont());
  buildControls();
  // The viewer is given the patcher's image, which already exists because m_patcher is a member
  // built before this body runs.
  m_hexViewer = new vostrel::HexViewer(m_patcher.image, this);
  m_hexViewer->setObjectName(QStringLiteral("hexViewer"));
  m_editor = new vostrel::PluginEditor(m_dialogs, WindowFont(), this);
  // Updates go to the catalogue's folder.
  m_serverList =
      new vostrel::ServerPluginList(m_dialogs, vostrel::DefaultBaseUrl(), m_pluginsFolder, WindowFont(), this);
  m_about = new vostrel::AboutBox(WindowFont(), this);
  m_splash = new vostrel::SplashWindow(this);
  m_splash->showAtStart();
  buildMenu();
  wirePatcher();
  // Must follow buildControls and buildMenu: it moves the buttons and adds the menu bar's height.
  applyLayout();
  MoveToScreenCentre(*this, kWidth, kHeight);
  // Shown, and grown for the plugin details, the window stays on the screen.
  new ScreenKeeper(*this);
  // Questions are modal over this window from here on. The destructor resets the owner to null so
  // Dialogs keeps no pointer to a destroyed window.
  m_dialogs.setOwner(this);

  m_hotkeys = new Hotkeys(this);
  // onKey is set straight after construction. Until then tick skips the call, because onKey is
  // empty.
  m_hotkeys->onKey = [this](Hotkeys::Key key) { hotkey(key); };

  m_instance = new SingleInstance(Utf8(kProgramId), commandLine, this);

  // Qt keeps no task-bar title apart from the window's caption; the
  // application's name is what the desktop knows the program by.
  QCoreApplication::setApplicationName(Utf8(ui_text::kApplicationName));
}

MainWindow::~MainWindow() { m_dialogs.setOwner(nullptr); }

void MainWindow::buildControls() {
  m_client = new QWidget(this);
  m_client->setObjectName(QStringLiteral("client"));
  setCentralWidget(m_client);

  m_cidLabel = new QLabel(m_client);
  m_cidLabel->setObjectName(QStringLiteral("cidLabel"));
  m_cidLabel->move(365, 3);
  m_cidLabel->adjustSize();

  m_fileNameBox = new QLineEdit(Utf8(ui_text::kFileNameBox), m_client);
  m_fileNameBox->setObjectName(QStringLiteral("fileNameBox"));
  m_fileNameBox->setGeometry(5, 20, 430, 20);
  m_fileNameBox->setEnabled(false);
  m_fileNameBox->setAcceptDrops(false);
  QPalette boxPalette = m_fileNameBox->palette();
  // The box is disabled so it cannot be edited; copying the active Base colour keeps its
  // background looking like a normal box.
  boxPalette.setColor(QPalette::Disabled, QPalette::Base, boxPalette.color(QPalette::Active, QPalette::Base));
  m_fileNameBox->setPalette(boxPalette);

  m_picker = new PluginPicker(m_catalogue, m_dialogs, m_client);
  m_picker->onRowSelected = [this] { expand(); };

  m_logModel = new MessageLogModel(m_patcher.log, this);
  m_log = new QListView(m_client);
  m_log->setObjectName(QStringLiteral("messageLog"));
  m_log->setGeometry(5, 60, 190, 240);
  m_logModel->setRowSize(QSize(kLogColumnWidth, m_log->fontMetrics().height() + 2));
  m_log->setModel(m_logModel);
  m_log->setUniformItemSizes(true);
  m_log->setSelectionMode(QAbstractItemView::SingleSelection);
  m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QPalette logPalette = m_log->palette();
  logPalette.setColor(QPalette::Base, Qt::white);
  // Inactive highlight colours copy the active ones, so the selected line stays visible when the
  // log loses focus.
  for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    logPalette.setColor(QPalette::Inactive, role, logPalette.color(QPalette::Active, role));
  }
  m_log->setPalette(logPalette);
  // Mouse events go to the viewport and key events to the view itself, so both need the filter.
  m_log->viewport()->installEventFilter(this);
  m_log->installEventFilter(this);
  MarkFocus(*m_log);
  connect(m_log, &QListView::doubleClicked, this,
          [this](const QModelIndex& index) { Guarded(m_dialogs, [&] { openLogLine(index.row()); }); });

  const auto button = [this](const char* name, const char* text, int left) {
    auto* result = new QPushButton(Utf8(text), m_client);
    result->setObjectName(QString::fromLatin1(name));
    result->setGeometry(left, kButtonsTop, 120, 30);
    result->setAutoDefault(false);
    return result;
  };
  m_openButton = button("openButton", ui_text::kOpenButton, 65);
  m_patchButton = button("patchButton", ui_text::kPatchButton, 240);
  m_saveButton = button("saveButton", ui_text::kSaveButton, 420);
  m_patchButton->setEnabled(false);
  m_saveButton->setEnabled(false);
  // Each button is paired with its member handler; clicks run the handler under Guarded.
  for (const auto& [button, handler] : {std::pair{m_openButton, &MainWindow::openFirmware},
                                       std::pair{m_patchButton, &MainWindow::patch},
                                       std::pair{m_saveButton, &MainWindow::save}}) {
    connect(button, &QPushButton::clicked, this, [this, handler] { Guarded(m_dialogs, [&] { (this->*handler)(); }); });
  }
}

void MainWindow::buildMenu() {
  m_menuStyle = new GradientMenuStyle(GradientMenuStyle::kSilver);
  // setStyle does not take ownership of a style, so parenting to the window makes it delete them.
  m_menuStyle->setParent(this);
  m_logMenuStyle = new GradientMenuStyle(GradientMenuStyle::kGrey);
  m_logMenuStyle->setParent(this);

  m_menuEntries = BuildMainMenu(*menuBar(), m_menuStyle, WindowFont(), [this](const Command& command) { run(command); });
}

void MainWindow::wirePatcher() {
  m_patcher.onCidLabel = [this](const std::string& text) {
    m_cidLabel->setText(Utf8(text));
    // The label is refitted because adjustSize only sizes it for the text it currently holds.
    m_cidLabel->adjustSize();
  };
}

void MainWindow::applyLayout() {
  const QSize client = kFrame.clientSize(kWidth, m_expanded ? kExpandedHeight : kHeight);
  m_client->setFixedSize(client);
  const int top = m_expanded ? kExpandedButtonsTop : kButtonsTop;
  for (QPushButton* button : {m_openButton, m_patchButton, m_saveButton}) button->move(button->x(), top);
  // The fixed window size is the client area plus the menu bar's height above it.
  setFixedSize(client.width(), client.height() + menuBar()->sizeHint().height());
}

void MainWindow::runStartUpActions() {
  // Installed, the package has registered the file type for every user.
  if (!vostrel::IsInstalled(ToPath(m_programFolder))) RegisterFileType(QCoreApplication::applicationFilePath());

  const bool visible = isVisible();
  // Changing the flags hides a shown window, so its visibility is saved first and restored after.
  // The flags leave out a maximize button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  if (visible) show();

  m_picker->listPhones();

  for (const MenuEntry& entry : m_menuEntries) {
    // Entries that need a file start disabled; the first fileChosen enables them.
    if (entry.command->needsFile) entry.action->setEnabled(false);
  }

  // A Plugins entry in the working folder is enough; otherwise the folder is
  // made where the catalogue looks.
  if (!QFileInfo::exists(QDir::current().filePath(QStringLiteral("Plugins")))) {
    std::error_code ignored;
    // A failure to create the folder is ignored, and start-up goes on.
    std::filesystem::create_directories(m_pluginsFolder, ignored);
  }

  setAcceptDrops(true);

  m_about->startUp(vostrel::CurrentLoginName());
  m_splash->raise();
}

void MainWindow::run(const Command& command) {
  // Table lines without a handler do nothing.
  if (command.handler != nullptr) Guarded(m_dialogs, [&] { (this->*command.handler)(); });
}

void MainWindow::runMenuEntry(int index) {
  // Negative or too-large indices are ignored.
  if (index >= 0 && static_cast<std::size_t>(index) < m_menuEntries.size()) {
    run(*m_menuEntries[static_cast<std::size_t>(index)].command);
  }
}

void MainWindow::hotkey(Hotkeys::Key key) {
  for (const Command& command : MainMenuTemplate()) {
    // Every table line with this hotkey runs, except lines needing a file while none has been
    // chosen. This holds even when a menu entry is disabled.
    if (command.hotkey == key && (m_fileChosen || !command.needsFile)) run(command);
  }
}

void MainWindow::showHexViewer() { m_hexViewer->doShowStart(); }

void MainWindow::exit() { close(); }

// A full update ends the program, as the menu's Выход does, but only once
// every box of it has been answered: closed earlier, the window would vanish
// under them, and a box shown after the last window closed cancels the
// program's end, leaving it running with no window.
void MainWindow::showServerPluginList() {
  m_dialogs.setOwner(m_serverList);
  const bool end = m_serverList->open();
  m_dialogs.setOwner(this);
  if (end) close();
}

void MainWindow::downloadPlugins() {
  if (m_serverList->fullUpdate()) close();
}

void MainWindow::showHelp() {
  if (!m_dialogs.askYesNo(Utf8(vostrel::help_text::kText), Utf8(vostrel::help_text::kCaption), vostrel::BoxIcon::None)) return;
  openPluginEditor();
}

void MainWindow::pluginFromTwoFirmwares() {
  if (m_editor->makeFromTwoFirmwares()) openPluginEditor();
}

void MainWindow::openPluginEditor() {
  // The editor's questions are modal over the editor while it is open.
  m_dialogs.setOwner(m_editor);
  m_editor->open();
  m_dialogs.setOwner(this);
}

void MainWindow::showAbout() { m_about->exec(); }

void MainWindow::openFirmware() {
  const std::optional<QString> path = m_dialogs.chooseFileToOpen(Utf8(ui_text::kOpenTitle), m_openName);
  if (!path) {
    // After a cancel, the next open dialog proposes no name.
    m_openName.clear();
    return;
  }
  m_openName = *path;
  fileChosen(*path);
}

void MainWindow::fileChosen(const QString& path) {
  // The log is cleared and Patch is enabled even when the load below fails.
  m_patcher.log.clear();
  m_patchButton->setEnabled(true);
  if (!m_fileChosen) {
    m_fileChosen = true;
    for (const MenuEntry& entry : m_menuEntries) {
      if (entry.command->needsFile) entry.action->setEnabled(true);
    }
  }
  m_fileNameBox->setText(path);
  // After a failed load the box shows no file, as at start (the CID label is
  // cleared by the patcher).
  if (!m_patcher.openFirmware(ToPath(path))) m_fileNameBox->setText(Utf8(ui_text::kFileNameBox));
  m_logModel->flush();
  m_hexViewer->doHide();
}

void MainWindow::expand() {
  if (m_expanded) return;
  m_expanded = true;
  applyLayout();
  m_picker->showInfoPanel();
}

void MainWindow::patch() {
  // Save is enabled after any patch run, whatever it reported.
  m_patcher.patch(m_picker->tickedPaths());
  m_logModel->flush();
  m_saveButton->setEnabled(true);
}

void MainWindow::takeOff() {
  m_patcher.takeOff(m_picker->tickedPaths());
  m_logModel->flush();
  m_saveButton->setEnabled(true);
}

QString MainWindow::suggestedSaveName() const {
  // For phone X and revision Y this gives "Main_X_Y_patched.bin".
  return QLatin1String("Main_") + m_picker->selectedPhone() + QLatin1Char('_') + m_picker->selectedRevision() +
         QLatin1String("_patched.bin");
}

void MainWindow::save() {
  if (!m_patcher.firmwareLoaded()) {
    m_dialogs.showMessage(ui_text::kNothingToSave, ui_text::kNothingToSaveCaption, vostrel::BoxIcon::Information);
    return;
  }
  const std::optional<QString> path =
      vostrel::ChooseSaveTarget(m_dialogs, Utf8(ui_text::kSaveTitle), QString::fromLatin1(Dialogs::kAllFilesFilter),
                                m_saveName.value_or(suggestedSaveName()));
  // Cancelling stores an empty string rather than nothing, so later dialogs propose an empty name
  // instead of the suggestion.
  m_saveName = path.value_or(QString());
  if (!path) return;
  std::error_code error;
  // A non-empty result describes the failure, and error may carry the system's reason.
  const std::string problem = m_patcher.save(ToPath(*path), &error);
  if (!problem.empty()) {
    vostrel::ShowSaveFailure(m_dialogs, ui_text::kNotSaved, *path, problem, error, ui_text::kNotSavedCaption);
  }
}

void MainWindow::clearLog() { m_patcher.log.clear(); }

void MainWindow::openLogLine(int row) {
  const vostrel::LogEntry* entry = nullptr;
  // An out-of-range row passes a null entry to OpenBlock.
  if (row >= 0 && static_cast<std::size_t>(row) < m_patcher.log.size()) {
    entry = &m_patcher.log.entries()[static_cast<std::size_t>(row)];
  }
  vostrel::OpenBlock(entry, m_patcher.image, m_dialogs,
                     [this](const vostrel::HexBlock& block) { m_hexViewer->doShowBlock(block); });
}

void MainWindow::showLogMenu(const QPoint& globalPosition) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("logMenu"));
  menu.setStyle(m_logMenuStyle);
  menu.setFont(WindowFont());
  QAction* clear = menu.addAction(Utf8(ui_text::kClearLog));
  clear->setObjectName(QStringLiteral("logMenuClear"));
  // exec returns the chosen action, or null when the menu is dismissed.
  if (menu.exec(globalPosition) == clear) clearLog();
}

void MainWindow::changeEvent(QEvent* event) {
  // m_hotkeys stays null until late in the constructor, hence the check. The timer runs only while
  // the window is active.
  if (event->type() == QEvent::ActivationChange && m_hotkeys != nullptr) m_hotkeys->setPolling(isActiveWindow());
  QMainWindow::changeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_log->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      showLogMenu(mouse->globalPosition().toPoint());
      // The right-button release is consumed, so the view does not also handle it.
      return true;
    }
  }
  // Enter opens the selected line as a double-click on it does.
  if (watched == m_log && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      const QModelIndexList selected = m_log->selectionModel()->selectedIndexes();
      // With no selection the row is -1.
      const int row = selected.isEmpty() ? -1 : selected.first().row();
      Guarded(m_dialogs, [&] { openLogLine(row); });
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  // Loaded after the drop has ended: a load may show a modal box, which must
  // not run inside the platform's drag and drop.
  QTimer::singleShot(0, this, [this, files] {
    Guarded(m_dialogs, [&] {
      for (const QString& file : files) fileChosen(file);
    });
  });
}

}  // namespace vostrel::gui
