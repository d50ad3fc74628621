// The readers and writers of STL, PLY and point clouds on generated files, each beside a plain
// read() of the same file into a reused buffer (the floor), and beside assimp's import of the same
// file where it is installed (no post-processing). Also welding with and without tolerance on the
// binary reader's batch, the point-line scanner alone, and STL writing beside fwrite. OBJ loading of
// the installed sample models and a generated 2,000,000-triangle grid, also beside tinyobjloader, and
// OBJ writing of 1,000,000 triangles beside assimp's exporter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GeneratedFile.h"
#include "io/ZIOUtilityObj.h"
#include "io/ZIOUtilityPly.h"
#include "io/ZIOUtilityPointCloud.h"
#include "io/ZIOUtilityStl.h"
#include "zelvar/zc.h"
#include "io/detail/ZIOPointLine.h"

#ifdef ZV_HAVE_ASSIMP
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif
#ifdef ZV_HAVE_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

namespace {

// Puts one common prefix on the generated and written files, so that the callers below pass just a
// short name such as "written.stl".
std::string TempPath(const std::string& name) { return zv_bench::TempPath("zv_io_bench_", name); }

// A grid of n×n cells, two triangles each, as triangle soup.
std::vector<float> GridTriangles(int cells) {
  // Builds unshared corners: a cell gives 2 triangles × 3 corners × 3 coordinates = 18 floats, so
  // 500 cells a side give 4,500,000 floats. Triangle i therefore starts at t[9 * i], a layout on
  // which the STL writers and the welding below rely.
  std::vector<float> t;
  t.reserve(size_t(cells) * cells * 18);
  // Both triangles run counterclockwise seen from +z: for a, b, c the edges (1,0,0) and (1,1,0)
  // have the cross product (0,0,1). That agrees with the normal 0 0 1 which the STL files state.
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      const float a[3] = {float(x), float(y), 0}, b[3] = {float(x + 1), float(y), 0};
      const float c[3] = {float(x + 1), float(y + 1), 0}, d[3] = {float(x), float(y + 1), 0};
      for (const float* p : {a, b, c, a, c, d}) t.insert(t.end(), p, p + 3);
    }
  return t;
}

const std::string& BinaryStl(int cells) {
  // The benchmark library may call a benchmark function several times while it settles the
  // iteration count, and several benchmarks share one file. The static path and size let the grid
  // be made once for a run of calls with equal cells. Just one size is remembered, and the
  // returned reference is to this string, so a call with another size changes what earlier callers
  // see.
  static std::string path;
  static int made = -1;
  if (made == cells) return path;
  path = TempPath("grid_" + std::to_string(cells) + ".stl");
  const std::vector<float> t = GridTriangles(cells);
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  char header[80] = {};
  // Nine floats make a triangle: 500 cells give n = 500,000 and a file of 80 + 4 + 50 × 500,000 =
  // 25,000,084 bytes.
  const uint32_t n = uint32_t(t.size() / 9);
  std::fwrite(header, 1, 80, f);
  std::fwrite(&n, 4, 1, f);
  // The fields of a record are written one by one because a record is 50 bytes: 12 for the normal,
  // 36 for the corners and 2 for the attribute. A struct of these members would normally be padded
  // to 52 and shift all records after the first.
  for (uint32_t i = 0; i < n; ++i) {
    const float normal[3] = {0, 0, 1};
    const uint16_t attribute = 0;
    std::fwrite(normal, 4, 3, f);
    std::fwrite(&t[9 * i], 4, 9, f);
    std::fwrite(&attribute, 2, 1, f);
  }
  // Closed before the size is recorded and the path returned, since the readers open the file
  // again by its name.
  out.Close();
  made = cells;
  return path;
}

