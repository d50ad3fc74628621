// Scene objects: one Shift+Ctrl mouse move of the edge and vertex highlight over a 1,000,000-triangle
// shell (pick, face outline, rebuilding the highlight segment) beside the bare point pick it starts
// with (the floor). The view's redraw is suppressed: the highlight, not the renderer, is measured.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "markup/ZEdgeVertexSelectionObject.h"
#include "zelvar/zc.h"

#include <benchmark/benchmark.h>

#include <memory>

#include "SphereModel.h"

namespace {

struct Scene {
  Scene() {
    ZC_Reset_System();
    db.Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "bench", nullptr);
    view->Init();
    view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2.5f, 2.5f, "perspective");
    view->SetSuppressUpdate(true);
    const Model& m = ::model();
    std::vector<int> faces;
    faces.reserve(m.triangles.size() / 3 * 4);
    for (size_t i = 0; i < m.triangles.size(); i += 3)
      faces.insert(faces.end(), {3, m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]});
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Open_Segment("sphere");
    ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(faces.size()),
                    faces.data());
    ZC_Close_Segment();
    ZC_Close_Segment();
    picker = std::make_unique<ZEdgeVertexSelectionObject>(view.get());
  }
  ~Scene() {
    picker.reset();
    view.reset();
    model.reset();
  }
  ZDB db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
  std::unique_ptr<ZEdgeVertexSelectionObject> picker;
};

const ZPoint kAt(0.13f, 0.21f, 0);

void BM_EdgeHighlightMove(benchmark::State& state) {
  Scene scene;
  ZEventInfo e(scene.view.get());
  e.SetWindowPos(10, kAt, 0x2 | 0x4);
  // The first move builds the pick caches; the floor's first pick does the same and is amortised.
  scene.picker->OnMouseMove(e);
  for (auto _ : state) benchmark::DoNotOptimize(scene.picker->OnMouseMove(e));
  if (!scene.picker->IsHighlighted()) state.SkipWithError("nothing highlighted");
}
BENCHMARK(BM_EdgeHighlightMove)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The pick alone, as the move makes it.
void BM_PointPickFloor(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    ZC_Open_Segment_By_Key(scene.view->GetViewKey());
    benchmark::DoNotOptimize(ZC_Compute_Selection(".", "./scene/overwrite", "v", kAt.x, kAt.y));
    ZC_Close_Segment();
  }
}
BENCHMARK(BM_PointPickFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
