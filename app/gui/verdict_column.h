#pragma once
// The Статус column of the plugin table: every row's verdict against the
// open firmware, as `vostrel-cli check` finds it (CheckPluginFile), worked out
// on a thread of its own so that the window never waits for it.
//
// The thread checks the rows against its own copy of the window's image and
// hands back the results in batches; they reach the table on the window's
// thread, row by row as they come. Every start (another firmware, a patch
// run, another revision's rows) begins a new generation, and a result of an
// older one is dropped, never shown in the new table.
//
// The copy is made on the thread too, the window's image being read while the
// window only reads it; imageWillChange waits for a copy under way to end
// before the window writes the image.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QObject>

#include "app/plugin_check.h"

namespace vostrel {
class Patcher;
}

namespace vostrel::gui {

class PluginPicker;

class VerdictColumn final : public QObject {
  Q_OBJECT

 public:
  // Shows the verdicts of `picker`'s rows against the image of `patcher`,
  // which must outlive this object (its thread reads that image).
  VerdictColumn(PluginPicker& picker, const vostrel::Patcher& patcher);
  ~VerdictColumn() override;
  VerdictColumn(const VerdictColumn&) = delete;
  VerdictColumn& operator=(const VerdictColumn&) = delete;

  // Before the window writes its image (a load, a patch run): the verdicts
  // under way stop and a copy of the image under way is waited for.
  void imageWillChange();
  // After it: the verdicts start again on the image as it is now; none while
  // no firmware is loaded.
  void imageChanged();
  // The verdicts of the table's rows start again on the same image.
  void restart();

  // How many rows of the current start have their verdict shown, and of how
  // many.
  [[nodiscard]] std::size_t shownRows() const noexcept { return m_shown; }
  [[nodiscard]] std::size_t expectedRows() const noexcept { return m_expected; }

 signals:
  // The last row of the current start has its verdict.
  void allShown();

 private:
  struct Job {
    std::uint64_t generation = 0;
    std::uint64_t imageVersion = 0;
    std::vector<std::string> paths;
  };
  struct RowCheck {
    int row = 0;
    vostrel::PluginFileCheck check;
  };
  using Batch = std::vector<RowCheck>;

  void work();
  [[nodiscard]] bool stale(const Job& job) const noexcept { return job.generation != m_generation.load(); }
  // Hands a batch to the window's thread.
  void post(std::uint64_t generation, Batch batch);
  void show(std::uint64_t generation, const Batch& batch);

  PluginPicker& m_picker;
  const vostrel::Patcher& m_patcher;

  // Window's thread only.
  std::uint64_t m_imageVersion = 1;
  std::size_t m_shown = 0;
  std::size_t m_expected = 0;

  std::atomic<std::uint64_t> m_generation{0};  // written by the window's thread only
  std::mutex m_jobMutex;
  std::condition_variable m_wake;
  std::optional<Job> m_job;  // the next job, replaced by a newer one
  bool m_quit = false;
  std::mutex m_copying;  // held by the thread while it copies the window's image
  std::thread m_thread;  // last: started once everything above is there
};

}  // namespace vostrel::gui
