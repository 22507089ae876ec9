// The hex viewer's redraw: every scroll step (an arrow, each of its repeats,
// each mouse move of a dragged thumb) clears the three panes and draws the
// whole view again. Measured offscreen on a 64 MiB image:
//  - BM_ScrollStep: one step of the scroll bar, clear and redraw of a plain view;
//  - BM_ThumbDrag: the same with the position jumping through the whole image;
//  - BM_ShowBlock: doShowBlock of an 8-byte block (status texts included);
//  - BM_ViewContents: the view's contents alone, without painting.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_data.h"
#include "hexview/gui/hex_scroll_bar.h"
#include "hexview/gui/hex_viewer.h"
#include "hexview/hex_view.h"
#include "text/hex.h"

namespace vostrel {
namespace {

// The benchmarks' 64 MiB image of pseudo-random bytes, loaded once.
struct LoadedImage {
  LoadedImage() { image.doOpen(bench::ImageFile()); }
  FirmwareImage image;
};

FirmwareImage& Image() {
  static LoadedImage loaded;
  return loaded.image;
}

void BM_ScrollStep(benchmark::State& state) {
  HexViewer viewer(Image());
  viewer.doShowStart();
  auto* bar = viewer.findChild<HexScrollBar*>(QStringLiteral("scrollBar"));
  int p = 0x1000;
  for (auto _ : state) {
    bar->setValue(++p);  // a real change: the bar reports it and the view redraws
    benchmark::DoNotOptimize(viewer.view().cells().data());
  }
  if (viewer.view().cells().size() != 224) state.SkipWithError("the view is not full");
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_ThumbDrag(benchmark::State& state) {
  HexViewer viewer(Image());
  viewer.doShowStart();
  auto* bar = viewer.findChild<HexScrollBar*>(QStringLiteral("scrollBar"));
  const int last = bar->maximum() - 14;
  int p = 0;
  for (auto _ : state) {
    p = (p + 40009) % last;  // far jumps: every view reads bytes from a cold part of the image
    bar->setValue(p);
    benchmark::DoNotOptimize(viewer.view().cells().data());
  }
}
BENCHMARK(BM_ThumbDrag)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_ShowBlock(benchmark::State& state) {
  HexViewer viewer(Image());
  HexBlock block;
  block.offset = 0x31800;
  block.bytes = "FFFFFFFFFFFFFFFF";
  block.startText = "00031800";
  block.endText = "00031807";
  block.sizeText = "8";
  block.patchedText = "Yes";
  for (auto _ : state) {
    viewer.doShowBlock(block);
    benchmark::DoNotOptimize(viewer.view().cells().data());
  }
}
BENCHMARK(BM_ShowBlock)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_ViewContents(benchmark::State& state) {
  HexView view(Image());
  std::uint32_t p = 0x1000;
  for (auto _ : state) {
    view.ClearView();
    view.DrawPlainView(++p);
    benchmark::DoNotOptimize(view.cells().data());
  }
}
BENCHMARK(BM_ViewContents)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vostrel
