// Start-up: the window and its controls as they first appear, the menu, the
// program's entry ("/ih", the Plugins folder, shutdown), the file-type
// registration and the notice between instances.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>

#include "about/about_text.h"
#include "about/gui/about_box.h"
#include "about/gui/splash_window.h"
#include "platform/current_user.h"
#include "app/gui/file_type_registration.h"
#include "app/gui/gradient_menu_style.h"
#include "app/gui/program.h"
#include "app/gui/single_instance.h"
#include "app/plugins_home.h"
#include "hexview/gui/hex_viewer.h"
#include "tests/gui/window_test.h"
#include "text/gui/qt_text.h"

namespace vostrel::gui::test {
namespace {

using StartUpTest = WindowTest;

// Builds a run of blank characters for padding the menu texts; for example, "Открыть" (7
// characters) plus Spaces(14) plus "O" gives a 22-character entry text.
QString Spaces(int count) { return QString(count, QLatin1Char(' ')); }

TEST_F(StartUpTest, ControlsStartInTheirPlacesWithTheirTexts) {
  // PhoneB is written before PhoneA, so the alphabetical order expected in the phone list below
  // cannot come from the order the folders were written in.
  writePlugin(QStringLiteral("PhoneB"), QStringLiteral("R1"), QStringLiteral("a.vrx"), {});
  writePlugin(QStringLiteral("PhoneA"), QStringLiteral("R1"), QStringLiteral("a.vrx"), {});
  // The window is asked for only after both plugins exist, so the phone list checked below is
  // expected to hold them.
  MainWindow& w = window();

  // One row of the expected start state; a null textProperty means the control's text is not
  // checked, only its place, enabled state and visibility.
  struct Control {
    const char* name;
    QRect geometry;
    bool enabled;
    bool visible;
    const char* textProperty;
    const char* text;
  };
  // Geometries are what QWidget::geometry() reports, which is relative to each control's parent;
  // pluginInfoPanel is the only control expected to start hidden, and fileNameBox, patchButton and
  // saveButton are the only ones expected to start disabled.
  const Control controls[] = {
      {"fileNameBox", {5, 20, 430, 20}, false, true, "text", "Имя файла"},
      {"phoneGroup", {490, 0, 129, 53}, true, true, "title", "Модель телефона"},
      {"phoneList", {500, 20, 110, 21}, true, true, "currentText", ""},
      {"messageLog", {5, 60, 190, 240}, true, true, nullptr, nullptr},
      {"revisionTabs", {205, 60, 430, 240}, true, true, nullptr, nullptr},
      {"pluginTable", {210, 85, 420, 210}, true, true, nullptr, nullptr},
      {"openButton", {65, 315, 120, 30}, true, true, "text", "Открыть"},
      {"patchButton", {240, 315, 120, 30}, false, true, "text", "Пропатчить"},
      {"saveButton", {420, 315, 120, 30}, false, true, "text", "Сохранить"},
      {"pluginInfoPanel", {5, 305, 630, 85}, true, false, nullptr, nullptr},
  };
  for (const Control& control : controls) {
    // Puts the control's name into any failure message from this pass of the loop.
    SCOPED_TRACE(control.name);
    auto* widget = find<QWidget>(control.name);
    // ASSERT stops the test here, because every check after it would dereference a missing
    // control.
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), control.geometry);
    EXPECT_EQ(widget->isEnabled(), control.enabled);
    EXPECT_EQ(widget->isVisible(), control.visible);
    if (control.textProperty != nullptr) {
      // The property is read by name; for phoneList it is "currentText", which is empty because no
      // item is current at start (index -1, checked below).
      EXPECT_EQ(widget->property(control.textProperty).toString(), QString::fromUtf8(control.text));
    }
  }
  auto* cid = find<QLabel>("cidLabel");
  // Only the label's position is fixed here, not its full geometry, and it starts with no text.
  EXPECT_EQ(cid->pos(), QPoint(365, 3));
  EXPECT_TRUE(cid->text().isEmpty());

