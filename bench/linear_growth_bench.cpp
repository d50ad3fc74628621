// Work that must grow linearly with its input, each at four sizes over two decades with the fitted
// complexity beside them: deleting a model read from an Inventor file of N DEF nodes (its definition
// segments go one by one from one owner); reading an animation document whose N animations name N
// distinct targets (each target is looked up among those made before it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "GeneratedFile.h"
#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZDB.h"
#include "io/ZIOHandler.h"
#include "zelvar/zc.h"

namespace {

std::string TempPath(const std::string& name) { return zv_bench::TempPath("zv_growth_bench_", name); }

// N DEF'd Separators, each holding a Cube and each used once more.
const std::string& DefinitionsFile(int count) {
  static std::string path;
  static int made = -1;
  if (made == count) return path;
  path = TempPath("defs_" + std::to_string(count) + ".iv");
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#Inventor V2.1 ascii\n\nSeparator {\n");
  for (int i = 0; i < count; ++i)
    std::fprintf(f,
                 "  DEF part%d Separator { Transform { translation %d %d 0 } Cube { width 0.5 } }\n"
                 "  USE part%d\n",
                 i, i % 100, i / 100, i);
  std::fprintf(f, "}\n");
  out.Close();
  made = count;
  return path;
}

void BM_DeleteModelWithDefinitions(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& path = DefinitionsFile(count);
  ZC_Reset_System();
  {
    ZDB db;
    db.Init();
    for (auto _ : state) {
      state.PauseTiming();
      auto model = std::make_unique<ZBaseModel>();
      model->Init();
      if (model->Read(path.c_str()) != InputOK) state.SkipWithError("read failed");
      state.ResumeTiming();
      model.reset();
    }
  }
  ZC_Reset_System();
  state.SetComplexityN(count);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_DeleteModelWithDefinitions)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(25000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// N animations, each moving a segment of its own through two keyframes.
std::string AnimationDocument(int count) {
  std::string text = "<Animdef TicksPerSecond=\"10\">";
  char element[256];
  for (int i = 0; i < count; ++i) {
    std::snprintf(element, sizeof element,
                  "<Animation Name=\"%d\" Target=\"SPATH:MODEL/part%d\"><Timeline>0 10</Timeline>"
                  "<PosInterpolator Name=\"p\">[0 0 0] [%d 1 0]</PosInterpolator></Animation>",
                  i, i, i);
    text += element;
  }
  return text + "</Animdef>";
}

void BM_ReadAnimationDocument(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string document = AnimationDocument(count);
  ZC_Reset_System();
  {
    ZDB db;
    db.Init();
    ZBaseModel model;
    model.Init();
    for (auto _ : state) {
      if (!ZBhvBehaviorManager::ProcessXMLData(&model, document.c_str())) state.SkipWithError("read failed");
      state.PauseTiming();
      model.GetBhvBehaviorManager()->DeleteAllAnimations();
      state.ResumeTiming();
    }
  }
  ZC_Reset_System();
  state.SetComplexityN(count);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_ReadAnimationDocument)
    ->Arg(50)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(5000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
