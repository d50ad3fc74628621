// The graphics system's core at scale: building a large tree, a net query deep in it, and a contents
// search over a million items.
#include "zelvar/zc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kParents = 1000;
constexpr int kChildren = 1000;

// 1,000,000 segments (a thousand parents of a thousand children), each with a colour.
void BM_CreateMillionSegmentsWithAColour(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ZC_Reset_System();
    state.ResumeTiming();
    char name[32];
    ZC_Open_Segment("/bench");
    for (int p = 0; p < kParents; ++p) {
      std::snprintf(name, sizeof name, "p%d", p);
      ZC_Open_Segment(name);
      for (int c = 0; c < kChildren; ++c) {
        std::snprintf(name, sizeof name, "c%d", c);
        ZC_Open_Segment(name);
        ZC_Set_Color("faces = red");
        ZC_Close_Segment();
      }
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  state.SetItemsProcessed(state.iterations() * kParents * kChildren);
  ZC_Reset_System();
}
BENCHMARK(BM_CreateMillionSegmentsWithAColour)->Unit(benchmark::kMillisecond)->Iterations(1);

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

}  // namespace

BENCHMARK_MAIN();
