// Handles: hovering with the handle-dragging operator over a 1,000,000-triangle scene with a
// manipulator shown (a handle selection on every mouse move), beside a brute-force ray cast over the
// same triangles; and clearing every handle from models of 10,000 and 100,000 segments.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BruteForceRay.h"
#include "QuietView.h"
#include "SphereModel.h"
#include "core/ZBaseModel.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "core/ZObjectManager.h"
#include "operators/ZOpMoveHandle.h"
#include "operators/ZUtilityGeomHandle.h"
#include "zelvar/zc.h"

namespace {

std::unique_ptr<ZDB> theDb;
std::unique_ptr<ZBaseModel> theModel;
std::unique_ptr<zvbench::QuietView> theView;

// Builds the scene on the first call and hands back the same view afterwards. The database comes
// first, then the model, then the view made over that model.
ZBaseView* sphereView() {
  if (theView) return theView.get();
  theDb = std::make_unique<ZDB>();
  theDb->Init();
  theModel = std::make_unique<ZBaseModel>();
  theModel->Init();
  const Model& m = model();
  std::vector<int> faces;
  faces.reserve(m.triangles.size() / 3 * 4);
  // Each index triple becomes a face list entry led by its corner count, so corners 5, 6, 7 give
  // 3, 5, 6, 7. That is why four integers are reserved per triangle.
  for (size_t t = 0; t + 2 < m.triangles.size(); t += 3)
    faces.insert(faces.end(), {3, m.triangles[t], m.triangles[t + 1], m.triangles[t + 2]});
  ZC_Open_Segment_By_Key(theModel->GetModelKey());
  const long object = ZC_Open_Segment("sphere");
  ZObjectManager::SetZObjectSegment("sphere");
  ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(faces.size()),
                  faces.data());
  ZC_Close_Segment();
  ZC_Close_Segment();
  theView = std::make_unique<zvbench::QuietView>(theModel.get(), nullptr, "null", "handles");
  theView->Init();
  theView->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2.5f, 2.5f, "perspective");
  // This needs both the sphere's segment key and the initialised view, so it comes last.
  ZUtilityGeomHandle::SetupManipulator(object, theView.get(), nullptr, true, true, true, true, true, true);
  return theView.get();
}

void BM_HoverWithManipulatorOnMillionTriangles(benchmark::State& state) {
  ZBaseView* view = sphereView();
  ZOpMoveHandle op(view);
  ZEventInfo e(view);
  e.SetWindowPos(10, ZPoint(0.3f, 0.2f, 0), 0);
  op.OnNoButtonDownAndMove(e);  // warm: the picking index is built
  float x = -0.4f;
  for (auto _ : state) {
    e.SetWindowPos(10, ZPoint(x, 0.02f, 0), 0);
    benchmark::DoNotOptimize(op.OnNoButtonDownAndMove(e));
    // The pointer sweeps from -0.4 to just past 0.4 in steps of 0.01 and then starts over, so
    // successive moves land on different positions.
    x = x > 0.4f ? -0.4f : x + 0.01f;
  }
}
BENCHMARK(BM_HoverWithManipulatorOnMillionTriangles)->Unit(benchmark::kMillisecond);

void BM_BruteForceRayOnMillionTriangles(benchmark::State& state) {
  const Model& m = model();
  // The ray starts at the camera position of the hover scene and crosses the plane z = 0 at (0.25,
  // 0.02) after five direction lengths.
  const float o[3] = {0, 0, 5}, d[3] = {0.05f, 0.004f, -1};
  for (auto _ : state) benchmark::DoNotOptimize(zvbench::BruteForceRay(o, d, m.points.data(), m.triangles));
}
BENCHMARK(BM_BruteForceRayOnMillionTriangles)->Unit(benchmark::kMillisecond);

// A model of n segments in groups of 100, one manipulated object per group, cleared through the view.
void BM_ClearAllHandles(benchmark::State& state) {
  // The returned view is not used; the call makes sure the shared database exists before this
  // model and view are created.
  sphereView();
  const int n = static_cast<int>(state.range(0));
  ZBaseModel model;
  model.Init();
  zvbench::QuietView view(&model, nullptr, "null", "clear");
  view.Init();
  ZC_Open_Segment_By_Key(model.GetModelKey());
  std::vector<long> groups;
  // A group is one parent and 99 children, 100 segments in all, so n = 10000 gives 100 groups.
  // Only the parents' keys are kept, since handles go on them alone.
  for (int g = 0; g < n / 100; ++g) {
    groups.push_back(ZC_Open_Segment(""));
    for (int i = 0; i < 99; ++i) {
      ZC_Open_Segment("");
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  ZUtilityGeomHandle h;
  for (auto _ : state) {
    // Clearing removes the handles, so each iteration must insert them again, with the timer
    // stopped to leave only the clearing measured.
    state.PauseTiming();
    for (long g : groups) {
      ZC_Open_Segment_By_Key(g);
      h.Insert(ZPoint(0, 0, 0), false, 1);
      ZC_Close_Segment();
    }
    state.ResumeTiming();
    ZUtilityGeomHandle::ClearAllHandles(&view);
  }
  // The complexity fit is against the number of segments; the number of handles is n / 100.
  state.SetComplexityN(n);
}
BENCHMARK(BM_ClearAllHandles)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Released in the reverse of their creation order, view, model, database, and before static
  // destruction begins.
  theView.reset();
  theModel.reset();
  theDb.reset();
  benchmark::Shutdown();
  return 0;
}