// Keeps its own path and size, apart from those of BinaryStl, so making one form does not discard
// the other. The triangles come from the same GridTriangles call, which makes the two STL read
// times comparable.
const std::string& AsciiStl(int cells) {
  static std::string path;
  static int made = -1;
  if (made == cells) return path;
  path = TempPath("grid_" + std::to_string(cells) + "_ascii.stl");
  const std::vector<float> t = GridTriangles(cells);
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "solid grid\n");
  // Steps nine floats, one facet, at a time. The coordinates are whole numbers, which %g prints
  // without a decimal part, such as 12 rather than 12.000000; another format would change the file
  // size and the parsing work.
  for (size_t i = 0; i < t.size(); i += 9)
    std::fprintf(f, "facet normal 0 0 1\n outer loop\n  vertex %g %g %g\n  vertex %g %g %g\n  vertex %g %g %g\n endloop\nendfacet\n",
                 t[i], t[i + 1], t[i + 2], t[i + 3], t[i + 4], t[i + 5], t[i + 6], t[i + 7], t[i + 8]);
  std::fprintf(f, "endsolid grid\n");
  out.Close();
  made = cells;
  return path;
}

// Unlike the STL files, this one shares its vertices: 500 cells give 501 × 501 = 251,001 vertices
// and 500,000 faces. The bool indexes the two-element statics, 0 for ASCII and 1 for binary, so
// both forms stay remembered side by side.
const std::string& PlyGrid(int cells, bool binary) {
  static std::string path[2];
  static int made[2] = {-1, -1};
  if (made[binary] == cells) return path[binary];
  path[binary] = TempPath("grid_" + std::to_string(cells) + (binary ? "_bin.ply" : "_ascii.ply"));
  zv_bench::GeneratedFile out(path[binary]);
  FILE* f = out.get();
  const int side = cells + 1;
  // The counts and types declared here must match the loops below exactly, because binary data has
  // no separators: 12 bytes a vertex, and 13 a face (one count byte and three 4-byte indices). The
  // numbers are written in the machine's own byte order, which has to be little-endian to fit the
  // header.
  std::fprintf(f, "ply\nformat %s 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
               "element face %d\nproperty list uchar int vertex_indices\nend_header\n",
               binary ? "binary_little_endian" : "ascii", side * side, 2 * cells * cells);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float p[3] = {float(x), float(y), 0};
      if (binary) std::fwrite(p, 4, 3, f);
      else std::fprintf(f, "%g %g %g\n", p[0], p[1], p[2]);
    }
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      // Vertices are numbered from 0, row by row, with side of them in a row. With 500 cells, side
      // is 501, and the cell at x = 2, y = 1 has a = 503, b = 504, c = 1005 and d = 1004.
      const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
      const int tris[2][3] = {{a, b, c}, {a, c, d}};
      for (auto& t : tris) {
        if (binary) {
          // The list count is declared uchar, so it has to be written from a one-byte variable;
          // writing an int here would move all later indices by three bytes.
          const unsigned char three = 3;
          std::fwrite(&three, 1, 1, f);
          std::fwrite(t, 4, 3, f);
        } else {
          std::fprintf(f, "3 %d %d %d\n", t[0], t[1], t[2]);
        }
      }
    }
  out.Close();
  made[binary] = cells;
  return path[binary];
}

const std::string& Xyz(int points) {
  static std::string path;
  static int made = -1;
  if (made == points) return path;
  path = TempPath("cloud_" + std::to_string(points) + ".xyz");
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  // A fixed start value gives the same cloud on every run, so timings of different runs read equal
  // text. The unsigned product wraps modulo 2^32, which is well defined. The first step gives
  // 1103527590, whose remainder 27590 becomes x = 275.90; x and y stay from 0 to 999.99, while z
  // repeats every 1000 points.
  unsigned seed = 1;
  for (int i = 0; i < points; ++i) {
    seed = seed * 1103515245u + 12345u;
    const float x = float(seed % 100000) * 0.01f;
    seed = seed * 1103515245u + 12345u;
    const float y = float(seed % 100000) * 0.01f;
    std::fprintf(f, "%.3f %.3f %.3f\n", x, y, float(i % 1000) * 0.01f);
  }
  out.Close();
  made = points;
  return path;
}

