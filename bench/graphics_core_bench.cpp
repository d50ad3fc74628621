// The graphics system's core at scale: building a large tree, a net query deep in it, and a contents
// search over a million items.
#include "image_driver.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kParents = 1000;
constexpr int kChildren = 1000;

// `count` segments with a colour each, under /bench in parents of a thousand children.
void buildColouredSegments(int count) {
  char name[32];
  ZC_Open_Segment("/bench");
  for (int p = 0; p * kChildren < count; ++p) {
    std::snprintf(name, sizeof name, "p%d", p);
    ZC_Open_Segment(name);
    for (int c = 0; c < kChildren && p * kChildren + c < count; ++c) {
      std::snprintf(name, sizeof name, "c%d", c);
      ZC_Open_Segment(name);
      ZC_Set_Color("faces = red");
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
}

// 1,000,000 segments (a thousand parents of a thousand children), each with a colour.
void BM_CreateMillionSegmentsWithAColour(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ZC_Reset_System();
    state.ResumeTiming();
    buildColouredSegments(kParents * kChildren);
  }
  state.SetItemsProcessed(state.iterations() * kParents * kChildren);
  ZC_Reset_System();
}
BENCHMARK(BM_CreateMillionSegmentsWithAColour)->Unit(benchmark::kMillisecond)->Iterations(1);

// Heap bytes in use, for memory per segment beside the peer. The heap counts the small-object arena's
// slabs as in use however full they are: of those, only the arena's live objects count.
double heapInUse() {
  long arenaInUse = 0, arenaHeld = 0;
  ZCX_Show_Small_Object_Memory(&arenaInUse, &arenaHeld);
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) - static_cast<double>(arenaHeld) +
         static_cast<double>(arenaInUse);
}

// N segments with one colour each (parents of a thousand children), the time and heap per segment:
// the cost per segment should not grow with N.
void BM_SegmentsWithAColour(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ZC_Reset_System();
    const double before = heapInUse();
    state.ResumeTiming();
    buildColouredSegments(count);
    state.PauseTiming();
    bytes = heapInUse() - before;
    ZC_Reset_System();
    state.ResumeTiming();
  }
  state.counters["ns_per_segment"] =
      benchmark::Counter(static_cast<double>(count) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_segment"] = bytes / count;
}
BENCHMARK(BM_SegmentsWithAColour)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The peer: a plain tree of named nodes with their attributes in a hash map of texts, the child
// looked up by name as the open calls do.
struct PlainNode {
  std::string name;
  std::vector<std::unique_ptr<PlainNode>> children;
  std::unordered_map<std::string, PlainNode*> byName;
  std::unordered_map<std::string, std::string> attributes;
  PlainNode* open(const char* n) {
    auto it = byName.find(n);
    if (it != byName.end()) return it->second;
    children.push_back(std::make_unique<PlainNode>());
    children.back()->name = n;
    byName.emplace(n, children.back().get());
    return children.back().get();
  }
};

