// A chain of includes as deep as a file may hold, drawn as a host meets it on a 400 × 300 window of the
// image driver (the first update after a fit):
//   built      segments D0..D(N-1) made with the graphics system's calls, each holding a unit cube one
//              unit along x from its includer's and including the next once: nothing is shared.
//   read back  the same model written by the model's ZSF writer and read into a fresh model.
// Past the walks' depth limit what lies deeper is left out with one note, so the draw's work is that of
// the limit's levels; a chain read back costs what the chain built did.
// Counters: seconds for the draw (wall, and the CPU time of all threads), peak resident MiB of the whole
// case, notes (reports that something was left out). Each case runs once, in a process of its own,
// stopped past 60 s or 2 GiB resident.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "ChildCase.h"
#include "SharedChainScene.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"

namespace {

using namespace zv_bench;

constexpr int kWidth = 400, kHeight = 300;
const Limits kLimits;

int g_notes = 0;
void countNotes(int, int specific, int, int, const char* const*, int, const char* const*) {
  if (specific == 13) ++g_notes;
}

// range(0): levels; range(1): 1 when the model is written to ZSF and read back first.
void BM_DeepIncludeChain(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  const bool readBack = state.range(1) != 0;
  state.SetLabel(std::to_string(levels) + " chained includes, " + (readBack ? "read back from ZSF" : "built") +
                 ", draw");
  MeasureStep(
      state, kWidth, kHeight,
      [levels, readBack](Host& host) -> std::string {
        // The chain lives in the include library; the model includes its first segment.
        long first = 0;
        {
          std::vector<long> keys;
          for (int i = 0; i < levels; ++i) {
            keys.push_back(ZC_Open_Segment(("/include library/deep/D" + std::to_string(i)).c_str()));
            if (i > 0) ZC_Translate_Object(1, 0, 0);
            InsertCube();
            ZC_Close_Segment();
          }
          for (size_t i = 0; i + 1 < keys.size(); ++i) {
            ZC_Open_Segment_By_Key(keys[i]);
            ZC_Include_Segment_By_Key(keys[i + 1]);
            ZC_Close_Segment();
          }
          first = keys.front();
        }
        ZC_Open_Segment_By_Key(host.model->GetModelKey());
        ZC_Include_Segment_By_Key(first);
        ZC_Close_Segment();
        if (readBack) {
          const std::string file = "/tmp/deep_chain_bench_" + std::to_string(getpid()) + ".zsf";
          if (host.model->Write(file.c_str(), host.view.get()) != OutputOK) return "write failed";
          ZC_Delete_Segment("/include library/deep");
          ZC_Open_Segment_By_Key(host.model->GetModelKey());
          ZC_Flush_Contents(".", "everything");
          ZC_Close_Segment();
          const bool read = host.model->Read(file.c_str(), host.view.get()) == InputOK;
          std::remove(file.c_str());
          if (!read) return "read failed";
        }
        ZC_Define_Error_Handler(&countNotes);
        return "";
      },
      "draw",
      [](Host& host, Figures& counters) -> std::string {
        host.view->FitWorld();
        host.view->Update();
        counters["notes"] = g_notes;
        return "";
      },
      &kLimits);
}
BENCHMARK(BM_DeepIncludeChain)
    ->ArgsProduct({{10000, 20000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