// Has to be called after the timing loop, when the iteration count is final, and while the file
// still exists. The size is found by seeking to the end; times the iterations, it gives the total
// from which the library reports bytes per second.
void SetFileBytes(benchmark::State& state, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// The floor: the file's bytes into a reused buffer.
void ReadAll(const std::string& path, std::vector<char>& buffer) {
  // Each read overwrites the same buffer, so nothing grows with the file. With a buffer of 1 MiB
  // the 25,000,084-byte STL needs at least 24 reads. The loop ends at 0, the end of the file, and
  // also at -1; the buffer must not be empty, or the first read would return 0 at once.
  const int fd = open(path.c_str(), O_RDONLY);
  ssize_t got = 0;
  size_t total = 0;
  while ((got = read(fd, buffer.data(), buffer.size())) > 0) total += size_t(got);
  close(fd);
  benchmark::DoNotOptimize(total);
}

template <typename Reader>
void ReadInto(benchmark::State& state, const std::string& path) {
  // The reader object is made once and reused, but the database is reset in each iteration, so
  // models do not pile up. The segment has to be created after the reset, and its key fetched
  // anew. Reset and creation are inside the timed part. The caller's path argument is evaluated
  // before this function starts, which keeps file generation out of the time.
  Reader reader;
  for (auto _ : state) {
    ZC_Reset_System();
    const long key = ZC_Create_Segment("/model");
    if (reader.FileInputByKey(path.c_str(), key, nullptr) != InputOK) state.SkipWithError("read failed");
  }
  SetFileBytes(state, path);
}

void BM_FileRead(benchmark::State& state, const std::string& (*make)(int), int arg) {
  // Calling make before the loop leaves the generation untimed. It is a function pointer taking
  // one int, so a generator with another signature needs a wrapper of that form.
  const std::string& path = make(arg);
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) ReadAll(path, buffer);
  SetFileBytes(state, path);
}

#ifdef ZV_HAVE_ASSIMP
void AssimpRead(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // The importer owns the scene it returns, so it lives for one iteration; releasing the scene
    // is part of the measured time, and the pointer must not be used past the loop body.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) state.SkipWithError("assimp failed");
    benchmark::DoNotOptimize(scene);
  }
  SetFileBytes(state, path);
}
#endif

// 500×500 cells: 500,000 triangles (25 MB binary, ~60 MB ASCII).
const int kCells = 500;

void BM_StlBinary_Read(benchmark::State& s) { ReadInto<ZIOUtilityStl>(s, BinaryStl(kCells)); }
void BM_StlBinary_FileRead(benchmark::State& s) { BM_FileRead(s, BinaryStl, kCells); }
void BM_StlAscii_Read(benchmark::State& s) { ReadInto<ZIOUtilityStl>(s, AsciiStl(kCells)); }
void BM_StlAscii_FileRead(benchmark::State& s) { BM_FileRead(s, AsciiStl, kCells); }
// PlyGrid takes two arguments, while BM_FileRead expects a function of one int; these two wrappers
// fix the format.
const std::string& PlyBinary(int c) { return PlyGrid(c, true); }
const std::string& PlyAscii(int c) { return PlyGrid(c, false); }
void BM_PlyBinary_Read(benchmark::State& s) { ReadInto<ZIOUtilityPly>(s, PlyBinary(kCells)); }
void BM_PlyBinary_FileRead(benchmark::State& s) { BM_FileRead(s, PlyBinary, kCells); }
void BM_PlyAscii_Read(benchmark::State& s) { ReadInto<ZIOUtilityPly>(s, PlyAscii(kCells)); }
void BM_PlyAscii_FileRead(benchmark::State& s) { BM_FileRead(s, PlyAscii, kCells); }
BENCHMARK(BM_StlBinary_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlBinary_FileRead)->Unit(benchmark::kMillisecond);
// Read in pieces side by side: the CPU column is the whole process's.
BENCHMARK(BM_StlAscii_Read)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_StlAscii_FileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlyBinary_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlyBinary_FileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlyAscii_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlyAscii_FileRead)->Unit(benchmark::kMillisecond);
#ifdef ZV_HAVE_ASSIMP
void BM_StlBinary_Assimp(benchmark::State& s) { AssimpRead(s, BinaryStl(kCells)); }
void BM_StlAscii_Assimp(benchmark::State& s) { AssimpRead(s, AsciiStl(kCells)); }
void BM_PlyBinary_Assimp(benchmark::State& s) { AssimpRead(s, PlyBinary(kCells)); }
void BM_PlyAscii_Assimp(benchmark::State& s) { AssimpRead(s, PlyAscii(kCells)); }
BENCHMARK(BM_StlBinary_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlAscii_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlyBinary_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlyAscii_Assimp)->Unit(benchmark::kMillisecond);
#endif

