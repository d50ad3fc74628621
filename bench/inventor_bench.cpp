// The Inventor reader on generated files (an indexed face set of many triangles with per-vertex
// texture indices; many Separators each with a Transform, a Material and a Cube), beside the floor
// of tokenising the file and scanning its numbers alone, beside read() of the file, and beside
// Coin's reader where it is installed. Also the corner split alone at two sizes (it must scale
// linearly), face sets after a long list of texture coordinates, a face set with a colour or a
// normal per face beside the same faces plain, and many small lists with a long comment after them
// (and FaceSets whose counts pass their points) beside the same lists alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GeneratedFile.h"
#include "foundation/detail/ZCNumber.h"
#include "io/ZIOUtilityIV.h"
#include "io/detail/ZIOCornerSplit.h"
#include "zelvar/zc.h"

#ifdef ZV_HAVE_COIN
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>
#endif

namespace {

std::string TempPath(const std::string& name) { return zv_bench::TempPath("zv_iv_bench_", name); }

// A grid of cells × cells quads as triangles, texture coordinates per point.
const std::string& FaceSetFile(int cells) {
  static std::string path;
  static int made = -1;
  if (made == cells) return path;
  path = TempPath("faces_" + std::to_string(cells) + ".iv");
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#Inventor V2.1 ascii\n\nSeparator {\n  Coordinate3 { point [\n");
  const int side = cells + 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      std::fprintf(f, "    %d %d %.3f,\n", x, y, 0.001 * ((x * 7 + y * 3) % 100));
  std::fprintf(f, "  ] }\n  IndexedFaceSet {\n    vertexProperty VertexProperty { texCoord [\n");
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      std::fprintf(f, "      %.4f %.4f,\n", double(x) / cells, double(y) / cells);
  std::fprintf(f, "    ] }\n");
  for (const char* field : {"coordIndex", "textureCoordIndex"}) {
    std::fprintf(f, "    %s [\n", field);
    for (int y = 0; y < cells; ++y)
      for (int x = 0; x < cells; ++x) {
        const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
        std::fprintf(f, "      %d, %d, %d, -1, %d, %d, %d, -1,\n", a, b, c, a, c, d);
      }
    std::fprintf(f, "    ]\n");
  }
  std::fprintf(f, "  }\n}\n");
  out.Close();
  made = cells;
  return path;
}

const std::string& SeparatorsFile(int count) {
  static std::string path;
  static int made = -1;
  if (made == count) return path;
  path = TempPath("separators_" + std::to_string(count) + ".iv");
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#Inventor V2.1 ascii\n\nSeparator {\n");
  for (int i = 0; i < count; ++i)
    std::fprintf(f,
                 "  Separator {\n    Transform { translation %d %d 0 }\n"
                 "    Material { diffuseColor %.2f 0.5 0.25 }\n    Cube { width 0.5 }\n  }\n",
                 i % 100, i / 100, (i % 10) / 10.0);
  std::fprintf(f, "}\n");
  out.Close();
  made = count;
  return path;
}

const std::string& FileFor(const benchmark::State& state) {
  return state.range(0) == 0 ? FaceSetFile(707) : SeparatorsFile(10000);
}

size_t FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const size_t n = size_t(std::ftell(f));
  std::fclose(f);
  return n;
}

void Label(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "1M triangles" : "10k separators");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(FileFor(state))));
}

// The file read into a segment of its own each time; only the read is timed.
void ReadEach(benchmark::State& state, const std::string& path) {
  ZC_Reset_System();
  ZIOUtilityIV reader;
  for (auto _ : state) {
    state.PauseTiming();
    const long model = ZC_Create_Segment("/model");
    state.ResumeTiming();
    if (reader.FileInputByKey(path.c_str(), model, nullptr) != InputOK) {
      state.SkipWithError("read failed");
      break;
    }
    state.PauseTiming();
    ZC_Delete_By_Key(model);
    state.ResumeTiming();
  }
}

