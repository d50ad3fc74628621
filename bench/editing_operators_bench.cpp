// The editing operators without drawing: one control-point drag event of the NURBS surface operator
// (vertex edit, surface rebuilt, message) for a B-spline surface of n = 4 at resolution 30 and a
// Chaikin surface of n = 7, on a "null"-driver view; and the peer's side, replays of
// "Z_MODIFY_CONTROL_POINT" on a surface of each type, reported as messages per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "core/ZSharedKey.h"
#include "operators/ZNurbsSurface.h"
#include "operators/ZOpCreateNurbs3D.h"
#include "zelvar/zc.h"

#include "QuietView.h"

namespace {

std::unique_ptr<ZDB> theDb;

struct Scene {
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
  long surface = -1;
};

void ignoreMessage(const char*, unsigned int, void* sent) { ++*static_cast<long*>(sent); }
long theSent = 0;

// A surface of the type in a model of its own, seen from above and in front on a "null" view.
std::unique_ptr<Scene> makeScene(ZSurfaceType type, int n, int resolution) {
  if (!theDb) {
    theDb = std::make_unique<ZDB>();
    theDb->Init();
  }
  auto s = std::make_unique<Scene>();
  s->model = std::make_unique<ZBaseModel>();
  s->model->Init();
  s->view = std::make_unique<zvbench::QuietView>(s->model.get(), nullptr, "null", "editing");
  s->view->Init();
  s->view->SetCamera(ZPoint(0, 6, 4), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 3, 3, "perspective");
  s->view->StartSharedKey();
  s->view->SetEmitMessageFunction(&ignoreMessage, &theSent);
  ZNurbsSurface surface;
  ZPoint at(0, 0, 0), axes[3] = {ZPoint(1, 0, 0), ZPoint(0, 1, 0), ZPoint(0, 0, 1)};
  ZC_Open_Segment_By_Key(s->model->GetModelKey());
  s->surface = surface.Init(&at, axes, n, n, 2, resolution, 2.0f / n, type);
  ZC_Close_Segment();
  s->view->GetSharedKey()->AssociateKey(s->surface);
  s->view->GetSharedKey()->AssociateKey(surface.GetSurfaceMeshKey());
  return s;
}

// The drag events of one control point, the corner one, which nothing covers from this side.
void dragEvent(benchmark::State& state, ZSurfaceType type, int n, int resolution) {
  std::unique_ptr<Scene> s = makeScene(type, n, resolution);
  ZBaseView* view = s->view.get();
  auto* selection = new ZSelectionSet(view);  // the view owns it
  view->SetSelection(selection);
  selection->Select(s->surface, 0, nullptr, false);
  {
    ZOpCreateNurbs3D op(view);
    if (op.GetSurfaceKey() != s->surface) {
      state.SkipWithError("the surface was not taken up");
      return;
    }
    ZPoint corner, window;
    op.GetSurface()->ShowVertex(0, corner);
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Compute_Coordinates(".", "world", &corner.x, "local window", &window.x);
    ZC_Close_Segment();
    ZEventInfo press(view);
    press.SetWindowPos(1, ZPoint(window.x, window.y, 0), 0x10);
    op.OnLButtonDown(press);
    if (ZOpCreateNurbs3D::GetSelectedIndex() != 0) {
      state.SkipWithError("the corner control point was not picked");
      return;
    }
    ZEventInfo moves[2] = {ZEventInfo(view), ZEventInfo(view)};
    moves[0].SetWindowPos(10, ZPoint(window.x + 0.05f, window.y, 0), 0x10);
    moves[1].SetWindowPos(10, ZPoint(window.x, window.y + 0.05f, 0), 0x10);
    const long sentBefore = theSent;
    int i = 0;
    for (auto _ : state) op.OnLButtonDownAndMove(moves[i++ & 1]);
    if (theSent - sentBefore != long(state.iterations())) state.SkipWithError("not one message per event");
    ZEventInfo release(view);
    op.OnLButtonUp(release);
  }
  s->view.reset();
}

void BM_DragBSplineN4Resolution30(benchmark::State& state) { dragEvent(state, ZSurfaceBSpline, 4, 30); }
BENCHMARK(BM_DragBSplineN4Resolution30)->Unit(benchmark::kMicrosecond);

void BM_DragChaikinN7(benchmark::State& state) { dragEvent(state, ZSurfaceChaikin, 7, 30); }
BENCHMARK(BM_DragChaikinN7)->Unit(benchmark::kMicrosecond);

// 10,000 replays per iteration, over every control point in turn.
void BM_ReplayModifyControlPoint(benchmark::State& state) {
  const ZSurfaceType type = ZSurfaceType(state.range(0));
  std::unique_ptr<Scene> s = makeScene(type, 4, 30);
  const long ident = s->view->GetSharedKey()->GetIdentFromKey(s->surface);
  std::vector<std::string> messages;
  for (int i = 0; i < 25; ++i) {
    char text[128];
    std::snprintf(text, sizeof text, "%ld %d %f %f %f", ident, i, 0.1 * i, 0.5, -0.1 * i);
    messages.push_back(text);
  }
  constexpr int kReplays = 10000;
  for (auto _ : state)
    for (int i = 0; i < kReplays; ++i) {
      const std::string& m = messages[size_t(i % 25)];
      ZOpCreateNurbs3D::ModifyControlPointFromMessage(m.c_str(), unsigned(m.size()), s->view.get());
    }
  state.counters["messages/s"] =
      benchmark::Counter(double(kReplays) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(type == ZSurfaceNurbs ? "type 0 (graphics system surface)"
                                       : type == ZSurfaceBSpline ? "type 1 (B-spline mesh)" : "Chaikin");
  s->view.reset();
}
BENCHMARK(BM_ReplayModifyControlPoint)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  theDb.reset();
  return 0;
}