// The installed test models, when present.
const char* const kSpiderBinary = "/usr/share/assimp/models/STL/Spider_binary.stl";
const char* const kSpiderAscii = "/usr/share/assimp/models/STL/Spider_ascii.stl";
// Tests for read permission as well as presence. The benchmarks on installed models call it first
// and return after SkipWithError, so a missing model shows as skipped and the later steps, which
// open the file for its size, are not reached.
bool Exists(const char* path) { return access(path, R_OK) == 0; }
void BM_SpiderBinary_Read(benchmark::State& s) {
  if (!Exists(kSpiderBinary)) return s.SkipWithError("assimp-testmodels not installed");
  ReadInto<ZIOUtilityStl>(s, kSpiderBinary);
}
void BM_SpiderAscii_Read(benchmark::State& s) {
  if (!Exists(kSpiderAscii)) return s.SkipWithError("assimp-testmodels not installed");
  ReadInto<ZIOUtilityStl>(s, kSpiderAscii);
}
BENCHMARK(BM_SpiderBinary_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpiderAscii_Read)->Unit(benchmark::kMillisecond);
#ifdef ZV_HAVE_ASSIMP
void BM_SpiderBinary_Assimp(benchmark::State& s) {
  if (!Exists(kSpiderBinary)) return s.SkipWithError("assimp-testmodels not installed");
  AssimpRead(s, kSpiderBinary);
}
void BM_SpiderAscii_Assimp(benchmark::State& s) {
  if (!Exists(kSpiderAscii)) return s.SkipWithError("assimp-testmodels not installed");
  AssimpRead(s, kSpiderAscii);
}
BENCHMARK(BM_SpiderBinary_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpiderAscii_Assimp)->Unit(benchmark::kMillisecond);
#endif

