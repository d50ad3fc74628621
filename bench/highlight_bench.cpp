// Highlighting under the cursor over a 1,000,000-triangle shell (beside a brute-force pick over the
// same triangles), and an area selection of 10,000 shells under three levels of includes with and
// without the net-attribute cache.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZSelectionSet.h"
#include "core/ZVHashPShowCache.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "SphereModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times picking, hovering and selecting against one process-wide Scene, which owns a 64 × 64
// window, a database, a model and a view. HoverScene and AreaScene each add geometry to that
// shared model the first time a benchmark asks for them, through function-local statics, so setup
// is paid once and stays outside the timed loops. HoverScene also fits the camera, which the
// brute-force case then reads back to aim its ray. Both area benchmarks and the deselection one
// reuse the same shell keys and include path, each with a selection set of its own.
struct Scene {
  unsigned char window = 0;
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
  Scene() {
    ZC_Reset_System();
    ZCX_Register_Window(&window, 64, 64);
    db = std::make_unique<ZDB>();
    db->Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "bench", &window);
    view->Init();
  }
  ~Scene() {
    // Reset by hand, dependants first: left to the implicit member destruction, the view, model
    // and database would go only after the window had been set to 0 × 0 below.
    view.reset();
    model.reset();
    db.reset();
    ZCX_Register_Window(&window, 0, 0);
  }
};

// ---- hovering ----

float hit(const float* o, const float* d, const float* a, const float* b, const float* c) {
  // Solves o + t·d = a + u·e1 + v·e2 by Cramer's rule. With o = (0.25, 0.25, 1), d = (0, 0, -1)
  // and the triangle (0,0,0), (1,0,0), (0,1,0): det = 1, u = v = 0.25, t = 1.
  const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
  const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  // A determinant near zero means the line is parallel to the triangle or the triangle has no
  // area. Testing the absolute value keeps hits from both sides.
  if (std::fabs(det) < 1e-12f) return -1;
  const float inv = 1 / det, t0[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
  const float u = (t0[0] * p[0] + t0[1] * p[1] + t0[2] * p[2]) * inv;
  if (u < 0 || u > 1) return -1;
  const float q[3] = {t0[1] * e1[2] - t0[2] * e1[1], t0[2] * e1[0] - t0[0] * e1[2], t0[0] * e1[1] - t0[1] * e1[0]};
  const float v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
  if (v < 0 || u + v > 1) return -1;
  // The distance is in lengths of d and can be negative for a triangle behind the origin, so the
  // caller must check the sign.
  return (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
}

// One scene serves every case (the graphics system holds one); it lives to the end of the process.
Scene& scene() {
  static Scene* s = new Scene;
  return *s;
}

struct HoverScene {
  ZBaseView* view;
  HoverScene() {
    Scene& base = scene();
    view = base.view.get();
    ZBaseModel* zmodel = base.model.get();
    const Model& m = model();
    std::vector<int> faces;
    // The shell takes each triangle as its corner count and three indices: 3,000,000 indices
    // become 4,000,000 entries.
    faces.reserve(m.triangles.size() / 3 * 4);
    for (size_t i = 0; i < m.triangles.size(); i += 3)
      faces.insert(faces.end(), {3, m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]});
    ZC_Open_Segment_By_Key(zmodel->GetModelKey());
    ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(faces.size()), faces.data());
    ZC_Close_Segment();
    view->FitWorld();
    view->SetDynamicHighlighting(true);
    // The first hover builds the pick index and highlights (which moves the shell, so the next
    // pick builds the index once more); what is timed is the steady state after that.
    view->DoDynamicHighlighting(ZPoint(0.1f, 0.1f, 0));
    view->DoDynamicHighlighting(ZPoint(0.1f, 0.1f, 0));
  }
};

HoverScene& hoverScene() {
  static HoverScene scene;
  return scene;
}

// The same face again: a pick and the decision that nothing changes.
void BM_HoverSameFaceAgain(benchmark::State& state) {
  HoverScene& s = hoverScene();
  for (auto _ : state) s.view->DoDynamicHighlighting(ZPoint(0.1f, 0.1f, 0));
  // Zero here would show that the timed hover had highlighted nothing.
  state.counters["items"] = s.view->GetHighlightSelection()->GetSize();
}
BENCHMARK(BM_HoverSameFaceAgain)->Unit(benchmark::kMillisecond);

// The pick alone, as the hover makes it.
void BM_HoverPickOnly(benchmark::State& state) {
  HoverScene& s = hoverScene();
  for (auto _ : state) {
    // The "." in the pick below is relative to the open segment, so the view's own segment must be
    // open.
    ZC_Open_Segment_By_Key(s.view->GetViewKey());
    benchmark::DoNotOptimize(ZC_Compute_Selection(".", "./scene/overwrite", "v, selection level = entity", 0.1f, 0.1f));
    ZC_Close_Segment();
  }
}
BENCHMARK(BM_HoverPickOnly)->Unit(benchmark::kMillisecond);

