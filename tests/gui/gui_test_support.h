#pragma once
// What the GUI tests share: dialogs answered from a script, temporary folders
// with files written by the test, and a fixture that builds the main window
// over them.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/gui/dialogs.h"
#include "app/gui/main_window.h"

namespace vostrel::gui::test {

struct DialogCall {
  enum class Kind { Message, Open, Save, Question };
  Kind kind;
  QString title;  // caption or dialog title
  QString text;   // box text, question, or the name the file dialog proposes
  vostrel::BoxIcon icon = vostrel::BoxIcon::None;
};

// Records every dialog and answers it from the queues. A file dialog with no
// answer queued counts as cancelled; a question with none answers No.
class ScriptedDialogs final : public Dialogs {
 public:
  std::vector<DialogCall> calls;
  std::deque<std::optional<QString>> files;
  std::deque<bool> answers;
  // Runs while the dialog is "open", e.g. to look at the window meanwhile.
  std::function<void(const DialogCall&)> onCall;
  QWidget* owner = nullptr;

  void setOwner(QWidget* window) override { owner = window; }
  void showMessage(std::string_view text, std::string_view caption, vostrel::BoxIcon icon) override;
  std::optional<QString> chooseFileToOpen(const QString& title, const QString& proposedName) override;
  std::optional<QString> chooseFileToSave(const QString& title, const QString& proposedName) override;
  bool askYesNo(const QString& text, const QString& caption) override;

  [[nodiscard]] std::vector<DialogCall> callsOf(DialogCall::Kind kind) const;

 private:
  void record(DialogCall call);
};

// A temporary folder for files written by a test.
class TempFolder {
 public:
  TempFolder();
  [[nodiscard]] QString path(const QString& relative = {}) const;
  // Writes the bytes, making the folders on the way; returns the full path.
  QString write(const QString& relative, const QByteArray& bytes) const;
  [[nodiscard]] QByteArray read(const QString& relative) const;

 private:
  QTemporaryDir m_dir;
};

// A firmware image of `size` bytes with a known pattern and the CID byte.
[[nodiscard]] QByteArray Firmware(int size, unsigned char cid);
// The pattern byte at an offset of Firmware().
[[nodiscard]] unsigned char FirmwareByte(int offset);
// The hex text of Firmware() bytes at [offset, offset + count).
[[nodiscard]] QString FirmwareHex(int offset, int count);
// A plugin file: "[Plugin]" and the keys in order, Windows-1251, CR LF.
[[nodiscard]] QByteArray PluginText(const std::vector<std::pair<QString, QString>>& keys);

inline constexpr unsigned char kCid49 = 0x31;

// The main window over a program folder of its own (with a Plugins tree the
// test writes before it asks for the window), with the working folder and
// XDG_DATA_HOME in temporary folders.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Built, started up and shown on first use.
  MainWindow& window();
  template <class T>
  T* find(const char* objectName) {
    T* widget = window().findChild<T*>(QString::fromLatin1(objectName));
    EXPECT_NE(widget, nullptr) << objectName;
    return widget;
  }

  QString writePlugin(const QString& phone, const QString& revision, const QString& file,
                      const std::vector<std::pair<QString, QString>>& keys);
  QString writeFirmware(const QString& name, int size, unsigned char cid);

  // The visible texts of the log as the list view shows them.
  [[nodiscard]] QStringList logLines();
  void choosePhone(const QString& phone);
  void tick(const QString& plugin);

  TempFolder program;
  TempFolder work;
  TempFolder data;
  ScriptedDialogs dialogs;

 private:
  QString m_previousFolder;
  std::unique_ptr<MainWindow> m_window;
};

}  // namespace vostrel::gui::test
