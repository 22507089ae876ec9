// Every GUI test runs offscreen with a home of its own: nothing it does may
// reach the real home (Qt's file dialog keeps settings there, the program
// registers its file type there).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/gui/program.h"

// Qt and fontconfig keep caches until exit, which LeakSanitizer would report
// as leaks of ours; the test's ENVIRONMENT says the same for ctest runs.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  // TMPDIR too: the program's local socket lives there, and must not meet
  // another test's program or a real one.
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const QString folder = home.filePath(QString::fromLatin1(variable).toLower());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(variable, folder.toLocal8Bit());
  }
  qputenv("HOME", home.path().toLocal8Bit());

  QApplication application(argc, argv);
  vostrel::gui::InstallQtTranslation(application);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