void BM_IvRead(benchmark::State& state) {
  ReadEach(state, FileFor(state));
  Label(state);
}
BENCHMARK(BM_IvRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Many small face sets after one long TextureCoordinate2 list (0), or after a comment of the same
// size in its place (1): the list reaches every set, and should cost about what the comment does.
const std::string& InheritedTexCoordsFile(bool list) {
  static std::string paths[2];
  std::string& path = paths[list ? 0 : 1];
  if (!path.empty()) return path;
  path = TempPath(list ? "texcoords_list.iv" : "texcoords_comment.iv");
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#Inventor V2.1 ascii\n\nSeparator {\n");
  std::fprintf(f, list ? "  TextureCoordinate2 { point [\n" : "  # TextureCoordinate2 { point [\n");
  for (int i = 0; i < 100000; ++i) std::fprintf(f, list ? "    0.%04d 0.%04d,\n" : "  # 0.%04d 0.%04d,\n", i % 9973, i % 9967);
  std::fprintf(f, list ? "  ] }\n" : "  # ] }\n");
  std::fprintf(f, "  Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n");
  for (int i = 0; i < 10000; ++i) std::fprintf(f, "  IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n");
  std::fprintf(f, "}\n");
  out.Close();
  return path;
}

void BM_IvInheritedTexCoords(benchmark::State& state) {
  ReadEach(state, InheritedTexCoordsFile(state.range(0) == 0));
  state.SetLabel(state.range(0) == 0 ? "10k sets after 100k coordinates" : "the same with a comment in their place");
}
BENCHMARK(BM_IvInheritedTexCoords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 20,000 small triangles, each with its own Coordinate3 and IndexedFaceSet, alone (0), with 50 MB of
// comment after them (1), and with a thousand FaceSets besides whose counts take 40 M points each
// where there are none (2): a list costs what it holds, so the tail costs about what reading it does,
// and counts cost no more than the points they find.
const std::string& TailFile(int kind) {
  static std::string paths[3];
  std::string& path = paths[kind];
  if (!path.empty()) return path;
  path = TempPath("small_lists_" + std::to_string(kind) + ".iv");
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#Inventor V2.1 ascii\n\nSeparator {\n");
  for (int i = 0; i < 20000; ++i) {
    const int x = i % 200, y = i / 200;
    std::fprintf(f, "  Coordinate3 { point [ %d %d 0, %d.8 %d 0, %d %d.8 0 ] }\n", x, y, x, y, x, y);
    std::fprintf(f, "  IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n");
  }
  std::fprintf(f, "}\n");
  if (kind == 2)
    for (int i = 0; i < 1000; ++i) std::fprintf(f, "Separator { FaceSet { numVertices [ 40000000 ] } }\n");
  if (kind != 0) {
    const std::string line = "# " + std::string(97, 'x') + "\n";
    for (size_t written = 0; written < (size_t(50) << 20); written += line.size())
      std::fputs(line.c_str(), f);
  }
  out.Close();
  return path;
}

void BM_IvReadWithTail(benchmark::State& state) {
  const std::string& path = TailFile(int(state.range(0)));
  ReadEach(state, path);
  const char* const labels[] = {"20k small lists", "the same with 50 MB of comment after",
                                "and 1k FaceSets of counts past their points"};
  state.SetLabel(labels[state.range(0)]);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(path)));
}
BENCHMARK(BM_IvReadWithTail)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The floor: every token of the file found and every number in it converted, nothing kept.
void BM_IvScanFloor(benchmark::State& state) {
  const std::string& path = FileFor(state);
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    double sum = 0;
    size_t tokens = 0;
    std::string carry;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      const char* p = buffer.data();
      const char* end = p + n;
      while (p < end) {
        while (p < end && (*p == ' ' || *p == ',' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        const char* start = p;
        while (p < end && *p != ' ' && *p != ',' && *p != '\n' && *p != '\r' && *p != '\t') ++p;
        if (p == start) continue;
        double v = 0;
        if (zv_detail::c_scan_double(start, p, &v)) sum += v;
        ++tokens;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(tokens);
  }
  Label(state);
}
BENCHMARK(BM_IvScanFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IvReadSyscall(benchmark::State& state) {
  const std::string& path = FileFor(state);
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += size_t(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  Label(state);
}
BENCHMARK(BM_IvReadSyscall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One face set of 300 k triangles, plain (range 0 = 0), with a colour per face (1) or a normal per
// face (2): setting the faces' colours or normals costs about what reading them does.
const std::string& PerFaceFile(int kind) {
  static std::string paths[3];
  std::string& path = paths[kind];
  if (!path.empty()) return path;
  path = TempPath("per_face_" + std::to_string(kind) + ".iv");
  const int cells = 388, side = cells + 1;  // 2 × 388² ≈ 300,000 triangles
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#Inventor V2.1 ascii\n\nSeparator {\n  Coordinate3 { point [\n");
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) std::fprintf(f, "    %d %d %.3f,\n", x, y, 0.001 * ((x * 7 + y * 3) % 100));
  std::fprintf(f, "  ] }\n  IndexedFaceSet {\n");
  if (kind == 1)
    std::fprintf(f,
                 "    vertexProperty VertexProperty { orderedRGBA [ 0xff0000ff, 0x00ff00ff, 0x0000ffff, "
                 "0xffff00ff ] materialBinding PER_FACE_INDEXED }\n");
  else if (kind == 2)
    std::fprintf(f, "    vertexProperty VertexProperty { normal [ 0 0 1, 0 0.6 0.8, 0.6 0 0.8 ] "
                    "normalBinding PER_FACE_INDEXED }\n");
  std::fprintf(f, "    coordIndex [\n");
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
      std::fprintf(f, "      %d, %d, %d, -1, %d, %d, %d, -1,\n", a, b, c, a, c, d);
    }
  std::fprintf(f, "    ]\n");
  if (kind != 0) {
    std::fprintf(f, "    %s [\n", kind == 1 ? "materialIndex" : "normalIndex");
    for (int t = 0; t < 2 * cells * cells; ++t)
      std::fprintf(f, "%d,%s", t % (kind == 1 ? 4 : 3), t % 16 == 15 ? "\n" : " ");
    std::fprintf(f, "    ]\n");
  }
  std::fprintf(f, "  }\n}\n");
  out.Close();
  return path;
}

void BM_IvReadPerFace(benchmark::State& state) {
  ReadEach(state, PerFaceFile(int(state.range(0))));
  const char* const labels[] = {"plain", "colour per face", "normal per face"};
  state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_IvReadPerFace)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

#ifdef ZV_HAVE_COIN
void BM_CoinReadAll(benchmark::State& state) {
  const std::string& path = FileFor(state);
  SoDB::init();
  for (auto _ : state) {
    SoInput input;
    if (!input.openFile(path.c_str())) state.SkipWithError("open failed");
    SoSeparator* root = SoDB::readAll(&input);
    if (!root) state.SkipWithError("read failed");
    root->ref();
    root->unref();
  }
  Label(state);
}
BENCHMARK(BM_CoinReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

// The split alone: a grid's triangles whose every corner has its own texture index, so that each
// shared point splits; n and 2n corners.
void BM_IvCornerSplit(benchmark::State& state) {
  const int cells = int(state.range(0));
  const int side = cells + 1;
  std::vector<int> faces, index;
  int corner = 0;
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
      for (int t : {a, b, c, a, c, d}) {
        if (faces.size() % 4 == 0) {
          faces.push_back(3);
          index.push_back(3);
        }
        faces.push_back(t);
        index.push_back(corner++ % 7);
      }
    }
  for (auto _ : state) benchmark::DoNotOptimize(zv_io::SplitCorners(side * side, faces, index.data()));
  state.SetItemsProcessed(int64_t(state.iterations()) * corner);
}
BENCHMARK(BM_IvCornerSplit)->Arg(500)->Arg(707)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
