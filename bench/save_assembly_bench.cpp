// Saves of an assembly of shared, turned parts as STL, OBJ and PLY: 3 levels of 100 uses of a box
// (10^6 boxes, 1.2 × 10^7 triangles, from 34 KB of VRML), each saved whole. Figures: the save's time
// (save_s), the file's size (file_mib), the triangles the file holds (faces) and the process's peak
// resident memory (peak_mib); ok is 1 for a save that says it wrote the whole scene.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "GeneratedFile.h"
#include "ProcStatus.h"
#include "io/ZIOUtilityObj.h"
#include "io/ZIOUtilityPly.h"
#include "io/ZIOUtilityStl.h"
#include "io/ZIOUtilityVRML.h"
#include "zelvar/zc.h"

namespace {

using namespace zv_bench;

constexpr int kLevels = 3, kUses = 100;

// Use i of a level: on a grid that widens with the level, turned about an axis and angle of its own.
void Place(FILE* f, int level, int i) {
  const int side = static_cast<int>(std::ceil(std::sqrt(double(kUses))));
  const double step = 1.8 * std::pow(double(kUses), (level - 1) / 2.0);
  std::fprintf(f, "Transform { translation %g %g %g rotation %g %g %g %g children ", (i % side) * step,
               (i / side) * step, (level % 2) * 0.1 * i, std::sin(i * 1.3 + level), std::cos(i * 0.7 + level * 2),
               0.5 + 0.1 * ((i + level) % 5), 0.1 + std::fmod(i * 0.37 + level * 0.11, 3.0));
}

const std::string& Assembly() {
  static std::string path;
  if (!path.empty()) return path;
  path = TempPath("zv_save_assembly_bench", ".wrl");
  GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#VRML V2.0 utf8\nSwitch { whichChoice -1 choice [\nDEF P0 Shape { appearance Appearance { "
                  "material Material { diffuseColor 0.8 0.5 0.3 } } geometry Box { size 0.6 0.3 0.2 } }\n");
  for (int level = 1; level <= kLevels; ++level) {
    if (level == kLevels) std::fprintf(f, "] }\nGroup { children [\n");
    else std::fprintf(f, "DEF P%d Group { children [\n", level);
    for (int i = 0; i < kUses; ++i) {
      Place(f, level, i);
      std::fprintf(f, "USE P%d }\n", level - 1);
    }
    std::fprintf(f, "] }\n");
  }
  out.Close();
  return path;
}

// The faces a written file holds, as its own header or count says.
double FacesIn(const std::string& path, const std::string& format) {
  if (format == "stl") {
    std::ifstream in(path, std::ios::binary);
    unsigned char count[4] = {};
    in.seekg(80);
    in.read(reinterpret_cast<char*>(count), 4);
    return double(count[0] | count[1] << 8 | count[2] << 16 | uint32_t(count[3]) << 24);
  }
  std::ifstream in(path);
  double faces = 0;
  for (std::string line; std::getline(in, line);) {
    if (format == "ply" && line.compare(0, 13, "element face ") == 0) return std::stod(line.substr(13));
    if (format == "ply" && line == "end_header") break;
    if (format == "obj" && line.compare(0, 2, "f ") == 0) ++faces;
  }
  return faces;
}

template <class Writer>
void BM_SaveAssembly(benchmark::State& state, const char* format) {
  ZC_Reset_System();
  const long model = ZC_Create_Segment("/model");
  ZIOUtilityVRML vrml;
  if (vrml.FileInputByKey(Assembly().c_str(), model, nullptr) != InputOK) {
    state.SkipWithError("the assembly could not be read");
    return;
  }
  const std::string out = TempPath("zv_save_assembly_bench_out.", format);
  Writer writer;
  ZOutputHandlerOptions options;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const ZFileOutputResult result = writer.FileOutputByKey(out.c_str(), model, &options);
    state.counters["save_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["ok"] = result == OutputOK;
  }
  struct stat st;
  state.counters["file_mib"] = stat(out.c_str(), &st) == 0 ? double(st.st_size) / (1 << 20) : 0;
  state.counters["faces"] = FacesIn(out, format);
  state.counters["peak_mib"] = double(ProcStatusKiB("VmHWM:")) / 1024;
  std::remove(out.c_str());
  std::remove((out.substr(0, out.size() - 3) + "mtl").c_str());
  ZC_Reset_System();
}
void BM_SaveAssemblyStl(benchmark::State& state) { BM_SaveAssembly<ZIOUtilityStl>(state, "stl"); }
void BM_SaveAssemblyObj(benchmark::State& state) { BM_SaveAssembly<ZIOUtilityObj>(state, "obj"); }
void BM_SaveAssemblyPly(benchmark::State& state) { BM_SaveAssembly<ZIOUtilityPly>(state, "ply"); }
BENCHMARK(BM_SaveAssemblyStl)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SaveAssemblyObj)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SaveAssemblyPly)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
