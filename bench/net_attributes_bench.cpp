// Net attribute queries along key paths of growing depth: the cost should grow linearly with the
// number of segments on the chain (each query walks the chain once, root first).
#include "zelvar/zc.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// A shell under DEPTH nested segments, each with a colour, heuristics and a user option; the path
// ends at the shell. Rebuilt for every depth.
std::vector<ZC_KEY> buildNested(int depth) {
  ZC_Reset_System();
  std::vector<ZC_KEY> path;
  ZC_Open_Segment("/bench");
  for (int i = 0; i < depth; ++i) {
    ZC_Open_Segment(("l" + std::to_string(i)).c_str());
    ZC_Set_Color(i % 2 ? "faces = red" : "lines = blue, faces = (transmission = grey)");
    ZC_Set_Heuristics(i % 3 ? "quick moves" : "culling = (maximum extent = 5)");
    ZC_Set_User_Options(("level = " + std::to_string(i)).c_str());
  }
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  const int faces[] = {3, 0, 1, 2};
  path.push_back(ZC_Insert_Shell(3, pts, 4, faces));
  for (int i = 0; i <= depth; ++i) ZC_Close_Segment();
  path.push_back(-1);
  return path;
}

// The same depth reached through a chain of includes, each level including the one before.
std::vector<ZC_KEY> buildIncluded(int depth) {
  ZC_Reset_System();
  ZC_KEY target = ZC_Open_Segment("/include library/model");
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  const int faces[] = {3, 0, 1, 2};
  std::vector<ZC_KEY> path{ZC_Insert_Shell(3, pts, 4, faces)};
  ZC_Close_Segment();
  for (int i = 0; i < depth; ++i) {
    ZC_KEY level = ZC_Open_Segment(("/scene/level" + std::to_string(i)).c_str());
    ZC_Set_Color("faces = green");
    path.push_back(ZC_Include_Segment_By_Key(target));
    ZC_Close_Segment();
    target = level;
  }
  path.push_back(-1);
  return path;
}

void BM_NetColourNested(benchmark::State& state) {
  std::vector<ZC_KEY> path = buildNested(static_cast<int>(state.range(0)));
  char buf[4096];
  for (auto _ : state) {
    ZC_PShow_One_Net_Color(2, path.data(), "faces", buf);
    benchmark::DoNotOptimize(buf);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NetColourNested)->Arg(5)->Arg(20)->Arg(80)->Arg(320)->Complexity();

void BM_NetHeuristicNested(benchmark::State& state) {
  std::vector<ZC_KEY> path = buildNested(static_cast<int>(state.range(0)));
  char buf[4096];
  for (auto _ : state) {
    ZC_PShow_One_Net_Heuristic(2, path.data(), "culling = maximum extent", buf);
    benchmark::DoNotOptimize(buf);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NetHeuristicNested)->Arg(5)->Arg(20)->Arg(80)->Arg(320)->Complexity();

void BM_NetUserOptionNested(benchmark::State& state) {
  std::vector<ZC_KEY> path = buildNested(static_cast<int>(state.range(0)));
  char buf[4096];
  for (auto _ : state) {
    ZC_PShow_One_Net_User_Option(2, path.data(), "level", buf);
    benchmark::DoNotOptimize(buf);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NetUserOptionNested)->Arg(5)->Arg(20)->Arg(80)->Arg(320)->Complexity();

void BM_NetColourThroughIncludes(benchmark::State& state) {
  std::vector<ZC_KEY> path = buildIncluded(static_cast<int>(state.range(0)));
  char buf[4096];
  for (auto _ : state) {
    ZC_PShow_One_Net_Color(static_cast<int>(path.size()), path.data(), "faces", buf);
    benchmark::DoNotOptimize(buf);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NetColourThroughIncludes)->Arg(5)->Arg(20)->Arg(80)->Arg(320)->Complexity();

// A conditions attribute of n names set on a segment (as a reader sets it: one text), then the net of a
// shell below it under a conditional style of the last name, as a draw works it out: linear in n.
void BM_ConditionsOfManyNames(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string names;
  for (int i = 0; i < n; ++i) names += (i ? ",c" : "c") + std::to_string(i);
  const std::string last = "c" + std::to_string(n - 1);
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  const int faces[] = {3, 0, 1, 2};
  char buf[4096];
  for (auto _ : state) {
    ZC_Reset_System();
    const ZC_KEY red = ZC_Open_Segment("/style library/red");
    ZC_Set_Color("faces = red");
    ZC_Close_Segment();
    ZC_Open_Segment("/scene");
    ZC_Set_Conditions(names.c_str());
    ZC_Conditional_Style_By_Key(red, last.c_str());
    const ZC_KEY path[] = {ZC_Insert_Shell(3, pts, 4, faces), -1};
    ZC_Close_Segment();
    ZC_PShow_One_Net_Color(2, path, "faces", buf);
    benchmark::DoNotOptimize(buf);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ConditionsOfManyNames)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