// The binary reader's batch welded exactly and with its tolerance.
void Weld(benchmark::State& state, const char* options) {
  // 142 cells give 142 × 142 × 2 = 40,328 triangles with 120,984 separate corners, though the grid
  // has just 143 × 143 = 20,449 distinct points. Merging the repeated corners is the work
  // measured.
  const std::vector<float> t = GridTriangles(142);  // 40,328 triangles
  const int triangles = int(t.size() / 9);
  std::vector<int> faces;
  // The face list holds a count followed by that many point indices, so a triangle takes four
  // ints; triangle 2 is 3, 6, 7, 8.
  for (int i = 0; i < triangles; ++i) faces.insert(faces.end(), {3, 3 * i, 3 * i + 1, 3 * i + 2});
  // The output arrays are as large as the inputs, enough for the case in which no points merge.
  // They are allocated before the loop, so their allocation is not timed.
  std::vector<float> outPoints(t.size());
  std::vector<int> outFaces(faces.size());
  for (auto _ : state) {
    // Both counts are set back for each call, and the input arrays are not changed between calls,
    // so the iterations weld the same data.
    int pc = 0, fl = 0;
    ZC_Compute_Optimized_Shell(3 * triangles, t.data(), nullptr, int(faces.size()), faces.data(), options, &pc,
                               outPoints.data(), &fl, outFaces.data(), nullptr, nullptr);
    benchmark::DoNotOptimize(pc);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
}
void BM_WeldExact(benchmark::State& s) { Weld(s, ""); }
void BM_WeldTolerance(benchmark::State& s) { Weld(s, "orphan elimination,tolerance = 0.01 % fru"); }
BENCHMARK(BM_WeldExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldTolerance)->Unit(benchmark::kMillisecond);

// Points end to end, beside scanning the same lines' numbers alone.
const int kPoints = 10000000;
void BM_XyzPoints_Read(benchmark::State& state) {
  // The cloud is generated at the first call, before the loop, and shared with the scan benchmark.
  // Both report items as points, so their rates can be compared directly.
  const std::string& path = Xyz(kPoints);
  ZIOUtilityPointCloud reader;
  for (auto _ : state) {
    ZC_Reset_System();
    const long key = ZC_Create_Segment("/model");
    // This reader is given an options object where ReadInto passes null, which is why the loop is
    // written out here; the object is new for each read.
    ZInputHandlerOptions options;
    if (reader.FileInputByKey(path.c_str(), key, &options) != InputOK) state.SkipWithError("read failed");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
void BM_XyzPoints_ScanOnly(benchmark::State& state) {
  const std::string& path = Xyz(kPoints);
  // The whole file is brought into memory before timing, so the loop measures finding line ends
  // and scanning numbers, with no file access in it.
  std::vector<char> text;
  {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    text.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(text.data(), 1, text.size(), f) != text.size()) state.SkipWithError("short read");
    std::fclose(f);
  }
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    double sum = 0;
    while (p < end) {
      const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      // Covers a last line without a newline, for which memchr returns null: the scan then stops
      // at the end of the text.
      if (!eol) eol = end;
      float f[4];
      int d[3];
      zv_io::ScanPointLine(p, eol, f, d);
      // Adding a scanned number to a sum that is handed to DoNotOptimize keeps the compiler from
      // dropping the scan as unused.
      sum += f[0];
      p = eol + 1;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_XyzPoints_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XyzPoints_ScanOnly)->Unit(benchmark::kMillisecond);

// Writing a binary STL of the grid, beside fwrite of the same records.
void BM_StlBinary_Write(benchmark::State& state) {
  // The shell is built once, outside the loop, so that the time holds the output call alone. It
  // takes the unshared corners, 1,500,000 points for 500,000 triangles, and each iteration writes
  // to the same path.
  ZC_Reset_System();
  const long key = ZC_Create_Segment("/model");
  const std::vector<float> t = GridTriangles(kCells);
  std::vector<int> faces;
  for (int i = 0; i < int(t.size() / 9); ++i) faces.insert(faces.end(), {3, 3 * i, 3 * i + 1, 3 * i + 2});
  ZC_Open_Segment_By_Key(key);
  // The first count is in points, three floats each, while the second is the length of the face
  // list in ints, not the number of faces: here 2,000,000.
  ZC_Insert_Shell(int(t.size() / 3), t.data(), int(faces.size()), faces.data());
  ZC_Close_Segment();
  ZIOUtilityStl stl;
  ZOutputHandlerOptions options;
  const std::string path = TempPath("written.stl");
  for (auto _ : state)
    if (stl.FileOutputByKey(path.c_str(), key, &options) != OutputOK) state.SkipWithError("write failed");
  // The size must be taken before the file is removed in the next step.
  SetFileBytes(state, path);
  std::remove(path.c_str());
}
// The same records by fwrite; synced, as the writers must write them: to a temporary, synced,
// renamed into place.
void FwriteGrid(benchmark::State& state, bool synced) {
  const std::vector<float> t = GridTriangles(kCells);
  const std::string path = TempPath(synced ? "synced.stl" : "fwrite.stl"), temporary = path + ".tmp";
  // The records are prepared before timing. They start as zeros and get the 36 corner bytes at
  // offset 12, behind the normal: record 2 begins at byte 100, its corners fill 112 to 147, and
  // its attribute is 148 and 149. Normal and attribute stay zero.
  std::vector<char> records((t.size() / 9) * 50);
  for (size_t i = 0; i < t.size() / 9; ++i) std::memcpy(&records[i * 50 + 12], &t[9 * i], 36);
  for (auto _ : state) {
    FILE* f = std::fopen((synced ? temporary : path).c_str(), "wb");
    // Stands for the 80-byte header and the 4-byte triangle count together, all zeros. The output
    // has the length of a real STL of this grid, 25,000,084 bytes, but its count does not describe
    // the records.
    char header[84] = {};
    std::fwrite(header, 1, 84, f);
    std::fwrite(records.data(), 1, records.size(), f);
    if (synced) {
      // The order matters: fsync makes the kernel write out what it has been given, so the bytes
      // still in the stdio buffer must be flushed to it first.
      std::fflush(f);
      fsync(fileno(f));
    }
    std::fclose(f);
    // Renamed after closing, so the final name refers to a completely written file, replacing the
    // one from the previous iteration. It also means that path exists after the loop in both
    // variants, as the size query and the removal need.
    if (synced) std::rename(temporary.c_str(), path.c_str());
  }
  SetFileBytes(state, path);
  std::remove(path.c_str());
}
void BM_StlBinary_Fwrite(benchmark::State& s) { FwriteGrid(s, false); }
void BM_StlBinary_FwriteSynced(benchmark::State& s) { FwriteGrid(s, true); }
BENCHMARK(BM_StlBinary_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlBinary_Fwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlBinary_FwriteSynced)->Unit(benchmark::kMillisecond);


// ---- OBJ ----

// A grid of cells × cells squares, two triangles each, with normals and texture coordinates.
const std::string& ObjGrid(int) {
  // The parameter is ignored and exists so that the function fits BM_FileRead; the size is always
  // 1000 cells. A non-empty path marks the file as made, so later calls return it at once.
  static std::string path;
  if (!path.empty()) return path;
  path = TempPath("grid.obj");
  const int cells = 1000;  // 2,000,000 triangles
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  const int side = cells + 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) std::fprintf(f, "v %f %f %f\n", x * 0.01, y * 0.01, 0.001 * ((x * y) % 7));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) std::fprintf(f, "vt %f %f\n", double(x) / cells, double(y) / cells);
  std::fprintf(f, "vn 0 0 1\n");
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      // OBJ counts from 1, hence the + 1. Positions and texture coordinates are written in the
      // same row order, so one index serves both, and the single normal is number 1. The first
      // cell has a = 1, b = 2, c = 1003 and d = 1002, and its first line is f 1/1/1 2/2/1
      // 1003/1003/1.
      const int a = y * side + x + 1, b = a + 1, c = a + side + 1, d = a + side;
      std::fprintf(f, "f %d/%d/1 %d/%d/1 %d/%d/1\nf %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, b, b, c, c, a, a, c, c, d, d);
    }
  out.Close();
  return path;
}

const char* const kBunny = "/usr/share/glmark2/models/bunny.obj";
const char* const kSpider = "/usr/share/assimp/models/OBJ/spider.obj";
const std::string& Bunny(int) {
  static const std::string path = kBunny;
  return path;
}
const std::string& Spider(int) {
  static const std::string path = kSpider;
  return path;
}
// Each installed model, or a skip.
template <void (*Run)(benchmark::State&, const std::string&)>
void Model(benchmark::State& s, const std::string& path) {
  // Must come before Run, whose functions open the file again to get its size. The message is a
  // temporary string that lives until the call is over.
  if (!Exists(path.c_str())) return s.SkipWithError((path + " not installed").c_str());
  Run(s, path);
}
// The spider's OBJ and MTL copied alone, so its images are missing: the reader's own share of the
// read, without the image decoding.
const std::string& SpiderNoImages() {
  // Copies the two files at the first call and returns the remembered path afterwards. The caller
  // checks beforehand that the installed model exists.
  static std::string path;
  if (!path.empty()) return path;
  const std::string dir = TempPath("spider_no_images");
  mkdir(dir.c_str(), 0700);
  for (const char* name : {"spider.obj", "spider.mtl"}) {
    FILE* in = std::fopen((std::string("/usr/share/assimp/models/OBJ/") + name).c_str(), "rb");
    FILE* out = std::fopen((dir + "/" + name).c_str(), "wb");
    char buffer[4096];
    // The condition tests both streams first, so if either failed to open nothing is copied;
    // otherwise it goes on until fread returns 0. The closes below are guarded in the same way.
    for (size_t n; in && out && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) std::fwrite(buffer, 1, n, out);
    if (in) std::fclose(in);
    if (out) std::fclose(out);
  }
  path = dir + "/spider.obj";
  return path;
}
// Does what BM_FileRead does, but takes a ready path instead of a generator, the signature that
// Model requires of its Run argument.
void Floor(benchmark::State& s, const std::string& path) {
  std::vector<char> buffer(1 << 20);
  for (auto _ : s) ReadAll(path, buffer);
  SetFileBytes(s, path);
}

#ifdef ZV_HAVE_TINYOBJLOADER
void TinyObj(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // All results are local to the iteration, so each load starts with empty containers and their
    // release is timed too, as with the assimp scene. The final true asks for polygons to be split
    // into triangles.
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, true))
      state.SkipWithError("tinyobjloader failed");
    benchmark::DoNotOptimize(attrib.vertices.data());
  }
  SetFileBytes(state, path);
}
#endif

