// The walk operator's keyboard step inside the benchmarks' 1,000,000-triangle sphere on a "null"-driver
// view: three box-shell collision tests and one floor ray per step, warm and right after the shell
// changed (the selection indexes are built again), beside a brute-force test of every triangle against
// the same three boxes and the same ray.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "BruteForceRay.h"
#include "SphereModel.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "operators/ZOpCameraWalk.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "QuietView.h"

namespace {

using zvbench::QuietView;

struct Scene {
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
  std::unique_ptr<ZOpCameraWalk> walk;
  long shell = -1;
};

Scene& scene() {
  static Scene* s = [] {
    auto* s = new Scene;
    s->db = std::make_unique<ZDB>();
    s->db->Init();
    s->model = std::make_unique<ZBaseModel>();
    s->model->Init();
    const Model& m = model();
    std::vector<int> faces;
    faces.reserve(m.triangles.size() / 3 * 4);
    for (size_t t = 0; t + 2 < m.triangles.size(); t += 3)
      faces.insert(faces.end(), {3, m.triangles[t], m.triangles[t + 1], m.triangles[t + 2]});
    ZC_Open_Segment_By_Key(s->model->GetModelKey());
    s->shell = ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(faces.size()),
                               faces.data());
    ZC_Close_Segment();
    s->view = std::make_unique<QuietView>(s->model.get(), nullptr, "null", "walk");
    s->view->Init();
    s->view->SetSmoothTransition(false);
    s->view->SetCamera(ZPoint(0, -0.5f, 0.3f), ZPoint(0, -0.5f, -1), ZPoint(0, 1, 0), 1, 1, "perspective");
    s->walk = std::make_unique<ZOpCameraWalk>(s->view.get());
    s->walk->SetKeyboardWalk(true);
    ZEventInfo w(s->view.get());
    w.SetKey(15, 'w', 1, 0);
    s->view->OnKeyDown(w);  // 'w' held
    return s;
  }();
  return *s;
}

// The camera back at its start inside the sphere, then one timed keyboard step forward.
double step(Scene& s) {
  s.view->SetCamera(ZPoint(0, -0.5f, 0.3f), ZPoint(0, -0.5f, -1), ZPoint(0, 1, 0), 1, 1, "perspective");
  s.walk->OnKeyWalk(0, 0);  // settles on the floor after the move
  const auto start = std::chrono::steady_clock::now();
  s.walk->OnKeyWalk(0, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WalkKeyboardStepWarm(benchmark::State& state) {
  Scene& s = scene();
  step(s);
  for (auto _ : state) state.SetIterationTime(step(s));
  state.SetLabel("1,000,000 triangles");
}
BENCHMARK(BM_WalkKeyboardStepWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first step after the shell changed: the selection indexes are built again.
void BM_WalkKeyboardStepAfterASceneChange(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    ZC_Open_Segment_By_Key(s.model->GetModelKey());
    const float lift[3] = {0, 1.0001f, 0};
    ZC_Edit_Shell_Points(s.shell, 0, 1, 1, lift);
    ZC_Close_Segment();
    s.view->SetCamera(ZPoint(0, -0.5f, 0.3f), ZPoint(0, -0.5f, -1), ZPoint(0, 1, 0), 1, 1, "perspective");
    const auto start = std::chrono::steady_clock::now();
    s.walk->OnKeyWalk(0, 0);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_WalkKeyboardStepAfterASceneChange)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the brute-force baseline ----

struct Vec {
  float x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// An oriented box: centre, unit axes and half sizes.
struct Box {
  Vec c, axis[3];
  float half[3];
};

// Separating-axis test of one triangle against the box: 3 box axes, the normal, 9 edge crossings.
bool overlaps(const Box& b, Vec p0, Vec p1, Vec p2) {
  const Vec v[3] = {sub(p0, b.c), sub(p1, b.c), sub(p2, b.c)};
  const Vec e[3] = {sub(v[1], v[0]), sub(v[2], v[1]), sub(v[0], v[2])};
  auto separated = [&](Vec a) {
    const float d0 = dot(v[0], a), d1 = dot(v[1], a), d2 = dot(v[2], a);
    const float lo = std::fmin(d0, std::fmin(d1, d2)), hi = std::fmax(d0, std::fmax(d1, d2));
    float r = 0;
    for (int i = 0; i < 3; ++i) r += b.half[i] * std::fabs(dot(b.axis[i], a));
    return lo > r || hi < -r;
  };
  for (const Vec& a : b.axis)
    if (separated(a)) return false;
  if (separated(cross(e[0], e[1]))) return false;
  for (const Vec& a : b.axis)
    for (const Vec& edge : e)
      if (separated(cross(a, edge))) return false;
  return true;
}

int bruteForceBox(const Box& b, const Model& m) {
  int hits = 0;
  const float* p = m.points.data();
  for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
    auto at = [&](int i) { return Vec{p[3 * i], p[3 * i + 1], p[3 * i + 2]}; };
    if (overlaps(b, at(m.triangles[t]), at(m.triangles[t + 1]), at(m.triangles[t + 2]))) ++hits;
  }
  return hits;
}

// Three boxes of the step's sizes (extent 2: collision size 2/700) and the floor ray.
void BM_BruteForceBoxesAndRayOverTheSameTriangles(benchmark::State& state) {
  const Model& m = model();
  const float r = 2.0f / 700 * 0.5f;
  const Box inPlace{{0, -0.97f, 0.29f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {r, r, r}};
  const Box swept{{0, -0.97f, 0.295f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {r / 2, r / 2, r / 2 + 0.005f}};
  const float o[3] = {0, -0.5f, 0.29f}, d[3] = {0, -1, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(bruteForceBox(swept, m));
    benchmark::DoNotOptimize(bruteForceBox(swept, m));
    benchmark::DoNotOptimize(bruteForceBox(inPlace, m));
    benchmark::DoNotOptimize(zvbench::BruteForceRay(o, d, m.points.data(), m.triangles));
  }
}
BENCHMARK(BM_BruteForceBoxesAndRayOverTheSameTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
