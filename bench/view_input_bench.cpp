// The view's camera interaction without drawing: one wheel-zoom step on a 1,000,000-triangle shell
// (the pick under the cursor and the camera set) beside a brute-force ray-triangle loop over the
// same triangles; the undo bookkeeping with 100,000 items in the history; one frame of an eased
// camera transition on the "null" driver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "BruteForceRay.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "core/ZEventListener.h"
#include "core/ZUndoManager.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "QuietView.h"

namespace {

using zvbench::QuietView;

struct Scene {
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
  std::vector<float> points;
  std::vector<int> triangles;  // three point indices each
};

unsigned char window;
Scene theScene;
std::unique_ptr<ZBaseView> theHistoryView, theEaseView;

// A 708 x 708 grid of quads (about 1,000,000 triangles) spanning -1..1 in x and y near z = 0.
Scene& scene() {
  Scene& s = theScene;
  if (s.view) return s;
  s.db = std::make_unique<ZDB>();
  s.db->Init();
  s.model = std::make_unique<ZBaseModel>();
  s.model->Init();
  const int n = 708;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      s.points.push_back(-1 + 2.0f * i / n);
      s.points.push_back(-1 + 2.0f * j / n);
      s.points.push_back(0.01f * ((i * 7 + j * 13) % 5));
    }
  std::vector<int> faces;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      faces.insert(faces.end(), {3, a, b, c, 3, a, c, d});
      s.triangles.insert(s.triangles.end(), {a, b, c, a, c, d});
    }
  ZC_Open_Segment_By_Key(s.model->GetModelKey());
  ZC_Insert_Shell(static_cast<int>(s.points.size() / 3), s.points.data(), static_cast<int>(faces.size()),
                  faces.data());
  ZC_Close_Segment();
  ZCX_Register_Window(&window, 800, 600);
  s.view = std::make_unique<QuietView>(s.model.get(), nullptr, "image", "bench", &window);
  s.view->Init();
  s.view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2.5f, 2.5f, "perspective");
  return s;
}

// Zooms in and out in turn about a point off the centre, so the camera stays in the same range.
void BM_WheelZoomStepOnAMillionTriangles(benchmark::State& state) {
  Scene& s = scene();
  ZEventInfo e(s.view.get());
  e.SetPoint(11, 500, 250, 0);
  int delta = 120;
  s.view->OnMouseWheel(e);  // the first pick builds the shell's triangle tree
  for (auto _ : state) {
    e.SetMouseWheelDelta(delta);
    benchmark::DoNotOptimize(s.view->OnMouseWheel(e));
    delta = -delta;
  }
  s.view->GetUndoManager()->Flush();
}
BENCHMARK(BM_WheelZoomStepOnAMillionTriangles)->Unit(benchmark::kMillisecond);

// The same pick done by testing the ray under the cursor against every triangle.
void BM_BruteForceRayOverTheSameTriangles(benchmark::State& state) {
  Scene& s = scene();
  ZEventInfo e(s.view.get());
  e.SetPoint(11, 500, 250, 0);
  ZPoint eye, far;
  ZC_Open_Segment_By_Key(s.view->GetSceneKey());
  const ZPoint nearWindow(e.GetMouseWindowPos().x, e.GetMouseWindowPos().y, 0.1f);
  const ZPoint farWindow(e.GetMouseWindowPos().x, e.GetMouseWindowPos().y, 1.0f);
  ZC_Compute_Coordinates(".", "outer window", &nearWindow.x, "world", &eye.x);
  ZC_Compute_Coordinates(".", "outer window", &farWindow.x, "world", &far.x);
  ZC_Close_Segment();
  const float o[3] = {eye.x, eye.y, eye.z};
  const float d[3] = {far.x - eye.x, far.y - eye.y, far.z - eye.z};
  const float* p = s.points.data();
  for (auto _ : state) benchmark::DoNotOptimize(zvbench::BruteForceRay(o, d, p, s.triangles));
}
BENCHMARK(BM_BruteForceRayOverTheSameTriangles)->Unit(benchmark::kMillisecond);

