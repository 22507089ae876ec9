#include <QApplication>
#include <QStringList>

#include "app/gui/program.h"
#include "app/gui/qt_dialogs.h"

int main(int argc, char** argv) {
  // The arguments as given, before Qt takes out its own options.
  QStringList commandLine;
  for (int i = 0; i < argc; ++i) commandLine << QString::fromLocal8Bit(argv[i]);

  QApplication application(argc, argv);
  vostrel::gui::InstallQtTranslation(application);
  vostrel::gui::QtDialogs dialogs;
  return vostrel::gui::RunVostrel(commandLine, dialogs, QCoreApplication::applicationDirPath());
}
