// Playback cost: one timeline evaluation; one tick of a model with many matrix animations (200
// segments, 50 keyframes each), as the behaviour manager runs it on every timer tick; one tick of
// 1,000 segments moved and turned by position and quaternion animations beside setting the same
// matrices directly; a vertex morph of a large shell beside one edit of its points.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZBhvUtility.h"
#include "core/ZBaseModel.h"
#include "core/ZDB.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLTag.h"
#include "zelvar/zc.h"

namespace {

// Each benchmark builds its data before the timed loop, so that only the repeated operation is
// measured. The scene benchmarks reset the graphics system at both ends; where a model is used, an
// inner block ends its life before the closing reset, while the database object lives on until
// after it. The document benchmarks share DocumentFixture, which fills a model with animations and
// serializes it once: that text is the input of the reading runs and the byte count behind all
// four rates. The floors do comparable work without the animation classes, so the difference is
// what those classes cost.
void BM_TimelineEvaluate(benchmark::State& state) {
  ZBhvAnimation animation("a", nullptr);
  auto* timeline = new ZBhvTimeline(&animation);
  animation.SetTimeline(timeline);
  // Keyframes stand 10 ticks apart from 0, so 16 of them end at tick 150.
  for (int i = 0; i < state.range(0); ++i) timeline->AddKeyframe(i * 10);
  float t = 0;
  const float last = static_cast<float>(timeline->GetLastTick());
  for (auto _ : state) {
    int index;
    float fraction;
    benchmark::DoNotOptimize(timeline->Evaluate(t, index, fraction));
    t += 7.3f;
    // Subtracting the length instead of returning to 0 shifts the phase of each pass: with 16
    // keyframes, 153.3 becomes 3.3, so later passes ask for other fractions than the first.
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
        // Elements 12 and 13 are the translation: segment s stays at y = s and moves one unit in x
        // per keyframe.
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(k), float(s), 0, 1};
        ZBhvUtility::AddMatrixKeyframe(&model, a, k * 10, m);
      }
    }
    ZBhvBehaviorManager* manager = model.GetBhvBehaviorManager();
    float t = 0;
    for (auto _ : state) {
      // Scheduling is part of the measured tick here, whereas BM_TickPositionAndRotation schedules
      // once before its loop.
      manager->ScheduleAllAnimations(true);
      manager->ExecuteAnimations(t, -1);
      t += 3.7f;
      // The 50th keyframe lies at tick 490. From 488.4 the next step would give 492.1, so t starts
      // again at 0 and no tick runs past the end.
      if (t > 490) t = 0;
    }
    state.SetItemsProcessed(state.iterations() * segments);
  }
  ZC_Reset_System();
}
BENCHMARK(BM_ExecuteMatrixAnimations)->Arg(200)->Unit(benchmark::kMicrosecond);

// 1,000 segments, each with a "Pos" and a "QuatRot" animation of two keyframes.
void BM_TickPositionAndRotation(benchmark::State& state) {
  ZC_Reset_System();
  ZDB db;
  db.Init();
  {
    ZBaseModel model;
    model.Init();
    ZBhvBehaviorManager* manager = model.GetBhvBehaviorManager();
    const int segments = static_cast<int>(state.range(0));
    for (int s = 0; s < segments; ++s) {
      char name[32], target[64];
      snprintf(name, sizeof name, "%d", s);
      snprintf(target, sizeof target, "SPATH:MODEL/part%d", s);
      manager->AddAnimation(name, target, nullptr);
      // The animation must exist under this name first, as the keyframe calls find it by name.
      // Position runs from x = 0 to x = 10 over 1000 ticks, with y fixed at s.
      manager->AddPositionKeyframe(name, 0, ZPoint(0, float(s), 0), true);
      manager->AddPositionKeyframe(name, 1000, ZPoint(10, float(s), 0), true);
      // The two quaternions are a quarter turn apart, the same pair that BM_SetMatricesDirectly
      // interpolates.
      manager->AddQuatSquadKeyframe(name, 0, ZQuat(0, 0, 0, 1), false);
      manager->AddQuatSquadKeyframe(name, 1000, ZQuat(0, 0, 0.70710678f, 0.70710678f), false);
    }
    manager->ScheduleAllAnimations(true);
    float t = 0;
    for (auto _ : state) {
      manager->ExecuteAnimations(t, -1);
      t += 3.7f;
      // The restart comes before the last keyframe at 1000, so every tick falls between the two
      // keyframes.
      if (t > 990) t = 0;
    }
    state.SetItemsProcessed(state.iterations() * segments);
  }
  ZC_Reset_System();
}
BENCHMARK(BM_TickPositionAndRotation)->Arg(1000)->Unit(benchmark::kMillisecond);