// A view with 100,000 camera steps in its history, alternating between two cameras.
ZBaseView* historyView() {
  std::unique_ptr<ZBaseView>& view = theHistoryView;
  if (view) return view.get();
  Scene& s = scene();
  view = std::make_unique<QuietView>(s.model.get(), nullptr, "null", "history");
  view->Init();
  ZUndoManager* undo = view->GetUndoManager();
  for (int i = 0; i < 100000; ++i) {
    view->SetCamera(ZPoint(0, 0, 5.0f + static_cast<float>(i % 2)), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2,
                    "perspective");
    undo->AddUndoItem(new ZUndoItemCamera(view.get()));
  }
  undo->Undo(50000, false, true);  // the current step in the middle
  return view.get();
}

void BM_PrepareForCameraChangeWith100000Steps(benchmark::State& state) {
  ZBaseView* view = historyView();
  ZCamera newest = *static_cast<ZUndoItemCamera*>(view->GetUndoManager()->FindNewest("ZUndoItemCamera"))->GetCamera();
  view->SetCamera(newest);  // equal to the newest step: nothing is added
  for (auto _ : state) view->PrepareForCameraChange();
}
BENCHMARK(BM_PrepareForCameraChangeWith100000Steps)->Unit(benchmark::kMicrosecond);

// Undo and Redo in turn, each timed on its own.
void undoOrRedo(benchmark::State& state, bool undoFirst) {
  ZUndoManager* undo = historyView()->GetUndoManager();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int n = undoFirst ? undo->Undo(1, false, true) : undo->Redo(1, false, true);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(n);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (undoFirst)
      undo->Redo(1, false, true);
    else
      undo->Undo(1, false, true);
  }
}
void BM_Undo1With100000Steps(benchmark::State& state) { undoOrRedo(state, true); }
void BM_Redo1With100000Steps(benchmark::State& state) { undoOrRedo(state, false); }
BENCHMARK(BM_Undo1With100000Steps)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redo1With100000Steps)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One frame of an eased camera transition on the "null" driver: the whole transition timed on the
// real clock, divided by its frames, while the transition itself runs on a clock that steps 1/100
// of its duration per reading.
double transitionClock = 0;
double transitionTick() { return transitionClock += 0.005; }

struct FrameCounter : ZUpdateListener {
  int frames = 0;
  int CameraChangedEvent(ZBaseView*) override { return ++frames, 0; }
};

void BM_EasedTransitionFrame(benchmark::State& state) {
  // One view for every run: made once, as a host makes its views.
  std::unique_ptr<ZBaseView>& ease = theEaseView;
  if (!ease) {
    ease = std::make_unique<ZBaseView>(scene().model.get(), nullptr, "null", "ease");
    ease->Init();
  }
  ZBaseView& view = *ease;
  FrameCounter counter;
  view.GetEventManager()->RegisterHandler(&counter, ZUpdateListenerType, 1);
  ZCX_Set_Time_Source(&transitionTick);
  bool forth = true;
  for (auto _ : state) {
    counter.frames = 0;
    const ZPoint from = forth ? ZPoint(0, 0, 5) : ZPoint(4, 1, 3), to = forth ? ZPoint(4, 1, 3) : ZPoint(0, 0, 5);
    const auto start = std::chrono::steady_clock::now();
    ZUtility::SmoothTransition(from, ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, to, ZPoint(0, 0.5f, 0),
                               ZPoint(0, 1, 0), 3, 3, &view);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count() / (counter.frames > 0 ? counter.frames : 1));
    forth = !forth;
  }
  ZCX_Set_Time_Source(nullptr);
  view.GetEventManager()->UnRegisterHandler(&counter);
}
BENCHMARK(BM_EasedTransitionFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// The views go before their model and the global object, while the graphics system still lives.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theEaseView.reset();
  theHistoryView.reset();
  theScene.view.reset();
  theScene.model.reset();
  theScene.db.reset();
  ZCX_Register_Window(&window, 0, 0);
  return 0;
}