// Every ray-triangle test along the same line of sight, nearest hit kept.
void BM_BruteForcePickSameTriangles(benchmark::State& state) {
  hoverScene();
  const Model& m = model();
  ZCamera camera;
  hoverScene().view->GetCamera(&camera);
  const float origin[3] = {camera.position.x, camera.position.y, camera.position.z};
  // Not normalised, so t = 1 lies at the camera target; only the order of the distances matters
  // here.
  const float dir[3] = {camera.target.x - origin[0], camera.target.y - origin[1], camera.target.z - origin[2]};
  for (auto _ : state) {
    float best = 1e30f;
    int face = -1;
    const float* p = m.points.data();
    for (size_t i = 0; i < m.triangles.size(); i += 3) {
      const float t = hit(origin, dir, p + 3 * m.triangles[i], p + 3 * m.triangles[i + 1], p + 3 * m.triangles[i + 2]);
      // Drops both the -1 of a miss and hits behind the camera.
      if (t > 0 && t < best) {
        best = t;
        face = static_cast<int>(i / 3);
      }
    }
    benchmark::DoNotOptimize(face);
  }
}
BENCHMARK(BM_BruteForcePickSameTriangles)->Unit(benchmark::kMillisecond);

// ---- area selection ----

struct AreaScene {
  ZBaseView* view;
  std::vector<long> shells;
  std::vector<long> path;
  AreaScene() {
    Scene& base = scene();
    view = base.view.get();
    ZBaseModel* zmodel = base.model.get();
    ZC_Open_Segment("/include library/level3");
    // Opening "." again gives the key that the next level includes, hence the two closes. Levels
    // are built deepest first because each include needs the key of the one below.
    const long level3 = ZC_Open_Segment(".");
    const float tri[] = {100, 0, 0, 101, 0, 0, 100, 1, 0};  // away from the sphere
    const int face[] = {3, 0, 1, 2};
    for (int i = 0; i < 10000; ++i) shells.push_back(ZC_Insert_Shell(3, tri, 4, face));
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Open_Segment("/include library/level2");
    const long level2 = ZC_Open_Segment(".");
    const long i3 = ZC_Include_Segment_By_Key(level3);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Open_Segment("/include library/level1");
    const long level1 = ZC_Open_Segment(".");
    const long i2 = ZC_Include_Segment_By_Key(level2);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(zmodel->GetModelKey());
    const long i1 = ZC_Include_Segment_By_Key(level1);
    ZC_Close_Segment();
    // Include links from the outermost to the innermost, not the included segments themselves;
    // Select is given this length as 4.
    path = {view->GetIncludeLinkKey(), i1, i2, i3};
  }
};

AreaScene& areaScene() {
  static AreaScene scene;
  return scene;
}

void areaSelect(benchmark::State& state, bool cache) {
  AreaScene& s = areaScene();
  ZSelectionSet set(s.view, true);
  set.Init();
  set.SetSelectWillNotify(false);
  set.SetAllowEntitySelection(true);
  // Must not exceed the 10,000 shells, as the index below is not checked.
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // A new cache for each batch, so no iteration profits from what an earlier one stored.
    if (cache) set.SetPShowCache(new ZVHashPShowCache);
    for (int i = 0; i < count; ++i) set.Select(s.shells[static_cast<size_t>(i)], 4, s.path.data(), false);
    if (cache) set.FlushPShowCache();
    state.PauseTiming();
    // Emptied off the clock, so that the next iteration selects the shells afresh.
    set.DeSelectAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_AreaSelectWithCache(benchmark::State& state) { areaSelect(state, true); }
void BM_AreaSelectWithoutCache(benchmark::State& state) { areaSelect(state, false); }
// Doubling counts show whether the time grows in proportion to the selection.
BENCHMARK(BM_AreaSelectWithCache)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaSelectWithoutCache)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DeSelectAllOfAnAreaSelection(benchmark::State& state) {
  AreaScene& s = areaScene();
  ZSelectionSet set(s.view, true);
  set.Init();
  set.SetSelectWillNotify(false);
  set.SetAllowEntitySelection(true);
  for (auto _ : state) {
    state.PauseTiming();
    // Refilling is not timed; the cache is here only for the setup.
    set.SetPShowCache(new ZVHashPShowCache);
    for (long shell : s.shells) set.Select(shell, 4, s.path.data(), false);
    set.FlushPShowCache();
    state.ResumeTiming();
    set.DeSelectAll();
  }
}
// A fixed count, because the library would otherwise choose it from the timed part alone and
// repeat the untimed refill of 10,000 shells many times.
BENCHMARK(BM_DeSelectAllOfAnAreaSelection)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