  EXPECT_EQ(w.windowTitle(), QStringLiteral("SonyEricsson Vostrel"));
  EXPECT_FALSE(w.windowIcon().isNull());
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";
  EXPECT_EQ(w.centralWidget()->size(), QSize(640, 366));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The frame is expected centred by these offsets; for example, on a 1920 x 1080 primary screen
  // its top-left is expected at (960 - 323, 540 - 205) = (637, 335).
  EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(screen.width() / 2 - 323, screen.height() / 2 - 205));
  // With no maximize button, the title bar matches the fixed size checked above, while minimize
  // and close stay available.
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(w.acceptDrops());
  EXPECT_EQ(QFontMetrics(w.font()).height(), 14) << "a font of size 8 has a 14-pixel cell";

  auto* phones = find<QComboBox>("phoneList");
  QStringList items;
  for (int i = 0; i < phones->count(); ++i) items << phones->itemText(i);
  // A placeholder comes first, then the phone folders sorted by name, even though PhoneB was
  // written first.
  EXPECT_EQ(items, QStringList({QStringLiteral("Не выбрано"), QStringLiteral("PhoneA"), QStringLiteral("PhoneB")}));
  // An index of -1 means even the placeholder is not selected at start, which is why currentText
  // was expected to be empty.
  EXPECT_EQ(phones->currentIndex(), -1);
  EXPECT_FALSE(phones->isEditable());

  EXPECT_EQ(find<QTabWidget>("revisionTabs")->count(), 0);
  auto* table = find<QTreeWidget>("pluginTable");
  EXPECT_EQ(table->topLevelItemCount(), 0);
  EXPECT_EQ(table->headerItem()->text(0), QStringLiteral("Плагин"));
  EXPECT_EQ(table->headerItem()->text(1), QStringLiteral("Описание"));
  EXPECT_EQ(table->columnWidth(0), 130);
  // The two columns take 130 + 286 = 416 of the table's 420 pixels.
  EXPECT_EQ(table->columnWidth(1), 286);
  // Together with SingleSelection, a click selects one whole row at a time.
  EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
  // The message log starts with no lines.
  EXPECT_EQ(find<QListView>("messageLog")->model()->rowCount(), 0);
}

TEST_F(StartUpTest, MenuFollowsItsTemplate) {
  MainWindow& w = window();
  // index is the position in the window's flat list of menu entries, and picture says whether that
  // entry is expected to carry an icon.
  struct Entry {
    int index;
    QString text;
    bool enabled;
    bool picture;
  };
  // The flat list holds the three menu titles (0, 8 and 11), each followed by its entries; 6 is
  // the only separator, and the titles carry no picture.
  const Entry entries[] = {
      {0, QStringLiteral("Файл"), true, false},
      {1, QStringLiteral("Открыть") + Spaces(14) + QStringLiteral("O"), true, true},
      {2, QStringLiteral("Hex Viewer") + Spaces(11) + QStringLiteral("H"), false, true},
      {3, QStringLiteral("Пропатчить") + Spaces(9) + QStringLiteral("P"), false, true},
      {4, QStringLiteral("Снять патч") + Spaces(10) + QStringLiteral("R"), false, true},
      {5, QStringLiteral("Сохранить как") + Spaces(4) + QStringLiteral("S"), false, true},
      {6, QString(), true, false},
      {7, QStringLiteral("Выход") + Spaces(18) + QStringLiteral("Q"), true, true},
      {8, QStringLiteral("Обновление"), true, false},
      {9, QStringLiteral("Список доступных плагинов"), true, true},
      {10, QStringLiteral("Загрузить доступные..."), true, true},
      {11, QStringLiteral("Помощь"), true, false},
      {12, QStringLiteral("Помощь"), true, true},
      {13, QStringLiteral("Плагин из двух прошивок..."), true, true},
      {14, QStringLiteral("О программе"), true, true},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.index);
    QAction* action = w.menuEntry(entry.index);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), entry.text);
    EXPECT_EQ(action->isEnabled(), entry.enabled);
    // Only entry 6 may be a separator; every other entry must not be.
    EXPECT_EQ(action->isSeparator(), entry.index == 6);
    EXPECT_EQ(!action->icon().isNull(), entry.picture);
    if (entry.picture) {
      // Asking for a 16 x 16 pixmap must give exactly that size, so the icon has a picture of that
      // size to offer.
      EXPECT_EQ(action->icon().pixmap(QSize(16, 16)).size(), QSize(16, 16));
    }
  }
  // The pictures are drawn for 16 x 16, in 32-bit colour with transparency.
  for (const Command& command : MainMenuTemplate()) {
    // Commands without a picture have nothing to load, and were already checked above to have no
    // icon.
    if (command.picture == nullptr) continue;
    SCOPED_TRACE(command.picture);
    // The command's picture field is used directly as the file or resource path that QImage loads.
    const QImage picture(QString::fromUtf8(command.picture));
    EXPECT_EQ(picture.size(), QSize(16, 16));
    EXPECT_TRUE(picture.hasAlphaChannel());
    // A 32-bit depth together with an alpha channel is what the 32-bit colour with transparency
    // comes to.
    EXPECT_EQ(picture.depth(), 32);
  }

  // Three menus, each holding the entries up to the next one.
  const QList<QAction*> top = w.menuBar()->actions();
  // Exactly three top-level menus are expected; the loop below indexes them 0 to 2.
  ASSERT_EQ(top.size(), 3);
  // The children of each menu by flat index; the title entries 0, 8 and 11 are not among them.
  const std::vector<std::vector<int>> children{{1, 2, 3, 4, 5, 6, 7}, {9, 10}, {12, 13}};
  for (std::size_t m = 0; m < children.size(); ++m) {
    SCOPED_TRACE(m);
    ASSERT_NE(top[static_cast<qsizetype>(m)]->menu(), nullptr);
    QList<QAction*> expected;
    for (const int index : children[m]) expected << w.menuEntry(index);
    // Comparing lists of QAction pointers checks identity and order, so each menu must hold the
    // very actions that menuEntry returns, not copies with the same texts.
    EXPECT_EQ(top[static_cast<qsizetype>(m)]->menu()->actions(), expected);
    // qobject_cast gives null when the menu's style is not a GradientMenuStyle, so the ASSERT
    // below guards the call to base().
    auto* style = qobject_cast<GradientMenuStyle*>(top[static_cast<qsizetype>(m)]->menu()->style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->base(), GradientMenuStyle::kSilver);
  }
}

