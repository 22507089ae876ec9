// The main of the window benchmarks: offscreen unless QT_QPA_PLATFORM says
// else, in a home of their own (the windows register the file type there),
// inside one QApplication.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "tests/support/gui/isolated_home.h"

int main(int argc, char** argv) {
  vostrel::test::PreferOffscreen();
  return vostrel::test::RunInOwnHome(argc, argv, [&argc, argv](QApplication&) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  });
}
