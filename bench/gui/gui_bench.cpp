// Speed of the main window, run offscreen unless QT_QPA_PLATFORM says else.
//
//  BM_StartUpToWindow     the program's window beside the demo tree (built by
//                         vostrel-screenshot as vostrel builds it), from the
//                         process start until it is shown with the phone list
//                         filled and has closed again
//  BM_PatchRunWindow      choosing a 64 MiB image and patching it with one
//                         plugin of 100,000 changes, the log view filled
//  BM_PatchRunCli         vostrel-cli patch on the same files, lines to /dev/null
//  BM_ListRevision2000    a revision of 2,000 plugin files shown in the table
//  BM_IdleLoopGaps        the longest an idle event loop waits (a 1 ms timer):
//                         what the machine itself holds the thread back for
//  BM_Verdicts2000/...    the Статус column of those 2,000 rows on the 64 MiB
//                         image, started again, with the revision listed again
//                         or with a new firmware: the time to the last row's
//                         verdict, how long the call that starts them holds
//                         the window, and the longest the event loop waits
//                         after it

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "app/gui/main_window.h"
#include "app/gui/plugin_picker.h"
#include "app/gui/plugin_table.h"
#include "app/gui/verdict_column.h"
#include "bench/bench_data.h"
#include "tests/support/gui/scripted_dialogs.h"

