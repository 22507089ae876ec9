// A full update of 2,000 plugin files from a local HTTP server
// (tests/support/http_server.py on 127.0.0.1): one kept connection, and one
// safe save per file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/bench_data.h"
#include "tests/support/http_server.h"
#include "update/publisher.h"
#include "update/update_client.h"

namespace vostrel::bench {
namespace {

namespace fs = std::filesystem;

void BM_FullUpdate(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const fs::path served = Workspace() / "served";
  fs::create_directories(served);
  const test::HttpServer server(served);
  const std::string base = server.url("/vostrel/plugins/");
  if (!Publish(PluginTree(count), base, served / "vostrel/plugins").problem.empty()) {
    state.SkipWithError("the tree could not be published");
    return;
  }
  const fs::path plugins = Workspace() / "UpdatedPlugins";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(plugins);
    fs::create_directories(plugins);
    state.ResumeTiming();
    UpdateClient client(base, plugins);
    const UpdateSummary summary = client.fullUpdate();
    if (summary.fetched.size() != count) {
      state.SkipWithError("not every plugin file was fetched");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_FullUpdate)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace vostrel::bench