void BM_ObjBunny_Floor(benchmark::State& s) { Model<Floor>(s, kBunny); }
void BM_ObjBunny_Read(benchmark::State& s) { Model<ReadInto<ZIOUtilityObj>>(s, kBunny); }
void BM_ObjSpider_Floor(benchmark::State& s) { Model<Floor>(s, kSpider); }
void BM_ObjSpider_Read(benchmark::State& s) { Model<ReadInto<ZIOUtilityObj>>(s, kSpider); }
void BM_ObjSpiderNoImages_Read(benchmark::State& s) {
  // Tested here and not through Model, because the file that is read is the copy and the one that
  // must be installed is its source.
  if (!Exists(kSpider)) return s.SkipWithError("assimp-testmodels not installed");
  ReadInto<ZIOUtilityObj>(s, SpiderNoImages());
}
void BM_ObjGrid_Floor(benchmark::State& s) { BM_FileRead(s, ObjGrid, 0); }
void BM_ObjGrid_Read(benchmark::State& s) { ReadInto<ZIOUtilityObj>(s, ObjGrid(0)); }
BENCHMARK(BM_ObjBunny_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjBunny_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjSpider_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjSpider_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjSpiderNoImages_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjGrid_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjGrid_Read)->Unit(benchmark::kMillisecond);
#ifdef ZV_HAVE_ASSIMP
void BM_ObjBunny_Assimp(benchmark::State& s) { Model<AssimpRead>(s, kBunny); }
void BM_ObjSpider_Assimp(benchmark::State& s) { Model<AssimpRead>(s, kSpider); }
void BM_ObjGrid_Assimp(benchmark::State& s) { AssimpRead(s, ObjGrid(0)); }
BENCHMARK(BM_ObjBunny_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjSpider_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjGrid_Assimp)->Unit(benchmark::kMillisecond);
#endif
#ifdef ZV_HAVE_TINYOBJLOADER
void BM_ObjBunny_TinyObj(benchmark::State& s) { Model<TinyObj>(s, kBunny); }
void BM_ObjSpider_TinyObj(benchmark::State& s) { Model<TinyObj>(s, kSpider); }
void BM_ObjGrid_TinyObj(benchmark::State& s) { TinyObj(s, ObjGrid(0)); }
BENCHMARK(BM_ObjBunny_TinyObj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjSpider_TinyObj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjGrid_TinyObj)->Unit(benchmark::kMillisecond);
#endif

