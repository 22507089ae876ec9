// vostrel-screenshot: the program's main window, built as vostrel builds it
// (the program folder is this tool's own folder), driven by the steps given
// as arguments, one step an argument, run in order once the window is shown:
//
//   open=FILE        choose the firmware file FILE
//   phone=NAME       choose the phone NAME in the phone list
//   revision=NAME    select the revision tab NAME
//   tick=all         tick every plugin row; tick=A.vrx,B.vrx ticks those rows
//   select=A.vrx     select that plugin row (shows the plugin's details)
//   patch            run the patch
//   takeoff          take the ticked plugins off ("Снять патч")
//   save=FILE        save the patched image as FILE (the save dialog is
//                    answered with FILE; a file already there is removed first)
//   block=TEXT       double-click the first log line that starts with TEXT
//   shot=FILE.png    save a picture of the window
//   hexshot=FILE.png save a picture of the hex viewer
//   helpshot=FILE.png  show the help box, save a picture of it, answer No
//   editormulti      tick Multi in the plugin editor
//   editortype=N:TEXT  type TEXT into the editor's field N (1 to 12)
//   editorshot=FILE.png  open the plugin editor, save a picture of it, close it
//   editorfromtwo=ORIGINAL,PATCHED[,BOX.png]  make the plugin of the two
//                    firmware files in the plugin editor, as the menu's
//                    "Плагин из двух прошивок..." does (its two open dialogs
//                    answered with them), without opening it; a box it shows
//                    is answered OK, its picture saved as BOX.png when given
//   serverlistshot=FILE.png  open the server plugin list twice (the first
//                    closing fetches the server's tree), save a picture of the
//                    second opening with its items expanded, close it
//   aboutshot=FILE.png  open the About box, save a picture of it, close it
//   splashshot=FILE.png  wait until the splash has faded to half, then save
//                    a picture of the screen around it (the windows below
//                    show through where it is cut out and, with a
//                    compositing manager, through its fading); it fades one
//                    second after start, so the steps before it must be quick
//   quit             close the window (the tool ends)
//
// Example:
//   vostrel-screenshot open=demo/firmware.bin phone=DemoPhone tick=all patch shot=main.png quit
//
// The window runs in a home of its own (HOME, XDG folders, TMPDIR), so its
// file-type registration and its single-instance socket never reach the
// user's. Exit codes: 0 when the window was closed, 2 for a command line it
// does not take (or no home), 3 when a step cannot be done (with a message on
// stderr).

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "about/gui/about_box.h"
#include "about/gui/splash_window.h"
#include "app/gui/main_window.h"
#include "app/gui/plugin_picker.h"
#include "app/gui/program.h"
#include "app/gui/qt_dialogs.h"
#include "editor/gui/plugin_editor.h"
#include "hexview/gui/hex_viewer.h"
#include "update/gui/server_plugin_list.h"
#include "tests/support/gui/isolated_home.h"

namespace vostrel::gui {
namespace {

using vostrel::PluginEditor;

constexpr int kUsage = 2;
constexpr int kStepFailed = 3;

struct Step {
  QString name;
  QString value;
};

// The program's dialogs, but a save dialog that a save step answers itself.
class ToolDialogs final : public Dialogs {
 public:
  void setOwner(QWidget* owner) override { m_dialogs.setOwner(owner); }
  void showMessage(std::string_view text, std::string_view caption, BoxIcon icon) override {
    m_dialogs.showMessage(text, caption, icon);
  }
  std::optional<QString> chooseFileToOpen(const QString& title, const QString& filter,
                                          const QString& proposedName) override {
    if (m_openAs.isEmpty()) return m_dialogs.chooseFileToOpen(title, filter, proposedName);
    return m_openAs.takeFirst();
  }
  std::optional<QString> chooseFileToSave(const QString& title, const QString& filter,
                                          const QString& proposedName) override {
    if (!m_saveAs) return m_dialogs.chooseFileToSave(title, filter, proposedName);
    return std::exchange(m_saveAs, std::nullopt);
  }
  bool askYesNo(const QString& text, const QString& caption, BoxIcon icon) override {
    return m_dialogs.askYesNo(text, caption, icon);
  }
  // The next save dialog answers `file`.
  void saveAs(const QString& file) { m_saveAs = file; }
  // The next open dialogs answer `files`, one each.
  void openAs(const QStringList& files) { m_openAs = files; }

