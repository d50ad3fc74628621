// Small Inventor files that mean a great deal of work, opened and drawn as a user would (ZBaseModel::Read,
// FitWorld and the first update at 400 × 300), beside a plain assembly of the same order of triangles:
//   0, 1  nested uses of a face set (about 10 KB): every use shown would be 4 × 10^8 triangles;
//         opaque, then transparent
//   2, 3  a face set of 1,000 faces over the same three points, used 1,000 times through nested groups
//         (about 10 KB): 10^6 triangles each covering a large part of the window; opaque, then transparent
//   4     100 uses of a part of 20,000 triangles (about 450 KB): 2 M triangles, all of them shown
//   5     a VRML file of ten Inlines of a file of ten Inlines of the next, six files deep (about 700
//         bytes each): every Inline read again would be 10^5 files
//   6     case 1 in VRML (about 12 KB): nested uses of a transparent face set, not smooth across its edges
//   7     nested uses of a line set of 300 lines (about 6 KB)
// Each case runs once, in a process of its own: the counters are seconds for the read and the first
// draw, and the peak resident memory of the whole sequence in MiB.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <string>

#include "ChildCase.h"
#include "GeneratedFile.h"
#include "ProcStatus.h"
#include "core/ZBaseView.h"

namespace {

using namespace zv_bench;

constexpr int kWidth = 400, kHeight = 300;

void Transparency(FILE* f, bool transparent) {
  std::fprintf(f, "Material { diffuseColor 0.8 0.6 0.4 transparency %s }\n", transparent ? "0.5" : "0");
}

// A separator named `name` holding a grid of cols × rows quads as triangles, `step` apart, with heights
// of up to 4 × `bump`.
void Grid(FILE* f, const char* name, int cols, int rows, double step, double bump) {
  std::fprintf(f, "DEF %s Separator { Coordinate3 { point [\n", name);
  for (int y = 0; y <= rows; ++y)
    for (int x = 0; x <= cols; ++x) std::fprintf(f, "%g %g %g,\n", x * step, y * step, bump * ((x * 7 + y * 3) % 5));
  std::fprintf(f, "] }\nIndexedFaceSet { coordIndex [\n");
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const int a = y * (cols + 1) + x, b = a + 1, c = a + cols + 2, d = a + cols + 1;
      std::fprintf(f, "%d,%d,%d,-1,%d,%d,%d,-1,\n", a, b, c, a, c, d);
    }
  std::fprintf(f, "] } }\n");
}

// A 20 × 10 grid of quads as 400 triangles, creased (each lit at its corners), used ten times a level,
// six levels deep.
void NestedFaceSets(FILE* f, bool transparent) {
  Transparency(f, transparent);
  Grid(f, "L0", 20, 10, 1, 1);
  for (int level = 1; level <= 6; ++level) {
    std::fprintf(f, "DEF L%d Separator {\n", level);
    for (int i = 0; i < 10; ++i)
      std::fprintf(f, " Translation { translation %d %d 0 } USE L%d\n", level == 1 ? 21 : 0, level == 1 ? 0 : 11,
                   level - 1);
    std::fprintf(f, "}\n");
  }
}

// One face set of 1,000 copies of a large triangle, used 10 × 10 × 10 times.
void WindowFillingTriangles(FILE* f, bool transparent) {
  Transparency(f, transparent);
  std::fprintf(f, "Coordinate3 { point [ -1 -1 0, 1 -1 0, -1 1 0 ] }\nDEF F IndexedFaceSet { coordIndex [\n");
  for (int i = 0; i < 1000; ++i) std::fprintf(f, "0,1,2,-1,%s", i % 16 == 15 ? "\n" : "");
  std::fprintf(f, "] }\n");
  const char* below = "F";
  for (const char* name : {"G1", "G2", "G3"}) {
    std::fprintf(f, "DEF %s Group {", name);
    for (int i = 0; i < 10; ++i) std::fprintf(f, " USE %s", below);
    std::fprintf(f, " }\n");
    below = name;
  }
}

// A part of 100 × 100 quads as 20,000 triangles, used 100 times side by side.
void Assembly(FILE* f) {
  Grid(f, "P", 100, 100, 0.01, 0.002);
  for (int i = 1; i < 100; ++i)
    std::fprintf(f, "Separator { Translation { translation %d %d 0 } USE P }\n", i % 10, i / 10);
}

