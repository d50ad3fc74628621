// Lights and cutting planes inside shared parts, drawn as a host meets them on a 400 × 300 window of the
// image driver (the first update, camera set, no fit):
//   the chain   segments L0..L(D-1), each including the next twice, the last holding one cube, a red
//               local light in front of it and a cutting plane through it, its caps shown: every use of
//               the light lights, and every use of the plane cuts, every use of the cube. 10 to 16 levels.
//   the models  ordinary lit scenes of 2 M triangles, a stored grid or an assembly (100 uses of a
//               20,000-triangle part side by side): 8 lights of their own, or 8 uses of one lamp segment.
// Counters: seconds for the draw (wall, and the CPU time of all threads), peak resident MiB of the whole
// case, lit_px (pixels off the background), notes (reports that something was left out) and, where
// the update says so, lights_kept (the uses of lights it kept). Each case runs once, in a process of its
// own, stopped past 60 s or 2 GiB resident (a case today's code cannot finish says so).
#include <benchmark/benchmark.h>


#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ChildCase.h"
#include "ProcStatus.h"
#include "SharedChainScene.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"

namespace {

using namespace zv_bench;

constexpr int kWidth = 400, kHeight = 300;
const Limits kLimits;

// Notes of the update: the left-out reports (specific 13), and the lights kept when one says so.
int g_notes = 0;
long g_lightsKept = -1;
void countNotes(int, int specific, int, int count, const char* const* messages, int, const char* const*) {
  if (specific != 13) return;
  ++g_notes;
  long kept = 0, met = 0;
  const char* over = count > 0 ? std::strstr(messages[0], " over: ") : nullptr;
  if (over && std::sscanf(over + 7, "%ld of the %ld lights", &kept, &met) == 2) g_lightsKept = kept;
}

// A grid of cells × cells quads as triangles, `size` across, in the open segment.
void InsertGrid(int cells, float size) {
  std::vector<float> points;
  std::vector<int> faces;
  points.reserve(size_t(cells + 1) * (cells + 1) * 3);
  faces.reserve(size_t(cells) * cells * 8);
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) points.insert(points.end(), {size * i / cells, size * j / cells, 0});
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const int a = j * (cells + 1) + i;
      faces.insert(faces.end(), {3, a, a + 1, a + cells + 2, 3, a, a + cells + 2, a + cells + 1});
    }
  ZC_Insert_Shell(int(points.size() / 3), points.data(), int(faces.size()), faces.data());
}

// Cut faces closed by caps, and faces a grey that the lights can brighten.
void ShowCuts(ZBaseView* view) {
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Visibility("edges = off, cut geometry = (faces = on)");
  ZC_Set_Color("faces = (diffuse = (r=0.5 g=0.5 b=0.5), specular = black), cut faces = green");
  ZC_Close_Segment();
}

void BuildLitChain(Host& host, int depth) {
  BuildChain(host, depth, [] {
    ZC_Set_Color("lights = red");
    ZC_Insert_Local_Light(0.5f, 0.5f, 3);
    ZC_Insert_Cutting_Plane(1, 0, 0, -0.5f);
  });
  // Small in the picture, so that the faces never reach the fill bound: the lights' cost shows alone.
  LookAt(host.view.get(), ZPoint(0.5f, 0.5f, 0.5f), 10);
  ShowCuts(host.view.get());
}

// Eight dim grey lights above a 10 × 10 field.
void InsertLights() {
  ZC_Set_Color("lights = (r=0.05 g=0.05 b=0.05)");
  for (int i = 0; i < 8; ++i) ZC_Insert_Local_Light(1.0f + i, 5.0f - (i % 3), 4);
}

enum Model { kStoredLights, kAssemblyLights, kLampUses, kLampUsesOverAssembly };
const char* const kModels[] = {"8 lights over a 2 M-triangle grid", "8 lights over 100 uses of a 20,000-triangle part",
                               "8 uses of a lamp over a 2 M-triangle grid",
                               "8 uses of a lamp over 100 uses of a 20,000-triangle part"};

void BuildModel(Host& host, Model model) {
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  if (model == kAssemblyLights || model == kLampUsesOverAssembly) {
    const long part = ZC_Open_Segment("/include library/part");
    InsertGrid(100, 1);
    ZC_Close_Segment();
    for (int i = 0; i < 100; ++i) {
      ZC_Open_Segment(("use" + std::to_string(i)).c_str());
      ZC_Translate_Object(float(i % 10), float(i / 10), 0);
      ZC_Include_Segment_By_Key(part);
      ZC_Close_Segment();
    }
  } else {
    InsertGrid(1000, 10);
  }
  if (model == kLampUses || model == kLampUsesOverAssembly) {
    const long lamp = ZC_Open_Segment("/include library/lamp");
    ZC_Set_Color("lights = (r=0.05 g=0.05 b=0.05)");
    ZC_Insert_Local_Light(0, 0, 4);
    ZC_Close_Segment();
    for (int i = 0; i < 8; ++i) {
      ZC_Open_Segment(("lamp" + std::to_string(i)).c_str());
      ZC_Translate_Object(1.0f + i, 5.0f - (i % 3), 0);
      ZC_Include_Segment_By_Key(lamp);
      ZC_Close_Segment();
    }
  } else {
    InsertLights();
  }
  ZC_Close_Segment();
  LookAt(host.view.get(), ZPoint(5, 5, 0), 11);
  ShowCuts(host.view.get());
}

void MeasureDraw(benchmark::State& state, const std::function<void(Host&)>& build) {
  MeasureStep(
      state, kWidth, kHeight,
      [&build](Host& host) -> std::string {
        build(host);
        ZC_Define_Error_Handler(&countNotes);
        return "";
      },
      "draw",
      [](Host& host, Figures& counters) -> std::string {
        host.view->Update();
        counters["lit_px"] = LitPixels(host, kWidth, kHeight);
        counters["notes"] = g_notes;
        if (g_lightsKept >= 0) counters["lights_kept"] = static_cast<double>(g_lightsKept);
        return counters["lit_px"] > 0 ? "" : "nothing drawn";
      },
      &kLimits);
}

// range(0): levels.
void BM_SharedLightChain(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  state.SetLabel(std::to_string(depth) + " levels, draw");
  MeasureDraw(state, [depth](Host& host) { BuildLitChain(host, depth); });
}
BENCHMARK(BM_SharedLightChain)->DenseRange(10, 16, 1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// range(0): the model.
void BM_LitModel(benchmark::State& state) {
  const Model model = static_cast<Model>(state.range(0));
  state.SetLabel(kModels[model]);
  MeasureDraw(state, [model](Host& host) { BuildModel(host, model); });
}
BENCHMARK(BM_LitModel)->DenseRange(kStoredLights, kLampUsesOverAssembly)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
