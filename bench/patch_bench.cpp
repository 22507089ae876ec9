// A whole plugin run on a 64 MiB image through Patcher::runPlugin: the runner,
// the counter, the image reads, the applier's compare and write, and the log
// lines. Loading and saving the image are measured apart, as the other two
// pieces of a vostrel-cli patch run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/patcher.h"
#include "bench/bench_data.h"
#include "platform/utf8_path.h"
#include "tests/support/recording_boxes.h"

namespace vostrel::bench {
namespace {

// The runs show no box; one would be a fault of the set-up.
using NoBoxes = test::RecordingBoxes;

void BM_PatcherRunPlugin(benchmark::State& state) {
  const auto count = static_cast<std::int64_t>(state.range(0));
  const std::filesystem::path& image = ImageFile();
  const std::string plugin = ManyChangePlugin(static_cast<std::size_t>(count)).string();
  NoBoxes boxes;
  Patcher patcher(boxes);
  std::int64_t logged = 0;
  for (auto _ : state) {
    // Every round starts from the unpatched image, or the changes would no
    // longer be found.
    state.PauseTiming();
    patcher.log.clear();
    patcher.resetTally();
    patcher.openFirmware(image);
    state.ResumeTiming();

    patcher.runPlugin(plugin, PluginFile(PathFromUtf8(plugin)));

    if (patcher.tally().applied != count || !patcher.tally().allApplied()) {
      state.SkipWithError("not every change was applied");
      break;
    }
    logged = static_cast<std::int64_t>(patcher.log.size());
  }
  state.counters["log_lines"] = static_cast<double>(logged);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PatcherRunPlugin)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ImageOpen(benchmark::State& state) {
  NoBoxes boxes;
  Patcher patcher(boxes);
  const std::filesystem::path& image = ImageFile();
  for (auto _ : state) {
    patcher.log.clear();
    patcher.openFirmware(image);
    if (patcher.image.size() != kImageSize || !boxes.shown.empty()) {
      state.SkipWithError("the image did not load");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageSize));
}
BENCHMARK(BM_ImageOpen)->Unit(benchmark::kMillisecond);

void BM_ImageSave(benchmark::State& state) {
  NoBoxes boxes;
  Patcher patcher(boxes);
  patcher.openFirmware(ImageFile());
  const auto target = Workspace() / "saved.bin";
  for (auto _ : state) {
    const std::string problem = patcher.save(target);
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
    // Unlinking the old copy is part of the next save's rename; keep it out.
    state.PauseTiming();
    std::filesystem::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageSize));
}
BENCHMARK(BM_ImageSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vostrel::bench
