// Scenes whose parts are shared, built through the graphics system's calls and measured as a host meets
// them on a 400 × 300 window of the image driver:
//   the chain   segments L0..L(D-1), each including the next twice, the last holding one cube, the model
//               including L0: 2^(D-1) instances of one cube in D small segments. At 20 and 24 levels: the
//               first draw (camera set, no fit), FitWorld (the scene's extents), a point pick at the
//               window's centre, an area selection of the whole window, and the chain written as ZSF by
//               the model's writer and read back as the model-file fuzzer reads it (object check on).
//               The 24-level file is that fuzzer's seed shared_include_chain.zsf.
//   the cubes   40,000 segments on a 200 × 200 grid, each with a modelling matrix of its own and one
//               cube: included from one shared cube segment, or a cube of its own; drawn and fitted.
//               lit_px counts the pixels off the background: the two should draw the same picture. Also
//               picked at the centre, and highlighted whole (the model selected) and drawn.
//   the assemblies  uses of one part, each use a segment of its own, translated, with a colour of its
//               own, beside the same scene with a stored copy in each use: 1,000 uses of a part of
//               20,000 triangles (100 × 100 quads) and 10,000 uses of one of 5,000 (50 × 50), on a
//               square grid seen from above at an angle; 500 uses of a slab larger than the view,
//               stacked face on and seen from above, the top one red. Drawn (lit_px; for the slabs, which
//               fill the window, red_px) and fitted (the extents as counters).
// Each case runs once, in a process of its own, stopped past 60 s or 2 GiB resident (a case today's
// code cannot finish says so): the counters are seconds for the step measured (wall, and the CPU time of
// all threads, which a loaded machine does not stretch) and the peak resident memory of the whole case in
// MiB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ChildCase.h"
#include "GeneratedFile.h"
#include "ProcStatus.h"
#include "SharedChainScene.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"

