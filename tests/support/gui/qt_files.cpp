/*
 * Passes the core temporary folder and firmware helpers through Qt types. QString paths go through
 * std::string into std::filesystem::path and back, and byte buffers go through std::string both
 * ways.
 */
#include "tests/support/gui/qt_files.h"

#include <string>

#include "text/cp1251.h"

namespace vostrel::gui::test {

namespace {

std::filesystem::path FsPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

}  // namespace

QString TempFolder::path(const QString& relative) const {
  // An empty relative path gives the folder itself.
  const std::filesystem::path full = relative.isEmpty() ? m_folder.path() : m_folder / FsPath(relative);
  return QString::fromStdString(full.string());
}

QString TempFolder::write(const QString& relative, const QByteArray& bytes) const {
  return QString::fromStdString(m_folder.write(FsPath(relative), bytes.toStdString()).string());
}

QByteArray TempFolder::read(const QString& relative) const {
  return QByteArray::fromStdString(vostrel::test::ReadFile(m_folder / FsPath(relative)));
}

QByteArray Firmware(int size, unsigned char cid) {
  return QByteArray::fromStdString(vostrel::test::FirmwareBytes(static_cast<std::size_t>(size), cid));
}

QString FirmwareHex(int offset, int count) {
  return QString::fromStdString(
      vostrel::test::FirmwareHex(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
}

QByteArray PluginText(const std::vector<std::pair<QString, QString>>& keys) {
  std::string text = "[Plugin]\r\n";
  // Each key and value is joined and ended with CR LF while still UTF-8 text.
  for (const auto& [key, value] : keys) text += (key + QLatin1Char('=') + value).toStdString() + "\r\n";
  // The whole text is converted to Windows-1251 only once every line is built.
  return QByteArray::fromStdString(vostrel::Utf8ToCp1251(text));
}

}  // namespace vostrel::gui::test
