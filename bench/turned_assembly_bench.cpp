// Assemblies whose every use is turned its own way, read from VRML and drawn as a user would
// (ZBaseModel::Read, FitWorld and the first update at 400 × 300), each beside its stored copy (the same
// scene with every use written out):
//   0-5   17 levels of 2 uses (131,072 boxes), 6 of 8 (262,144), 4 of 24 (331,776); shared, then stored
//   6     3 levels of 100 uses: 10^6 boxes, 1.2 × 10^7 triangles (its stored copy would be 200 MB)
//   7, 8  one level of uses listed one by one: 10,000 of a part of 5,000 triangles, 5,000 of 20,000
//   9     a chain of 32 levels of 2 uses moved apart, not turned (5 KB asking for 2^32 boxes): its
//         drawing is cut, with its note
// Each case runs once, in a process of its own: read_s, draw_s and both (open_draw_s), the peak resident
// memory (peak_mib) and the picture's lit pixels (lit_px, the same for a case and its stored copy).
//
// The library's walks, each in a process of its own, timed as walk_s with the case's peak_mib and the
// graphics system's notes: the 3 × 100 assembly (case 6) read and saved as STL, OBJ and PLY, whole and
// with no note, beside a chain of 24 levels each including the next twice over a cube, built in memory
// (2^23 cubes asked for), listed with paths, merged and saved as STL, each cut with its note. made
// counts what the walk made: faces saved, records listed, points merged; file_mib the file written.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ChildCase.h"
#include "GeneratedFile.h"
#include "ProcStatus.h"
#include "SharedChainScene.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/vlist.h"
#include "io/ZIOManager.h"
#include "utility/ZUtility.h"

namespace {

using namespace zv_bench;

constexpr int kWidth = 400, kHeight = 300;

struct Case {
  const char* label;
  int levels, uses;
  int triangles;  // of the part: 12 is a box, more a grid
  bool stored;
  bool apart = false;  // uses moved apart by halves, not turned
};

const Case kCases[] = {
    {"17 x 2, shared", 17, 2, 12, false},           {"17 x 2, stored", 17, 2, 12, true},
    {"6 x 8, shared", 6, 8, 12, false},             {"6 x 8, stored", 6, 8, 12, true},
    {"4 x 24, shared", 4, 24, 12, false},           {"4 x 24, stored", 4, 24, 12, true},
    {"3 x 100, shared", 3, 100, 12, false},         {"10,000 uses of 5,000 triangles", 1, 10000, 5000, false},
    {"5,000 uses of 20,000 triangles", 1, 5000, 20000, false}, {"32 x 2 moved apart, hostile", 32, 2, 12, false, true},
};

void Part(FILE* f, int triangles, bool small) {
  if (triangles == 12) {
    std::fprintf(f, "Shape { appearance Appearance { material Material { diffuseColor 0.8 0.5 0.3 } } "
                    "geometry Box { size %s } }\n", small ? "0.05 0.05 0.05" : "0.6 0.3 0.2");
    return;
  }
  const int cols = static_cast<int>(std::sqrt(triangles / 2.0)), rows = triangles / (2 * cols);
  std::fprintf(f, "Shape { appearance Appearance { material Material { diffuseColor 0.3 0.6 0.8 } } "
                  "geometry IndexedFaceSet { coord Coordinate { point [\n");
  for (int y = 0; y <= rows; ++y)
    for (int x = 0; x <= cols; ++x)
      std::fprintf(f, "%g %g %g,\n", double(x) / cols, double(y) / rows, 0.05 * ((x * 7 + y * 3) % 5));
  std::fprintf(f, "] } coordIndex [\n");
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const int a = y * (cols + 1) + x, b = a + 1, c = a + cols + 2, d = a + cols + 1;
      std::fprintf(f, "%d,%d,%d,-1,%d,%d,%d,-1,\n", a, b, c, a, c, d);
    }
  std::fprintf(f, "] } }\n");
}

// Use i of a level: on a grid that widens with the level, turned about an axis and angle of its own.
void Place(FILE* f, const Case& c, int level, int i) {
  if (c.apart) {
    const double step = std::ldexp(4.0, level - c.levels);
    std::fprintf(f, "Transform { translation %g %g %g children ", i ? 0 : step, i ? step : 0, i ? step / 2 : 0);
    return;
  }
  const int side = static_cast<int>(std::ceil(std::sqrt(double(c.uses))));
  const double step = c.triangles == 12 ? 1.8 * std::pow(double(c.uses), (level - 1) / 2.0) : 1.3;
  std::fprintf(f, "Transform { translation %g %g %g rotation %g %g %g %g children ", (i % side) * step,
               (i / side) * step, c.triangles == 12 ? (level % 2) * 0.1 * i : 0.0, std::sin(i * 1.3 + level),
               std::cos(i * 0.7 + level * 2), 0.5 + 0.1 * ((i + level) % 5), 0.1 + std::fmod(i * 0.37 + level * 0.11, 3.0));
}

// Level `level` written out in full.
void Stored(FILE* f, const Case& c, int level) {
  if (level == 0) return Part(f, c.triangles, c.apart);
  std::fprintf(f, "Group { children [\n");
  for (int i = 0; i < c.uses; ++i) {
    Place(f, c, level, i);
    std::fprintf(f, "[\n");
    Stored(f, c, level - 1);
    std::fprintf(f, "] }\n");
  }
  std::fprintf(f, "] }\n");
}

