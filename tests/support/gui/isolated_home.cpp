#include "tests/support/gui/isolated_home.h"

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vostrel::test {

void PreferOffscreen() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

int RunInOwnHome(int& argc, char** argv, const std::function<int(QApplication&)>& run) {
  const QTemporaryDir home;
  if (!home.isValid()) {
    std::fprintf(stderr, "cannot make a temporary home: %s\n", home.errorString().toLocal8Bit().constData());
    return 2;
  }
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const QString folder = home.filePath(QString::fromLatin1(variable).toLower());
    QDir().mkpath(folder);
    // Qt refuses a runtime folder that others may enter.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(variable, folder.toLocal8Bit());
  }
  qputenv("HOME", home.path().toLocal8Bit());
#ifdef Q_OS_WIN
  // Windows' own names for the same folders. The registry is not redirected:
  // the program's file-type registration reaches the user's classes.
  for (const char* variable : {"APPDATA", "LOCALAPPDATA", "TEMP", "TMP", "USERPROFILE"}) {
    const QString folder = home.filePath(QString::fromLatin1(variable).toLower());
    QDir().mkpath(folder);
    qputenv(variable, QDir::toNativeSeparators(folder).toLocal8Bit());
  }
#endif
  QApplication application(argc, argv);
  return run(application);
}

}  // namespace vostrel::test
