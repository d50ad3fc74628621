// Construction previews without drawing: one stage-2 move of the cone (its whole wireframe redrawn)
// and one drag step of the cuboid's base, on "null"-driver views of scenes of 1,000 and 1,000,000
// triangles. A preview step works in the construction segment only and must not grow with the scene.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "QuietView.h"
#include "SphereModel.h"
#include "core/ZBaseModel.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "operators/ZOpConstructCone.h"
#include "operators/ZOpConstructCuboid.h"
#include "zelvar/zc.h"

namespace {

std::unique_ptr<ZDB> theDb;

struct Scene {
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<zvbench::QuietView> view;
};
std::vector<std::unique_ptr<Scene>> theScenes;  // torn down by main, before the graphics system

// The benchmarks' sphere, or its first triangles only, in a model of its own.
Scene& makeScene(size_t triangles, const char* name) {
  if (!theDb) {
    theDb = std::make_unique<ZDB>();
    theDb->Init();
  }
  theScenes.push_back(std::make_unique<Scene>());
  Scene& s = *theScenes.back();
  s.model = std::make_unique<ZBaseModel>();
  s.model->Init();
  const Model& m = model();
  std::vector<int> faces;
  for (size_t t = 0; t + 2 < m.triangles.size() && t / 3 < triangles; t += 3)
    faces.insert(faces.end(), {3, m.triangles[t], m.triangles[t + 1], m.triangles[t + 2]});
  ZC_Open_Segment_By_Key(s.model->GetModelKey());
  ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(faces.size()),
                  faces.data());
  ZC_Close_Segment();
  s.view = std::make_unique<zvbench::QuietView>(s.model.get(), nullptr, "null", name);
  s.view->Init();
  s.view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2.5f, 2.5f, "perspective");
  return s;
}

Scene& scene(const benchmark::State& state) {
  static Scene& small = makeScene(1000, "small");
  static Scene& large = makeScene(model().triangles.size() / 3, "large");
  return state.range(0) == 0 ? small : large;
}

ZEventInfo at(ZBaseView* view, int type, float x, float y, unsigned flags) {
  ZEventInfo e(view);
  e.SetWindowPos(type, ZPoint(x, y, 0), flags);
  return e;
}

void label(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "1,000 triangles" : "1,000,000 triangles");
}

// The base dragged and released; then moves without a button to and fro between two heights.
void BM_ConeHeightMove(benchmark::State& state) {
  ZBaseView* view = scene(state).view.get();
  ZOpConstructCone op(view);
  ZEventInfo press = at(view, 1, 0.1f, 0.1f, 0x10), drag = at(view, 10, 0.3f, 0.1f, 0x10),
             release = at(view, 2, 0.3f, 0.1f, 0), up = at(view, 10, 0.3f, 0.4f, 0), higher = at(view, 10, 0.3f, 0.5f, 0);
  op.OnLButtonDown(press);
  op.OnLButtonDownAndMove(drag);
  op.OnLButtonUp(release);
  bool out = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op.OnNoButtonDownAndMove(out ? up : higher));
    out = !out;
  }
  op.OnLButtonDown(press);  // ends the interaction, removing the preview
  label(state);
}
BENCHMARK(BM_ConeHeightMove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CuboidBaseDragStep(benchmark::State& state) {
  ZBaseView* view = scene(state).view.get();
  ZOpConstructCuboid op(view);
  ZEventInfo press = at(view, 1, 0.1f, 0.1f, 0x10), there = at(view, 10, 0.3f, 0.12f, 0x10),
             back = at(view, 10, 0.25f, 0.1f, 0x10), release = at(view, 2, 0.1f, 0.1f, 0);
  op.OnLButtonDown(press);
  bool out = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op.OnLButtonDownAndMove(out ? there : back));
    out = !out;
  }
  op.OnLButtonUp(release);
  label(state);
}
BENCHMARK(BM_CuboidBaseDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  theScenes.clear();
  theDb.reset();
  return 0;
}
