#include <cstdio>

#include <QApplication>
#include <QStringList>

#include "app/gui/program.h"
#include "app/gui/qt_dialogs.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  // Before any file is opened: a closed stdout or stderr must not become a
  // saved file that Qt's warnings then go into.
  if (!vostrel::PrepareProcess()) {
    std::fputs("vostrel: a closed standard stream could not be opened on /dev/null\n", stderr);
    return 2;
  }
  // The arguments as given, before Qt takes out its own options. On Windows
  // argv holds them in the local code page, which cannot hold every file name:
  // they come from the UTF-16 command line instead.
  QStringList commandLine;
#ifdef Q_OS_WIN
  for (const std::string& argument : vostrel::CommandLine(argc, argv)) commandLine << QString::fromStdString(argument);
#else
  for (int i = 0; i < argc; ++i) commandLine << QString::fromLocal8Bit(argv[i]);
#endif

  QApplication application(argc, argv);
  vostrel::gui::InstallQtTranslation(application);
  vostrel::gui::QtDialogs dialogs;
  return vostrel::gui::RunVostrel(commandLine, dialogs, QCoreApplication::applicationDirPath());
}
