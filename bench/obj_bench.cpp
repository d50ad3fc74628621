// OBJ loading of installed sample models and a generated 2,000,000-triangle grid, each beside read()
// of the file into a reused buffer (the floor) and, where installed, assimp's import (no
// post-processing) and tinyobjloader's; OBJ writing of 1,000,000 triangles beside assimp's exporter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/ZIOUtilityObj.h"
#include "zelvar/zc.h"

#ifdef ZV_HAVE_ASSIMP
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif
#ifdef ZV_HAVE_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

namespace {

// The benchmarks on these two models end with a "not installed" error where the file is absent;
// the grid is generated, so it needs no installation.
const char* const kBunny = "/usr/share/glmark2/models/bunny.obj";
const char* const kSpider = "/usr/share/assimp/models/OBJ/spider.obj";

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// An unset TMPDIR and an empty one both fall back to /tmp.
std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/zv_obj_bench_" + name;
}

// A grid of cells × cells squares, two triangles each, with normals and texture coordinates.
const std::string& Grid() {
  // The path doubles as the "already written" mark: the first call in a process writes the file,
  // and later calls, from other benchmarks or repeated runs of one, return at once.
  static std::string path;
  if (!path.empty()) return path;
  path = TempPath("grid.obj");
  const int cells = 1000;  // 2,000,000 triangles
  FILE* f = std::fopen(path.c_str(), "w");
  // 1000 cells need 1001 vertices along each side, 1,002,001 in all.
  const int side = cells + 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) std::fprintf(f, "v %f %f %f\n", x * 0.01, y * 0.01, 0.001 * ((x * y) % 7));
  // Same order and number as the v lines, so one index serves both position and texture coordinate
  // in the f lines.
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) std::fprintf(f, "vt %f %f\n", double(x) / cells, double(y) / cells);
  std::fprintf(f, "vn 0 0 1\n");
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      // OBJ indices start at 1, hence the + 1. The first cell (x = 0, y = 0) gives a = 1, b = 2, c
      // = 1003, d = 1002, split along the diagonal a-c.
      const int a = y * side + x + 1, b = a + 1, c = a + side + 1, d = a + side;
      std::fprintf(f, "f %d/%d/1 %d/%d/1 %d/%d/1\nf %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, b, b, c, c, a, a, c, c, d, d);
    }
  std::fclose(f);
  return path;
}

// Call it after the timed loop, when the iteration count is final and, for the writers, the output
// file exists. If stat fails, no throughput is set.
void SetFileBytes(benchmark::State& state, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) state.SetBytesProcessed(int64_t(state.iterations()) * st.st_size);
}

// True means the benchmark is already marked as failed and the caller must return before its timed
// loop.
bool Skip(benchmark::State& state, const std::string& path) {
  if (Exists(path.c_str())) return false;
  state.SkipWithError((path + " not installed").c_str());
  return true;
}

void Floor(benchmark::State& state, const std::string& path) {
  if (Skip(state, path)) return;
  // One 1 MiB buffer made before the loop, so that its allocation stays out of the floor.
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    size_t total = 0;
    ssize_t got = 0;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) total += size_t(got);
    close(fd);
    benchmark::DoNotOptimize(total);
  }
  SetFileBytes(state, path);
}

// The reset and the new segment are inside the timed loop and count towards the figure. The key is
// taken afresh each time because the reset comes before it; the reader object is kept across
// iterations.
void Ours(benchmark::State& state, const std::string& path) {
  if (Skip(state, path)) return;
  ZIOUtilityObj reader;
  for (auto _ : state) {
    ZC_Reset_System();
    const long key = ZC_Create_Segment("/model");
    if (reader.FileInputByKey(path.c_str(), key, nullptr) != InputOK) state.SkipWithError("read failed");
  }
  SetFileBytes(state, path);
}

#ifdef ZV_HAVE_ASSIMP
// The function shares its name with assimp's namespace. That works because a name before :: is
// looked up among namespaces and types only, while the plain calls below find this function.
void Assimp(benchmark::State& state, const std::string& path) {
  if (Skip(state, path)) return;
  for (auto _ : state) {
    // The importer owns the scene it returns, so one importer per iteration puts the freeing of
    // the scene into the time as well.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) state.SkipWithError("assimp failed");
    benchmark::DoNotOptimize(scene);
  }
  SetFileBytes(state, path);
}
#endif

#ifdef ZV_HAVE_TINYOBJLOADER
void TinyObj(benchmark::State& state, const std::string& path) {
  if (Skip(state, path)) return;
  for (auto _ : state) {
    // Declared inside the loop, so each load starts empty and pays for allocating and freeing its
    // results, as the assimp case does.
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // The last argument asks for faces to be split into triangles.
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, true))
      state.SkipWithError("tinyobjloader failed");
    benchmark::DoNotOptimize(attrib.vertices.data());
  }
  SetFileBytes(state, path);
}
#endif

