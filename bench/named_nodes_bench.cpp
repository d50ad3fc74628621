// Files whose every node is named by DEF, as exporters write them, beside their twins without the names
// (NamedFiles.h), measured as a host meets them on a 400 × 300 window of the image driver, each case once
// in a process of its own (stopped past 120 s or 4 GiB; ChildCase.h): the read (read_s), the fit, the
// first draw, the model deleted (delete_s, its definitions with it), each in CPU seconds of the whole
// process; lit_px counts the pixels off the background, the same for a file and its twin; peak_mib the
// resident peak and vm_peak_mib the address space (the face sets' kept points).
#include <benchmark/benchmark.h>

#include <string>

#include "ChildCase.h"
#include "NamedFiles.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"

namespace {

using namespace zv_bench;

constexpr int kWidth = 400, kHeight = 300;

void BM_NamedFile(benchmark::State& state) {
  const auto kind = static_cast<NamedKind>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const bool named = state.range(2) != 0;
  const char* const kinds[] = {"flat VRML", "deep VRML", "Inventor", "Inventor face sets"};
  state.SetLabel(std::string(kinds[int(kind)]) + ", " + std::to_string(n) + (named ? " named" : " plain"));
  const std::string path = NamedFile(kind, n, named);
  Limits limits;
  limits.seconds = 120;
  limits.mib = 4096;
  for (auto _ : state) {
    runInChild(
        state,
        [&](Figures& counters) -> std::string {
          const double start = processCpu();
          auto host = std::make_unique<Host>(kWidth, kHeight);
          double t = processCpu();
          if (host->model->Read(path.c_str(), host->view.get()) != InputOK) return "the read failed";
          counters["read_s"] = processCpu() - t;
          t = processCpu();
          host->view->FitWorld();
          counters["fit_s"] = processCpu() - t;
          t = processCpu();
          host->view->Update();
          counters["draw_s"] = processCpu() - t;
          counters["lit_px"] = LitPixels(*host, kWidth, kHeight);
          t = processCpu();
          host->view.reset();
          host->model.reset();
          counters["delete_s"] = processCpu() - t;
          host.reset();
          counters["total_cpu_s"] = processCpu() - start;
          counters["peak_mib"] = static_cast<double>(ProcStatusKiB("VmHWM:")) / 1024.0;
          counters["vm_peak_mib"] = static_cast<double>(ProcStatusKiB("VmPeak:")) / 1024.0;
          return "";
        },
        &limits);
  }
}
BENCHMARK(BM_NamedFile)
    ->ArgsProduct({{int(NamedKind::kFlat), int(NamedKind::kDeep), int(NamedKind::kInventor)},
                   {20000, 80000},
                   {1, 0}})
    ->ArgsProduct({{int(NamedKind::kFaceSets)}, {8000, 32000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
