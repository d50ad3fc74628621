// Welding a triangle soup with ZC_Compute_Optimized_Shell, side by side with meshoptimizer's vertex
// remap on the same points when it is installed. Sizes double so that linear time shows as a flat
// time per triangle.
#include "zelvar/zc.h"

#include <benchmark/benchmark.h>

#ifdef ZV_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

#include <cmath>
#include <deque>
#include <vector>

namespace {

struct Soup {
  std::vector<float> points;
  std::vector<int> faces;
};

// A square grid of cells, two triangles each, every triangle with its own three points.
const Soup& soup(int triangles) {
  static std::deque<std::pair<int, Soup>> cache;  // elements stay put as it grows
  for (auto& c : cache)
    if (c.first == triangles) return c.second;
  Soup s;
  int n = static_cast<int>(std::ceil(std::sqrt(triangles / 2.0)));
  s.points.reserve(size_t(triangles) * 9);
  s.faces.reserve(size_t(triangles) * 4);
  int made = 0, next = 0;
  for (int y = 0; y < n && made < triangles; ++y)
    for (int x = 0; x < n && made < triangles; ++x) {
      const float cell[2][9] = {{float(x), float(y), 0, float(x + 1), float(y), 0, float(x + 1), float(y + 1), 0},
                                {float(x), float(y), 0, float(x + 1), float(y + 1), 0, float(x), float(y + 1), 0}};
      for (int t = 0; t < 2 && made < triangles; ++t, ++made) {
        s.points.insert(s.points.end(), cell[t], cell[t] + 9);
        s.faces.insert(s.faces.end(), {3, next, next + 1, next + 2});
        next += 3;
      }
    }
  cache.emplace_back(triangles, std::move(s));
  return cache.back().second;
}

void BM_OptimizedShellWeld(benchmark::State& state) {
  const Soup& s = soup(static_cast<int>(state.range(0)));
  int pc = static_cast<int>(s.points.size() / 3), fl = static_cast<int>(s.faces.size());
  std::vector<float> out(s.points.size());
  std::vector<int> faces(s.faces.size()), vmap(pc);
  for (auto _ : state) {
    int npc = 0, nfl = 0;
    ZC_Compute_Optimized_Shell(pc, s.points.data(), nullptr, fl, s.faces.data(), "", &npc, out.data(), &nfl,
                               faces.data(), vmap.data(), nullptr);
    benchmark::DoNotOptimize(npc);
  }
  state.SetComplexityN(state.range(0));
  state.counters["triangles/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OptimizedShellWeld)->RangeMultiplier(2)->Range(250000, 2000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

#ifdef ZV_HAVE_MESHOPTIMIZER
// The remap alone: the lower bound of welding.
void BM_MeshoptimizerVertexRemap(benchmark::State& state) {
  const Soup& s = soup(static_cast<int>(state.range(0)));
  size_t vertices = s.points.size() / 3;
  std::vector<unsigned int> remap(vertices);
  for (auto _ : state) {
    size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, vertices, s.points.data(), vertices, 12);
    benchmark::DoNotOptimize(unique);
  }
  state.SetComplexityN(state.range(0));
  state.counters["triangles/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MeshoptimizerVertexRemap)->RangeMultiplier(2)->Range(250000, 2000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The same job as the optimised shell: remap, welded points and the rewritten triangles.
void BM_MeshoptimizerWeld(benchmark::State& state) {
  const Soup& s = soup(static_cast<int>(state.range(0)));
  size_t vertices = s.points.size() / 3;
  std::vector<unsigned int> remap(vertices), indices(vertices), outIndices(vertices);
  for (size_t i = 0; i < vertices; ++i) indices[i] = static_cast<unsigned int>(i);
  std::vector<float> outPoints(s.points.size());
  for (auto _ : state) {
    size_t unique = meshopt_generateVertexRemap(remap.data(), indices.data(), vertices, s.points.data(), vertices, 12);
    meshopt_remapVertexBuffer(outPoints.data(), s.points.data(), vertices, 12, remap.data());
    meshopt_remapIndexBuffer(outIndices.data(), indices.data(), vertices, remap.data());
    benchmark::DoNotOptimize(unique);
  }
  state.SetComplexityN(state.range(0));
  state.counters["triangles/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MeshoptimizerWeld)->RangeMultiplier(2)->Range(250000, 2000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
#endif

}  // namespace

BENCHMARK_MAIN();
