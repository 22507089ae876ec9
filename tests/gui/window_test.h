#pragma once
// The main window over folders of its own, for the window tests.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/gui/main_window.h"
#include "tests/support/gui/qt_files.h"
#include "tests/support/gui/scripted_dialogs.h"

namespace vostrel::gui::test {

// A program folder, a working folder (the current one while the object
// lives) and the user's data folder (XDG_DATA_HOME, on Windows APPDATA), each
// a temporary folder.
class ProgramFolders {
 public:
  ProgramFolders();
  ~ProgramFolders();
  ProgramFolders(const ProgramFolders&) = delete;
  ProgramFolders& operator=(const ProgramFolders&) = delete;

  TempFolder program;
  TempFolder work;
  TempFolder data;

 private:
  QString m_previousFolder;
};

// The main window over ProgramFolders, with the Plugins tree the test writes
// before it asks for the window.
class WindowTest : public ::testing::Test, protected ProgramFolders {
 protected:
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

  ScriptedDialogs dialogs;

 private:
  std::unique_ptr<MainWindow> m_window;
};

}  // namespace vostrel::gui::test
