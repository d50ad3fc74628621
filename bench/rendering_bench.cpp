// Rendering services on a lit 1,000,000-triangle view: the antialiased update at 1280 × 1024 (a
// 2560 × 2048 offscreen frame and its averaging), the averaging alone beside memcpy over the same
// bytes, and the frame-rate controller's measured update beside the view's plain one. The peer for
// the antialiased update (Mesa's llvmpipe at 2560 × 2048) is in render_bench.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "rendering/ZConstantFrameRate.h"
#include "rendering/ZUtilityAntialiasing.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 1024;
// A frame takes 50 … 150 ms: shorter runs time a handful of frames.
constexpr double kMinSeconds = 3.0;
constexpr int kGrid = 707;  // 707 × 707 quads, two triangles each: 999,698 triangles

// A lit unit sphere of about a million triangles in the model, seen whole by a view on a host window.
struct FreshSystem {
  FreshSystem() { ZC_Reset_System(); }
};

struct Scene {
  Scene() {
    ZCX_Register_Window(&window, kWidth, kHeight);
    db.Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    const int n = kGrid + 1;
    std::vector<float> points;
    std::vector<int> faces;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double v = 3.14159265358979 * (i + 0.5) / n, u = 6.28318530717959 * j / kGrid;
        points.insert(points.end(),
                      {static_cast<float>(std::sin(v) * std::cos(u)), static_cast<float>(std::cos(v)),
                       static_cast<float>(std::sin(v) * std::sin(u))});
      }
    for (int i = 0; i < kGrid; ++i)
      for (int j = 0; j < kGrid; ++j) {
        const int a = i * n + j, b = a + 1, c = a + n, d = c + 1;
        faces.insert(faces.end(), {3, a, b, c, 3, b, d, c});
      }
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Set_Color("faces = (r=0.8 g=0.6 b=0.4)");
    ZC_Set_Visibility("edges = off, markers = off, vertices = off");
    ZC_Set_Heuristics("backplane cull");
    ZC_Insert_Shell(static_cast<int>(points.size() / 3), points.data(), static_cast<int>(faces.size()),
                    faces.data());
    ZC_Close_Segment();
    view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "bench", &window);
    view->Init();
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Set_Camera_By_Volume("orthographic", -1.42f, 1.42f, -1.14f, 1.14f);
    ZC_Insert_Distant_Light(1, 1, -1);
    ZC_Close_Segment();
    view->ForceUpdate();  // tessellates once
  }
  ~Scene() {
    view.reset();
    model.reset();
    ZCX_Register_Window(&window, 0, 0);
  }
  FreshSystem fresh;  // before the global object and the model
  unsigned char window = 0;
  ZDB db;
  std::unique_ptr<ZBaseModel> model;  // made after the global object is initialised
  std::unique_ptr<ZBaseView> view;
};

void BM_AntialiasedUpdate(benchmark::State& state) {
  Scene scene;
  // Builds the offscreen driver once; a refused picture would leave only the plain update timed.
  if (!scene.view->RenderAntialiasing()) {
    state.SkipWithError("no antialiased picture");
    return;
  }
  for (auto _ : state) scene.view->RenderAntialiasing();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AntialiasedUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

std::vector<unsigned char>& samples() {
  static std::vector<unsigned char> big = [] {
    std::vector<unsigned char> b(static_cast<size_t>(kWidth) * 2 * kHeight * 2 * 3);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    return b;
  }();
  return big;
}

void BM_Averaging(benchmark::State& state) {
  const std::vector<unsigned char>& big = samples();
  std::vector<unsigned char> picture(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    ZUtilityAntialiasing::AverageRows(big.data(), kWidth * 2, picture.data(), kWidth, 0, kHeight, 2);
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(big.size()));
}
BENCHMARK(BM_Averaging)->Unit(benchmark::kMillisecond);

// memcpy of the same supersampled bytes: the speed the averaging is held against.
void BM_MemcpySamples(benchmark::State& state) {
  const std::vector<unsigned char>& big = samples();
  std::vector<unsigned char> copy(big.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), big.data(), big.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(big.size()));
}
BENCHMARK(BM_MemcpySamples)->Unit(benchmark::kMillisecond);

// Both redraw the whole view each time: the plain update is told to, Watch rewrites its attributes.
void BM_PlainInternalUpdate(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    ZC_Control_Update_By_Key(scene.view->GetViewKey(), "redraw everything");
    scene.view->InternalUpdate();
  }
}
BENCHMARK(BM_PlainInternalUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

void BM_WatchAtFullDetail(benchmark::State& state) {
  Scene scene;
  ZConstFRSimpType* list[2] = {new ZFrNoSimp(0, 2), new ZFrExtent(0, 10)};
  ZConstantFrameRate controller(scene.view.get());
  // Every frame here is faster than the target, so the position stays at full detail. Under 3 per
  // second, starting alone counts as an emergency and drops the detail.
  controller.Init(5.0f, list, 2, 3);
  controller.Start();
  for (auto _ : state) {
    ZC_Control_Update_By_Key(scene.view->GetViewKey(), "redraw everything");
    controller.SetActivityType(3);
    controller.Watch();
  }
  // 1 is full detail; anything else times a simplified frame.
  state.counters["level"] = controller.GetDetailLevelNum();
  controller.Stop();
  controller.Shutdown();
  delete list[0];
  delete list[1];
}
BENCHMARK(BM_WatchAtFullDetail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

}  // namespace

BENCHMARK_MAIN();
