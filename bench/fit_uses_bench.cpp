// Uses of one part beside their stored twins, as a host meets them on a 400 × 300 window of the image
// driver, each case once in a process of its own (stopped past 60 s or 2 GiB; ChildCase.h):
//   files       generated Inventor and VRML text, a grid of uses of one DEF'd part (range(1) 1) or of a
//               part written out in every use (0): read, fitted and drawn (read_s, fit_s, draw_s; the
//               step's own figures cover all three):
//                 0  40,000 `Separator { Translation … USE C }` of one Cube
//                 1  20,000 `Separator { Translation … DEF Mat_i Material … USE C }`
//                 2  the same, 40,000
//                 3  20,000 VRML `Transform { translation … children [ USE B ] }` of one Box shape
//   extents     n uses of one cube, each a segment of its own with a translation and a colour, beside a
//               cube stored in each: the scene's extents, for n of 10,000 to 100,000 (range(0) the
//               thousands).
//   turned      a chain of 23 levels, each using the one below twice, turned a different way at every
//               use (2^23 cubes from 5 KB): read and fitted, the fit cut by the walk's bound with its
//               note. range(0) the levels. The same in VRML, its box a shape with no appearance (drawn
//               unlit), one use of each level turned by an angle of its own.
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

// Uses on a square grid, 3 apart.
void GridPlace(int i, int uses, double& x, double& y) {
  int side = 1;
  while (side * side < uses) ++side;
  x = 3.0 * (i % side);
  y = 3.0 * (i / side);
}

struct FileCase {
  const char* label;
  int uses;
  bool materials;  // a DEF'd Material in every use
  bool vrml;
};
const FileCase kFiles[] = {{"Inventor, 40,000 uses of a Cube", 40000, false, false},
                           {"Inventor, 20,000 uses of a Cube, a named Material each", 20000, true, false},
                           {"Inventor, 40,000 uses of a Cube, a named Material each", 40000, true, false},
                           {"VRML, 20,000 Transforms of one Box shape", 20000, false, true}};

std::string WriteFile(const FileCase& c, bool shared) {
  const std::string path =
      TempPath("zv_fit_uses_bench_", std::string(c.vrml ? "wrl" : "iv") + std::to_string(c.uses) +
                                         (c.materials ? "m" : "") + (shared ? "u" : "c") + (c.vrml ? ".wrl" : ".iv"));
  GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, c.vrml ? "#VRML V2.0 utf8\n\n" : "#Inventor V2.1 ascii\n\nSeparator {\n");
  const char* shape = "Shape { appearance Appearance { material Material { } } geometry Box { } }";
  for (int i = 0; i < c.uses; ++i) {
    double x, y;
    GridPlace(i, c.uses, x, y);
    if (c.vrml) {
      std::fprintf(f, "Transform { translation %g %g 0 children [ %s%s ] }\n", x, y,
                   shared ? (i == 0 ? "DEF B " : "USE B") : "", shared && i > 0 ? "" : shape);
      continue;
    }
    std::fprintf(f, " Separator {\n  Translation { translation %g %g 0 }\n", x, y);
    if (c.materials)
      std::fprintf(f, "  DEF Mat_%d Material { diffuseColor %g %g 0.5 }\n", i, 0.2 + 0.1 * (i % 7), 0.3 + 0.1 * (i % 5));
    std::fprintf(f, "  %s\n }\n", shared ? (i == 0 ? "DEF C Cube { }" : "USE C") : "Cube { }");
  }
  if (!c.vrml) std::fprintf(f, "}\n");
  out.Close();
  return path;
}

// Read, fit and draw, each timed.
Step OpenFitDraw(const std::string& path) {
  return [path](Host& host, Figures& counters) -> std::string {
    auto t0 = std::chrono::steady_clock::now();
    if (host.model->Read(path.c_str(), host.view.get()) != InputOK) return "the read failed";
    counters["read_s"] = since(t0);
    t0 = std::chrono::steady_clock::now();
    host.view->FitWorld();
    counters["fit_s"] = since(t0);
    t0 = std::chrono::steady_clock::now();
    host.view->Update();
    counters["draw_s"] = since(t0);
    counters["lit_px"] = LitPixels(host, kWidth, kHeight);
    return counters["lit_px"] > 0 ? "" : "nothing drawn";
  };
}