// The floor: the same 1,000 modelling matrices set directly.
void BM_SetMatricesDirectly(benchmark::State& state) {
  ZC_Reset_System();
  const int segments = static_cast<int>(state.range(0));
  std::vector<long> keys;
  for (int s = 0; s < segments; ++s) {
    char path[64];
    snprintf(path, sizeof path, "/model/part%d", s);
    // Keys are collected up front so that the timed loop opens segments by key and builds no path
    // strings.
    keys.push_back(ZC_Create_Segment(path));
  }
  float t = 0;
  for (auto _ : state) {
    // This follows the animated motion: at t = 500 the turn is half done and x, set below as t /
    // 100, is 5. All segments turn alike, so one interpolation per tick serves them all.
    const ZQuat q = ZQuat::Qslerp(ZQuat(0, 0, 0, 1), ZQuat(0, 0, 0.70710678f, 0.70710678f), t / 1000);
    float m[16];
    q.ToMatrix(m);
    for (int s = 0; s < segments; ++s) {
      // Only the translation differs between segments; the rotation part of m is reused as it
      // stands.
      m[12] = t / 100;
      m[13] = float(s);
      ZC_Open_Segment_By_Key(keys[s]);
      ZC_Set_Modelling_Matrix(m);
      ZC_Close_Segment();
    }
    t += 3.7f;
    if (t > 990) t = 0;
  }
  state.SetItemsProcessed(state.iterations() * segments);
  ZC_Reset_System();
}
BENCHMARK(BM_SetMatricesDirectly)->Arg(1000)->Unit(benchmark::kMillisecond);

// Lays n points in rows of 1000 at height z: point 2500 is (500, 2, z). Two grids of the same n
// therefore differ in z alone, in every point.
std::vector<float> grid(int n, float z) {
  std::vector<float> p(3 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    p[3 * i] = float(i % 1000);
    p[3 * i + 1] = float(i / 1000);
    p[3 * i + 2] = z;
  }
  return p;
}

// One tick of a vertex morph of an n-point shell between two arrays.
void BM_VertexMorphTick(benchmark::State& state) {
  ZC_Reset_System();
  ZDB db;
  db.Init();
  {
    ZBaseModel model;
    model.Init();
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = grid(n, 0), b = grid(n, 1);
    ZC_Open_Segment_By_Key(model.GetModelKey());
    ZC_Open_Segment("mesh");
    // One triangle on the first three points is enough, since the work measured grows with the
    // points; n must be at least 3.
    const int face[4] = {3, 0, 1, 2};
    ZC_Insert_Shell(n, a.data(), 4, face);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZBhvBehaviorManager* manager = model.GetBhvBehaviorManager();
    manager->AddAnimation("m", "SPATH:MODEL/mesh", nullptr);
    manager->AddVertexMorphInterpolator("m", 0, "0", false);
    // The pointer returned for the second keyframe is kept, because the loop drives this
    // interpolator itself. The cast is unchecked and relies on the call returning a vertex morph.
    auto* morph = static_cast<ZBhvInterpolatorVertexMorph*>(manager->AddVertexMorphInterpolator("m", 10, "1", false));
    morph->AddMorphData(a.data(), n, &model, -1);
    morph->AddMorphData(b.data(), n, &model, -1);
    float f = 0;
    for (auto _ : state) {
      // Called directly, so neither the timeline nor the scheduling is in the figure. The fraction
      // changes on every call, so no tick repeats the positions just set.
      morph->Interpolate(0, f);
      f = f > 0.9f ? 0 : f + 0.1f;
    }
    state.SetItemsProcessed(state.iterations() * n);
  }
  ZC_Reset_System();
}
BENCHMARK(BM_VertexMorphTick)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The floor: one edit of the same points.
void BM_EditShellPoints(benchmark::State& state) {
  ZC_Reset_System();
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> a = grid(n, 0), b = grid(n, 1);
  ZC_Open_Segment("/mesh");
  const int face[4] = {3, 0, 1, 2};
  const long shell = ZC_Insert_Shell(n, a.data(), 4, face);
  ZC_Close_Segment();
  bool flip = false;
  for (auto _ : state) {
    // All n points are replaced by n others, so the count stays the same. The shell was made from
    // a, so the first edit writes b, and the alternation makes each edit change every z.
    ZC_Edit_Shell_Points(shell, 0, n, n, flip ? a.data() : b.data());
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * n);
  ZC_Reset_System();
}
BENCHMARK(BM_EditShellPoints)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ---- the animation document: n animations of n position keyframes (n = 1000: about 50 MB) --------------

struct DocumentFixture {
  // Declared before the model, so it is destroyed after it.
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::string text;
  explicit DocumentFixture(int n) {
    ZC_Reset_System();
    db = std::make_unique<ZDB>();
    db->Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    ZBhvBehaviorManager* m = model->GetBhvBehaviorManager();
    char name[32];
    for (int a = 0; a < n; ++a) {
      std::snprintf(name, sizeof name, "a%d", a);
      auto* animation = new ZBhvAnimation(name, m);
      auto* timeline = new ZBhvTimeline(animation);
      auto* pos = new ZBhvInterpolatorPosition(animation);
      for (int k = 0; k < n; ++k) {
        // Tick k and the k-th position are added in the same step, which keeps the timeline and
        // the interpolator parallel.
        timeline->AddKeyframe(k);
        pos->InsertLinear(ZPoint(k * 0.5f, a * 0.25f, 1.125f), k);
      }
      animation->SetTimeline(timeline);
      animation->AddInterpolator(pos);
      animation->SetTargetByPath("SPATH:MODEL/part");
      // The animation is handed to the manager once its timeline, interpolator and target are in
      // place.
      m->AddAnimation(animation);
    }
    ZUtilityXMLGenerator generator;
    m->Serialize(&generator);
    // Finalize comes before the buffer is read, here and in the timed runs.
    generator.Finalize();
    text = generator.GetBuffer();
  }
};

