// Listing a revision folder of 2,000 plugin files: the folder listing, one
// read of each file's descriptive keys, and one row record per file.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/bench_data.h"
#include "catalogue/plugin_catalogue.h"

namespace vostrel::bench {
namespace {

void BM_CatalogueDoSearPlug(benchmark::State& state) {
  const auto count = static_cast<std::int64_t>(state.range(0));
  PluginCatalogue catalogue(PluginTree(static_cast<std::size_t>(count)));
  std::int64_t rows = 0;
  std::size_t characters = 0;
  catalogue.PlugssList = [&](const PluginRow& row) {
    ++rows;
    characters += row.fileName.size() + row.description.size() + row.author.size() + row.ported.size() +
                  row.details.size();
  };
  catalogue.doStart();
  catalogue.Revision(std::string("\\") + kPhone);
  for (auto _ : state) {
    rows = 0;
    catalogue.doSearPlug(std::string("\\") + kRevision);
    if (rows != count) {
      state.SkipWithError("not every plugin file was listed");
      break;
    }
  }
  benchmark::DoNotOptimize(characters);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CatalogueDoSearPlug)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vostrel::bench
