/*
 * Installs Qt's Russian translation and runs the program. With "/ih" as the first argument it only
 * shows the credit box; otherwise it builds the main window, runs its start-up actions, shows it
 * and runs the event loop until it ends.
 */
#include "app/gui/program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/gui/dialogs.h"
#include "app/gui/main_window.h"

namespace vostrel::gui {

bool InstallQtTranslation(QCoreApplication& application) {
  // The application owns the translator once it is installed; if loading fails it is deleted here.
  auto* translator = new QTranslator(&application);
  if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

int RunVostrel(const QStringList& commandLine, Dialogs& dialogs, const QString& programFolder,
               const std::function<void(MainWindow&)>& shown) {
  if (commandLine.size() > 1 && commandLine.at(1) == QLatin1String("/ih")) {
    // No window exists in this mode, so the box has no owner.
    dialogs.setOwner(nullptr);
    dialogs.showMessage(ui_text::kCredit, ui_text::kDebugInfoCaption, vostrel::BoxIcon::None);
    return 0;
  }
  // The desktop entry the package installs, for desktops that match windows to it.
  QGuiApplication::setDesktopFileName(QStringLiteral(VOSTREL_APP_ID));
  // The window lives on the stack until the event loop returns.
  MainWindow window(dialogs, programFolder, commandLine);
  window.runStartUpActions();
  window.show();
  if (shown) shown(window);
  return QApplication::exec();
}

}  // namespace vostrel::gui