// ---- writing: a 1,000,000-triangle shell ----

const int kWriteCells = 708;  // 708 × 708 × 2 ≈ 1,000,000 triangles

void GridShell(std::vector<float>& points, std::vector<int>& faces) {
  // Replaces whatever the two vectors held. Points are shared: 709 × 709 = 502,681 of them for
  // 1,002,528 triangles. The first cell gives a = 0, b = 1, c = 710 and d = 709, counted from 0,
  // and each face starts with its corner count 3. Both OBJ writers get this same mesh.
  const int side = kWriteCells + 1;
  points.clear();
  faces.clear();
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) points.insert(points.end(), {x * 0.01f, y * 0.01f, 0.001f * ((x * y) % 7)});
  for (int y = 0; y < kWriteCells; ++y)
    for (int x = 0; x < kWriteCells; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
      faces.insert(faces.end(), {3, a, b, c, 3, a, c, d});
    }
}

void BM_ObjWrite_Ours(benchmark::State& state) {
  std::vector<float> points;
  std::vector<int> faces;
  GridShell(points, faces);
  // The reset comes before the segment is created, since the key has to belong to the fresh
  // database. Building the shell is not timed; the loop exports it repeatedly to one path.
  ZC_Reset_System();
  const long key = ZC_Create_Segment("/model");
  ZC_Open_Segment_By_Key(key);
  ZC_Insert_Shell(int(points.size() / 3), points.data(), int(faces.size()), faces.data());
  ZC_Close_Segment();
  ZIOUtilityObj writer;
  const std::string path = TempPath("write.obj");
  for (auto _ : state)
    if (writer.FileOutputByKey(path.c_str(), key, nullptr) != OutputOK) state.SkipWithError("write failed");
  SetFileBytes(state, path);
}
BENCHMARK(BM_ObjWrite_Ours)->Unit(benchmark::kMillisecond);

