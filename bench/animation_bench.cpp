// Playback cost: one timeline evaluation, and one tick of a model with many matrix animations
// (200 segments, 50 keyframes each), as the behaviour manager runs it on every timer tick.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZBhvUtility.h"
#include "core/ZBaseModel.h"
#include "core/ZDB.h"
#include "zelvar/zc.h"

namespace {

void BM_TimelineEvaluate(benchmark::State& state) {
  ZBhvAnimation animation("a", nullptr);
  auto* timeline = new ZBhvTimeline(&animation);
  animation.SetTimeline(timeline);
  for (int i = 0; i < state.range(0); ++i) timeline->AddKeyframe(i * 10);
  float t = 0;
  const float last = static_cast<float>(timeline->GetLastTick());
  for (auto _ : state) {
    int index;
    float fraction;
    benchmark::DoNotOptimize(timeline->Evaluate(t, index, fraction));
    t += 7.3f;
    if (t > last) t -= last;
  }
}
BENCHMARK(BM_TimelineEvaluate)->Arg(16)->Arg(1024);

void BM_ExecuteMatrixAnimations(benchmark::State& state) {
  ZC_Reset_System();
  ZDB db;
  db.Init();
  {
    ZBaseModel model;
    model.Init();
    const int segments = static_cast<int>(state.range(0));
    for (int s = 0; s < segments; ++s) {
      char name[32], target[64];
      snprintf(name, sizeof name, "%d", s);
      snprintf(target, sizeof target, "SPATH:MODEL/part%d", s);
      ZBhvAnimation* a = ZBhvUtility::AddAnimation(&model, name, target, nullptr);
      for (int k = 0; k < 50; ++k) {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(k), float(s), 0, 1};
        ZBhvUtility::AddMatrixKeyframe(&model, a, k * 10, m);
      }
    }
    ZBhvBehaviorManager* manager = model.GetBhvBehaviorManager();
    float t = 0;
    for (auto _ : state) {
      manager->ScheduleAllAnimations(true);
      manager->ExecuteAnimations(t, -1);
      t += 3.7f;
      if (t > 490) t = 0;
    }
    state.SetItemsProcessed(state.iterations() * segments);
  }
  ZC_Reset_System();
}
BENCHMARK(BM_ExecuteMatrixAnimations)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
