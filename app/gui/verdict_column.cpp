#include "app/gui/verdict_column.h"

#include <chrono>
#include <exception>
#include <memory>

#include <QMetaObject>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "app/gui/plugin_picker.h"
#include "app/patcher.h"

namespace vostrel::gui {

namespace {

// A batch goes to the window after this long or this many rows: often enough
// for the rows to fill in as they come, seldom enough that the window's
// thread is not kept busy by the posting itself.
constexpr auto kBatchTime = std::chrono::milliseconds(4);
constexpr std::size_t kBatchRows = 32;

// The copy's plugin runs read plugins the thread has read already; nothing
// would raise a box, and none may be shown off the window's thread.
class NoBoxes final : public vostrel::MessageBoxes {
 public:
  void showMessage(std::string_view, std::string_view, vostrel::BoxIcon) override {}
};

// A row whose check fails in any way is shown as a plugin that cannot be
// read ("ошибка"); the thread, and the window, go on.
vostrel::PluginFileCheck CheckRow(vostrel::Patcher& copy, const std::string& path) {
  try {
    return vostrel::CheckPluginFile(copy, path);
  } catch (const std::exception&) {
    vostrel::PluginFileCheck failed;
    failed.read = vostrel::ReadStatus::NoMemory;
    return failed;
  }
}

}  // namespace

VerdictColumn::VerdictColumn(PluginPicker& picker, const vostrel::Patcher& patcher)
    : m_picker(picker), m_patcher(patcher), m_thread([this] { work(); }) {}

VerdictColumn::~VerdictColumn() {
  {
    const std::lock_guard lock(m_jobMutex);
    m_quit = true;
    ++m_generation;
  }
  m_wake.notify_one();
  m_thread.join();
}

void VerdictColumn::imageWillChange() {
  // The copy is taken again however the change ends.
  ++m_imageVersion;
  {
    const std::lock_guard lock(m_jobMutex);
    ++m_generation;
    m_job.reset();
  }
  // A copy that began before the generation moved on ends before the image
  // changes; a later one sees the new generation and does not begin.
  const std::lock_guard waitForCopy(m_copying);
}

void VerdictColumn::imageChanged() { restart(); }

void VerdictColumn::restart() {
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(m_jobMutex);
    generation = ++m_generation;
    m_job.reset();
  }
  m_picker.clearVerdicts();
  m_shown = 0;
  m_expected = 0;
  if (!m_patcher.firmwareLoaded()) return;
  std::vector<std::string> paths = m_picker.rowPaths();
  m_expected = paths.size();
  if (paths.empty()) return;
  {
    const std::lock_guard lock(m_jobMutex);
    m_job = Job{generation, m_imageVersion, std::move(paths)};
  }
  m_wake.notify_one();
}

void VerdictColumn::work() {
#ifdef __linux__
  // Behind the window's thread when the cores are busy: the window must not
  // wait, the verdicts may. (Linux takes a thread's id here; elsewhere the
  // thread keeps the normal priority.)
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
  NoBoxes boxes;
  vostrel::Patcher copy(boxes);
  copy.log.keepEntries(false);
  std::uint64_t copyVersion = 0;  // none yet
  for (;;) {
    Job job;
    {
      std::unique_lock lock(m_jobMutex);
      m_wake.wait(lock, [this] { return m_quit || m_job.has_value(); });
      if (m_quit) return;
      job = std::move(*m_job);
      m_job.reset();
    }
    if (job.imageVersion != copyVersion) {
      const std::lock_guard copying(m_copying);
      if (stale(job)) continue;
      copyVersion = 0;
      // An image that cannot be copied (loaded lazily, no memory) gets no verdicts.
      if (!copy.image.copyFrom(m_patcher.image)) continue;
      copyVersion = job.imageVersion;
    }
    Batch batch;
    auto batchStart = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < job.paths.size() && !stale(job); ++i) {
      batch.push_back({static_cast<int>(i), CheckRow(copy, job.paths[i])});
      if (batch.size() >= kBatchRows || std::chrono::steady_clock::now() - batchStart >= kBatchTime) {
        post(job.generation, std::exchange(batch, {}));
        batchStart = std::chrono::steady_clock::now();
      }
    }
    if (!batch.empty()) post(job.generation, std::move(batch));
  }
}

void VerdictColumn::post(std::uint64_t generation, Batch batch) {
  if (generation != m_generation.load()) return;
  // Shared, so that the queued call can be copied as Qt may copy it.
  auto shared = std::make_shared<const Batch>(std::move(batch));
  // Queued to this object: a batch still queued when it is destroyed is dropped with it.
  QMetaObject::invokeMethod(this, [this, generation, shared] { show(generation, *shared); }, Qt::QueuedConnection);
}

void VerdictColumn::show(std::uint64_t generation, const Batch& batch) {
  if (generation != m_generation.load()) return;
  for (const RowCheck& row : batch) m_picker.showVerdict(row.row, row.check);
  m_shown += batch.size();
  if (m_shown == m_expected) emit allShown();
}

}  // namespace vostrel::gui
