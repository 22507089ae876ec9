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

void BM_PluginFileRead(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path& path = ManyChangePlugin(count);
  for (auto _ : state) {
    const PluginFile plugin(path);
    if (plugin.Multi() != static_cast<std::int32_t>(count)) {
      state.SkipWithError("the plugin did not read back");
      break;
    }
    benchmark::DoNotOptimize(plugin.lastNumberedChange());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_PluginFileRead)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RunnerStorePlNmDoPl(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path& path = ManyChangePlugin(count);
  PluginRunner runner;
  std::int64_t positions = 0;
  std::int64_t changes = 0;
  runner.FileName = [] { return std::optional<std::uint32_t>(kImageSize); };
  runner.Pos = [&](std::uint32_t offset) { positions += offset > 0 ? 1 : 0; };
  runner.onMulti = [&](std::int32_t) { ++changes; };
  for (auto _ : state) {
    positions = 0;
    changes = 0;
    runner.StorePlNm(path);
    runner.doPl();
    if (changes + 1 != static_cast<std::int64_t>(count) || positions != changes + 1) {
      state.SkipWithError("the runner did not walk every change");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_RunnerStorePlNmDoPl)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vostrel::bench
