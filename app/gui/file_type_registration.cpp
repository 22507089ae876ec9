#include "app/gui/file_type_registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>

#include "platform/current_user.h"
#include "text/gui/qt_text.h"

// Resources of a static library are linked in only when named.
static void InitResources() { Q_INIT_RESOURCE(vostrel); }

namespace vostrel::gui {

namespace {

constexpr int kUpdateMilliseconds = 3000;

// The open command as the registry holds it: the program in quotes, then the
// file argument in quotes.
QString OpenCommand(const QString& programPath) {
  return QLatin1Char('"') + QDir::toNativeSeparators(programPath) + QLatin1String("\" \"%1\"");
}

// An argument of a desktop entry's Exec key: quoted, with the characters that
// are special inside quotes escaped, '%' doubled, then the backslashes of the
// result escaped once more as the entry's string values need.
QString QuotedExecArgument(const QString& argument) {
  QString quoted;
  for (const QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    quoted += c;
  }
  quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Writes the file unless it already holds exactly this text. True when written.
bool WriteIfChanged(const QString& path, const QByteArray& text) {
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) return false;
  existing.close();
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text);
  return file.commit();
}

[[maybe_unused]] void RegisterInRegistry(const QString& programPath) {
  const QString id = Utf8(kProgramId);
  for (const char* root : {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER\\Software\\Classes"}) {
    QSettings classes(QString::fromLatin1(root), QSettings::NativeFormat);
    classes.setValue(QLatin1Char('.') + Utf8(kPluginExtension) + QLatin1String("/Default"), id);
    classes.setValue(id + QLatin1String("/Default"), Utf8(kFileTypeDescription));
    // Empty, as the program itself names no icon; an icon the installer set
    // for the installed program stays.
    const QString icon = id + QLatin1String("/DefaultIcon/Default");
    if (classes.value(icon).toString().isEmpty()) classes.setValue(icon, QString());
    classes.setValue(id + QLatin1String("/shell/open/command/Default"), OpenCommand(programPath));
    classes.sync();
    if (classes.status() == QSettings::NoError) return;
  }
}

[[maybe_unused]] void RegisterForDesktop(const QString& programPath) {
  const QString data = FromPath(vostrel::UserDataFolder());
  if (WriteIfChanged(data + QLatin1Char('/') + MimePackagePath(), MimePackageText())) {
    // The desktop reads the compiled mime cache, not the package itself. This
    // runs only when the package changed, i.e. about once per user.
    QProcess update;
    update.setStandardOutputFile(QProcess::nullDevice());
    update.setStandardErrorFile(QProcess::nullDevice());
    update.start(QStringLiteral("update-mime-database"), {data + QLatin1String("/mime")});
    if (update.waitForStarted(kUpdateMilliseconds)) update.waitForFinished(kUpdateMilliseconds);
  }
  WriteIfChanged(data + QLatin1Char('/') + DesktopEntryPath(), DesktopEntryText(programPath));
}

}  // namespace

QString MimePackagePath() { return QLatin1String("mime/packages/") + Utf8(kProgramId) + QLatin1String(".xml"); }

QString DesktopEntryPath() { return QLatin1String("applications/") + Utf8(kProgramId) + QLatin1String(".desktop"); }

QByteArray MimePackageText() {
  InitResources();
  QFile package(QStringLiteral(":/vostrel/plugin-file-type.xml"));
  return package.open(QIODevice::ReadOnly) ? package.readAll() : QByteArray();
}

QByteArray DesktopEntryText(const QString& programPath) {
  // Field codes may not stand inside quotes in a desktop entry, so %f is bare;
  // the launcher hands the file over as one argument all the same.
  QString text = QStringLiteral(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=SE Vostrel\n"
      "Comment=%1\n"
      "Exec=%2 %f\n"
      "Icon=\n"
      "MimeType=%3;\n"
      "NoDisplay=true\n"
      "Terminal=false\n");
  return text.arg(Utf8(kFileTypeDescription), QuotedExecArgument(programPath), Utf8(kPluginMimeType)).toUtf8();
}

void RegisterFileType(const QString& programPath) {
#ifdef Q_OS_WIN
  RegisterInRegistry(programPath);
#else
  RegisterForDesktop(programPath);
#endif
}

}  // namespace vostrel::gui