namespace {

using namespace zv_bench;

constexpr int kWidth = 400, kHeight = 300;
constexpr int kGrid = 200;  // cubes a side
const Limits kLimits;

void BuildCubes(Host& host, bool shared, int grid = kGrid) {
  const long cube = shared ? SharedCube() : -1;
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  char name[32];
  for (int i = 0; i < grid * grid; ++i) {
    std::snprintf(name, sizeof name, "c%d", i);
    ZC_Open_Segment(name);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.0f * (i % grid), 2.0f * (i / grid), 0, 1};
    ZC_Set_Modelling_Matrix(matrix);
    if (shared) ZC_Include_Segment_By_Key(cube);
    else InsertCube();
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  LookAt(host.view.get(), ZPoint(grid - 0.5f, grid - 0.5f, 0.5f), 2.0f * grid + 40);
}

// A box of 5 × 5 × 0.01 around the view's middle.
void InsertSlab() {
  static const float points[] = {-2, -2, 0, 3, -2, 0, 3, 3, 0, -2, 3, 0, -2, -2, 0.01f, 3, -2, 0.01f, 3, 3, 0.01f, -2, 3, 0.01f};
  static const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4,
                              4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
  ZC_Insert_Shell(8, points, static_cast<int>(sizeof faces / sizeof *faces), faces);
}

struct AssemblyCase {
  const char* label;
  int uses, side;  // side 0: the slab, stacked
};
const AssemblyCase kAssemblies[] = {{"1,000 uses of a 20,000-triangle part", 1000, 100},
                                    {"10,000 uses of a 5,000-triangle part", 10000, 50},
                                    {"500 stacked uses of a slab", 500, 0}};

void BuildAssembly(Host& host, const AssemblyCase& c, bool shared) {
  long part = -1;
  if (shared) {
    part = ZC_Open_Segment("/include library/part");
    if (c.side) zvtest::InsertPlate(c.side);
    else InsertSlab();
    ZC_Close_Segment();
  }
  int columns = 1;
  while (columns * columns < c.uses) ++columns;
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  char name[32], colour[96];
  for (int i = 0; i < c.uses; ++i) {
    std::snprintf(name, sizeof name, "u%d", i);
    ZC_Open_Segment(name);
    if (c.side) {
      ZC_Translate_Object(1.1f * float(i % columns), 1.1f * float(i / columns), 0);
      std::snprintf(colour, sizeof colour, "faces = (r=0.2 g=%g b=%g)", 0.3 + 0.1 * (i % 7), 0.3 + 0.1 * (i % 5));
    } else {
      ZC_Translate_Object(0, 0, 0.02f * float(i));
      std::snprintf(colour, sizeof colour, "%s", i == c.uses - 1 ? "faces = red" : "faces = (r=0.5 g=0.5 b=0.5)");
    }
    ZC_Set_Color(colour);
    if (shared) ZC_Include_Segment_By_Key(part);
    else if (c.side) zvtest::InsertPlate(c.side);
    else InsertSlab();
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  if (c.side) {
    const float middle = 1.1f * float(columns) / 2;
    LookAt(host.view.get(), ZPoint(middle, middle, 0), 1.2f * 1.1f * float(columns));
  } else {
    ZPoint position(0.5f, 0.5f, 100), target(0.5f, 0.5f, 0), up(0, 1, 0);
    ZC_Open_Segment_By_Key(host.view->GetSceneKey());
    ZC_Set_Camera(&position.x, &target.x, &up.x, 2, 2, "orthographic");
    ZC_Set_Visibility("edges = off");
    ZC_Close_Segment();
  }
}

void Measure(benchmark::State& state, const std::function<void(Host&)>& build, const char* name, const Step& step) {
  MeasureStep(
      state, kWidth, kHeight,
      [&build](Host& host) -> std::string {
        build(host);
        return "";
      },
      name, step, &kLimits);
}

std::string Draw(Host& host, Figures& counters) {
  host.view->Update();
  counters["lit_px"] = LitPixels(host, kWidth, kHeight);
  return counters["lit_px"] > 0 ? "" : "nothing drawn";
}

// Red pixels of the window's last picture (lit red: green and blue far below red).
double RedPixels(Host& host) {
  const unsigned char* rgba = ZCX_Window_Pixels(&host.window);
  long red = 0;
  for (long i = 0; rgba && i < static_cast<long>(kWidth) * kHeight; ++i)
    red += rgba[4 * i] > 64 && 2 * rgba[4 * i + 1] < rgba[4 * i] && 2 * rgba[4 * i + 2] < rgba[4 * i];
  return static_cast<double>(red);
}

std::string Fit(Host& host, Figures&) {
  host.view->FitWorld();
  return "";
}

// Selections start at the view's scene, named from its driver segment.
std::string Pick(Host& host, Figures& counters) {
  ZC_Open_Segment_By_Key(host.view->GetViewKey());
  const int hits = ZC_Compute_Selection(".", "./scene/overwrite", "v", 0, 0);
  ZC_Close_Segment();
  counters["hits"] = hits;
  return hits > 0 ? "" : "the pick found nothing";
}

std::string AreaSelect(Host& host, Figures& counters) {
  ZC_Open_Segment_By_Key(host.view->GetViewKey());
  const int hits = ZC_Compute_Selection_By_Area(".", "./scene/overwrite", "v", -1, 1, -1, 1);
  ZC_Close_Segment();
  counters["hits"] = hits;
  return hits > 0 ? "" : "the area selection found nothing";
}

// The chain of `depth` levels written as ZSF by the model's writer, once per run, in a child of its own
// (so this process never holds a scene); its size and the write's seconds go to the state's counters.
const std::string& ChainZsf(benchmark::State& state, int depth) {
  static std::string paths[64];
  std::string& path = paths[depth];
  if (!path.empty()) return path;
  const std::string target = TempPath("zv_shared_include_bench_", std::to_string(depth) + ".zsf");
  runInChild(
      state,
      [&](Figures& counters) -> std::string {
        Host host(kWidth, kHeight);
        BuildChain(host, depth);
        const std::string part = target + "." + std::to_string(getpid()) + ".part.zsf";
        const auto t0 = std::chrono::steady_clock::now();
        if (host.model->Write(part.c_str(), host.view.get()) != OutputOK) return "the ZSF write failed";
        counters["write_s"] = since(t0);
        if (std::rename(part.c_str(), target.c_str()) != 0) return "the ZSF file could not be put in place";
        return "";
      },
      &kLimits);
  if (!state.error_occurred()) path = target;
  return path;
}

enum ChainStep { kDraw, kFit, kPick, kArea, kRead };
const char* const kChainSteps[] = {"draw", "fit", "pick", "area select", "ZSF read, object check"};

// range(0): levels; range(1): the step.
void BM_SharedIncludeChain(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const int which = static_cast<int>(state.range(1));
  const auto build = [depth](Host& host) { BuildChain(host, depth); };
  state.SetLabel(std::to_string(depth) + " levels, " + kChainSteps[which]);
  switch (which) {
    case kDraw: return Measure(state, build, "draw", Draw);
    case kFit: return Measure(state, build, "fit", Fit);
    case kPick: return Measure(state, build, "pick", Pick);
    case kArea: return Measure(state, build, "area", AreaSelect);
    default: break;
  }
  const std::string& path = ChainZsf(state, depth);
  if (path.empty()) return;  // skipped with the write's error
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    state.counters["file_kb"] = static_cast<double>(std::ftell(f)) / 1024.0;
    std::fclose(f);
  }
  Measure(state, [](Host&) {}, "read", [&path](Host& host, Figures&) -> std::string {
    host.model->SetObjectCheck(true);
    return host.model->Read(path.c_str()) == InputOK ? "" : "the ZSF read failed";
  });
}
BENCHMARK(BM_SharedIncludeChain)
    ->ArgsProduct({{20, 24}, {kDraw, kFit, kPick, kArea, kRead}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Everything the view shows highlighted, then drawn: the conditional style of the highlight reaches
// every use.
std::string Highlight(Host& host, Figures& counters) {
  const long path[] = {host.view->GetIncludeLinkKey()};
  host.view->GetHighlightSelection()->Select(host.model->GetModelKey(), 1, path, false);
  return Draw(host, counters);
}

// range(0): 1 for uses of one shared cube, 0 for cubes of their own; range(1): the step.
enum CubeStep { kCubeDraw, kCubeFit, kCubePick, kCubeHighlight };
void BM_CubeUses(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  const int which = static_cast<int>(state.range(1));
  const auto build = [shared](Host& host) { BuildCubes(host, shared); };
  const char* const steps[] = {"draw", "fit", "pick", "highlight"};
  state.SetLabel(std::string(shared ? "40,000 uses of one cube, " : "40,000 cubes of their own, ") + steps[which]);
  switch (which) {
    case kCubeDraw: return Measure(state, build, "draw", Draw);
    case kCubeFit: return Measure(state, build, "fit", Fit);
    case kCubePick: return Measure(state, build, "pick", Pick);
    default: return Measure(state, build, "highlight", Highlight);
  }
}
BENCHMARK(BM_CubeUses)
    ->ArgsProduct({{1, 0}, {kCubeDraw, kCubeFit, kCubePick, kCubeHighlight}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The scene's extents as the view's fit asks for them, the box as counters.
std::string Extents(Host& host, Figures& counters) {
  ZPoint min, max;
  host.view->GetSceneExtents(min, max);
  counters["min_x"] = min.x;
  counters["max_x"] = max.x;
  counters["max_y"] = max.y;
  return "";
}

// A bar of 4 × 0.2 × 0.2 under `levels` nested segments turning about z by +angle and -angle in turn:
// the rotations cancel, and the exact box is the bar's.
void BuildTurnedBar(Host& host, int levels, float angle) {
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  for (int i = 0; i < levels; ++i) {
    ZC_Open_Segment("turn");
    ZC_Rotate_Object(0, 0, (i % 2 ? -angle : angle) * 180.0f / 3.14159265f);
  }
  static const float bar[] = {-2, -0.1f, -0.1f, 2, -0.1f, -0.1f, 2, 0.1f, -0.1f, -2, 0.1f, -0.1f,
                              -2, -0.1f, 0.1f,  2, -0.1f, 0.1f,  2, 0.1f, 0.1f,  -2, 0.1f, 0.1f};
  static const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
  ZC_Insert_Shell(8, bar, static_cast<int>(sizeof faces / sizeof *faces), faces);
  for (int i = 0; i < levels; ++i) ZC_Close_Segment();
  ZC_Close_Segment();
}

// 100,000 segments in a row, each translated and holding a reference to one cube's shell, or a cube of
// its own.
void BuildReferences(Host& host, bool referenced) {
  ZC_KEY shell = -1;
  if (referenced) {
    ZC_Open_Segment("/include library/cube");
    shell = zvtest::InsertUnitCube();
    ZC_Close_Segment();
  }
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  for (int i = 0; i < 100000; ++i) {
    ZC_Open_Segment("");
    ZC_Translate_Object(2.0f * (i % 316), 2.0f * (i / 316), 0);
    if (referenced) ZC_Reference_Geometry_By_Key(shell);
    else InsertCube();
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
}

// The extents, then the model's segment box (which keeps each reference to drop it when its target
// changes), then the extents again.
std::string ExtentsAndBox(Host& host, Figures& counters) {
  Extents(host, counters);
  float min[3], max[3];
  ZC_Compute_Circumcuboid_By_Key(host.model->GetModelKey(), min, max);
  counters["box_max_x"] = max[0];
  return Extents(host, counters);
}

// range(0): 0 for 300,000 uses of one cube, 1 for 300,000 cubes of their own, 2 for the bar under 16
// nested turns of ±0.3 rad: the scene's extents. For the bar, width_x and width_y should be 4 and 0.2.
// 3 for 100,000 references to one cube, 4 for 100,000 cubes of their own: extents, segment box,
// extents.
void BM_Extents(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  constexpr int kSide = 548;  // 300,304 cubes
  if (which >= 3) {
    const bool referenced = which == 3;
    state.SetLabel(referenced ? "100,000 references to one cube, extents and box"
                              : "100,000 cubes of their own, extents and box");
    Measure(state, [referenced](Host& host) { BuildReferences(host, referenced); }, "extents", ExtentsAndBox);
    return;
  }
  if (which == 2) {
    state.SetLabel("a bar under 16 nested turns, extents");
    Measure(state, [](Host& host) { BuildTurnedBar(host, 16, 0.3f); }, "extents", [](Host& host, Figures& counters) {
      ZPoint min, max;
      host.view->GetSceneExtents(min, max);
      counters["width_x"] = max.x - min.x;
      counters["width_y"] = max.y - min.y;
      return std::string();
    });
    return;
  }
  const bool shared = which == 0;
  state.SetLabel(shared ? "300,000 uses of one cube, extents" : "300,000 cubes of their own, extents");
  Measure(state, [shared](Host& host) { BuildCubes(host, shared, kSide); }, "extents", Extents);
}
BENCHMARK(BM_Extents)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// range(0): the assembly; range(1): 1 for uses of one part, 0 for stored copies; range(2): 0 draw, 1 fit.
void BM_Assembly(benchmark::State& state) {
  const AssemblyCase& c = kAssemblies[state.range(0)];
  const bool shared = state.range(1) != 0;
  const bool fit = state.range(2) != 0;
  const auto build = [&c, shared](Host& host) { BuildAssembly(host, c, shared); };
  state.SetLabel(std::string(c.label) + (shared ? ", shared, " : ", stored copies, ") + (fit ? "fit" : "draw"));
  if (fit) {
    Measure(state, build, "fit", [](Host& host, Figures& counters) {
      host.view->FitWorld();
      ZPoint min, max;
      host.view->GetSceneExtents(min, max);
      counters["max_x"] = max.x;
      counters["max_y"] = max.y;
      counters["max_z"] = max.z;
      return std::string();
    });
  } else {
    // The stacked slabs fill the window: what shows is the red of the top one.
    Measure(state, build, "draw", [&c](Host& host, Figures& counters) {
      host.view->Update();
      counters["lit_px"] = LitPixels(host, kWidth, kHeight);
      counters["red_px"] = RedPixels(host);
      if (c.side) return counters["lit_px"] > 0 ? std::string() : std::string("nothing drawn");
      return counters["red_px"] > 0 ? std::string() : std::string("the top slab does not show");
    });
  }
}
BENCHMARK(BM_Assembly)
    ->ArgsProduct({{0, 1, 2}, {1, 0}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
