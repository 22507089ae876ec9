// A full update of 2,000 plugin files from a local HTTP server
// (tests/support/http_server.py on 127.0.0.1), answering at once or 100 ms
// after each request as a server far away would, over HTTP/1.1 with kept
// connections or HTTP/1.0 closing each one (as `python3 -m http.server`),
// with 1, 8 or 32 (the default) files in flight; one safe save per file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "bench/bench_data.h"
#include "tests/support/http_server.h"
#include "update/publisher.h"
#include "update/update_client.h"

namespace vostrel::bench {
namespace {

namespace fs = std::filesystem;

// A server with the tree published on it, one per delay and protocol, kept
// for the whole run (starting one costs seconds).
struct Served {
  std::unique_ptr<test::HttpServer> server;
  std::string base;
  bool published = false;
};

Served& ServedTree(std::size_t count, int delayMilliseconds, bool http10) {
  static std::map<std::tuple<std::size_t, int, bool>, Served> served;
  Served& found = served[{count, delayMilliseconds, http10}];
  if (found.server) return found;
  const fs::path root = Workspace() / ("served-" + std::to_string(count) + "-" + std::to_string(delayMilliseconds) +
                                       (http10 ? "-http10" : ""));
  fs::create_directories(root);
  // One file at a time 100 ms away takes minutes a round.
  found.server = std::make_unique<test::HttpServer>(
      root, test::HttpServerOptions{.delayMilliseconds = delayMilliseconds, .lifetimeSeconds = 3600, .http10 = http10});
  found.base = found.server->url("/vostrel/plugins/");
  found.published = Publish(PluginTree(count), found.base, root / "vostrel/plugins").problem.empty();
  return found;
}

// Arguments: files, the server's delay in ms, files in flight, HTTP/1.0 (1)
// or HTTP/1.1 (0).
void BM_FullUpdate(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const Served& served = ServedTree(count, static_cast<int>(state.range(1)), state.range(3) != 0);
  if (!served.published) {
    state.SkipWithError("the tree could not be published");
    return;
  }
  const fs::path plugins = Workspace() / "UpdatedPlugins";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(plugins);
    fs::create_directories(plugins);
    state.ResumeTiming();
    UpdateClient client(served.base, plugins);
    client.setParallel(static_cast<std::size_t>(state.range(2)));
    const UpdateSummary summary = client.fullUpdate();
    if (summary.fetched.size() != count) {
      state.SkipWithError("not every plugin file was fetched");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_FullUpdate)
    ->ArgNames({"files", "delay_ms", "parallel", "http10"})
    ->Args({2000, 0, 1, 0})
    ->Args({2000, 0, 8, 0})
    ->Args({2000, 0, 32, 0})
    ->Args({2000, 100, 8, 0})
    ->Args({2000, 100, 32, 0})
    ->Args({2000, 0, 1, 1})
    ->Args({2000, 0, 8, 1})
    ->Args({2000, 0, 32, 1})
    ->Args({2000, 100, 8, 1})
    ->Args({2000, 100, 32, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// One file at a time from a server 100 ms away: over 200 s, so one round.
BENCHMARK(BM_FullUpdate)
    ->ArgNames({"files", "delay_ms", "parallel", "http10"})
    ->Args({2000, 100, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace vostrel::bench
