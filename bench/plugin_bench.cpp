// Reading a plugin with many changes: the parse alone, and the runner's walk
// through every change as a patch run does it (without touching an image).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "bench/bench_data.h"
#include "engine/plugin_file.h"
#include "engine/plugin_runner.h"

namespace vostrel::bench {
namespace {

// ManyChangePlugin is called before the loop, so writing the plugin is not timed; each round
// parses the whole file from disk.
void BM_PluginFileRead(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path& path = ManyChangePlugin(count);
  for (auto _ : state) {
    const PluginFile plugin(path);
    // A count that differs stops the run with an error instead of timing a partial parse.
    if (plugin.Multi() != static_cast<std::int32_t>(count)) {
      state.SkipWithError("the plugin did not read back");
      break;
    }
    benchmark::DoNotOptimize(plugin.numberedChanges().size());
  }
  // The file size is read once after the loop, so throughput is reported in plugin bytes per
  // second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_PluginFileRead)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// StorePlNm loads the plugin against an image size of kImageSize, and doPl is called until a step
// is not a Change, touching no image.
void BM_RunnerStorePlNmDoPl(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path& path = ManyChangePlugin(count);
  PluginRunner runner;
  for (auto _ : state) {
    std::int64_t inside = 0;
    std::int64_t changes = 0;
    // The PluginFile is built inside the timed loop, so its parse is part of each round.
    runner.StorePlNm(path, PluginFile(path), Direction::Apply, static_cast<std::uint32_t>(kImageSize));
    while (runner.doPl().kind == PluginRunner::Step::Kind::Change) {
      ++changes;
      inside += runner.current().Confed1_ == 0 && runner.current().OfDig > 0 ? 1 : 0;
    }
    // Every walked change must pass the Confed1_ and OfDig test, or the run stops with an error.
    if (changes != static_cast<std::int64_t>(count) || inside != changes) {
      state.SkipWithError("the runner did not walk every change");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_RunnerStorePlNmDoPl)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vostrel::bench
