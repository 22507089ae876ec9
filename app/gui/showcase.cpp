/*
 * Runs the steps named in the showcase variable against a live main window, in order, once the
 * event loop first turns. RunStep splits each step into a name and a value, then drives the window
 * through its own methods or through child widgets found by object name. A step that cannot be
 * done is reported by Fail, which ends the program, and the steps after it are not run.
 */
#include "app/gui/showcase.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "app/gui/main_window.h"
#include "app/gui/plugin_picker.h"
#include "hexview/gui/hex_viewer.h"

namespace vostrel::gui {

namespace {

// Prints the reason on stderr, asks the event loop to end with kShowcaseFailed and returns false,
// so a caller can return its result directly and the run stops.
bool Fail(const QString& message) {
  std::fprintf(stderr, "vostrel: %s: %s\n", kShowcaseVariable, message.toLocal8Bit().constData());
  QCoreApplication::exit(kShowcaseFailed);
  return false;
}

// Only top-level rows are searched, by exact match on the first column's text; the first matching
// row wins, and nullptr means none matched.
QTreeWidgetItem* PluginRow(QTreeWidget& table, const QString& name) {
  for (int row = 0; row < table.topLevelItemCount(); ++row) {
    if (table.topLevelItem(row)->text(0) == name) return table.topLevelItem(row);
  }
  return nullptr;
}

bool RunStep(MainWindow& window, const QString& step) {
  // Without '=' the index is -1, so the whole step becomes the name and the value is empty; only
  // the name is trimmed, so 'shot= a.png' keeps the space in the file name.
  const auto equals = step.indexOf(QLatin1Char('='));
  const QString name = step.left(equals).trimmed();
  const QString value = equals < 0 ? QString() : step.mid(equals + 1);
  auto* phones = window.findChild<QComboBox*>(QStringLiteral("phoneList"));
  auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("revisionTabs"));
  auto* table = window.findChild<QTreeWidget*>(QStringLiteral("pluginTable"));

  if (name == QLatin1String("open")) {
    window.fileChosen(QFileInfo(value).absoluteFilePath());
  } else if (name == QLatin1String("phone")) {
    const int item = phones->findText(value, Qt::MatchExactly);
    if (item < 0) return Fail(QStringLiteral("no phone ") + value);
    window.pluginPicker().phoneChosen(item);
  } else if (name == QLatin1String("revision")) {
    for (int tab = 0; tab < tabs->count(); ++tab) {
      if (tabs->tabText(tab) == value) {
        tabs->setCurrentIndex(tab);
        return true;
      }
    }
    return Fail(QStringLiteral("no revision ") + value);
  } else if (name == QLatin1String("tick")) {
    // With the value 'all' every row is ticked; otherwise each comma-separated name must match a
    // row, and a missing name fails after the rows named before it have already been ticked.
    for (int row = 0; row < table->topLevelItemCount(); ++row) {
      if (value == QLatin1String("all")) table->topLevelItem(row)->setCheckState(0, Qt::Checked);
    }
    if (value != QLatin1String("all")) {
      for (const QString& plugin : value.split(QLatin1Char(','))) {
        QTreeWidgetItem* item = PluginRow(*table, plugin);
        if (item == nullptr) return Fail(QStringLiteral("no plugin ") + plugin);
        item->setCheckState(0, Qt::Checked);
      }
    }
  } else if (name == QLatin1String("select")) {
    QTreeWidgetItem* item = PluginRow(*table, value);
    if (item == nullptr) return Fail(QStringLiteral("no plugin ") + value);
    table->setCurrentItem(item);
  } else if (name == QLatin1String("patch")) {
    window.patch();
  } else if (name == QLatin1String("block")) {
    const auto& entries = window.patcher().log.entries();
    // Matches on the start of the visible text only; the index of the first match within the log
    // is what openLogLine gets.
    const auto line = std::find_if(entries.begin(), entries.end(), [&](const LogEntry& entry) {
      return QString::fromStdString(entry.text).startsWith(value);
    });
    if (line == entries.end()) return Fail(QStringLiteral("no log line ") + value);
    window.openLogLine(static_cast<int>(line - entries.begin()));
  } else if (name == QLatin1String("shot")) {
    if (!window.grab().save(value, "PNG")) return Fail(QStringLiteral("cannot write ") + value);
  } else if (name == QLatin1String("hexshot")) {
    if (!window.hexViewer().grab().save(value, "PNG")) return Fail(QStringLiteral("cannot write ") + value);
  } else if (name == QLatin1String("quit")) {
    window.close();
  } else if (!name.isEmpty()) {
    return Fail(QStringLiteral("unknown step ") + step);
  }
  return true;
}

}  // namespace

void StartShowcaseFromEnvironment(MainWindow& window) {
  const QString script = qEnvironmentVariable(kShowcaseVariable);
  if (script.isEmpty()) return;
  // Once the window has been laid out and painted.
  QTimer::singleShot(0, &window, [&window, script] {
    // The timer is tied to the window, and the script is captured by value, so the steps read the
    // variable as it was at start.
    for (const QString& step : script.split(QLatin1Char(';'))) {
      if (!RunStep(window, step)) return;
    }
  });
}

}  // namespace vostrel::gui