TEST_F(StartUpTest, ExitEntryClosesTheWindowWithoutAQuestion) {
  MainWindow& w = window();
  ASSERT_TRUE(w.isVisible());
  // Entry 7 is the exit entry in the table above.
  w.menuEntry(7)->trigger();
  EXPECT_FALSE(w.isVisible());
  // No dialog was recorded, so closing asked no question.
  EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(StartUpTest, EntriesWithoutACommandDoNothing) {
  MainWindow& w = window();
  // These are the three menu titles, the separator and entry 2, which has a text and a picture but
  // nothing to run; runMenuEntry goes by index.
  for (const int index : {0, 2, 6, 8, 11}) {
    SCOPED_TRACE(index);
    w.runMenuEntry(index);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(dialogs.calls.empty());
    // No modal window was opened by any of them.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST_F(StartUpTest, AboutEntryShowsTheAboutBoxModallyWithTheLoginReadAtStart) {
  MainWindow& w = window();
  vostrel::AboutBox& about = w.aboutBox();
  EXPECT_FALSE(about.isVisible());
  // The expected greeting is built from the same login name that the about box is expected to
  // show.
  const QString greeting = QString::fromUtf8(vostrel::GreetingText(vostrel::CurrentLoginName()));
  // Opening twice checks that the one box kept by the window can be shown again after it is
  // closed.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    QWidget* shown = nullptr;
    QString text;
    // Queued before the trigger: because the box is expected to run modally, trigger() only
    // returns after it closes, so this timer fires inside the modal loop, records what is shown
    // and closes the box. Without it the test would block.
    QTimer::singleShot(0, &w, [&] {
      shown = QApplication::activeModalWidget();
      text = about.findChild<QLabel*>(QStringLiteral("greetingLabel"))->text();
      about.close();
    });
    w.menuEntry(13)->trigger();
    // This holds only if the timer ran before trigger() returned, which is what shows that the box
    // ran modally.
    EXPECT_EQ(shown, &about);
    EXPECT_EQ(about.parentWidget(), &w);
    EXPECT_EQ(text, greeting);
    EXPECT_FALSE(about.isVisible());
  }
  EXPECT_TRUE(greeting.startsWith(QStringLiteral("Привет ")));
  // "Привет " is 7 characters, so a longer greeting means a name follows it.
  EXPECT_GT(greeting.size(), 7) << "a login name";
  EXPECT_TRUE(dialogs.calls.empty());
}

// The splash shows as the window is built, starts to fade about one second
// later and is gone about one second after that (the times are not earlier
// than that; how much later depends on the machine).
TEST_F(StartUpTest, TheSplashShowsAtStartFadesAfterASecondAndIsGoneAfterTwo) {
  // The clock starts before the window is built, so the elapsed times count from the splash's
  // first showing.
  QElapsedTimer clock;
  clock.start();
  MainWindow& w = window();
  vostrel::SplashWindow& splash = w.splash();
  EXPECT_TRUE(splash.isVisible());
  EXPECT_FALSE(splash.fading());
  EXPECT_EQ(splash.parentWidget(), &w);
  // Full opacity at start; the fade is expected to lower it to 0.
  EXPECT_EQ(splash.windowOpacity(), 1.0);

  // Waits up to 10 s for either condition, so a splash that closes without fading ends the wait
  // and fails the next check instead of hanging.
  ASSERT_TRUE(QTest::qWaitFor([&] { return splash.fading() || !splash.isVisible(); }, 10000));
  // Not earlier than one second after construction; how much later is not bounded.
  EXPECT_GE(clock.elapsed(), 1000);
  EXPECT_TRUE(splash.isVisible()) << "fading first, closed later";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 10000));
  EXPECT_GE(clock.elapsed(), 2000);
  // 26 steps of 20 ms take 520 ms, so the fade is expected to reach 0 before the splash closes at
  // about two seconds.
  EXPECT_EQ(splash.opacity(), 0) << "26 steps of 20 ms end well within the second";
  // Closing the splash leaves the main window shown.
  EXPECT_TRUE(w.isVisible());
}

