// The VRML97 reader on two generated worlds (one face set of a million triangles with normals and
// texture coordinates; ten thousand Transforms each holding a Shape with a Material and a Box), beside
// the floors: a plain read() of the file, and its tokens and numbers scanned alone. A peer scene
// library's reader of the same file stands beside them where it is installed. Also a face set with a
// colour or a normal per face beside the same faces plain.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GeneratedFile.h"
#include "io/ZIOUtilityVRML.h"
#include "io/detail/ZIOVrmlStream.h"
#include "zelvar/zc.h"

#ifdef ZV_HAVE_COIN
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>
#endif

namespace {

std::string TempPath(const std::string& name) { return zv_bench::TempPath("zv_vrml_bench_", name); }

// A grid of cells × cells quads as 2 triangles each, with a normal and texture coordinate per point.
const std::string& FaceSetWorld() {
  static std::string path;
  if (!path.empty()) return path;
  path = TempPath("faceset.wrl");
  const int cells = 707;  // 2 × 707² ≈ 1,000,000 triangles
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n coord Coordinate { point [\n");
  for (int y = 0; y <= cells; ++y)
    for (int x = 0; x <= cells; ++x) std::fprintf(f, "%g %g %g,\n", x * 0.01, y * 0.01, (x ^ y) * 0.0001);
  std::fprintf(f, "] }\n normal Normal { vector [\n");
  for (int y = 0; y <= cells; ++y)
    for (int x = 0; x <= cells; ++x) std::fprintf(f, "0 0 1,\n");
  std::fprintf(f, "] }\n texCoord TextureCoordinate { point [\n");
  for (int y = 0; y <= cells; ++y)
    for (int x = 0; x <= cells; ++x) std::fprintf(f, "%g %g,\n", x / double(cells), y / double(cells));
  std::fprintf(f, "] }\n coordIndex [\n");
  const int row = cells + 1;
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      const int a = y * row + x, b = a + 1, c = a + row + 1, d = a + row;
      std::fprintf(f, "%d %d %d -1 %d %d %d -1\n", a, b, c, a, c, d);
    }
  std::fprintf(f, "] } }\n");
  out.Close();
  return path;
}

const std::string& TransformsWorld() {
  static std::string path;
  if (!path.empty()) return path;
  path = TempPath("transforms.wrl");
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#VRML V2.0 utf8\n");
  for (int i = 0; i < 10000; ++i)
    std::fprintf(f,
                 "Transform { translation %d %d 0 children [ Shape { appearance Appearance { material Material "
                 "{ diffuseColor %g 0.5 0.25 } } geometry Box { size 1 1 1 } } ] }\n",
                 i % 100, i / 100, (i % 10) / 10.0);
  out.Close();
  return path;
}

const std::string& World(int which) { return which == 0 ? FaceSetWorld() : TransformsWorld(); }

long FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

void Label(benchmark::State& state, const std::string& path) {
  state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
  state.SetLabel(state.range(0) == 0 ? "face set" : "transforms");
}

// The world read into a fresh scene each time; only the read is timed.
void ReadEach(benchmark::State& state, const std::string& path) {
  ZC_Reset_System();
  for (auto _ : state) {
    state.PauseTiming();
    ZC_Reset_System();
    const long model = ZC_Create_Segment("/model");
    state.ResumeTiming();
    ZIOUtilityVRML reader;
    if (reader.FileInputByKey(path.c_str(), model, nullptr) != InputOK) {
      state.SkipWithError("read failed");
      break;
    }
  }
}

void BM_VrmlRead(benchmark::State& state) {
  const std::string& path = World(int(state.range(0)));
  ReadEach(state, path);
  Label(state, path);
}
BENCHMARK(BM_VrmlRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The scanning floor: every token, every number converted, nothing built.
void BM_VrmlScanFloor(benchmark::State& state) {
  const std::string& path = World(int(state.range(0)));
  for (auto _ : state) {
    zv_io::VrmlStream stream;
    stream.Open(path);
    std::string_view t;
    double sum = 0;
    while (stream.Next(&t) == zv_io::VrmlStream::kOk)
      if (!t.empty() && ((t[0] >= '0' && t[0] <= '9') || t[0] == '-')) sum += zv_io::VrmlStream::ToDouble(t);
    benchmark::DoNotOptimize(sum);
  }
  Label(state, path);
}
BENCHMARK(BM_VrmlScanFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VrmlReadSyscall(benchmark::State& state) {
  const std::string& path = World(int(state.range(0)));
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    size_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += size_t(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  Label(state, path);
}
BENCHMARK(BM_VrmlReadSyscall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One face set of 300 k triangles, plain (range 0 = 0), with a colour per face (1) or a normal per
// face (2): setting the faces' colours or normals costs about what reading them does.
const std::string& PerFaceWorld(int kind) {
  static std::string paths[3];
  std::string& path = paths[kind];
  if (!path.empty()) return path;
  path = TempPath("per_face_" + std::to_string(kind) + ".wrl");
  const int cells = 388, row = cells + 1;  // 2 × 388² ≈ 300,000 triangles
  zv_bench::GeneratedFile out(path);
  FILE* f = out.get();
  std::fprintf(f, "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n");
  if (kind != 0) std::fprintf(f, " normalPerVertex FALSE colorPerVertex FALSE\n");
  if (kind == 1) std::fprintf(f, " color Color { color [ 1 0 0, 0 1 0, 0 0 1, 1 1 0 ] }\n");
  if (kind == 2) std::fprintf(f, " normal Normal { vector [ 0 0 1, 0 0.6 0.8, 0.6 0 0.8 ] }\n");
  std::fprintf(f, " coord Coordinate { point [\n");
  for (int y = 0; y <= cells; ++y)
    for (int x = 0; x <= cells; ++x) std::fprintf(f, "%g %g %g,\n", x * 0.01, y * 0.01, (x ^ y) * 0.0001);
  std::fprintf(f, "] }\n coordIndex [\n");
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      const int a = y * row + x, b = a + 1, c = a + row + 1, d = a + row;
      std::fprintf(f, "%d %d %d -1 %d %d %d -1\n", a, b, c, a, c, d);
    }
  std::fprintf(f, "]\n");
  if (kind != 0) {
    std::fprintf(f, " %s [\n", kind == 1 ? "colorIndex" : "normalIndex");
    for (int t = 0; t < 2 * cells * cells; ++t)
      std::fprintf(f, "%d%s", t % (kind == 1 ? 4 : 3), t % 16 == 15 ? "\n" : " ");
    std::fprintf(f, "]\n");
  }
  std::fprintf(f, "} }\n");
  out.Close();
  return path;
}

void BM_VrmlReadPerFace(benchmark::State& state) {
  ReadEach(state, PerFaceWorld(int(state.range(0))));
  const char* const labels[] = {"plain", "colour per face", "normal per face"};
  state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_VrmlReadPerFace)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

#ifdef ZV_HAVE_COIN
void BM_VrmlPeerReadAll(benchmark::State& state) {
  const std::string& path = World(int(state.range(0)));
  SoDB::init();
  for (auto _ : state) {
    SoInput in;
    if (!in.openFile(path.c_str())) state.SkipWithError("open failed");
    SoSeparator* root = SoDB::readAll(&in);
    if (!root) state.SkipWithError("read failed");
    else {
      root->ref();
      root->unref();
    }
  }
  Label(state, path);
}
BENCHMARK(BM_VrmlPeerReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
