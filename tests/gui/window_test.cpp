/*
 * Sets up the window tests' folders and drives the main window through its widgets. ProgramFolders
 * makes its working folder the current one and points the user's data folder at a temporary folder
 * while the object lives. WindowTest builds the window only when a test first asks for it, so
 * plugins and firmware written in SetUp are already on disk when the window starts up. The helpers
 * then find widgets by object name and act on the phone list, the plugin table and the message
 * log.
 */
#include "tests/gui/window_test.h"

#include <stdexcept>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDir>
#include <QListView>
#include <QTreeWidget>

namespace vostrel::gui::test {

// The previous folder is taken in the initializer list, before the current folder changes, so the
// destructor can go back to it. If the working folder cannot be entered, the constructor throws
// and the fixture is never built.
ProgramFolders::ProgramFolders() : m_previousFolder(QDir::currentPath()) {
  if (!QDir::setCurrent(work.path())) throw std::runtime_error("cannot enter the working folder");
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
#ifdef Q_OS_WIN
  qputenv("APPDATA", QDir::toNativeSeparators(data.path()).toLocal8Bit());
#endif
}

ProgramFolders::~ProgramFolders() { QDir::setCurrent(m_previousFolder); }

// TearDown runs before the fixture's destructor, so the window is gone before the dialogs and
// temporary folders it was built over.
void WindowTest::TearDown() { m_window.reset(); }

MainWindow& WindowTest::window() {
  if (!m_window) {
    // runStartUpActions runs before show, and only on the first call; later calls return the same
    // window.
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
  const int item = phones->findText(phone);
  ASSERT_GE(item, 0) << phone.toStdString();
  phones->setCurrentIndex(item);
  // setCurrentIndex alone does not emit activated, which Qt sends only on a user's choice, so the
  // signal is emitted here to act as one.
  emit phones->activated(item);
}

void WindowTest::tick(const QString& plugin) {
  auto* table = find<QTreeWidget>("pluginTable");
  const QList<QTreeWidgetItem*> rows = table->findItems(plugin, Qt::MatchExactly, 0);
  ASSERT_EQ(rows.size(), 1) << plugin.toStdString();
  // The precondition is exactly one row named after the plugin in column 0; ticking its check box
  // is what a later patch run acts on.
  rows.first()->setCheckState(0, Qt::Checked);
}

}  // namespace vostrel::gui::test