const std::string& FileFor(int which) {
  static std::string paths[sizeof kCases / sizeof kCases[0]];
  std::string& path = paths[which];
  if (!path.empty()) return path;
  const Case& c = kCases[which];
  path = TempPath("zv_turned_assembly_bench_", std::to_string(which) + ".wrl");
  GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#VRML V2.0 utf8\n");
  if (c.stored) {
    Stored(f, c, c.levels);
  } else {
    // The definitions out of sight; the top level uses the one below.
    std::fprintf(f, "Switch { whichChoice -1 choice [\nDEF P0 ");
    Part(f, c.triangles, c.apart);
    for (int level = 1; level <= c.levels; ++level) {
      if (level == c.levels) std::fprintf(f, "] }\nGroup { children [\n");
      else std::fprintf(f, "DEF P%d Group { children [\n", level);
      for (int i = 0; i < c.uses; ++i) {
        Place(f, c, level, i);
        std::fprintf(f, "USE P%d }\n", level - 1);
      }
      std::fprintf(f, "] }\n");
    }
  }
  out.Close();
  return path;
}

void BM_TurnedAssemblyOpenDraw(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& path = FileFor(which);
  Limits limits;
  limits.seconds = 120;
  limits.mib = 8192;
  MeasureStep(
      state, kWidth, kHeight, [](Host&) { return std::string(); }, "open_draw",
      [&](Host& host, Figures& counters) {
        const std::string failed = openAndDraw(host, path, counters);
        counters["lit_px"] = LitPixels(host, kWidth, kHeight);
        return failed;
      },
      &limits);
  state.SetLabel(kCases[which].label);
}
BENCHMARK(BM_TurnedAssemblyOpenDraw)
    ->DenseRange(0, sizeof kCases / sizeof kCases[0] - 1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

enum LibraryWalk { kAssemblyStl, kAssemblyObj, kAssemblyPly, kChainContents, kChainMerge, kChainStl };
const char* const kLibraryWalks[] = {"3 x 100, STL save",           "3 x 100, OBJ save",
                                     "3 x 100, PLY save",           "24-level chain, contents with paths",
                                     "24-level chain, merged shells", "24-level chain, STL save"};
constexpr int kAssembly = 6;

// Saves the model as `extension`: the faces the file holds are left to its reader; its size.
std::string Save(Host& host, const char* extension, Figures& counters) {
  ZOutputHandler* handler = ZDB::GetZIOManager()->GetOutputHandler(extension);
  if (!handler) return std::string("no ") + extension + " writer";
  ZOutputHandlerOptions options;
  const std::string out =
      TempPath("zv_turned_assembly_bench_out_", std::to_string(getpid()) + "." + extension);
  counters["result"] = handler->FileOutputByKey(out.c_str(), host.model->GetModelKey(), &options);
  struct stat st {};
  if (stat(out.c_str(), &st) == 0) counters["file_mib"] = double(st.st_size) / (1 << 20);
  std::remove(out.c_str());
  return "";
}

std::string Walk(Host& host, LibraryWalk walk, Figures& counters) {
  Notes notes;
  std::string failed;
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  switch (walk) {
    case kAssemblyStl:
    case kChainStl: failed = Save(host, "stl", counters); break;
    case kAssemblyObj: failed = Save(host, "obj", counters); break;
    case kAssemblyPly: failed = Save(host, "ply", counters); break;
    case kChainContents: {
      vlist_s* list = nullptr;
      ZUtility::ShowContentsWithPath("shells", &list, true, true, false);
      double records = 0;
      while (void* item = list ? vlist_remove_first(list) : nullptr) {
        ++records;
        std::free(static_cast<ZContentPath*>(item)->keys);
        std::free(item);
      }
      if (list) vlist_delete(list);
      counters["made"] = records;
      break;
    }
    case kChainMerge: {
      const long merged = ZUtility::Merge_Shells(true, false, false, true);
      int points = 0, length = 0;
      if (merged != -1) ZC_Show_Shell_Size(merged, &points, &length);
      counters["made"] = points;
      break;
    }
  }
  ZC_Close_Segment();
  counters["notes"] = Notes::count;
  return failed;
}

void BM_LibraryWalk(benchmark::State& state) {
  const LibraryWalk walk = static_cast<LibraryWalk>(state.range(0));
  const bool assembly = walk <= kAssemblyPly;
  const std::string path = assembly ? FileFor(kAssembly) : std::string();
  Limits limits;
  limits.seconds = 120;
  limits.mib = 8192;
  MeasureStep(
      state, kWidth, kHeight,
      [&](Host& host) -> std::string {
        if (!assembly) {
          BuildChain(host, 24);
          return "";
        }
        return host.model->Read(path.c_str(), host.view.get()) == InputOK ? "" : "read failed";
      },
      "walk", [walk](Host& host, Figures& counters) { return Walk(host, walk, counters); }, &limits);
  state.SetLabel(kLibraryWalks[walk]);
}
BENCHMARK(BM_LibraryWalk)
    ->DenseRange(kAssemblyStl, kChainStl)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