 private:
  QtDialogs m_dialogs;
  std::optional<QString> m_saveAs;
  QStringList m_openAs;
};

// What RunStep knows; checked before the window is built.
const QStringList kStepNames{QStringLiteral("open"),  QStringLiteral("phone"),  QStringLiteral("revision"),
                             QStringLiteral("tick"),  QStringLiteral("select"), QStringLiteral("patch"),
                             QStringLiteral("takeoff"), QStringLiteral("save"),  QStringLiteral("block"), QStringLiteral("shot"),   QStringLiteral("hexshot"),
                             QStringLiteral("helpshot"), QStringLiteral("editormulti"), QStringLiteral("editortype"),
                             QStringLiteral("editorshot"), QStringLiteral("editorfromtwo"), QStringLiteral("serverlistshot"), QStringLiteral("aboutshot"),
                             QStringLiteral("splashshot"), QStringLiteral("quit")};

bool Fail(const QString& message) {
  std::fprintf(stderr, "vostrel-screenshot: %s\n", message.toLocal8Bit().constData());
  QCoreApplication::exit(kStepFailed);
  return false;
}

// Opens `shown` modally with `open`, saves its picture to `file` once it is
// up, and closes it.
bool ShootWhileOpen(QWidget& shown, const QString& file, const std::function<void()>& open) {
  bool saved = false;
  QTimer::singleShot(0, &shown, [&shown, &saved, file] {
    saved = shown.grab().save(file, "PNG");
    shown.close();
  });
  open();
  return saved || Fail(QStringLiteral("cannot write ") + file);
}

// Runs `show`; a message box it shows meanwhile is answered with `button`,
// after its picture was saved to `file` (when not empty). True when a
// picture was saved.
bool AnswerBox(QWidget& window, const QString& file, QMessageBox::StandardButton button,
               const std::function<void()>& show) {
  bool saved = false;
  auto* timer = new QTimer(&window);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, &saved, file, button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    timer->stop();
    if (!file.isEmpty()) saved = box->grab().save(file, "PNG");
    box->button(button)->click();
  });
  timer->start();
  show();
  delete timer;
  return saved;
}

QTreeWidgetItem* PluginRow(QTreeWidget& table, const QString& name) {
  for (int row = 0; row < table.topLevelItemCount(); ++row) {
    if (table.topLevelItem(row)->text(0) == name) return table.topLevelItem(row);
  }
  return nullptr;
}

