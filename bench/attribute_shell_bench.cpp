// The attribute-shell builder on an OBJ-like soup (per-corner position, normal and texture indices,
// about 30% of the corners shared), beside meshoptimizer's multi-stream vertex remap on the same
// three streams where it is installed. Sizes step from 100,000 to 1,000,000 corners, so linear time
// shows as a flat time per corner; the crease form is measured too.
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"

#include <benchmark/benchmark.h>

#ifdef ZV_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

struct Soup {
  std::vector<float> points, normals, uvs;
  std::vector<int> faces, normalList, uvList;  // parallel face lists
  int corners = 0;
  // The same data per corner, as meshoptimizer takes it.
  std::vector<float> cornerPoints, cornerNormals, cornerUvs;
};

// A wavy grid of triangles. Each corner takes its position's own normal and texture coordinate
// with a chance of one in two; otherwise one of its own, as a hard edge or a seam would give.
const Soup& soup(int triangles) {
  static std::deque<std::pair<int, Soup>> cache;
  for (auto& c : cache)
    if (c.first == triangles) return c.second;
  Soup s;
  const int n = int(std::ceil(std::sqrt(triangles / 2.0))) + 1;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float z = 0.1f * std::sin(0.3f * float(x)) * std::cos(0.2f * float(y));
      s.points.insert(s.points.end(), {float(x), float(y), z});
      s.normals.insert(s.normals.end(), {0, 0, 1});
      s.uvs.insert(s.uvs.end(), {float(x) / float(n), float(y) / float(n)});
    }
  uint32_t random = 12345;
  auto next = [&random] { return random = random * 1664525u + 1013904223u; };
  int made = 0;
  for (int y = 0; y + 1 < n && made < triangles; ++y)
    for (int x = 0; x + 1 < n && made < triangles; ++x) {
      const int a = y * n + x, b = a + 1, c = a + n + 1, d = a + n;
      const int tris[2][3] = {{a, b, c}, {a, c, d}};
      for (int t = 0; t < 2 && made < triangles; ++t, ++made) {
        s.faces.push_back(3);
        s.normalList.push_back(3);
        s.uvList.push_back(3);
        for (int p : tris[t]) {
          s.faces.push_back(p);
          if (next() >> 31) {
            s.normalList.push_back(p);
            s.uvList.push_back(p);
          } else {
            const float f = float(next() >> 8) / float(1 << 24);
            s.normalList.push_back(int(s.normals.size() / 3));
            s.normals.insert(s.normals.end(), {f, 0, std::sqrt(1 - f * f)});
            s.uvList.push_back(int(s.uvs.size() / 2));
            s.uvs.insert(s.uvs.end(), {f, 1 - f});
          }
          const size_t p3 = 3 * size_t(p), n3 = 3 * size_t(s.normalList.back()), u2 = 2 * size_t(s.uvList.back());
          s.cornerPoints.insert(s.cornerPoints.end(), &s.points[p3], &s.points[p3] + 3);
          s.cornerNormals.insert(s.cornerNormals.end(), &s.normals[n3], &s.normals[n3] + 3);
          s.cornerUvs.insert(s.cornerUvs.end(), &s.uvs[u2], &s.uvs[u2] + 2);
          ++s.corners;
        }
      }
    }
  cache.emplace_back(triangles, std::move(s));
  return cache.back().second;
}

void build(benchmark::State& state, float crease) {
  const Soup& s = soup(int(state.range(0) / 3));
  ZC_Reset_System();
  ZC_Open_Segment("/bench");
  int vertices = 0;
  for (auto _ : state) {
    const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
        int(s.points.size() / 3), s.points.data(), int(s.faces.size()), s.faces.data(), int(s.normals.size() / 3),
        s.normals.data(), s.normalList.data(), 0, nullptr, nullptr, 0, nullptr, nullptr, int(s.uvs.size() / 2),
        s.uvs.data(), s.uvList.data(), 2, crease);
    state.PauseTiming();
    int length = 0;
    ZC_Show_Shell_Size(key, &vertices, &length);
    ZC_Delete_By_Key(key);
    state.ResumeTiming();
  }
  ZC_Close_Segment();
  state.SetComplexityN(s.corners);
  state.counters["shared"] = 1 - double(vertices) / s.corners;
  state.counters["s/corner"] = benchmark::Counter(
      double(s.corners), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AttributeShell(benchmark::State& state) { build(state, 0); }
void BM_AttributeShellCrease(benchmark::State& state) { build(state, 30); }

BENCHMARK(BM_AttributeShell)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1)->MinTime(1)->Complexity();
BENCHMARK(BM_AttributeShellCrease)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(1)->MinTime(1)
    
    ->Complexity();

#ifdef ZV_HAVE_MESHOPTIMIZER
void BM_MeshoptRemapMulti(benchmark::State& state) {
  const Soup& s = soup(int(state.range(0) / 3));
  const size_t corners = size_t(s.corners);
  const meshopt_Stream streams[] = {{s.cornerPoints.data(), 12, 12},
                                    {s.cornerNormals.data(), 12, 12},
                                    {s.cornerUvs.data(), 8, 8}};
  std::vector<unsigned int> remap(corners);
  size_t unique = 0;
  for (auto _ : state) {
    unique = meshopt_generateVertexRemapMulti(remap.data(), nullptr, corners, corners, streams, 3);
    benchmark::DoNotOptimize(remap.data());
  }
  state.SetComplexityN(s.corners);
  state.counters["shared"] = 1 - double(unique) / double(corners);
  state.counters["s/corner"] = benchmark::Counter(
      double(corners), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MeshoptRemapMulti)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1)->MinTime(1)->Complexity();
#endif

}  // namespace

// The allocator keeps its pages between runs, as in a host that reads many files: otherwise every
// run pays for mapping fresh pages, which on a virtual machine costs more than the matching itself.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
