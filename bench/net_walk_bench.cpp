// Scenes whose cost is in their styles, measured as a host meets them on a 400 × 300 window of the image
// driver, each case once in a process of its own (stopped past 60 s or 2 GiB; ChildCase.h):
//   named nodes   a VRML file of n boxes, each `DEF Tn Transform { … children [ DEF Sn Shape { … } ] }`
//                 as exporters write them, beside the same file without the names: read, then fitted and
//                 drawn (draw_s); lit_px counts the pixels off the background, the same for the two.
//   redefinitions n `DEF A Shape { Box }` under Transforms, the one name defined again each time.
//   style chain   S0 … S(D-1), each holding two styles of the next (2^(D-1) ways down), the model styled
//                 by S0 and holding a cube: the net face colour by key path, and the first draw.
//   conditional   L0 … L99, each including the next twice and holding a conditional style of it: the
//   chain         first draw, and the chain written as ZSF by the model's writer and read back with the
//                 object check (read_s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "ChildCase.h"
#include "GeneratedFile.h"
#include "ProcStatus.h"
#include "SharedChainScene.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"

namespace {

using namespace zv_bench;

constexpr int kWidth = 400, kHeight = 300;
const Limits kLimits;

void Measure(benchmark::State& state, const std::function<std::string(Host&)>& build, const char* name,
             const Step& step) {
  MeasureStep(state, kWidth, kHeight, build, name, step, &kLimits);
}

std::string Draw(Host& host, Figures& counters) {
  host.view->Update();
  counters["lit_px"] = LitPixels(host, kWidth, kHeight);
  return counters["lit_px"] > 0 ? "" : "nothing drawn";
}

std::string FitAndDraw(Host& host, Figures& counters) {
  host.view->FitWorld();
  return Draw(host, counters);
}

void LookAtCube(Host& host) {
  const float position[] = {2.5f, 2.2f, 4.2f}, target[] = {0.5f, 0.5f, 0.5f}, up[] = {0, 1, 0};
  ZC_Open_Segment_By_Key(host.view->GetSceneKey());
  ZC_Set_Camera(position, target, up, 2.5f, 2.5f, "orthographic");
  ZC_Close_Segment();
}

// kind 0: named nodes; 1: the same without names; 2: one name defined again for every shape.
std::string NamedNodesFile(int n, int kind) {
  const char* const kinds[] = {"named", "plain", "redefined"};
  const std::string path = TempPath("zv_net_walk_bench_", std::string(kinds[kind]) + std::to_string(n) + ".wrl");
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
  GeneratedFile out(path);
  std::fputs("#VRML V2.0 utf8\n", out.get());
  for (int i = 0; i < n; ++i) {
    const double x = (i % 200) * 2.5, y = (i / 200) * 2.5;
    if (kind == 2) {
      std::fprintf(out.get(),
                   "Transform { translation %g %g 0 children [ DEF A Shape { appearance Appearance { material "
                   "Material { diffuseColor 0.2 0.2 0.8 } } geometry Box { } } ] }\n",
                   x, y);
      continue;
    }
    const std::string t = kind == 0 ? "DEF T" + std::to_string(i) + " " : "";
    const std::string s = kind == 0 ? "DEF S" + std::to_string(i) + " " : "";
    std::fprintf(out.get(),
                 "%sTransform { translation %g %g 0 children [ %sShape { appearance Appearance { material Material "
                 "{ diffuseColor 0.8 0.2 0.2 } } geometry Box { size 1 1 1 } } ] }\n",
                 t.c_str(), x, y, s.c_str());
  }
  out.Close();
  return path;
}

// range(0): boxes; range(1): 0 named, 1 plain, 2 one name redefined.
void BM_NamedNodes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const char* const labels[] = {"DEF names", "no names", "one name redefined"};
  state.SetLabel(std::to_string(n) + " boxes, " + labels[kind]);
  const std::string path = NamedNodesFile(n, kind);
  Measure(
      state,
      [&path](Host& host) -> std::string {
        return host.model->Read(path.c_str(), host.view.get()) == InputOK ? "" : "the read failed";
      },
      "draw", FitAndDraw);
}
BENCHMARK(BM_NamedNodes)
    ->ArgsProduct({{20000}, {0, 1}})
    ->Args({5000, 2})
    ->Args({10000, 2})
    ->Args({20000, 2})
    ->Args({40000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BuildStyleChain(Host& host, int depth) {
  long next = 0;
  for (int i = depth - 1; i >= 0; --i) {
    const long style = ZC_Open_Segment(("/style library/S" + std::to_string(i)).c_str());
    if (i == depth - 1) ZC_Set_Color("faces = red");
    if (i + 1 < depth) {
      ZC_Style_Segment_By_Key(next);
      ZC_Style_Segment_By_Key(next);
    }
    ZC_Close_Segment();
    next = style;
  }
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  ZC_Style_Segment_By_Key(next);
  InsertCube();
  ZC_Close_Segment();
  LookAtCube(host);
}

// range(0): levels; range(1): 0 the net colour by key path, 1 the first draw.
void BM_StyleChain(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const bool draw = state.range(1) != 0;
  state.SetLabel(std::to_string(depth) + " levels, " + (draw ? "draw" : "net colour"));
  const auto build = [depth](Host& host) -> std::string {
    BuildStyleChain(host, depth);
    return "";
  };
  if (draw) return Measure(state, build, "draw", Draw);
  Measure(state, build, "net", [](Host& host, Figures&) -> std::string {
    const long path[] = {host.model->GetModelKey()};
    char color[4096] = "";
    ZC_PShow_One_Net_Color(1, path, "faces", color);
    return std::string(color) == "red" ? "" : "the net colour is " + std::string(color);
  });
}
BENCHMARK(BM_StyleChain)->ArgsProduct({{24, 28}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BuildConditionalChain(Host& host, int depth) {
  const long first = zvtest::SharedChain(depth - 1, 2, "/include library/chain", {}, "shown")[0];
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  ZC_Set_Conditions("shown");
  ZC_Include_Segment_By_Key(first);
  ZC_Close_Segment();
  LookAtCube(host);
}

// range(1): 0 the first draw, 1 the ZSF read with the object check.
void BM_ConditionalChain(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const bool read = state.range(1) != 0;
  state.SetLabel(std::to_string(depth) + " levels, " + (read ? "ZSF read, object check" : "draw"));
  if (!read)
    return Measure(
        state,
        [depth](Host& host) -> std::string {
          BuildConditionalChain(host, depth);
          return "";
        },
        "draw", Draw);
  const std::string path = TempPath("zv_net_walk_bench_", "conditional" + std::to_string(depth) + ".zsf");
  runInChild(
      state,
      [&](Figures&) -> std::string {
        Host host(kWidth, kHeight);
        BuildConditionalChain(host, depth);
        const std::string part = path + "." + std::to_string(getpid()) + ".part.zsf";
        if (host.model->Write(part.c_str(), host.view.get()) != OutputOK) return "the ZSF write failed";
        return std::rename(part.c_str(), path.c_str()) == 0 ? "" : "the ZSF file could not be put in place";
      },
      &kLimits);
  if (state.error_occurred()) return;
  Measure(
      state, [](Host&) -> std::string { return ""; }, "read",
      [&path](Host& host, Figures&) -> std::string {
        host.model->SetObjectCheck(true);
        return host.model->Read(path.c_str()) == InputOK ? "" : "the ZSF read failed";
      });
}
BENCHMARK(BM_ConditionalChain)->ArgsProduct({{100}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
