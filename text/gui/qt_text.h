#pragma once
// Where the program's own text (UTF-8) and paths meet Qt's: for every
// window (header only; any gui/ half may include it).

#include <filesystem>
#include <string_view>

#include <QFile>
#include <QString>

namespace vostrel::gui {

[[nodiscard]] inline QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A path as the file system names it (the local 8-bit encoding on POSIX).
[[nodiscard]] inline std::filesystem::path ToPath(const QString& path) {
#ifdef Q_OS_WIN
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// A path of the file system as Qt names it (the reverse of ToPath).
[[nodiscard]] inline QString FromPath(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
  return QString::fromStdWString(path.wstring());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

}  // namespace vostrel::gui
