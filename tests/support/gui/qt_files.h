#pragma once
// The core test helpers (tests/support/temp_folder.h, firmware.h) in Qt's
// types, for the window tests.

#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "tests/support/firmware.h"
#include "tests/support/temp_folder.h"

namespace vostrel::gui::test {

using vostrel::test::kCid49;

// A temporary folder for files written by a test.
class TempFolder {
 public:
  [[nodiscard]] QString path(const QString& relative = {}) const;
  // Writes the bytes, making the folders on the way; returns the full path.
  QString write(const QString& relative, const QByteArray& bytes) const;
  [[nodiscard]] QByteArray read(const QString& relative) const;

 private:
  vostrel::test::TempFolder m_folder;
};

// A firmware image of `size` bytes: the test pattern with the CID byte.
[[nodiscard]] QByteArray Firmware(int size, unsigned char cid);
// The hex text of the pattern bytes at [offset, offset + count).
[[nodiscard]] QString FirmwareHex(int offset, int count);
// A plugin file: "[Plugin]" and the keys in order, Windows-1251, CR LF.
[[nodiscard]] QByteArray PluginText(const std::vector<std::pair<QString, QString>>& keys);

}  // namespace vostrel::gui::test
