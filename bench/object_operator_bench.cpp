// Selection and clash operators on the "null" driver: an aperture click and a quarter-window area
// selection on the 1,000,000-triangle sphere, beside the graphics system's own selection calls (the
// operators' share is the difference) and beside a brute-force projection of every vertex; one clash
// drag step in shell mode of a 972-triangle box through the static sphere, the first step (which
// builds the sphere's triangle cache) apart from the following ones.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "SphereModel.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "core/ZUndoManager.h"
#include "operators/ZOpObjectClash.h"
#include "operators/ZOpSelectAperture.h"
#include "operators/ZOpSelectArea.h"
#include "zelvar/zc.h"

#include "QuietView.h"

namespace {

struct Scene {
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
  long sphere = -1, sphereSegment = -1, box = -1;
};

// A box of 9 x 9 quads a side (972 triangles) centred at (x, y, z) with half size h.
void insertFinelyDividedBox(float x, float y, float z, float h) {
  const int n = 9;
  std::vector<float> points;
  std::vector<int> faces;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = -1; side <= 1; side += 2) {
      const int base = static_cast<int>(points.size() / 3);
      for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
          float p[3];
          p[axis] = side * h;
          p[(axis + 1) % 3] = -h + 2 * h * i / n;
          p[(axis + 2) % 3] = -h + 2 * h * j / n;
          points.insert(points.end(), {x + p[0], y + p[1], z + p[2]});
        }
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          const int a = base + i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
          faces.insert(faces.end(), {3, a, b, c, 3, b, d, c});
        }
    }
  ZC_Insert_Shell(static_cast<int>(points.size() / 3), points.data(), static_cast<int>(faces.size()), faces.data());
}

std::unique_ptr<Scene> theScene;

Scene& scene() {
  if (theScene) return *theScene;
  theScene = std::make_unique<Scene>();
  Scene& s = *theScene;
  {
    s.db = std::make_unique<ZDB>();
    s.db->Init();
    s.model = std::make_unique<ZBaseModel>();
    s.model->Init();
    const Model& m = model();
    std::vector<int> faces;
    faces.reserve(m.triangles.size() / 3 * 4);
    for (size_t t = 0; t + 2 < m.triangles.size(); t += 3)
      faces.insert(faces.end(), {3, m.triangles[t], m.triangles[t + 1], m.triangles[t + 2]});
    ZC_Open_Segment_By_Key(s.model->GetModelKey());
    s.sphereSegment = ZC_Open_Segment("sphere");
    s.sphere = ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(faces.size()),
                               faces.data());
    ZC_Close_Segment();
    s.box = ZC_Open_Segment("box");
    insertFinelyDividedBox(-1.2f, 0, 0, 0.15f);
    ZC_Close_Segment();
    ZC_Close_Segment();
    s.view = std::make_unique<zvbench::QuietView>(s.model.get(), nullptr, "null", "objects");
    s.view->Init();
    s.view->SetSmoothTransition(false);
    s.view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 3, 3, "orthographic");
    auto* set = new ZSelectionSet(s.view.get());
    set->Init();
    s.view->SetSelection(set);
  }
  return s;
}

ZEventInfo eventAt(ZBaseView* view, int type, float x, float y, unsigned flags) {
  ZEventInfo e(view);
  e.SetWindowPos(type, ZPoint(x, y, 0), flags);
  return e;
}

void BM_ApertureClickOnTheSphere(benchmark::State& state) {
  Scene& s = scene();
  ZOpSelectAperture op(s.view.get());
  float x = -0.2f;
  ZEventInfo warm = eventAt(s.view.get(), 1, 0, 0, 0x10);
  op.OnLButtonDown(warm);  // builds the picking index
  for (auto _ : state) {
    ZEventInfo e = eventAt(s.view.get(), 1, x, 0.1f, 0x10);
    benchmark::DoNotOptimize(op.OnLButtonDown(e));
    x = x > 0.2f ? -0.2f : x + 0.01f;
  }
  s.view->GetSelection()->DeSelectAll();
}
BENCHMARK(BM_ApertureClickOnTheSphere)->Unit(benchmark::kMillisecond);

// The graphics system's own point selection under the same cursor: the aperture's floor.
void BM_PointSelectionAlone(benchmark::State& state) {
  Scene& s = scene();
  float x = -0.2f;
  ZC_Open_Segment_By_Key(s.view->GetViewKey());
  ZC_Compute_Selection(s.view->GetDriverPath(), "./scene/overwrite", "v", 0, 0);  // builds the picking index
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZC_Compute_Selection(s.view->GetDriverPath(), "./scene/overwrite", "v", x, 0.1f));
    x = x > 0.2f ? -0.2f : x + 0.01f;
  }
  ZC_Close_Segment();
}
BENCHMARK(BM_PointSelectionAlone)->Unit(benchmark::kMillisecond);