#ifdef ZV_HAVE_ASSIMP
void BM_ObjWrite_Assimp(benchmark::State& state) {
  std::vector<float> points;
  std::vector<int> faces;
  GridShell(points, faces);
  // The scene's destructor frees the node, meshes and materials attached to it, so they must come
  // from new, and the arrays from new[]; pointing them at the vectors' memory would end in an
  // invalid free.
  aiScene scene;
  scene.mRootNode = new aiNode();
  // A mesh refers to material 0 unless told otherwise, so the scene needs at least this one,
  // though it has no properties.
  scene.mMaterials = new aiMaterial*[1]{new aiMaterial()};
  scene.mNumMaterials = 1;
  aiMesh* mesh = new aiMesh();
  scene.mMeshes = new aiMesh*[1]{mesh};
  scene.mNumMeshes = 1;
  // Nodes refer to meshes by their index in the scene; without this entry the mesh would not be
  // part of the node tree.
  scene.mRootNode->mMeshes = new unsigned[1]{0};
  scene.mRootNode->mNumMeshes = 1;
  mesh->mNumVertices = unsigned(points.size() / 3);
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  for (unsigned i = 0; i < mesh->mNumVertices; ++i)
    mesh->mVertices[i] = aiVector3D(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  mesh->mNumFaces = unsigned(faces.size() / 4);
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  for (unsigned i = 0; i < mesh->mNumFaces; ++i) {
    mesh->mFaces[i].mNumIndices = 3;
    // Skips the leading count of each group of four: face 1 takes faces[5] to faces[7], which are
    // 0, 710 and 709.
    mesh->mFaces[i].mIndices = new unsigned[3]{unsigned(faces[4 * i + 1]), unsigned(faces[4 * i + 2]),
                                               unsigned(faces[4 * i + 3])};
  }
  const std::string path = TempPath("write_assimp.obj");
  Assimp::Exporter exporter;
  for (auto _ : state)
    if (exporter.Export(&scene, "obj", path) != AI_SUCCESS) state.SkipWithError("assimp export failed");
  SetFileBytes(state, path);
}
BENCHMARK(BM_ObjWrite_Assimp)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// Expands to the definition of main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
