// Camera operators without drawing: a zoom-box release on a 1,000,000-triangle sphere (warm, and the
// first one after a scene change, which builds the picking index) beside 65 brute-force ray casts
// over the same triangles; one drag step of the orbit, turntable, pan and zoom operators on the
// "null" driver with scenes of 1,000 and 1,000,000 triangles (the step must not grow with the scene);
// one drag step of a freehand stroke (must not grow with the scene either) and of a measurement, which
// picks, on the same two scene sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "SphereModel.h"
#include "BruteForceRay.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "core/ZUndoManager.h"
#include "markup/ZMarkupManager.h"
#include "operators/ZOpCameraOrbit.h"
#include "operators/ZOpCameraOrbitTurntable.h"
#include "operators/ZOpCameraPan.h"
#include "operators/ZOpCameraZoom.h"
#include "operators/ZOpCameraZoomBox.h"
#include "operators/ZOpMarkupFreehand.h"
#include "operators/ZOpMarkupMeasure.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "QuietView.h"

namespace {

using zvbench::QuietView;

std::unique_ptr<ZDB> theDb;

void startOnce() {
  if (theDb) return;
  theDb = std::make_unique<ZDB>();
  theDb->Init();
}

// A model of its own with a view on the "null" driver.
struct Scene {
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
  long shell = -1;
};

// The benchmarks' sphere, or its first triangles only.
long insertSphere(long modelKey, size_t triangles) {
  const Model& m = model();
  std::vector<int> faces;
  for (size_t t = 0; t + 2 < m.triangles.size() && t / 3 < triangles; t += 3)
    faces.insert(faces.end(), {3, m.triangles[t], m.triangles[t + 1], m.triangles[t + 2]});
  ZC_Open_Segment_By_Key(modelKey);
  const long key = ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(),
                                   static_cast<int>(faces.size()), faces.data());
  ZC_Close_Segment();
  return key;
}

// Scenes live until main tears them down, before the graphics system goes.
std::vector<std::unique_ptr<Scene>> theScenes;

Scene& makeScene(size_t triangles, bool quiet, const char* name) {
  startOnce();
  theScenes.push_back(std::make_unique<Scene>());
  Scene& s = *theScenes.back();
  s.model = std::make_unique<ZBaseModel>();
  s.model->Init();
  s.shell = insertSphere(s.model->GetModelKey(), triangles);
  if (quiet)
    s.view = std::make_unique<QuietView>(s.model.get(), nullptr, "null", name);
  else
    s.view = std::make_unique<ZBaseView>(s.model.get(), nullptr, "null", name);
  s.view->Init();
  s.view->SetSmoothTransition(false);
  return s;
}

Scene& millionForBox() {
  static Scene& s = makeScene(model().triangles.size() / 3, true, "zoombox");
  return s;
}

void resetCamera(ZBaseView* view) {
  view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2.5f, 2.5f, "perspective");
  view->GetUndoManager()->Flush();
}