// The program's entry, run in this process with the dialogs of the script.
struct ProgramCase {
  // Used as the test's name in the output, through PrintTo and the name generator below.
  const char* name;
  QStringList arguments;
  // When true, an entry named Plugins is made in the working folder before the run.
  bool pluginsInWorkingFolder;
  // When true, the run is expected to show only the debug box and never build the window.
  bool debugBoxOnly;
};

// Makes gtest print a case by its name instead of dumping its bytes.
void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

// ProgramFolders supplies the work, program and data folders that the cases below write to and
// check.
class ProgramTest : public ::testing::TestWithParam<ProgramCase>, protected ProgramFolders {};

TEST_P(ProgramTest, EntryShowsTheDebugBoxOrStartsTheWindow) {
  const ProgramCase& c = GetParam();
  // A plain file named Plugins is enough: the expectation below is that no folder is then made
  // beside the program.
  if (c.pluginsInWorkingFolder) work.write(QStringLiteral("Plugins"), "a file will do");

  ScriptedDialogs dialogs;
  int shown = 0;
  bool registeredWhenShown = false;
  // The callback receives the window, counts the times it is reached, records whether the desktop
  // entry already existed then, and queues a close so that the run can return.
  const int code = RunVostrel(c.arguments, dialogs, program.path(), [&](MainWindow& window) {
    ++shown;
    registeredWhenShown = QFileInfo::exists(data.path(DesktopEntryPath()));
    // Queued rather than called at once, so the window closes from the event loop after the
    // callback has returned.
    QTimer::singleShot(0, &window, &QWidget::close);
  });

  EXPECT_EQ(code, 0);
  if (c.debugBoxOnly) {
    // The debug case is expected to show exactly one box, with no owner, no icon and the credit
    // text, and to register nothing in the data folder.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("Debug Info"));
    EXPECT_EQ(dialogs.calls[0].text, QString::fromUtf8(ui_text::kCredit));
    EXPECT_EQ(dialogs.calls[0].icon, vostrel::BoxIcon::None);
    EXPECT_EQ(dialogs.owner, nullptr);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(QDir(data.path()).isEmpty()) << "nothing registered";
  } else {
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(shown, 1);
    // The file type is expected to be registered by the time the window is reached.
    EXPECT_TRUE(registeredWhenShown);
  }
  // The folder is made beside the program unless the working folder has one.
  const bool made = QFileInfo(program.path(QStringLiteral("Plugins"))).isDir();
  // For example, DebugSwitch and PluginsInWorkingFolder expect no folder, and the other three
  // cases expect one.
  EXPECT_EQ(made, !c.debugBoxOnly && !c.pluginsInWorkingFolder);
  // Checked after RunVostrel has returned, so no MainWindow may be left among the top-level
  // widgets.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_EQ(qobject_cast<MainWindow*>(widget), nullptr) << "the window is destroyed at the end";
  }
}