namespace vostrel::bench {
namespace {

// The runs ask nothing; a dialog would be a fault of the set-up.
using SilentDialogs = gui::test::ScriptedDialogs;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The main window over a program folder, started up and shown, with the
// benchmark's phone chosen.
std::unique_ptr<gui::MainWindow> WindowOnPhone(gui::Dialogs& dialogs, const QString& programFolder) {
  auto window = std::make_unique<gui::MainWindow>(dialogs, programFolder);
  window->runStartUpActions();
  window->show();
  auto* phones = window->findChild<QComboBox*>(QStringLiteral("phoneList"));
  window->pluginPicker().phoneChosen(phones->findText(QString::fromLatin1(kPhone)));
  return window;
}

void BM_StartUpToWindow(benchmark::State& state) {
  QTemporaryDir scratch;
  for (auto _ : state) {
    QProcess program;
    program.setWorkingDirectory(scratch.path());
    program.start(QStringLiteral(VOSTREL_SCREENSHOT_PATH), {QStringLiteral("quit")});
    if (!program.waitForFinished(30000) || program.exitCode() != 0) {
      state.SkipWithError("the program did not start and quit");
      break;
    }
  }
}
BENCHMARK(BM_StartUpToWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

constexpr std::size_t kChanges = 100000;

// A program folder whose Plugins tree holds the 100,000-change plugin.
const QString& PatchProgramFolder() {
  static const QString folder = [] {
    const auto root = Workspace() / "gui_patch";
    const auto revision = root / "Plugins" / kPhone / kRevision;
    std::filesystem::create_directories(revision);
    std::filesystem::copy_file(ManyChangePlugin(kChanges), revision / "many.vrx",
                               std::filesystem::copy_options::overwrite_existing);
    return Q(root);
  }();
  return folder;
}

void BM_PatchRunWindow(benchmark::State& state) {
  SilentDialogs dialogs;
  const auto shown = WindowOnPhone(dialogs, PatchProgramFolder());
  gui::MainWindow& window = *shown;
  auto* table = window.findChild<QTreeWidget*>(QStringLiteral("pluginTable"));
  if (table->topLevelItemCount() != 1) {
    state.SkipWithError("the plugin is not listed");
    return;
  }
  table->topLevelItem(0)->setCheckState(0, Qt::Checked);
  const QString image = Q(ImageFile());
  auto* log = window.findChild<QListView*>(QStringLiteral("messageLog"));
  for (auto _ : state) {
    window.fileChosen(image);  // a fresh image, so that every change applies again
    window.patch();
    QCoreApplication::processEvents();  // the view takes in the new rows
  }
  state.counters["log lines"] = log->model()->rowCount();
  if (!dialogs.calls.empty() || window.patcher().tally().notFound != 0) state.SkipWithError("changes did not apply");
}
BENCHMARK(BM_PatchRunWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PatchRunCli(benchmark::State& state) {
  const QStringList arguments{QStringLiteral("patch"), Q(ImageFile()), Q(ManyChangePlugin(kChanges))};
  for (auto _ : state) {
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.start(QStringLiteral(VOSTREL_CLI_PATH), arguments);
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0) {
      state.SkipWithError("vostrel-cli failed");
      break;
    }
  }
}
BENCHMARK(BM_PatchRunCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ListRevision2000(benchmark::State& state) {
  constexpr std::size_t kPlugins = 2000;
  SilentDialogs dialogs;
  const auto shown = WindowOnPhone(dialogs, Q(PluginTree(kPlugins).parent_path()));
  gui::MainWindow& window = *shown;
  auto* table = window.findChild<QTreeWidget*>(QStringLiteral("pluginTable"));
  for (auto _ : state) {
    window.pluginPicker().revisionShown();
    QCoreApplication::processEvents();
  }
  if (table->topLevelItemCount() != static_cast<int>(kPlugins)) state.SkipWithError("not every plugin was listed");
}
BENCHMARK(BM_ListRevision2000)->Unit(benchmark::kMillisecond)->UseRealTime();

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Runs `loop` until it quits and returns the longest the event loop waited
// meanwhile: between the ticks of a 1 ms timer, from `since` to the first one
// and from the last one to the end.
double LongestGap(QEventLoop& loop, Clock::time_point since) {
  QTimer ticks;
  ticks.setTimerType(Qt::PreciseTimer);
  ticks.setInterval(1);
  Clock::time_point last = since;
  double longest = 0;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    longest = std::max(longest, Milliseconds(now - last));
    last = now;
  });
  ticks.start();
  loop.exec();
  return std::max(longest, Milliseconds(Clock::now() - last));
}

// The gaps of an event loop with nothing to do for 100 ms: what the machine
// itself holds a thread back for, the floor of the figure below.
void BM_IdleLoopGaps(benchmark::State& state) {
  double longestGap = 0;
  for (auto _ : state) {
    QEventLoop idle;
    QTimer::singleShot(100, &idle, &QEventLoop::quit);
    longestGap = std::max(longestGap, LongestGap(idle, Clock::now()));
  }
  state.counters["longest_gap_ms"] = longestGap;
}
BENCHMARK(BM_IdleLoopGaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// What starts the verdicts: the same rows again on the image the thread has
// copied already (the verdicts alone), the revision listed again (2,000 new
// rows on the window's thread, then their verdicts on the same copy), or a
// new firmware (loaded on the window's thread, then copied by the verdicts'
// thread).
enum class VerdictStart { kRestart, kRevision, kNewFirmware };

void BM_Verdicts2000(benchmark::State& state, VerdictStart how) {
  constexpr std::size_t kPlugins = 2000;
  SilentDialogs dialogs;
  const auto shown = WindowOnPhone(dialogs, Q(PluginTree(kPlugins).parent_path()));
  gui::MainWindow& window = *shown;
  gui::VerdictColumn& column = window.verdictColumn();
  auto* table = window.findChild<QTreeWidget*>(QStringLiteral("pluginTable"));
  const QString image = Q(ImageFile());
  window.fileChosen(image);

  double startHold = 0;
  double longestGap = 0;
  for (auto _ : state) {
    // The previous round's verdicts in, nothing of them left in the queue.
    QEventLoop settle;
    QObject::connect(&column, &gui::VerdictColumn::allShown, &settle, &QEventLoop::quit);
    if (column.shownRows() != column.expectedRows()) settle.exec();
    QCoreApplication::processEvents();

    QEventLoop wait;
    QObject::connect(&column, &gui::VerdictColumn::allShown, &wait, &QEventLoop::quit);
    const auto began = Clock::now();
    switch (how) {
      case VerdictStart::kRestart:
        column.restart();
        break;
      case VerdictStart::kRevision:
        window.pluginPicker().revisionShown();
        break;
      case VerdictStart::kNewFirmware:
        window.fileChosen(image);
        break;
    }
    const auto started = Clock::now();
    startHold = std::max(startHold, Milliseconds(started - began));
    if (column.shownRows() != column.expectedRows()) longestGap = std::max(longestGap, LongestGap(wait, started));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
  }
  state.counters["start_hold_ms"] = startHold;
  state.counters["longest_gap_ms"] = longestGap;
  int fitting = 0;
  for (int row = 0; row < table->topLevelItemCount(); ++row) {
    const QString word = table->topLevelItem(row)->text(gui::PluginTable::kVerdictColumn);
    if (word == QStringLiteral("подходит")) ++fitting;
  }
  if (fitting != static_cast<int>(kPlugins)) state.SkipWithError("not every row shows that its plugin applies");
}
BENCHMARK_CAPTURE(BM_Verdicts2000, restart, VerdictStart::kRestart)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_Verdicts2000, revision, VerdictStart::kRevision)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_Verdicts2000, new_firmware, VerdictStart::kNewFirmware)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace
}  // namespace vostrel::bench