void BM_AreaSelectionOfAQuarterWindow(benchmark::State& state) {
  Scene& s = scene();
  ZOpSelectArea op(s.view.get());
  // The host's events, made once: placing a window point in the scene is the host's cost, not the
  // operator's.
  ZEventInfo down = eventAt(s.view.get(), 1, -0.5f, -0.5f, 0x10), move = eventAt(s.view.get(), 10, 0.5f, 0.5f, 0x10),
             up = eventAt(s.view.get(), 2, 0.5f, 0.5f, 0);
  auto drag = [&] {
    op.OnLButtonDown(down);
    op.OnLButtonDownAndMove(move);
    return op.OnLButtonUp(up);
  };
  drag();  // builds the picking index
  for (auto _ : state) benchmark::DoNotOptimize(drag());
  s.view->GetSelection()->DeSelectAll();
}
BENCHMARK(BM_AreaSelectionOfAQuarterWindow)->Unit(benchmark::kMillisecond);

void BM_AreaSelectionAlone(benchmark::State& state) {
  Scene& s = scene();
  ZC_Open_Segment_By_Key(s.view->GetViewKey());
  ZC_Compute_Selection_By_Area(s.view->GetDriverPath(), "./scene/overwrite", "v", -0.5f, 0.5f, -0.5f, 0.5f);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        ZC_Compute_Selection_By_Area(s.view->GetDriverPath(), "./scene/overwrite", "v", -0.5f, 0.5f, -0.5f, 0.5f));
  ZC_Close_Segment();
}
BENCHMARK(BM_AreaSelectionAlone)->Unit(benchmark::kMillisecond);

// Every vertex of the sphere through the view's projection, kept when it lands in the quarter window.
void BM_BruteForceProjectionOfEveryVertex(benchmark::State& state) {
  Scene& s = scene();
  float m[16];  // the sphere carries no matrix: world is its object space
  ZC_Open_Segment_By_Key(s.view->GetSceneKey());
  ZC_Compute_Transform(".", "world", "local window", m);
  ZC_Close_Segment();
  const std::vector<float>& p = model().points;
  for (auto _ : state) {
    int inside = 0;
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
      const float x = p[i] * m[0] + p[i + 1] * m[4] + p[i + 2] * m[8] + m[12];
      const float y = p[i] * m[1] + p[i + 1] * m[5] + p[i + 2] * m[9] + m[13];
      const float w = p[i] * m[3] + p[i + 1] * m[7] + p[i + 2] * m[11] + m[15];
      inside += x >= -0.5f * w && x <= 0.5f * w && y >= -0.5f * w && y <= 0.5f * w;
    }
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_BruteForceProjectionOfEveryVertex)->Unit(benchmark::kMillisecond);

// Press on the box, then drag steps that move it back and forth across the sphere's rim.
struct ClashDrag {
  explicit ClashDrag(Scene& s) : view(s.view.get()), op(view) {
    view->GetSelection()->DeSelectAll();
    view->GetSelection()->Select(s.box, 0, nullptr, false);
    ZEventInfo down = eventAt(view, 1, x, 0, 0x10);
    op.OnLButtonDown(down);
  }
  void step() {
    x += dx;
    if (x > -0.5f || x < -0.9f) dx = -dx;
    ZEventInfo move = eventAt(view, 10, x, 0, 0x10);
    op.OnLButtonDownAndMove(move);
  }
  ~ClashDrag() {
    ZEventInfo up = eventAt(view, 2, x, 0, 0);
    op.OnLButtonUp(up);
    view->GetUndoManager()->Undo(1, false, true);
    view->GetSelection()->DeSelectAll();
  }
  ZBaseView* view;
  ZOpObjectClash op;
  float x = -0.8f, dx = 0.01f;
};

// The press and the first step after the sphere changed: its triangle cache is built again.
void BM_ClashFirstStep(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    ZC_Open_Segment_By_Key(s.sphereSegment);
    ZC_Translate_Object(0, 0, 0);  // a change drops the cached triangles
    ZC_Close_Segment();
    const auto start = std::chrono::steady_clock::now();
    ClashDrag drag(s);
    drag.step();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_ClashFirstStep)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ClashFollowingStep(benchmark::State& state) {
  Scene& s = scene();
  ClashDrag drag(s);
  drag.step();
  for (auto _ : state) drag.step();
}
BENCHMARK(BM_ClashFollowingStep)->Unit(benchmark::kMillisecond);

}  // namespace

// The scene goes before the graphics system does.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (theScene) {
    theScene->view.reset();
    theScene->model.reset();
    theScene->db.reset();
  }
  theScene.reset();
  return 0;
}
