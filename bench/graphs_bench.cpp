// A data set of a million points on a line plot, beside the floor: the same polyline and points
// inserted straight into the graphics system.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "graphs/ZPlot2D.h"
#include "zelvar/zc.h"

namespace {

std::vector<ZPoint> Wave(int n) {
  std::vector<ZPoint> points(n);
  for (int i = 0; i < n; ++i) points[i] = ZPoint(i * 1e-3f, std::sin(i * 1e-3f), 0);
  return points;
}

void BM_AddDataSetLinePlot(benchmark::State& state) {
  const std::vector<ZPoint> points = Wave(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    ZC_Reset_System();
    const long host = ZC_Open_Segment("/graph");
    ZC_Close_Segment();
    ZPlot2D plot(host, ZGraphPlotLines);
    plot.PreserveData(true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(plot.AddDataSet(static_cast<int>(points.size()), points.data(), ZGraphPointCartesian,
                                             nullptr));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddDataSetLinePlot)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);

// The floor: the points as a shell without faces (shown as markers) and the polyline through them.
void BM_InsertPolylineAndPointsDirectly(benchmark::State& state) {
  const std::vector<ZPoint> points = Wave(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    ZC_Reset_System();
    state.ResumeTiming();
    ZC_Open_Segment("/graph/Points/set");
    ZC_Insert_Shell(static_cast<int>(points.size()), &points[0].x, 0, nullptr);
    ZC_Insert_Polyline(static_cast<int>(points.size()), &points[0].x);
    ZC_Close_Segment();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertPolylineAndPointsDirectly)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