// Case 1 as VRML writes it: its default crease angle lights every corner with its face's normal.
void NestedFaceSetsVrml(FILE* f) {
  std::fprintf(f, "#VRML V2.0 utf8\nDEF L0 Shape { appearance Appearance { material Material { "
                  "diffuseColor 0.8 0.6 0.4 transparency 0.5 } }\ngeometry IndexedFaceSet { coord Coordinate { point [\n");
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 20; ++x) std::fprintf(f, "%d %d %d,\n", x, y, (x * 7 + y * 3) % 5);
  std::fprintf(f, "] }\ncoordIndex [\n");
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const int a = y * 21 + x, b = a + 1, c = a + 22, d = a + 21;
      std::fprintf(f, "%d %d %d -1 %d %d %d -1\n", a, b, c, a, c, d);
    }
  std::fprintf(f, "] } }\n");
  for (int level = 1; level <= 6; ++level) {
    std::fprintf(f, "DEF L%d Group { children [\n", level);
    for (int i = 0; i < 10; ++i)
      std::fprintf(f, " Transform { translation %d %d 0 children USE L%d }\n", level == 1 ? 21 * i : 0,
                   level == 1 ? 0 : 11 * i, level - 1);
    std::fprintf(f, "] }\n");
  }
}

// A line set of 300 lines over 100 points, used ten times a level, seven levels deep.
void NestedLineSets(FILE* f) {
  std::fprintf(f, "DEF L0 Separator { Coordinate3 { point [\n");
  for (int i = 0; i < 100; ++i) std::fprintf(f, "%d %d %d,\n", i % 10, i / 10, i * 7 % 5);
  std::fprintf(f, "] }\nIndexedLineSet { coordIndex [\n");
  for (int i = 0; i < 100; ++i) std::fprintf(f, "%d,%d,%d,-1,\n", i, (i + 11) % 100, (i + 37) % 100);
  std::fprintf(f, "] } }\n");
  for (int level = 1; level <= 7; ++level) {
    std::fprintf(f, "DEF L%d Separator {", level);
    for (int i = 0; i < 10; ++i) std::fprintf(f, " Translation { translation 0.5 0.3 0 } USE L%d", level - 1);
    std::fprintf(f, " }\n");
  }
}

const char* const kLabels[] = {"nested face sets, opaque",         "nested face sets, transparent",
                               "window-filling triangles, opaque", "window-filling triangles, transparent",
                               "assembly of 2 M triangles",        "inlines ten wide, six deep",
                               "nested face sets, transparent, VRML", "nested line sets"};

// The files of case 5, the deepest first; the top one is the path returned.
std::string InlineFanOut() {
  std::string path;
  for (int level = 5; level >= 0; --level) {
    const std::string next = path;
    path = TempPath("zv_hostile_bench_5_", std::to_string(level) + ".wrl");
    GeneratedFile out(path);
    FILE* f = out.get();
    std::fprintf(f, "#VRML V2.0 utf8\nShape { geometry Box { size 0.1 0.1 0.1 } }\n");
    for (int i = 0; i < 10 && !next.empty(); ++i)
      std::fprintf(f, "Transform { translation 0.01 0 0 children Inline { url \"%s\" } }\n", next.c_str());
    out.Close();
  }
  return path;
}

const std::string& FileFor(int which) {
  static std::string paths[8];
  std::string& path = paths[which];
  if (!path.empty()) return path;
  if (which == 5) return path = InlineFanOut();
  path = TempPath("zv_hostile_bench_", std::to_string(which) + (which == 6 ? ".wrl" : ".iv"));
  GeneratedFile out(path);
  FILE* f = out.get();
  if (which == 6) {
    NestedFaceSetsVrml(f);
    out.Close();
    return path;
  }
  std::fprintf(f, "#Inventor V2.1 ascii\n\nSeparator {\n");
  if (which <= 1) NestedFaceSets(f, which == 1);
  else if (which <= 3) WindowFillingTriangles(f, which == 3);
  else if (which == 4) Assembly(f);
  else NestedLineSets(f);
  std::fprintf(f, "}\n");
  out.Close();
  return path;
}

void BM_HostileSceneOpenDraw(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& path = FileFor(which);
  for (auto _ : state) {
    runInChild(state, [&](Figures& counters) -> std::string {
      malloc_trim(0);
      resetPeak();
      const long before = ProcStatusKiB("VmRSS:");
      Host host(kWidth, kHeight);
      const std::string failed = openAndDraw(host, path, counters);
      if (!failed.empty()) return failed;
      counters["total_s"] = counters["read_s"] + counters["draw_s"];
      counters["peak_mib"] = static_cast<double>(ProcStatusKiB("VmHWM:") - before) / 1024.0;
      return "";
    });
  }
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    state.counters["file_kb"] = static_cast<double>(std::ftell(f)) / 1024.0;
    std::fclose(f);
  }
  state.SetLabel(kLabels[which]);
}
BENCHMARK(BM_HostileSceneOpenDraw)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