// Only a lone lowercase "/ih" is expected to give the debug box; "/IH", or "/ih" after another
// argument, starts the window as usual.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramTest,
    ::testing::Values(
        ProgramCase{"DebugSwitch", {QStringLiteral("vostrel"), QStringLiteral("/ih")}, false, true},
        ProgramCase{"SwitchInCapitals", {QStringLiteral("vostrel"), QStringLiteral("/IH")}, false, false},
        ProgramCase{"SwitchSecond", {QStringLiteral("vostrel"), QStringLiteral("a.vrx"), QStringLiteral("/ih")}, false,
                    false},
        ProgramCase{"PluginFileArgument", {QStringLiteral("vostrel"), QStringLiteral("/tmp/x/Some.vrx")}, false, false},
        ProgramCase{"PluginsInWorkingFolder", {QStringLiteral("vostrel")}, true, false}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// Installed (its desktop entry beside its folder, as the package puts it),
// the program keeps Plugins in the user's data folder, lists the phones from
// there, makes nothing beside itself and writes no file-type registration of
// its own: the package has one for every user.
TEST(InstalledProgramTest, KeepsPluginsInTheUserDataFolderAndRegistersNothing) {
  ProgramFolders folders;
  const QString bin = folders.program.path(QStringLiteral("usr/bin"));
  ASSERT_TRUE(QDir().mkpath(bin));
  // The marker file beside the program is what makes this run count as an installed program.
  vostrel::test::WriteFile(ToPath(bin) / vostrel::InstalledMarker(), "[Desktop Entry]\n");
  // The phone exists only under the data folder, so finding PhoneA in the list shows that it is
  // read from there.
  folders.data.write(QStringLiteral("vostrel/Plugins/PhoneA/R1/a.vrx"), PluginText({}));

  ScriptedDialogs dialogs;
  QStringList phones;
  const int code = RunVostrel({QStringLiteral("vostrel")}, dialogs, bin, [&](MainWindow& window) {
    // The list is read through findChild, since this window comes from RunVostrel and not from a
    // fixture.
    auto* list = window.findChild<QComboBox*>(QStringLiteral("phoneList"));
    for (int i = 0; i < list->count(); ++i) phones << list->itemText(i);
    QTimer::singleShot(0, &window, &QWidget::close);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(phones, QStringList({QStringLiteral("Не выбрано"), QStringLiteral("PhoneA")}));
  EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("/Plugins")));
  EXPECT_FALSE(QFileInfo::exists(folders.data.path(DesktopEntryPath())));
  EXPECT_FALSE(QFileInfo::exists(folders.data.path(MimePackagePath())));

  // A first start makes the folder there.
  QDir(folders.data.path(QStringLiteral("vostrel"))).removeRecursively();
  // The return code is not checked here; only the folder it leaves is.
  RunVostrel({QStringLiteral("vostrel")}, dialogs, bin,
             [](MainWindow& window) { QTimer::singleShot(0, &window, &QWidget::close); });
  EXPECT_TRUE(QFileInfo(folders.data.path(QStringLiteral("vostrel/Plugins"))).isDir());
}

// Copies a built program into "program folder" under root, with a working
// folder "work" beside it.
QString CopyProgram(const TempFolder& root, const QString& built) {
  // The copy keeps the built file's name inside "program folder".
  const QString program = root.path(QStringLiteral("program folder/") + QFileInfo(built).fileName());
  EXPECT_TRUE(QDir().mkpath(root.path(QStringLiteral("program folder"))));
  EXPECT_TRUE(QFile::copy(built, program));
#ifdef Q_OS_WIN
  // With what it loads from its own folder: the DLLs, Qt's plugins and qt.conf.
  const QDir from = QFileInfo(built).absoluteDir();
  // Walks the build folder and its subfolders for DLLs and qt.conf, keeping each one's path
  // relative to that folder.
  QDirIterator files(from.path(), {QStringLiteral("*.dll"), QStringLiteral("qt.conf")}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString relative = from.relativeFilePath(files.next());
    // Nothing under Plugins/ is copied, so a Plugins folder beside the copy can only come from the
    // program itself, which the process test waits for.
    if (relative.startsWith(QLatin1String("Plugins/"))) continue;
    const QString copy = root.path(QStringLiteral("program folder/") + relative);
    // Makes the subfolder first, because QFile::copy does not create missing folders.
    EXPECT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    EXPECT_TRUE(QFile::copy(files.filePath(), copy)) << relative.toStdString();
  }
#endif
  // The working folder sits beside "program folder", not inside it.
  EXPECT_TRUE(QDir().mkpath(root.path(QStringLiteral("work"))));
  return program;
}

// Starts a program copied by CopyProgram in root's working folder: offscreen,
// its data folder under root, and the suppressions of the leaks the system
// libraries keep until exit.
void Start(QProcess& process, const TempFolder& root, const QString& program, const QStringList& arguments) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // offscreen lets the program run with no display.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" VOSTREL_LSAN_SUPPRESSIONS));
  // Both variables point at root/data, so the user data folder stays inside the temporary root
  // whichever variable the platform reads.
  environment.insert(QStringLiteral("XDG_DATA_HOME"), root.path(QStringLiteral("data")));
  environment.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(root.path(QStringLiteral("data"))));
  process.setProcessEnvironment(environment);
  // Starting from "work" shows that the program looks beside its own file and not in the folder it
  // was started from.
  process.setWorkingDirectory(root.path(QStringLiteral("work")));
  process.start(program, arguments);
}

