#pragma once
// The program's life cycle once QApplication exists.

#include <functional>

#include <QStringList>

class QCoreApplication;

namespace vostrel::gui {

class Dialogs;
class MainWindow;

// Loads Qt's own Russian texts (the buttons read "Да", "Нет", ...). Returns
// false when the translation is not installed; Qt's English texts remain.
bool InstallQtTranslation(QCoreApplication& application);

// Runs the program for `commandLine` (the program's name first): with "/ih" as
// the first argument only the "Debug Info" box; otherwise the main window,
// built and started up, until it is closed. `shown` is called once the window
// is shown. Returns the exit code.
int RunVostrel(const QStringList& commandLine, Dialogs& dialogs, const QString& programFolder,
               const std::function<void(MainWindow&)>& shown = {});

}  // namespace vostrel::gui