bool RunStep(MainWindow& window, ToolDialogs& dialogs, const Step& step) {
  const QString& name = step.name;
  const QString& value = step.value;
  auto* phones = window.findChild<QComboBox*>(QStringLiteral("phoneList"));
  auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("revisionTabs"));
  auto* table = window.findChild<QTreeWidget*>(QStringLiteral("pluginTable"));

  if (name == QLatin1String("open")) {
    window.fileChosen(QFileInfo(value).absoluteFilePath());
  } else if (name == QLatin1String("phone")) {
    const int item = phones->findText(value, Qt::MatchExactly);
    if (item < 0) return Fail(QStringLiteral("no phone ") + value);
    window.pluginPicker().phoneChosen(item);
  } else if (name == QLatin1String("revision")) {
    for (int tab = 0; tab < tabs->count(); ++tab) {
      if (tabs->tabText(tab) == value) {
        tabs->setCurrentIndex(tab);
        return true;
      }
    }
    return Fail(QStringLiteral("no revision ") + value);
  } else if (name == QLatin1String("tick")) {
    for (int row = 0; row < table->topLevelItemCount(); ++row) {
      if (value == QLatin1String("all")) table->topLevelItem(row)->setCheckState(0, Qt::Checked);
    }
    if (value != QLatin1String("all")) {
      for (const QString& plugin : value.split(QLatin1Char(','))) {
        QTreeWidgetItem* item = PluginRow(*table, plugin);
        if (item == nullptr) return Fail(QStringLiteral("no plugin ") + plugin);
        item->setCheckState(0, Qt::Checked);
      }
    }
  } else if (name == QLatin1String("select")) {
    QTreeWidgetItem* item = PluginRow(*table, value);
    if (item == nullptr) return Fail(QStringLiteral("no plugin ") + value);
    table->setCurrentItem(item);
  } else if (name == QLatin1String("patch")) {
    window.patch();
  } else if (name == QLatin1String("takeoff")) {
    window.takeOff();
  } else if (name == QLatin1String("save")) {
    const QString file = QFileInfo(value).absoluteFilePath();
    if (QFileInfo::exists(file) && !QFile::remove(file)) return Fail(QStringLiteral("cannot remove ") + file);
    dialogs.saveAs(file);
    window.save();
    if (!QFileInfo::exists(file)) return Fail(QStringLiteral("not saved: ") + file);
  } else if (name == QLatin1String("block")) {
    const auto& entries = window.patcher().log.entries();
    const auto line = std::find_if(entries.begin(), entries.end(), [&](const LogEntry& entry) {
      return QString::fromStdString(entry.text).startsWith(value);
    });
    if (line == entries.end()) return Fail(QStringLiteral("no log line ") + value);
    window.openLogLine(static_cast<int>(line - entries.begin()));
  } else if (name == QLatin1String("shot")) {
    if (!window.grab().save(value, "PNG")) return Fail(QStringLiteral("cannot write ") + value);
  } else if (name == QLatin1String("hexshot")) {
    if (!window.hexViewer().grab().save(value, "PNG")) return Fail(QStringLiteral("cannot write ") + value);
  } else if (name == QLatin1String("helpshot")) {
    if (!AnswerBox(window, value, QMessageBox::No, [&window] { window.showHelp(); })) {
      return Fail(QStringLiteral("cannot write ") + value);
    }
  } else if (name == QLatin1String("editorfromtwo")) {
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() < 2) return Fail(QStringLiteral("editorfromtwo needs two files"));
    dialogs.openAs({QFileInfo(parts[0]).absoluteFilePath(), QFileInfo(parts[1]).absoluteFilePath()});
    bool made = false;
    const bool saved = AnswerBox(window, parts.value(2), QMessageBox::Ok,
                                 [&] { made = window.pluginEditor().makeFromTwoFirmwares(); });
    if (!made) return Fail(QStringLiteral("no plugin made from ") + value);
    if (parts.size() > 2 && !saved) return Fail(QStringLiteral("cannot write ") + parts[2]);
  } else if (name == QLatin1String("editormulti")) {
    window.pluginEditor().findChild<QCheckBox*>(QStringLiteral("multiBox"))->setChecked(true);
  } else if (name == QLatin1String("editortype")) {
    const QString row = value.section(QLatin1Char(':'), 0, 0);
    auto* field = window.pluginEditor().findChild<QLineEdit*>(QStringLiteral("editorField") + row);
    if (field == nullptr) return Fail(QStringLiteral("no editor field ") + row);
    field->insert(value.section(QLatin1Char(':'), 1));
  } else if (name == QLatin1String("editorshot")) {
    PluginEditor& editor = window.pluginEditor();
    if (!ShootWhileOpen(editor, value, [&editor] { editor.open(); })) return false;
  } else if (name == QLatin1String("serverlistshot")) {
    vostrel::ServerPluginList& list = window.serverPluginList();
    QTimer::singleShot(0, &list, [&list] { list.close(); });
    window.showServerPluginList();
    list.findChild<QTreeWidget*>(QStringLiteral("serverTree"))->expandAll();
    if (!ShootWhileOpen(list, value, [&window] { window.showServerPluginList(); })) return false;
  } else if (name == QLatin1String("aboutshot")) {
    if (!ShootWhileOpen(window.aboutBox(), value, [&window] { window.showAbout(); })) return false;
  } else if (name == QLatin1String("splashshot")) {
    vostrel::SplashWindow& splash = window.splash();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (!splash.isVisible() || splash.opacity() <= vostrel::SplashFade::kOpaque / 2) loop.quit();
    });
    poll.start(5);
    loop.exec();
    if (!splash.isVisible()) return Fail(QStringLiteral("the splash closed before it faded to half"));
    // The compositing manager draws a new opacity some time later.
    constexpr int kSettleMilliseconds = 40;
    QTimer::singleShot(kSettleMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    constexpr int kMargin = 40;
    const QRect around = splash.frameGeometry().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    const QPixmap screen = splash.screen()->grabWindow(0, around.x(), around.y(), around.width(), around.height());
    if (screen.isNull() || !screen.save(value, "PNG")) return Fail(QStringLiteral("cannot write ") + value);
  } else if (name == QLatin1String("quit")) {
    window.close();
  }
  return true;
}

// The steps of the arguments after the tool's name; false when one is not a step.
bool ReadSteps(const QStringList& arguments, std::vector<Step>& steps) {
  for (const QString& argument : arguments.mid(1)) {
    const auto equals = argument.indexOf(QLatin1Char('='));
    Step step{argument.left(equals), equals < 0 ? QString() : argument.mid(equals + 1)};
    if (!kStepNames.contains(step.name)) {
      std::fprintf(stderr, "vostrel-screenshot: unknown step %s\n", argument.toLocal8Bit().constData());
      return false;
    }
    steps.push_back(step);
  }
  return !steps.empty();
}

}  // namespace
}  // namespace vostrel::gui

int main(int argc, char** argv) {
  using namespace vostrel::gui;
  // The arguments as given, before Qt takes out its own options.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  std::vector<Step> steps;
  if (!ReadSteps(arguments, steps)) {
    std::fprintf(stderr, "usage: vostrel-screenshot STEP... (the steps are listed in tools/screenshot/main.cpp)\n");
    return kUsage;
  }

  return vostrel::test::RunInOwnHome(argc, argv, [&](QApplication& application) {
    InstallQtTranslation(application);
    ToolDialogs dialogs;
    // Once the window has been laid out and painted.
    const auto runSteps = [&steps, &dialogs](MainWindow& window) {
      QTimer::singleShot(0, &window, [&window, &steps, &dialogs] {
        for (const Step& step : steps) {
          if (!RunStep(window, dialogs, step)) return;
        }
      });
    };
    // The program gets no arguments: the steps are not a command line of vostrel's.
    return RunVostrel({arguments.first()}, dialogs, QCoreApplication::applicationDirPath(), runSteps);
  });
}