// The built program itself, copied into a folder of its own and started from
// another one: the Plugins folder and the registration follow the program
// file. The program has no way to end by itself: it is stopped once both are
// there.
TEST(ProgramProcessTest, StartsFromAnotherFolderAndKeepsItsThingsBesideItself) {
  TempFolder root;
  const QString program = CopyProgram(root, QStringLiteral(VOSTREL_PROGRAM_PATH));
  // The Plugins folder is expected beside the copied program.
  const QString plugins = root.path(QStringLiteral("program folder/Plugins"));
#ifdef Q_OS_WIN
  // In the registry, which no home of the test's holds.
  const auto registration = [] {
    // Reads the open command through the HKEY_CLASSES_ROOT view, where per-user classes appear
    // over the machine's.
    return QSettings(QStringLiteral("HKEY_CLASSES_ROOT\\VostrelID032\\shell\\open\\command"), QSettings::NativeFormat)
        .value(QStringLiteral("Default"))
        .toString();
  };
  // For example, C:/t/program folder/vostrel.exe gives "C:\t\program folder\vostrel.exe" "%1",
  // quoted path first, then the quoted file argument.
  const QString exec = QLatin1Char('"') + QDir::toNativeSeparators(program) + QStringLiteral("\" \"%1\"");
#else
  const auto registration = [&root] { return QString::fromUtf8(root.read(QStringLiteral("data/") + DesktopEntryPath())); };
  // The trailing newline makes the match end where the Exec line ends.
  const QString exec = QStringLiteral("Exec=\"") + program + QStringLiteral("\" %f\n");
#endif

  QProcess process;
  Start(process, root, program, {});
  ASSERT_TRUE(process.waitForStarted(60000)) << process.errorString().toStdString();
  // Polls for up to a minute; a program that exits stops the wait early, so the next check can
  // report its stderr.
  const bool started = QTest::qWaitFor(
      [&] {
        return process.state() != QProcess::Running ||
               (QFileInfo(plugins).isDir() && registration().contains(exec));
      },
      60000);
  EXPECT_TRUE(started);
  EXPECT_EQ(process.state(), QProcess::Running)
      << "the program ended by itself: " << process.readAllStandardError().toStdString();
  // Stopped from outside, since the program has no way to end by itself.
  process.terminate();
  process.waitForFinished(30000);

  EXPECT_TRUE(QFileInfo(plugins).isDir());
  // Nothing is expected in the folder it was started from.
  EXPECT_FALSE(QFileInfo::exists(root.path(QStringLiteral("work/Plugins"))));
  const QString text = registration();
  EXPECT_TRUE(text.contains(exec)) << text.toStdString();
}