void BM_PeerPlainTreeWithMapAttributes(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double bytes = 0;
  for (auto _ : state) {
    const double before = heapInUse();
    auto root = std::make_unique<PlainNode>();
    char name[32];
    PlainNode* bench = root->open("bench");
    for (int p = 0; p * kChildren < count; ++p) {
      std::snprintf(name, sizeof name, "p%d", p);
      PlainNode* parent = bench->open(name);
      for (int c = 0; c < kChildren && p * kChildren + c < count; ++c) {
        std::snprintf(name, sizeof name, "c%d", c);
        parent->open(name)->attributes["color"] = "faces = red";
      }
    }
    state.PauseTiming();
    bytes = heapInUse() - before;
    state.ResumeTiming();
    root.reset();
  }
  state.counters["ns_per_segment"] =
      benchmark::Counter(static_cast<double>(count) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_segment"] = bytes / count;
}
BENCHMARK(BM_PeerPlainTreeWithMapAttributes)
    ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A scene 10,000 segments deep (as a file can make it), a square at the bottom: built, drawn once
// into an image, bounded, picked and deleted.
void BM_DeepTreeDrawBoundPickDelete(benchmark::State& state) {
  constexpr int kDepth = 10000;
  for (auto _ : state) {
    ZC_Reset_System();
    bindImageDriver("deep", 64, 48);
    ZC_Open_Segment("/driver/image/deep");
    const ZC_KEY top = ZC_Open_Segment("deep");
    for (int i = 1; i < kDepth; ++i) ZC_Open_Segment("l");
    const float pts[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Insert_Shell(4, pts, 5, faces);
    for (int i = 0; i < kDepth; ++i) ZC_Close_Segment();
    ZC_Update_One_Display("/driver/image/deep");
    float lo[3], hi[3];
    ZC_Compute_Circumcuboid_By_Key(top, lo, hi);
    benchmark::DoNotOptimize(ZC_Compute_Selection(".", "", "v", 0, 0));
    ZC_Close_Segment();
    ZC_Delete_By_Key(top);
  }
  ZC_Reset_System();
}
BENCHMARK(BM_DeepTreeDrawBoundPickDelete)->Unit(benchmark::kMillisecond)->Iterations(1);

// One segment of N polylines drawn into an image, with and without a style beside them: a drawing
// that looked through all of a segment's children for styles at every item grew as N squared.
void BM_DrawSegmentOfPolylines(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ZC_Reset_System();
  bindImageDriver("lines", 800, 600);
  ZC_Open_Segment("/bench/style");
  ZC_Set_Color("lines = blue");
  ZC_Close_Segment();
  ZC_Open_Segment("/driver/image/lines");
  ZC_Open_Segment("layer");
  if (state.range(1)) ZC_Style_Segment("/bench/style");
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>(i % 1000) / 500.0f - 1.0f, y = static_cast<float>(i / 1000) / 100.0f - 0.5f;
    const float p[9] = {x, y, 0, x + 0.01f, y + 0.01f, 0, x + 0.02f, y, 0};
    ZC_Insert_Polyline(3, p);
  }
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Update_One_Display("/driver/image/lines");
  for (auto _ : state) {
    ZC_Open_Segment("/driver/image/lines");
    ZC_Set_Color("windows = white");  // a change, so that the update draws again
    ZC_Close_Segment();
    ZC_Update_One_Display("/driver/image/lines");
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetLabel(state.range(1) ? "styled" : "plain");
  ZC_Reset_System();
}
BENCHMARK(BM_DrawSegmentOfPolylines)
    ->Args({10000, 0})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

// The net colour at the bottom of 20 nested segments, each setting part of it (count 0: the open
// segment and its owners).
void BM_NetColorAtDepth20(benchmark::State& state) {
  ZC_Reset_System();
  ZC_Open_Segment("/bench");
  for (int i = 0; i < 20; ++i) {
    ZC_Open_Segment(("l" + std::to_string(i)).c_str());
    ZC_Set_Color(i % 2 ? "faces = red" : "lines = blue, edges = green");
  }
  char text[4096];
  for (auto _ : state) {
    ZC_PShow_Net_Color(0, nullptr, text);
    benchmark::DoNotOptimize(text[0]);
  }
  for (int i = 0; i <= 20; ++i) ZC_Close_Segment();
  ZC_Reset_System();
}
BENCHMARK(BM_NetColorAtDepth20)->Unit(benchmark::kMicrosecond);

// The peer of the net query: the same 20 levels as a chain of hash maps of attribute texts, each
// looked up for its colour texts root first and merged into one text per target.
void BM_PeerMapChainAtDepth20(benchmark::State& state) {
  std::vector<std::unordered_map<std::string, std::string>> chain(21);
  for (int i = 0; i < 20; ++i) {
    auto& level = chain[static_cast<size_t>(i) + 1];
    if (i % 2) {
      level["color faces"] = "red";
    } else {
      level["color lines"] = "blue";
      level["color edges"] = "green";
    }
  }
  static const char* const kTargets[] = {"color faces", "color lines", "color edges", "color markers",
                                         "color text", "color windows"};
  std::string text;
  for (auto _ : state) {
    std::string net[6];
    for (const auto& level : chain)
      for (int t = 0; t < 6; ++t) {
        auto it = level.find(kTargets[t]);
        if (it != level.end()) net[t] = it->second;
      }
    text.clear();
    for (int t = 0; t < 6; ++t)
      if (!net[t].empty()) text += std::string(kTargets[t] + 6) + "=" + net[t] + ",";
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_PeerMapChainAtDepth20)->Unit(benchmark::kMicrosecond);

// A contents search over 1,000,000 markers in a thousand segments, read to the end.
void BM_ContentsSearchOverMillionItems(benchmark::State& state) {
  ZC_Reset_System();
  char name[32];
  ZC_Open_Segment("/bench");
  for (int p = 0; p < kParents; ++p) {
    std::snprintf(name, sizeof name, "p%d", p);
    ZC_Open_Segment(name);
    for (int c = 0; c < kChildren; ++c) ZC_Insert_Marker(static_cast<float>(c), 0, 0);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  long found = 0;
  for (auto _ : state) {
    ZC_Begin_Contents_Search("/bench/...", "markers");
    char type[32];
    ZC_KEY key;
    while (ZC_Find_Contents(type, &key)) ++found;
    ZC_End_Contents_Search();
  }
  state.SetItemsProcessed(found);
  ZC_Reset_System();
}
BENCHMARK(BM_ContentsSearchOverMillionItems)->Unit(benchmark::kMillisecond)->Iterations(3);

// A segment search that climbs back after every wildcard step, over 400 top-level segments with a
// child each: "*/.." leads every segment to the same owner, four times over. Goal: under 1 s.
void BM_SegmentSearchWithFourStarDotDotSteps(benchmark::State& state) {
  ZC_Reset_System();
  char name[32];
  for (int p = 0; p < 400; ++p) {
    std::snprintf(name, sizeof name, "/s%d/c", p);
    ZC_Create_Segment(name);
  }
  long found = 0;
  for (auto _ : state) {
    ZC_Begin_Segment_Search("/*/../*/../*/../*/../*");
    char path[64];
    while (ZC_Find_Segment(path)) ++found;
    ZC_End_Segment_Search();
  }
  state.SetItemsProcessed(found);
  ZC_Reset_System();
}
BENCHMARK(BM_SegmentSearchWithFourStarDotDotSteps)->Unit(benchmark::kMillisecond);

// What a scene reader does for each small node: a segment (anonymous, or named and found again by
// path), a colour by value, a modelling matrix, a heuristic and an eight-point box shell; 10,000 of
// them under one owner.
void BM_SmallNodeSegments(benchmark::State& state) {
  const bool named = state.range(0) != 0;
  static const float kPoints[24] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  static const int kFaces[30] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4,
                                 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
  ZC_Reset_System();
  char name[32];
  double bytes = 0;
  for (auto _ : state) {
    const double before = heapInUse();
    const long model = ZC_Open_Segment("/model");
    for (int i = 0; i < 10000; ++i) {
      if (named) {
        std::snprintf(name, sizeof name, "node %d", i);
        ZC_Create_Segment(name);
        ZC_Open_Segment(name);
      } else {
        ZC_Open_Segment("");
      }
      ZC_Set_Color_By_Value("geometry", "RGB", 0.8f, 0.2f * static_cast<float>(i % 5), 0.1f);
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(i), 2, 3, 1};
      ZC_Set_Modelling_Matrix(m);
      ZC_Set_Heuristics("polygon handedness=right");
      ZC_Insert_Shell(8, kPoints, 30, kFaces);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    state.PauseTiming();
    bytes = heapInUse() - before;
    ZC_Delete_By_Key(model);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["bytes_per_node"] = bytes / 10000;
  ZC_Reset_System();
}
BENCHMARK(BM_SmallNodeSegments)->ArgName("named")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
