// What each walk costs, in time and peak memory, on scenes that share their parts, on a 1280 × 1024
// window of the image driver:
//   the assembly  three levels of sharing: a bolt of 480 triangles, a wheel of 20 uses of it, a car of
//                 4 wheels and 300 uses of the car (11.5 M triangles), each use moved; beside the same
//                 scene with stored copies. Drawn (lit_px) and fitted.
//   small files   written by the model's ZSF writer, read back and fitted, then walked: a chain of 24
//                 levels each including the next twice over a picture of 1024 × 1024 pixels (3 MB),
//                 the same over a shell of 20,000 triangles (446 KB), and a fan of 10,000 uses of a
//                 level that includes ten texts of 100 letters twice. Each is drawn, picked, selected
//                 by area, highlighted whole and drawn, and written as STL; notes counts the walk's
//                 notes (each cut walk says so once).
// Each case runs once, in a process of its own, stopped past 60 s or 2 GiB resident: the counters are
// seconds of the step (wall and CPU) and the peak resident memory of the whole case in MiB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ChildCase.h"
#include "GeneratedFile.h"
#include "SharedChainScene.h"
#include "core/ZSelectionSet.h"
#include "io/ZIOManager.h"

namespace {

using namespace zv_bench;

constexpr int kWidth = 1280, kHeight = 1024;
const Limits kLimits;

// A plate of 12 × 20 quads, 480 triangles, a unit square.
void InsertBolt() {
  constexpr int kX = 20, kY = 12;
  std::vector<float> points;
  std::vector<int> faces;
  for (int j = 0; j <= kY; ++j)
    for (int i = 0; i <= kX; ++i) points.insert(points.end(), {float(i) / kX, float(j) / kY, 0});
  for (int j = 0; j < kY; ++j)
    for (int i = 0; i < kX; ++i) {
      const int a = j * (kX + 1) + i;
      faces.insert(faces.end(), {3, a, a + 1, a + kX + 2, 3, a, a + kX + 2, a + kX + 1});
    }
  ZC_Insert_Shell((kX + 1) * (kY + 1), points.data(), int(faces.size()), faces.data());
}

constexpr int kCars = 300, kColumns = 18;

// `count` subsegments of the open segment in a row along x (axis 0) or y, each scaled to its share and
// holding what `fill` puts there.
template <class Fill>
void Row(int count, int axis, const Fill& fill) {
  for (int i = 0; i < count; ++i) {
    ZC_Open_Segment("");
    const float step = float(i) / float(count);
    ZC_Translate_Object(axis == 0 ? step : 0, axis == 1 ? step : 0, 0);
    ZC_Scale_Object(axis == 0 ? 0.9f / float(count) : 1, axis == 1 ? 0.9f / float(count) : 1, 1);
    fill();
    ZC_Close_Segment();
  }
}

void BuildAssembly(Host& host, bool shared) {
  long car = -1;
  if (shared) {
    const long bolt = ZC_Open_Segment("/include library/bolt");
    InsertBolt();
    ZC_Close_Segment();
    const long wheel = ZC_Open_Segment("/include library/wheel");
    Row(20, 0, [bolt] { ZC_Include_Segment_By_Key(bolt); });
    ZC_Close_Segment();
    car = ZC_Open_Segment("/include library/car");
    Row(4, 1, [wheel] { ZC_Include_Segment_By_Key(wheel); });
    ZC_Close_Segment();
  }
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  char colour[96];
  for (int i = 0; i < kCars; ++i) {
    ZC_Open_Segment("");
    ZC_Translate_Object(float(i % kColumns), float(i / kColumns), 0);
    std::snprintf(colour, sizeof colour, "faces = (r=0.2 g=%g b=%g)", 0.3 + 0.1 * (i % 7), 0.3 + 0.1 * (i % 5));
    ZC_Set_Color(colour);
    if (shared) ZC_Include_Segment_By_Key(car);
    else Row(4, 1, [] { Row(20, 0, InsertBolt); });
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  LookAt(host.view.get(), ZPoint(kColumns / 2.0f, kCars / kColumns / 2.0f, 0), 1.2f * kColumns);
}

std::string Draw(Host& host, Figures& counters) {
  host.view->Update();
  counters["lit_px"] = LitPixels(host, kWidth, kHeight);
  return counters["lit_px"] > 0 ? "" : "nothing drawn";
}

// range(0): 1 for the shared assembly, 0 for stored copies; range(1): 0 draw, 1 fit.
void BM_ThreeLevelAssembly(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  const bool fit = state.range(1) != 0;
  state.SetLabel(std::string("300 cars of 4 wheels of 20 bolts of 480 triangles, ") +
                 (shared ? "shared, " : "stored copies, ") + (fit ? "fit" : "draw"));
  MeasureStep(
      state, kWidth, kHeight,
      [shared](Host& host) {
        BuildAssembly(host, shared);
        return std::string();
      },
      fit ? "fit" : "draw",
      [fit](Host& host, Figures& counters) {
        if (!fit) return Draw(host, counters);
        host.view->FitWorld();
        return std::string();
      },
      &kLimits);
}
BENCHMARK(BM_ThreeLevelAssembly)->ArgsProduct({{1, 0}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- small files ----

enum SmallFile { kImageChain, kShellChain, kTextFan };
const char* const kFileNames[] = {"24-level chain over a 1024^2 picture", "24-level chain over a 20,000-triangle shell",
                                  "10,000 uses of twice ten texts"};

void BuildSmallFile(Host& host, SmallFile which) {
  if (which == kTextFan) {
    const long texts = ZC_Open_Segment("/include library/texts");
    const std::string line(100, 'W');
    for (int i = 0; i < 10; ++i) ZC_Insert_Text(0, 0.1f * float(i), 0, line.c_str());
    ZC_Close_Segment();
    const long twice = ZC_Open_Segment("/include library/twice");
    ZC_Include_Segment_By_Key(texts);
    ZC_Include_Segment_By_Key(texts);
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(host.model->GetModelKey());
    for (int i = 0; i < 10000; ++i) ZC_Include_Segment_By_Key(twice);
    ZC_Close_Segment();
    return;
  }
  BuildChain(host, 24, [which] {
    if (which == kShellChain) {
      zvtest::InsertPlate(100);
    } else {
      std::vector<unsigned char> rgb(3u << 20);
      for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 % 251);
      ZC_Insert_Image(0, 0, 0, "rgb", 1024, 1024, rgb.data());
    }
  });
}

// The file written once per run by the model's ZSF writer, in a child of its own.
const std::string& SmallFilePath(benchmark::State& state, SmallFile which) {
  static std::string paths[3];
  std::string& path = paths[which];
  if (!path.empty()) return path;
  const std::string target = TempPath("zv_walk_cost_bench_", std::to_string(int(which)) + ".zsf");
  runInChild(
      state,
      [&](Figures&) -> std::string {
        Host host(kWidth, kHeight);
        BuildSmallFile(host, which);
        const std::string part = target + "." + std::to_string(getpid()) + ".part.zsf";
        if (host.model->Write(part.c_str(), host.view.get()) != OutputOK) return "the ZSF write failed";
        if (std::rename(part.c_str(), target.c_str()) != 0) return "the ZSF file could not be put in place";
        return "";
      },
      &kLimits);
  if (!state.error_occurred()) path = target;
  return path;
}

enum Walk { kDraw, kPick, kArea, kHighlight, kStl };
const char* const kWalks[] = {"draw", "pick", "area select", "highlight", "STL write"};

std::string RunWalk(Host& host, Walk walk, Figures& counters) {
  Notes notes;
  std::string failed;
  switch (walk) {
    case kDraw: failed = Draw(host, counters); break;
    case kPick:
    case kArea: {
      ZC_Open_Segment_By_Key(host.view->GetViewKey());
      counters["hits"] = walk == kPick ? ZC_Compute_Selection(".", "./scene/overwrite", "v", 0, 0)
                                       : ZC_Compute_Selection_By_Area(".", "./scene/overwrite", "v", -1, 1, -1, 1);
      ZC_Close_Segment();
      break;
    }
    case kHighlight: {
      const long path[] = {host.view->GetIncludeLinkKey()};
      host.view->GetHighlightSelection()->Select(host.model->GetModelKey(), 1, path, false);
      failed = Draw(host, counters);
      break;
    }
    case kStl: {
      ZOutputHandler* stl = ZDB::GetZIOManager()->GetOutputHandler("stl");
      ZOutputHandlerOptions options;
      const std::string out = TempPath("zv_walk_cost_bench_out_", std::to_string(getpid()) + ".stl");
      counters["stl_result"] = stl ? stl->FileOutputByKey(out.c_str(), host.model->GetModelKey(), &options) : -1;
      std::remove(out.c_str());
      break;
    }
  }
  counters["notes"] = Notes::count;
  return failed;
}

// range(0): the file; range(1): the walk.
void BM_SmallFileWalk(benchmark::State& state) {
  const SmallFile which = static_cast<SmallFile>(state.range(0));
  const Walk walk = static_cast<Walk>(state.range(1));
  state.SetLabel(std::string(kFileNames[which]) + ", " + kWalks[walk]);
  const std::string& path = SmallFilePath(state, which);
  if (path.empty()) return;
  MeasureStep(
      state, kWidth, kHeight,
      [&path](Host& host) -> std::string {
        if (host.model->Read(path.c_str(), host.view.get()) != InputOK) return "the ZSF read failed";
        host.view->FitWorld();
        return "";
      },
      "walk", [walk](Host& host, Figures& counters) { return RunWalk(host, walk, counters); }, &kLimits);
}
BENCHMARK(BM_SmallFileWalk)
    ->ArgsProduct({{kImageChain, kShellChain, kTextFan}, {kDraw, kPick, kArea, kHighlight, kStl}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