// The screenshot tool builds the same window over its own folder (the phone
// comes from the Plugins tree beside it), runs the steps of its command line
// in order, stops at the first that cannot be done, and keeps the
// registration in a home of its own.
TEST(ScreenshotToolTest, RunsItsStepsOnTheProgramWindowBesideItself) {
  TempFolder root;
  const QString tool = CopyProgram(root, QStringLiteral(VOSTREL_SCREENSHOT_PATH));
  // One change of two bytes at 0x20, searching for the firmware's own bytes there, so the patch
  // applies and writes AB CD.
  root.write(QStringLiteral("program folder/Plugins/PhoneA/R1/a.vrx"),
             PluginText({{"Offset", "00000020"}, {"SearchData", FirmwareHex(0x20, 2)}, {"ReplaceData", "ABCD"}}));
  // 0x100 bytes, which is the image that the save step is compared against below.
  root.write(QStringLiteral("work/firmware.bin"), Firmware(0x100, kCid49));
  struct Case {
    const char* name;
    QStringList steps;
    int exitCode;
    QStringList pictures;  // written into the working folder
    const char* message;   // on stderr
  };
  // Exit code 0 means all steps ran, 3 a step that could not be done, and 2 a bad or empty command
  // line. "never.png" is not expected even in "not a step", where its shot comes before the bad
  // step, so the steps are expected to be checked before any of them runs.
  const Case cases[] = {
      {"pictures",
       {"open=firmware.bin", "phone=PhoneA", "tick=all", "splashshot=splash.png", "patch", "shot=main.png",
        "save=patched.bin", "block=h00000020", "hexshot=hex.png", "aboutshot=about.png", "quit"},
       0,
       {"main.png", "hex.png", "splash.png", "about.png"},
       ""},
      {"a step that cannot be done", {"phone=PhoneB", "shot=never.png", "quit"}, 3, {}, "no phone PhoneB"},
      {"not a step", {"shot=never.png", "click=open"}, 2, {}, "unknown step click=open"},
      {"no steps", {}, 2, {}, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess process;
    Start(process, root, tool, c.steps);
    // Each case is expected to end by itself, through its quit step or an error.
    ASSERT_TRUE(process.waitForFinished(60000)) << process.errorString().toStdString();
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.exitCode) << errors.toStdString();
    // For the first case the expected message is empty, which any output contains.
    EXPECT_TRUE(errors.contains(QString::fromUtf8(c.message))) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.path(QStringLiteral("work/never.png"))));
    // Each picture must load as an image; its size is checked after the loop.
    for (const QString& picture : c.pictures) {
      const QImage image(root.path(QStringLiteral("work/") + picture));
      EXPECT_FALSE(image.isNull()) << picture.toStdString();
    }
  }
  // The save step saved the patched image through the window's save.
  QByteArray patched = Firmware(0x100, kCid49);
  // The expected file is the same image with bytes 0x20 and 0x21 set to AB and CD, the plugin's
  // ReplaceData.
  patched.replace(0x20, 2, QByteArray::fromHex("ABCD"));
  EXPECT_EQ(root.read(QStringLiteral("work/patched.bin")), patched);
  // The whole window, without the frame that the window system draws.
  EXPECT_EQ(QImage(root.path(QStringLiteral("work/main.png"))).width(),
            MainWindow::kFrame.clientSize(MainWindow::kWidth, MainWindow::kHeight).width());
  EXPECT_EQ(QImage(root.path(QStringLiteral("work/hex.png"))).width(), vostrel::HexViewer::kClientWidth);
  EXPECT_EQ(QImage(root.path(QStringLiteral("work/about.png"))).size(), vostrel::AboutBox::ClientSize());
  // The screen around the splash, which it covers in the middle.
  EXPECT_GT(QImage(root.path(QStringLiteral("work/splash.png"))).width(), vostrel::SplashWindow::kWidth);
  // Although XDG_DATA_HOME and APPDATA point at root/data, the tool is expected to leave that
  // folder uncreated.
  EXPECT_FALSE(QFileInfo::exists(root.path(QStringLiteral("data")))) << "nothing registered into the given home";
}

TEST(FileTypeRegistrationTest, DesktopEntryQuotesTheProgram) {
  struct Case {
    QString program;
    QString exec;
  };
  // Worked cases: spaces are kept inside the quotes and % becomes %%; in the file, a quote, $ or
  // backtick gets two backslashes before it, and one backslash becomes four.
  const Case cases[] = {
      {QStringLiteral("/opt/vostrel/vostrel"), QStringLiteral("Exec=\"/opt/vostrel/vostrel\" %f")},
      {QStringLiteral("/home/a b/vostrel"), QStringLiteral("Exec=\"/home/a b/vostrel\" %f")},
      {QStringLiteral("/x/100%/v"), QStringLiteral("Exec=\"/x/100%%/v\" %f")},
      {QStringLiteral("/x/\"q\"/$v`"), QStringLiteral("Exec=\"/x/\\\\\"q\\\\\"/\\\\$v\\\\`\" %f")},
      {QStringLiteral("/x/back\\slash"), QStringLiteral("Exec=\"/x/back\\\\\\\\slash\" %f")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.toStdString());
    // Split on newlines, so each expected text must match a whole line.
    const QStringList lines = QString::fromUtf8(DesktopEntryText(c.program)).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(c.exec)) << lines.join(QLatin1Char('|')).toStdString();
    // Every case is expected to carry the same MimeType line.
    EXPECT_TRUE(lines.contains(QStringLiteral("MimeType=application/x-vostrelid032;")));
  }
}

