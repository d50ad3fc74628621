// The shell toolbox on large models: merging many small shells with the weld, levels of detail,
// grid merging of a model and point-cloud colouring, with meshoptimizer beside the first two where it
// is installed (its vertex remap plus a copy of the merged arrays; its sloppy simplification to the
// same targets).
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "utility/ShellToRegionMapper.h"
#include "utility/ZUtility.h"
#include "utility/ZVerticalUtility.h"
#include "zelvar/zc.h"

#include <benchmark/benchmark.h>

#ifdef ZV_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Points are packed x, y, z. Each face is its corner count followed by that many indices, so a
// triangle takes four ints; the loops below that step by four rely on every face being a triangle.
struct Mesh {
  std::vector<float> points;
  std::vector<int> faces;
};

// A grid of w × h cells, two triangles each, offset so that shells do not overlap.
Mesh grid(int w, int h, float ox, float oy) {
  Mesh m;
  // Gives (w + 1) × (h + 1) points, row by row, the order the face indices count on. The height
  // depends on the cell position and not on the offset: it is 0 along x = 0 and y = 0 but ripples
  // up to 0.06 elsewhere. Shells side by side therefore share a border in x and y, yet only some
  // of its points coincide in height.
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) m.points.insert(m.points.end(), {ox + x, oy + y, 0.01f * float((x * y) % 7)});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The corners run counterclockwise seen from +z, and both triangles share the diagonal a-c.
      // With w = 10, the cell x = 0, y = 1 gives a = 11, b = 12, c = 23, d = 22.
      const int a = y * (w + 1) + x, b = a + 1, c = a + w + 2, d = a + w + 1;
      m.faces.insert(m.faces.end(), {3, a, b, c, 3, a, c, d});
    }
  return m;
}

// `shells` shells of 100 triangles each in the open segment; their concatenated points and faces.
Mesh insertShells(int shells) {
  Mesh all;
  // The shells fill a near-square field row by row: 5,000 shells give a side of 71, with the last
  // rows not filled up.
  const int side = static_cast<int>(std::ceil(std::sqrt(double(shells))));
  for (int i = 0; i < shells; ++i) {
    // 10 × 5 cells make the 100 triangles, and the offsets step by the same 10 and 5, so
    // neighbours touch without overlapping.
    const Mesh m = grid(10, 5, float(i % side) * 10, float(i / side) * 5);
    ZC_Insert_Shell(int(m.points.size() / 3), m.points.data(), int(m.faces.size()), m.faces.data());
    // Must be read before this shell's points are appended: it shifts the shell's own indices into
    // the joined array. Each shell has 66 points, so the second one starts at 66.
    const int base = int(all.points.size() / 3);
    all.points.insert(all.points.end(), m.points.begin(), m.points.end());
    for (size_t k = 0; k < m.faces.size(); k += 4)
      all.faces.insert(all.faces.end(), {3, m.faces[k + 1] + base, m.faces[k + 2] + base, m.faces[k + 3] + base});
  }
  return all;
}

void BM_MergeShellsOptimise(benchmark::State& state) {
  ZC_Reset_System();
  const long segment = ZC_Open_Segment("/merge");
  insertShells(static_cast<int>(state.range(0)));
  ZC_Close_Segment();
  for (auto _ : state) {
    ZC_Open_Segment_By_Key(segment);
    const long key = ZUtility::Merge_Shells(false, false, true, true);
    ZC_Close_Segment();
    // Reading the size and deleting the merged shell stay out of the measured time. The deletion
    // keeps results from piling up in the segment from round to round.
    state.PauseTiming();
    int points = 0, length = 0;
    ZC_Show_Shell_Size(key, &points, &length);
    state.counters["merged points"] = points;
    ZC_Delete_By_Key(key);
    state.ResumeTiming();
  }
  // The linear fit is over the number of shells, not triangles.
  state.SetComplexityN(state.range(0));
  state.counters["triangles"] = double(state.range(0)) * 100;
}
BENCHMARK(BM_MergeShellsOptimise)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

#ifdef ZV_HAVE_MESHOPTIMIZER
void BM_MeshoptimizerRemapAndCopy(benchmark::State& state) {
  ZC_Reset_System();
  ZC_Open_Segment("/merge");
  const Mesh all = insertShells(static_cast<int>(state.range(0)));
  ZC_Close_Segment();
  const size_t vertices = all.points.size() / 3;
  std::vector<unsigned int> remap(vertices);
  std::vector<float> points(all.points.size());
  std::vector<int> faces(all.faces.size());
  for (auto _ : state) {
    // The copies are inside the timed loop on purpose: they stand for writing out the merged
    // arrays.
    std::memcpy(points.data(), all.points.data(), points.size() * sizeof(float));
    std::memcpy(faces.data(), all.faces.data(), faces.size() * sizeof(int));
    // Without an index array every vertex is taken in order, so the vertex count also serves as
    // the index count. 12 is the size in bytes of one x, y, z point.
    const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, vertices, points.data(), vertices, 12);
    benchmark::DoNotOptimize(unique);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MeshoptimizerRemapAndCopy)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
#endif