// range(0): the file; range(1): 1 uses of one part, 0 stored copies.
void BM_FileUses(benchmark::State& state) {
  const FileCase& c = kFiles[state.range(0)];
  const bool shared = state.range(1) != 0;
  state.SetLabel(std::string(c.label) + (shared ? "" : ", stored copies"));
  const std::string path = WriteFile(c, shared);
  MeasureStep(state, kWidth, kHeight, [](Host&) { return std::string(); }, "open", OpenFitDraw(path), &kLimits);
  std::remove(path.c_str());
}
BENCHMARK(BM_FileUses)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// n segments in the model, each translated and coloured, each including one cube or holding its own.
void BuildCubeUses(Host& host, int uses, bool shared) {
  const long cube = shared ? SharedCube() : -1;
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  char colour[96];
  for (int i = 0; i < uses; ++i) {
    ZC_Open_Segment("");
    double x, y;
    GridPlace(i, uses, x, y);
    ZC_Translate_Object(float(x), float(y), 0);
    std::snprintf(colour, sizeof colour, "faces = (r=0.2 g=%g b=%g)", 0.3 + 0.1 * (i % 7), 0.3 + 0.1 * (i % 5));
    ZC_Set_Color(colour);
    if (shared) ZC_Include_Segment_By_Key(cube);
    else InsertCube();
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
}

// range(0): thousands of uses; range(1): 1 uses of one cube, 0 stored copies.
void BM_ExtentsOfUses(benchmark::State& state) {
  const int uses = static_cast<int>(state.range(0)) * 1000;
  const bool shared = state.range(1) != 0;
  state.SetLabel(std::to_string(uses) + (shared ? " uses of one cube" : " cubes of their own") + ", extents");
  MeasureStep(
      state, kWidth, kHeight,
      [uses, shared](Host& host) {
        BuildCubeUses(host, uses, shared);
        return std::string();
      },
      "extents",
      [](Host& host, Figures& counters) {
        ZPoint min, max;
        host.view->GetSceneExtents(min, max);
        counters["max_x"] = max.x;
        counters["max_y"] = max.y;
        return std::string();
      },
      &kLimits);
}
BENCHMARK(BM_ExtentsOfUses)
    ->ArgsProduct({{10, 20, 40, 100}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// An Inventor chain: L0 a cube, each level above using the one below twice, each use moved and turned
// about its own axis by its own angle; the definitions under a Switch that shows none, the top used once.
std::string WriteTurnedChain(int levels) {
  const std::string path = TempPath("zv_fit_uses_bench_turned", std::to_string(levels) + ".iv");
  GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#Inventor V2.1 ascii\n\nSeparator {\nSwitch { whichChild -1\nDEF L0 Separator { Cube { } }\n");
  const char* const axes[] = {"1 0 0", "0 1 0", "0 0 1"};
  for (int i = 1; i <= levels; ++i) {
    std::fprintf(f, "DEF L%d Separator {\n", i);
    for (int u = 0; u < 2; ++u)
      std::fprintf(f, " Separator { Translation { translation %g 0 0 } Rotation { rotation %s %g } USE L%d }\n",
                   2.5 * u, axes[(i + u) % 3], 0.1 + 0.037 * i + 0.29 * u, i - 1);
    std::fprintf(f, "}\n");
  }
  std::fprintf(f, "}\nUSE L%d\n}\n", levels);
  out.Close();
  return path;
}

// L0 a Box shape with no appearance, each level above using the one below twice, the first use moved
// and turned about z by an angle of the level's, the second moved; every level shown.
std::string WriteUnlitTurnedChain(int levels) {
  const std::string path = TempPath("zv_fit_uses_bench_unlit", std::to_string(levels) + ".wrl");
  GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#VRML V2.0 utf8\nDEF L0 Shape { geometry Box { size 1 1 1 } }\n");
  for (int i = 1; i <= levels; ++i) {
    const double step = 1 << ((i - 1) % 8 + 1);
    std::fprintf(f,
                 "DEF L%d Group { children [ Transform { translation %g 0 0 rotation 0 0 1 %g children [ USE L%d ] } "
                 "Transform { translation 0 %g 0 children [ USE L%d ] } ] }\n",
                 i, step, 0.1 + 0.037 * i, i - 1, step, i - 1);
  }
  out.Close();
  return path;
}

// The file read as the build, its fit alone timed.
void FitChain(benchmark::State& state, const std::string& path) {
  MeasureStep(
      state, kWidth, kHeight,
      [&path](Host& host) {
        return host.model->Read(path.c_str(), host.view.get()) == InputOK ? std::string() : "the read failed";
      },
      "fit",
      [](Host& host, Figures&) {
        host.view->FitWorld();
        return std::string();
      },
      &kLimits);
  std::remove(path.c_str());
}

// range(0): the levels.
void BM_TurnedChainFit(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  state.SetLabel(std::to_string(levels) + " levels of two uses each turned its own way, fit");
  FitChain(state, WriteTurnedChain(levels));
}
BENCHMARK(BM_TurnedChainFit)->Arg(17)->Arg(20)->Arg(23)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// range(0): the levels.
void BM_UnlitTurnedChainFit(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  state.SetLabel(std::to_string(levels) + " levels of two uses, one turned, unlit, fit");
  FitChain(state, WriteUnlitTurnedChain(levels));
}
BENCHMARK(BM_UnlitTurnedChainFit)->Arg(20)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// L0 … L(levels-1), each including the next twice and holding a conditional style of it, the model
// under the condition: range(0) the levels. The fit alone.
void BM_ConditionalChainFit(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  state.SetLabel(std::to_string(levels) + " levels of two uses, each styled under a condition, fit");
  MeasureStep(
      state, kWidth, kHeight,
      [levels](Host& host) {
        const long first = zvtest::SharedChain(levels - 1, 2, "/include library/chain", {}, "shown")[0];
        ZC_Open_Segment_By_Key(host.model->GetModelKey());
        ZC_Set_Conditions("shown");
        ZC_Include_Segment_By_Key(first);
        ZC_Close_Segment();
        return std::string();
      },
      "fit",
      [](Host& host, Figures&) {
        host.view->FitWorld();
        return std::string();
      },
      &kLimits);
}
BENCHMARK(BM_ConditionalChainFit)->Arg(24)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