void BM_Bunny_Floor(benchmark::State& s) { Floor(s, kBunny); }
void BM_Bunny_Ours(benchmark::State& s) { Ours(s, kBunny); }
void BM_Spider_Floor(benchmark::State& s) { Floor(s, kSpider); }
void BM_Spider_Ours(benchmark::State& s) { Ours(s, kSpider); }
// Grid() is evaluated before Floor starts its loop, so writing the file is never timed.
void BM_Grid_Floor(benchmark::State& s) { Floor(s, Grid()); }
void BM_Grid_Ours(benchmark::State& s) { Ours(s, Grid()); }
BENCHMARK(BM_Bunny_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bunny_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spider_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spider_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_Ours)->Unit(benchmark::kMillisecond);
#ifdef ZV_HAVE_ASSIMP
void BM_Bunny_Assimp(benchmark::State& s) { Assimp(s, kBunny); }
void BM_Spider_Assimp(benchmark::State& s) { Assimp(s, kSpider); }
void BM_Grid_Assimp(benchmark::State& s) { Assimp(s, Grid()); }
BENCHMARK(BM_Bunny_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spider_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_Assimp)->Unit(benchmark::kMillisecond);
#endif
#ifdef ZV_HAVE_TINYOBJLOADER
void BM_Bunny_TinyObj(benchmark::State& s) { TinyObj(s, kBunny); }
void BM_Spider_TinyObj(benchmark::State& s) { TinyObj(s, kSpider); }
void BM_Grid_TinyObj(benchmark::State& s) { TinyObj(s, Grid()); }
BENCHMARK(BM_Bunny_TinyObj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spider_TinyObj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_TinyObj)->Unit(benchmark::kMillisecond);
#endif

// ---- writing: a 1,000,000-triangle shell ----

const int kWriteCells = 708;  // 708 × 708 × 2 ≈ 1,000,000 triangles

// Fills flat x, y, z triples and a face list in which each triangle is its vertex count 3 followed
// by three indices. Both vectors are emptied first.
void GridShell(std::vector<float>& points, std::vector<int>& faces) {
  const int side = kWriteCells + 1;
  points.clear();
  faces.clear();
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) points.insert(points.end(), {x * 0.01f, y * 0.01f, 0.001f * ((x * y) % 7)});
  for (int y = 0; y < kWriteCells; ++y)
    for (int x = 0; x < kWriteCells; ++x) {
      // Indices start at 0 here, unlike in the OBJ text of Grid(): the first cell gives a = 0, b =
      // 1, c = 710, d = 709.
      const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
      faces.insert(faces.end(), {3, a, b, c, 3, a, c, d});
    }
}

void BM_Write_Ours(benchmark::State& state) {
  std::vector<float> points;
  std::vector<int> faces;
  GridShell(points, faces);
  ZC_Reset_System();
  const long key = ZC_Create_Segment("/model");
  ZC_Open_Segment_By_Key(key);
  // The third argument is the length of the face list in ints, counts included, not the number of
  // triangles.
  ZC_Insert_Shell(int(points.size() / 3), points.data(), int(faces.size()), faces.data());
  ZC_Close_Segment();
  ZIOUtilityObj writer;
  const std::string path = TempPath("write.obj");
  // Only the export is timed, the shell being built once above. Every iteration writes to the same
  // path, so the size taken afterwards is that of one file.
  for (auto _ : state)
    if (writer.FileOutputByKey(path.c_str(), key, nullptr) != OutputOK) state.SkipWithError("write failed");
  SetFileBytes(state, path);
}
BENCHMARK(BM_Write_Ours)->Unit(benchmark::kMillisecond);

#ifdef ZV_HAVE_ASSIMP
// Builds by hand the scene an importer would return, from the same points and triangles as
// BM_Write_Ours. The aiScene destructor deletes the nodes, meshes, materials and their arrays, so
// each must come from new or new[] and must not be freed here.
void BM_Write_Assimp(benchmark::State& state) {
  std::vector<float> points;
  std::vector<int> faces;
  GridShell(points, faces);
  aiScene scene;
  scene.mRootNode = new aiNode();
  scene.mMaterials = new aiMaterial*[1]{new aiMaterial()};
  scene.mNumMaterials = 1;
  aiMesh* mesh = new aiMesh();
  scene.mMeshes = new aiMesh*[1]{mesh};
  scene.mNumMeshes = 1;
  // A node names its meshes by index into scene.mMeshes; this entry is what places the mesh in the
  // node tree.
  scene.mRootNode->mMeshes = new unsigned[1]{0};
  scene.mRootNode->mNumMeshes = 1;
  mesh->mNumVertices = unsigned(points.size() / 3);
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  for (unsigned i = 0; i < mesh->mNumVertices; ++i)
    mesh->mVertices[i] = aiVector3D(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  // Four ints per triangle in the list, so a quarter of its length: 708 × 708 × 2 = 1,002,528
  // faces.
  mesh->mNumFaces = unsigned(faces.size() / 4);
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  for (unsigned i = 0; i < mesh->mNumFaces; ++i) {
    mesh->mFaces[i].mNumIndices = 3;
    // Steps over the leading count at 4 * i. For i = 1 it reads entries 5, 6 and 7, which are 0,
    // 710, 709.
    mesh->mFaces[i].mIndices = new unsigned[3]{unsigned(faces[4 * i + 1]), unsigned(faces[4 * i + 2]),
                                               unsigned(faces[4 * i + 3])};
  }
  const std::string path = TempPath("write_assimp.obj");
  Assimp::Exporter exporter;
  for (auto _ : state)
    if (exporter.Export(&scene, "obj", path) != AI_SUCCESS) state.SkipWithError("assimp export failed");
  SetFileBytes(state, path);
}
BENCHMARK(BM_Write_Assimp)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