// One box from (x0, y0) to (x1, y1) in window units; the release's time only.
double zoomBox(ZBaseView* view, float x0, float y0, float x1, float y1) {
  ZOpCameraZoomBox op(view);
  ZEventInfo press(view), move(view), release(view);
  press.SetWindowPos(1, ZPoint(x0, y0, 0), 0x10);
  move.SetWindowPos(10, ZPoint(x1, y1, 0), 0x10);
  release.SetWindowPos(2, ZPoint(x1, y1, 0), 0);
  op.OnLButtonDown(press);
  op.OnLButtonDownAndMove(move);
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(op.OnLButtonUp(release));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Centre on the sphere: one pick. Centre beside it, corners over it: the 64 grid picks too.
void BM_ZoomBoxReleaseWarm(benchmark::State& state) {
  Scene& s = millionForBox();
  const bool grid = state.range(0) == 1;
  const float x0 = grid ? 0.5f : -0.1f, y0 = grid ? 0.5f : -0.1f, x1 = grid ? 0.95f : 0.1f, y1 = grid ? 0.95f : 0.1f;
  resetCamera(s.view.get());
  zoomBox(s.view.get(), x0, y0, x1, y1);  // builds the picking index
  for (auto _ : state) {
    resetCamera(s.view.get());
    state.SetIterationTime(zoomBox(s.view.get(), x0, y0, x1, y1));
  }
  state.SetLabel(grid ? "65 picks" : "1 pick");
}
BENCHMARK(BM_ZoomBoxReleaseWarm)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first release after the shell changed: the picking index is built again.
void BM_ZoomBoxReleaseAfterASceneChange(benchmark::State& state) {
  Scene& s = millionForBox();
  for (auto _ : state) {
    resetCamera(s.view.get());
    ZC_Open_Segment_By_Key(s.model->GetModelKey());
    const float lift[3] = {0, 1.0001f, 0};
    ZC_Edit_Shell_Points(s.shell, 0, 1, 1, lift);
    ZC_Close_Segment();
    state.SetIterationTime(zoomBox(s.view.get(), -0.1f, -0.1f, 0.1f, 0.1f));
  }
}
BENCHMARK(BM_ZoomBoxReleaseAfterASceneChange)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One ray against every triangle of the same sphere; 65 of them are what a grid release would cost.
void BM_BruteForceRayOverTheSameTriangles(benchmark::State& state) {
  const Model& m = model();
  const float o[3] = {0.05f, 0.05f, 5}, d[3] = {0, 0, -1};
  const float* p = m.points.data();
  for (auto _ : state) benchmark::DoNotOptimize(zvbench::BruteForceRay(o, d, p, m.triangles));
}
BENCHMARK(BM_BruteForceRayOverTheSameTriangles)->Unit(benchmark::kMillisecond);

// Drag steps of one operator to and fro, on a scene of 1,000 or 1,000,000 triangles.
template <class Operator>
void dragStep(benchmark::State& state) {
  static Scene& small = makeScene(1000, false, "small");
  static Scene& large = makeScene(model().triangles.size() / 3, false, "large");
  Scene& s = state.range(0) == 0 ? small : large;
  resetCamera(s.view.get());
  Operator op(s.view.get());
  ZEventInfo press(s.view.get()), there(s.view.get()), back(s.view.get());
  press.SetWindowPos(1, ZPoint(0.1f, 0.1f, 0), 0x10);
  there.SetWindowPos(10, ZPoint(0.12f, 0.11f, 0), 0x10);
  back.SetWindowPos(10, ZPoint(0.1f, 0.1f, 0), 0x10);
  op.OnLButtonDown(press);
  bool out = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op.OnLButtonDownAndMove(out ? there : back));
    out = !out;
  }
  state.SetLabel(state.range(0) == 0 ? "1,000 triangles" : "1,000,000 triangles");
}
BENCHMARK_TEMPLATE(dragStep, ZOpCameraOrbit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(dragStep, ZOpCameraOrbitTurntable)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(dragStep, ZOpCameraPan)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(dragStep, ZOpCameraZoom)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Markup drag steps on views that leave the display update out: the step's own work.
Scene& quietScene(int which) {
  static Scene& small = makeScene(1000, true, "markup small");
  return which == 0 ? small : millionForBox();
}

void BM_FreehandDragStep(benchmark::State& state) {
  Scene& s = quietScene(static_cast<int>(state.range(0)));
  resetCamera(s.view.get());
  ZOpMarkupFreehand op(s.view.get());
  ZEventInfo press(s.view.get()), there(s.view.get()), back(s.view.get()), release(s.view.get());
  press.SetWindowPos(1, ZPoint(0.1f, 0.1f, 0), 0x10);
  there.SetWindowPos(10, ZPoint(0.12f, 0.11f, 0), 0x10);
  back.SetWindowPos(10, ZPoint(0.1f, 0.1f, 0), 0x10);
  release.SetWindowPos(2, ZPoint(0.1f, 0.1f, 0), 0);
  op.OnLButtonDown(press);
  int steps = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op.OnLButtonDownAndMove(++steps % 2 ? there : back));
    // A stroke of a thousand points is ended and a new one begun, outside the figures.
    if (steps % 1000 == 0) {
      state.PauseTiming();
      op.OnLButtonUp(release);
      // Emptied, not deleted: a new layer would take a preview picture of the scene.
      ZC_Open_Segment_By_Key(s.view->GetMarkupManager()->GetCurrentLayerKey());
      ZC_Flush_Geometry("...");
      ZC_Close_Segment();
      op.OnLButtonDown(press);
      state.ResumeTiming();
    }
  }
  op.OnLButtonUp(release);
  state.SetLabel(state.range(0) == 0 ? "1,000 triangles" : "1,000,000 triangles");
}
BENCHMARK(BM_FreehandDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A measurement from the sphere's middle whose end follows the cursor over the sphere (warm: the
// picking index is built before).
void BM_MeasureDragStep(benchmark::State& state) {
  Scene& s = quietScene(static_cast<int>(state.range(0)));
  resetCamera(s.view.get());
  ZOpMarkupMeasure op(s.view.get());
  ZEventInfo press(s.view.get()), there(s.view.get()), back(s.view.get());
  press.SetWindowPos(1, ZPoint(0.0f, 0.0f, 0), 0x10);
  there.SetWindowPos(10, ZPoint(0.2f, 0.15f, 0), 0x10);
  back.SetWindowPos(10, ZPoint(0.15f, 0.2f, 0), 0x10);
  op.OnLButtonDown(press);
  op.OnLButtonDownAndMove(there);
  bool out = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op.OnLButtonDownAndMove(out ? back : there));
    out = !out;
  }
  // The scene is shared with the other benchmarks: the measurement goes again.
  ZEventInfo right(s.view.get());
  right.SetWindowPos(7, ZPoint(0, 0, 0), 0x40);
  op.OnRButtonDown(right);
  if (op.GetMeasurement().GetKey() != -1) ZC_Delete_By_Key(op.GetMeasurement().GetKey());
  state.SetLabel(state.range(0) == 0 ? "1,000 triangles" : "1,000,000 triangles");
}
BENCHMARK(BM_MeasureDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One pick on the sphere with the zoom box's selectability: on it, and beside it (edges and vertices
// are then sought through their trees).
void BM_PickOnAMillionTriangles(benchmark::State& state) {
  Scene& s = millionForBox();
  resetCamera(s.view.get());
  const float at = state.range(0) == 0 ? 0.0f : 0.9f;
  ZC_Open_Segment_By_Key(s.view->GetSceneKey());
  ZC_Set_Selectability("geometry=on");
  ZC_Compute_Selection("..", ".", "v", at, at);  // builds the picking indexes
  for (auto _ : state) benchmark::DoNotOptimize(ZC_Compute_Selection("..", ".", "v", at, at));
  ZC_UnSet_Selectability();
  ZC_Close_Segment();
  state.SetLabel(state.range(0) == 0 ? "hit" : "miss");
}
BENCHMARK(BM_PickOnAMillionTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  theScenes.clear();
  theDb.reset();
  return 0;
}
