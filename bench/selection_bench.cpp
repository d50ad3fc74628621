// Point selection on a 1,000,000-triangle shell: the first pick after a change scans the triangles,
// the second builds the item's triangle tree, later picks reuse it until the scene changes.
#include "zelvar/zc.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A 708 x 708 grid of quads (about 1,000,000 triangles) in the plane z = 0 spanning -1..1.
void buildScene() {
  static bool built = false;
  if (built) return;
  built = true;
  const int n = 708;
  std::vector<float> pts;
  pts.reserve(size_t(n + 1) * (n + 1) * 3);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      pts.push_back(-1 + 2.0f * i / n);
      pts.push_back(-1 + 2.0f * j / n);
      pts.push_back(0.01f * ((i * 7 + j * 13) % 5));
    }
  std::vector<int> faces;
  faces.reserve(size_t(n) * n * 8);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      faces.insert(faces.end(), {3, a, b, c, 3, a, c, d});
    }
  ZC_Open_Segment("/driver/image/bench");
  ZC_Set_Camera_By_Volume("perspective", -1, 1, -1, 1);
  ZC_Insert_Shell(int(pts.size() / 3), pts.data(), int(faces.size()), faces.data());
  ZC_Close_Segment();
}

void BM_PointSelectionOnMillionTriangleShell(benchmark::State& state) {
  buildScene();
  ZC_Open_Segment("/driver/image/bench");
  ZC_Compute_Selection(".", "", "v", 0, 0);  // scans
  ZC_Compute_Selection(".", "", "v", 0, 0);  // builds the tree
  float x = -0.6f;
  for (auto _ : state) {
    int n = ZC_Compute_Selection(".", "", "v", x, 0.3f);
    benchmark::DoNotOptimize(n);
    x = x > 0.6f ? -0.6f : x + 0.01f;
  }
  ZC_Close_Segment();
}
BENCHMARK(BM_PointSelectionOnMillionTriangleShell)->Unit(benchmark::kMillisecond);

// The first pick after a change (a scan), or the second (the tree is built).
void BM_PickAfterAChange(benchmark::State& state) {
  buildScene();
  ZC_Open_Segment("/driver/image/bench");
  for (auto _ : state) {
    state.PauseTiming();
    ZC_Translate_Object(0, 0, 0);  // a change drops the kept shapes and tree
    if (state.range(0) == 2) ZC_Compute_Selection(".", "", "v", 0, 0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ZC_Compute_Selection(".", "", "v", 0, 0));
  }
  ZC_Close_Segment();
}
BENCHMARK(BM_PickAfterAChange)->ArgName("pick")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