void BM_AnimationDocumentWrite(benchmark::State& state) {
  DocumentFixture f(static_cast<int>(state.range(0)));
  auto write = [&] {
    // A fresh generator for each run, so every run builds the whole document from an empty one.
    ZUtilityXMLGenerator generator;
    f.model->GetBhvBehaviorManager()->Serialize(&generator);
    generator.Finalize();
    benchmark::DoNotOptimize(generator.GetBufferSize());
  };
  write();  // every document bench runs once untimed: all four then start from a heap in the same state
  for (auto _ : state) write();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_AnimationDocumentWrite)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_AnimationDocumentRead(benchmark::State& state) {
  DocumentFixture f(static_cast<int>(state.range(0)));
  // Each run reads the text into the fixture's own model, which already holds the animations it
  // was written from.
  auto read = [&] { benchmark::DoNotOptimize(ZBhvBehaviorManager::ProcessXMLData(f.model.get(), f.text.c_str())); };
  read();
  for (auto _ : state) read();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_AnimationDocumentRead)->Arg(1000)->Unit(benchmark::kMillisecond);

// The floor: the parser alone on the same text, every list item visited.
void* visitItems(ZUtilityXMLTag* tag, bool open, void* user) {
  // The callback also comes with open false; returning then keeps an element's items from being
  // visited for that call too.
  if (!open) return nullptr;
  tag->StartListItemsQuery();
  char* item;
  while (tag->GetNextListItem(&item)) ++*static_cast<long*>(user);
  return nullptr;
}

void BM_AnimationDocumentParseFloor(benchmark::State& state) {
  DocumentFixture f(static_cast<int>(state.range(0)));
  auto parse = [&] {
    // The count is local to one parse and reaches visitItems through the user pointer, so each run
    // starts from 0.
    long items = 0;
    ZUtilityXMLParser parser;
    parser.SetupParseBuffer(f.text.c_str());
    for (const char* tag : {"Animdef", "Animation", "Timeline", "PosInterpolator", "TargetObject"})
      parser.SetTagCallback(tag, &visitItems, &items);
    benchmark::DoNotOptimize(parser.ProcessXMLData());
    benchmark::DoNotOptimize(items);
  };
  parse();
  for (auto _ : state) parse();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_AnimationDocumentParseFloor)->Arg(1000)->Unit(benchmark::kMillisecond);

// The floor: the generator alone writing the same elements from ready item texts.
void BM_AnimationDocumentGenerateFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Only the size of its text is used below, but building it also gives this benchmark the same
  // heap history as the other three.
  DocumentFixture f(n);
  std::vector<std::string> ticks, keys;
  char text[128];
  for (int k = 0; k < n; ++k) {
    std::snprintf(text, sizeof text, "%d", k);
    ticks.emplace_back(text);
    // Formatting is done once here and stays out of the timed part. For k = 2 the text is "[l
    // 1.000000 0.250000 1.125000]".
    std::snprintf(text, sizeof text, "[l %f %f %f]", k * 0.5, 0.25, 1.125);
    keys.emplace_back(text);
  }
  auto generate = [&] {
    ZUtilityXMLGenerator generator;
    ZUtilityXMLTag root;
    root.SetTagname("Animdef");
    // An open tag stays open for children until CloseTag, so the animations nest inside the root,
    // and the timeline and positions inside each animation. The closing calls must run from the
    // inside out.
    root.SetOpen(true);
    generator.AddTag(&root);
    for (int a = 0; a < n; ++a) {
      ZUtilityXMLTag animation;
      animation.SetTagname("Animation");
      animation.AddProperty("Target", "SPATH:MODEL/part", true);
      animation.AddProperty("Name", "a", true);
      animation.SetOpen(true);
      generator.AddTag(&animation);
      ZUtilityXMLTag timeline;
      timeline.SetTagname("Timeline");
      for (const std::string& t : ticks) timeline.AddListItem(t.c_str());
      generator.AddTag(&timeline);
      ZUtilityXMLTag pos;
      pos.SetTagname("PosInterpolator");
      for (const std::string& k : keys) pos.AddListItem(k.c_str());
      generator.AddTag(&pos);
      generator.CloseTag(&animation);
    }
    generator.CloseTag(&root);
    generator.Finalize();
    benchmark::DoNotOptimize(generator.GetBufferSize());
  };
  generate();
  for (auto _ : state) generate();
  // The rate uses the fixture's text size, not the slightly different size generated here, so the
  // four rates divide the same byte count and compare like times.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_AnimationDocumentGenerateFloor)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
