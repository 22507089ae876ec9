/*
 * Implements the shared GUI test helpers. ScriptedDialogs logs each dialog call in order, runs the
 * onCall hook, then answers from the front of its queues. TempFolder writes and reads files under
 * one temporary directory. Firmware builds images from a fixed byte pattern. WindowTest moves the
 * working folder into a temporary folder in SetUp and builds the window lazily over
 * ScriptedDialogs and the program folder. TearDown destroys the window before it restores the
 * folder.
 */
#include "tests/gui/gui_test_support.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QTreeWidget>

#include "text/cp1251.h"

namespace vostrel::gui::test {

// The call is recorded before the hook runs, so onCall sees the current call in calls. The hook
// also runs before any answer is taken, so it can still queue the answer for this very call.
void ScriptedDialogs::record(DialogCall call) {
  calls.push_back(call);
  if (onCall) onCall(call);
}

void ScriptedDialogs::showMessage(std::string_view text, std::string_view caption, vostrel::BoxIcon icon) {
  record({DialogCall::Kind::Message, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
          QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), icon});
}

std::optional<QString> ScriptedDialogs::chooseFileToOpen(const QString& title, const QString& proposedName) {
  record({DialogCall::Kind::Open, title, proposedName});
  // An empty queue means cancel. A queued nullopt also cancels, but it uses up its place.
  if (files.empty()) return std::nullopt;
  auto answer = files.front();
  files.pop_front();
  return answer;
}

// Open and save share the files queue, so queued answers must follow the order of both kinds of
// dialog together.
std::optional<QString> ScriptedDialogs::chooseFileToSave(const QString& title, const QString& proposedName) {
  record({DialogCall::Kind::Save, title, proposedName});
  if (files.empty()) return std::nullopt;
  auto answer = files.front();
  files.pop_front();
  return answer;
}

bool ScriptedDialogs::askYesNo(const QString& text, const QString& caption) {
  record({DialogCall::Kind::Question, caption, text});
  // An empty answers queue means No.
  if (answers.empty()) return false;
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

std::vector<DialogCall> ScriptedDialogs::callsOf(DialogCall::Kind kind) const {
  std::vector<DialogCall> result;
  for (const DialogCall& call : calls) {
    if (call.kind == kind) result.push_back(call);
  }
  return result;
}

// EXPECT rather than ASSERT, because a constructor cannot return from the test; the test goes on
// after a failure.
TempFolder::TempFolder() { EXPECT_TRUE(m_dir.isValid()); }

QString TempFolder::path(const QString& relative) const {
  // An empty relative path gives the folder itself.
  return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
}

QString TempFolder::write(const QString& relative, const QByteArray& bytes) const {
  const QString full = path(relative);
  // Creates the parent folders, for example the Plugins/P/R folders under the program folder.
  EXPECT_TRUE(QDir().mkpath(QFileInfo(full).path()));
  QFile file(full);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
  file.write(bytes);
  return full;
}

QByteArray TempFolder::read(const QString& relative) const {
  QFile file(path(relative));
  // A missing or unreadable file reads as an empty array, the same as an empty file.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Example: offset 0x20 gives (32·7+3)&0xFF = 227 = 0xE3, and 0x21 gives 0xEA, so FirmwareHex(0x20,
// 2) is "E3EA".
unsigned char FirmwareByte(int offset) { return static_cast<unsigned char>((offset * 7 + 3) & 0xFF); }

QByteArray Firmware(int size, unsigned char cid) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(FirmwareByte(i));
  // Offset 16 then holds the CID instead of the pattern, so FirmwareHex over offset 16 does not
  // match such an image. An image of 16 bytes or fewer has no CID.
  if (size > 16) bytes[16] = static_cast<char>(cid);
  return bytes;
}

QString FirmwareHex(int offset, int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes.append(static_cast<char>(FirmwareByte(offset + i)));
  return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray PluginText(const std::vector<std::pair<QString, QString>>& keys) {
  std::string text = "[Plugin]\r\n";
  // Lines are built as UTF-8 and then converted to Windows-1251, where a character missing from
  // the code page becomes '?'.
  for (const auto& [key, value] : keys) text += (key + QLatin1Char('=') + value).toStdString() + "\r\n";
  return QByteArray::fromStdString(vostrel::Utf8ToCp1251(text));
}

void WindowTest::SetUp() {
  // Saved so that TearDown can restore it. Relative firmware names now resolve inside work.
  m_previousFolder = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(work.path()));
  // Gives each test its own data folder instead of the one the test main set up.
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
}

void WindowTest::TearDown() {
  // The window goes first, before the folder changes back and before the TempFolder members are
  // removed.
  m_window.reset();
  QDir::setCurrent(m_previousFolder);
}

MainWindow& WindowTest::window() {
  if (!m_window) {
    // Built once, with start-up actions run before it is shown. Plugins must therefore be written
    // before the first call.
    m_window = std::make_unique<MainWindow>(dialogs, program.path());
    m_window->runStartUpActions();
    m_window->show();
  }
  return *m_window;
}

QString WindowTest::writePlugin(const QString& phone, const QString& revision, const QString& file,
                                const std::vector<std::pair<QString, QString>>& keys) {
  return program.write(QStringLiteral("Plugins/%1/%2/%3").arg(phone, revision, file), PluginText(keys));
}

QString WindowTest::writeFirmware(const QString& name, int size, unsigned char cid) {
  return work.write(name, Firmware(size, cid));
}

QStringList WindowTest::logLines() {
  QStringList lines;
  const QAbstractItemModel* model = find<QListView>("messageLog")->model();
  for (int row = 0; row < model->rowCount(); ++row) lines << model->index(row, 0).data().toString();
  return lines;
}

void WindowTest::choosePhone(const QString& phone) {
  auto* phones = find<QComboBox>("phoneList");
  // ASSERT in this void helper returns only from the helper when the phone is not listed.
  const int item = phones->findText(phone);
  ASSERT_GE(item, 0) << phone.toStdString();
  phones->setCurrentIndex(item);
  // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so it is
  // emitted by hand to make the window react as to one.
  emit phones->activated(item);
}

void WindowTest::tick(const QString& plugin) {
  auto* table = find<QTreeWidget>("pluginTable");
  // Exactly one row must have this text in column 0.
  const QList<QTreeWidgetItem*> rows = table->findItems(plugin, Qt::MatchExactly, 0);
  ASSERT_EQ(rows.size(), 1) << plugin.toStdString();
  rows.first()->setCheckState(0, Qt::Checked);
}

}  // namespace vostrel::gui::test