void BM_GenerateLODs(benchmark::State& state) {
  ZC_Reset_System();
  const long segment = ZC_Open_Segment("/lod");
  // Two triangles a cell, rounded down to a whole side: 250,000 gives a side of 353 and 249,218
  // triangles, while the fit still uses the requested number.
  const int side = static_cast<int>(std::sqrt(double(state.range(0)) / 2));
  const Mesh m = grid(side, side, 0, 0);
  ZC_Insert_Shell(int(m.points.size() / 3), m.points.data(), int(m.faces.size()), m.faces.data());
  ZC_Close_Segment();
  for (auto _ : state) {
    ZC_Open_Segment_By_Key(segment);
    ZUtility::Generate_LODs(false, true, false, 3, 0.5f);  // the merged shell replaces the one there
    ZC_Close_Segment();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GenerateLODs)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

#ifdef ZV_HAVE_MESHOPTIMIZER
void BM_MeshoptimizerSloppyLevels(benchmark::State& state) {
  const int side = static_cast<int>(std::sqrt(double(state.range(0)) / 2));
  const Mesh m = grid(side, side, 0, 0);
  std::vector<unsigned int> indices;
  // meshoptimizer takes bare index triples, so the leading count of each face is dropped.
  for (size_t k = 0; k < m.faces.size(); k += 4)
    indices.insert(indices.end(), {unsigned(m.faces[k + 1]), unsigned(m.faces[k + 2]), unsigned(m.faces[k + 3])});
  const size_t vertices = m.points.size() / 3;
  // Both buffers hold the full index count, enough for any level, since each level is no larger
  // than its input.
  std::vector<unsigned int> level(indices.size()), next(indices.size());
  for (auto _ : state) {
    level = indices;
    size_t count = level.size();
    for (int l = 0; l < 3; ++l) {
      // Halves the triangles and rounds down to whole ones: 747,654 indices give a target of
      // 373,827. The next level starts from the count actually returned, which can differ from the
      // target.
      const size_t target = (count / 3 / 2) * 3;
      count = meshopt_simplifySloppy(next.data(), level.data(), count, m.points.data(), vertices, 12, target, 1e-2f,
                                     nullptr);
      // The level just written becomes the input of the next one; the old input is overwritten.
      std::swap(level, next);
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MeshoptimizerSloppyLevels)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
#endif

// The view holds a pointer to the model, so it is built after the model is initialised and,
// declared last, is destroyed first.
struct Scene {
  Scene() {
    db.Init();
    model.Init();
    view = std::make_unique<ZBaseView>(&model, nullptr, "image", "bench", nullptr);
    view->Init();
  }
  ZDB db;
  ZBaseModel model;
  std::unique_ptr<ZBaseView> view;
};

void BM_OptimizeModelByGrid(benchmark::State& state) {
  static Scene& scene = *new Scene;  // kept to the end, like the host's global object
  for (auto _ : state) {
    state.PauseTiming();
    ZC_Open_Segment_By_Key(scene.view->GetModelKey());
    // Clears the subsegments left by the previous round, so each round optimises one freshly built
    // part. All of this is untimed.
    ZC_Flush_Contents(".", "segments");
    ZC_Open_Segment("part");
    ZC_Set_Color_By_Value("faces", "rgb", 0.5f, 0.5f, 0.5f);
    insertShells(static_cast<int>(state.range(0)));
    ZC_Close_Segment();
    ZC_Close_Segment();
    // A new mapper for each round, so nothing recorded in one carries into the next.
    ShellToRegionMapper mapper;
    state.ResumeTiming();
    ZUtility::OptimizeModelByGrid(scene.view.get(), &mapper);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OptimizeModelByGrid)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ColorizePointCloud(benchmark::State& state) {
  ZC_Reset_System();
  const long segment = ZC_Open_Segment("/scan");
  const Mesh surface = grid(250, 200, 0, 0);  // 100,000 triangles
  ZC_Insert_Shell(int(surface.points.size() / 3), surface.points.data(), int(surface.faces.size()),
                  surface.faces.data());
  const int n = static_cast<int>(state.range(0));
  std::vector<float> cloud(3 * size_t(n));
  // Points lie 0.25 apart, 1,000 to a row, over the 250 × 200 surface, at heights cycling from 0
  // to 720. 250,000 points reach only y = 62.25; past 800,000 the rows start again from y = 0, at
  // other heights.
  for (int i = 0; i < n; ++i) {
    cloud[3 * i] = float(i % 1000) * 0.25f;
    cloud[3 * i + 1] = float(i / 1000 % 800) * 0.25f;
    cloud[3 * i + 2] = float(i % 37) * 20.0f;
  }
  // A shell with points and an empty face list serves as the cloud.
  const long key = ZC_Insert_Shell(n, cloud.data(), 0, nullptr);
  ZC_Close_Segment();
  for (auto _ : state) {
    // Takes the option off the cloud before each round, untimed, so that no round starts with a
    // mark left by the one before.
    state.PauseTiming();
    ZC_Open_Geometry(key);
    ZC_UnSet_One_User_Option("colorized");
    ZC_Close_Geometry();
    state.ResumeTiming();
    ZVerticalUtility::ColorizePointCloud(segment);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ColorizePointCloud)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