TEST(FileTypeRegistrationTest, WritesUnderTheUserDataFolderAndFailsSilently) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows keeps the file type in the registry";
#endif
  TempFolder home;
  // HOME is saved so it can be put back after the cases.
  const QByteArray previousHome = qgetenv("HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  struct Case {
    const char* name;
    QString xdg;
    QString folder;
    bool writable;
  };
  // A plain file used as the data folder makes writing under it impossible.
  const QString file = home.write(QStringLiteral("plain-file"), "x");
  // An absolute XDG_DATA_HOME is used as it is; an empty or relative one is expected to fall back
  // to HOME/.local/share.
  const Case cases[] = {
      {"absolute", home.path(QStringLiteral("data")), home.path(QStringLiteral("data")), true},
      {"unset", QString(), home.path(QStringLiteral(".local/share")), true},
      {"relative", QStringLiteral("relative/data"), home.path(QStringLiteral(".local/share")), true},
      {"a file", file, file, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "unset" case writes an empty value, which is expected to act like an unset variable.
    qputenv("XDG_DATA_HOME", c.xdg.toLocal8Bit());
    EXPECT_EQ(FromPath(vostrel::UserDataFolder()), c.folder);
    // Called for every case; for the plain file nothing is checked but that the call returns and
    // leaves the file as it was.
    RegisterFileType(QStringLiteral("/opt/vostrel/vostrel"));
    if (!c.writable) {
      EXPECT_TRUE(QFileInfo(c.folder).isFile());
      continue;
    }
    // The MIME package file must exist and be readable under the data folder.
    QFile mime(c.folder + QLatin1Char('/') + MimePackagePath());
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(mime.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("<mime-type type=\"application/x-vostrelid032\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<glob pattern=\"*.vrx\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<comment>Плагин Vostrel`a</comment>")));
    EXPECT_TRUE(QFileInfo::exists(c.folder + QLatin1Char('/') + DesktopEntryPath()));
  }
  // Puts back the HOME saved above.
  qputenv("HOME", previousHome);
}

// The classes as Windows merges them: the user's over the machine's.
TEST(FileTypeRegistrationTest, WritesTheRegistryAndKeepsAnInstallersIcon) {
#ifndef Q_OS_WIN
  GTEST_SKIP() << "only Windows has a registry";
#else
  // The per-user classes; HKEY_CLASSES_ROOT shows them merged over the machine's.
  const QString classes = QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes");
  const QString program = QStringLiteral("C:/Program Files/Vostrel/vostrel.exe");
  const QString installersIcon = QStringLiteral("\"C:\\Users\\u\\Vostrel\\vostrel.exe\",0");
  // Two passes: one with no icon beforehand, and one with an icon set first under the user's
  // classes.
  for (const QString& icon : {QString(), installersIcon}) {
    SCOPED_TRACE(icon.isEmpty() ? "no icon before" : "the installer's icon");
    for (const QString& root : {QStringLiteral("HKEY_CLASSES_ROOT"), classes}) {
      // Both views are cleared, so each pass starts with no registration.
      QSettings(root, QSettings::NativeFormat).remove(QStringLiteral("VostrelID032"));
    }
    if (!icon.isEmpty()) {
      QSettings(classes, QSettings::NativeFormat).setValue(QStringLiteral("VostrelID032/DefaultIcon/Default"), icon);
    }
    RegisterFileType(program);
    // Read through the merged view, as Windows would show it.
    const QSettings merged(QStringLiteral("HKEY_CLASSES_ROOT"), QSettings::NativeFormat);
    EXPECT_EQ(merged.value(QStringLiteral(".vrx/Default")).toString(), QStringLiteral("VostrelID032"));
    EXPECT_EQ(merged.value(QStringLiteral("VostrelID032/Default")).toString(), QStringLiteral("Плагин Vostrel`a"));
    EXPECT_EQ(merged.value(QStringLiteral("VostrelID032/shell/open/command/Default")).toString(),
              QStringLiteral("\"C:\\Program Files\\Vostrel\\vostrel.exe\" \"%1\""));
    // The "missing" default makes an absent value fail, so the first pass expects the value to
    // exist and be empty, and the second expects the icon set beforehand to be unchanged.
    EXPECT_EQ(merged.value(QStringLiteral("VostrelID032/DefaultIcon/Default"), QStringLiteral("missing")).toString(),
              icon);
  }
#endif
}

TEST(SingleInstanceTest, ASecondInstanceHandsOverItsCommandLineAndRunsOn) {
  // A fresh name per run keeps other test runs or leftover instances from answering.
  const QString name = QStringLiteral("VostrelTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  SingleInstance first(name, {QStringLiteral("vostrel")});
  // The spy is attached before the second instance exists, so its notice cannot be missed.
  QSignalSpy received(&first, &SingleInstance::commandLineReceived);
  SingleInstance second(name, {QStringLiteral("vostrel"), QStringLiteral("/tmp/Some plugin.vrx")});
  // Construction order decides the roles: the first one built is first.
  EXPECT_TRUE(first.isFirst());
  EXPECT_FALSE(second.isFirst());
  // Waiting runs the event loop, which is what lets the notice be delivered.
  ASSERT_TRUE(received.wait(5000));
  // The first argument of the first emission is the second instance's whole command line,
  // including the space in the file name.
  EXPECT_EQ(received.at(0).at(0).toStringList(),
            QStringList({QStringLiteral("vostrel"), QStringLiteral("/tmp/Some plugin.vrx")}));
}

}  // namespace
}  // namespace vostrel::gui::test
