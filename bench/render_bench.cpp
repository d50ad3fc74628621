// Frames per second of the software renderer on a lit, Gouraud-shaded 1,000,000-triangle model at
// 1280 × 1024, and of its hidden-line drawing: the rasterizer with its mesh pipeline directly, the
// whole update path through the C calls, and (where installed) the same scene through Mesa's
// software OpenGL as the peer; and a flat 1 M-triangle grid drawn opaque beside the same grid with
// transparent faces. Thread counts: 1 and the machine's cores.
#include "ProcStatus.h"
#include "render/pipeline.h"
#include "render/raster.h"
#include "render/renderer.h"
#include "image_driver.h"
#include "zelvar/zc.h"
#include "SphereModel.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#ifdef ZV_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace {

constexpr int kWidth = 1280, kHeight = 1024;
// A 1 M-triangle frame takes up to a second: shorter runs measure one or two frames and the peer's
// first-frame costs.
constexpr double kMinSeconds = 3.0;
int cores() { return static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency()))); }

using namespace zelvar;
using namespace zelvar::render;

// Orthographic: the unit sphere 900 pixels across, centred, depth 1000 … 3000.
Matrix objToRows() { return scaleMatrix(450, -450, 1000) * translationMatrix(kWidth / 2.0, kHeight / 2.0, 2000); }

void recordLit(DrawList& list) {
  const Model& m = model();
  MeshInput in;
  in.points = m.points.data();
  in.pointCount = m.points.size() / 3;
  in.normals = m.normals.data();
  in.triangles = m.triangles.data();
  in.triangleCount = m.triangles.size() / 3;
  MeshState st;
  st.objToRows = objToRows();
  st.frameWidth = kWidth;
  st.frameHeight = kHeight;
  st.cull = backFaceCull(st.objToRows);
  LightingModel lm;
  lm.perspective = false;
  lm.viewDir = Vec3{0, 0, 1};
  Light l;
  l.toLight = normalize(Vec3{1, 1, -1});
  lm.lights.push_back(l);
  recordMesh(list, in, st, lm);
}

void recordHiddenLine(DrawList& list) {
  const Model& m = model();
  MeshInput in;
  in.points = m.points.data();
  in.pointCount = m.points.size() / 3;
  in.triangles = m.triangles.data();
  in.triangleCount = m.triangles.size() / 3;
  MeshState st;
  st.objToRows = objToRows();
  st.frameWidth = kWidth;
  st.frameHeight = kHeight;
  st.lighting = false;
  st.tri.writeColor = false;
  LightingModel lm;
  recordMesh(list, in, st, lm);
  // Edges with the depth test, a little in front of the faces.
  LineState ls;
  ls.depth = DepthMode::Test;
  ls.depthBias = -1000;
  recordIndexedLines(list, m.points.data(), m.points.size() / 3, m.edges.data(), m.edges.size() / 2, objToRows(),
                     render::Rgb{0, 0, 0}, ls);
}

void rasterBench(benchmark::State& state, void (*record)(DrawList&)) {
  setWorkerThreads(static_cast<int>(state.range(0)));
  model();
  Frame f;
  f.resize(kWidth, kHeight);
  for (auto _ : state) {
    f.clear({1, 1, 1, 1});
    DrawList list;
    record(list);
    list.execute(f, workerThreads());
    benchmark::DoNotOptimize(f.color.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  setWorkerThreads(0);
}

void BM_RasterLitGouraud(benchmark::State& s) { rasterBench(s, &recordLit); }
void BM_RasterHiddenLine(benchmark::State& s) { rasterBench(s, &recordHiddenLine); }
BENCHMARK(BM_RasterLitGouraud)->Arg(1)->Arg(cores())->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);
BENCHMARK(BM_RasterHiddenLine)->Arg(1)->Arg(cores())->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

// The whole path: a shell in the tree, an image driver of 1280 × 1024, ZC_Update_One_Display. Hidden
// line with `edges`: the visibility of its edges ("edges = on" draws every one unclassified).
void updateBench(benchmark::State& state, bool hiddenLine, const char* edges = "edges = on") {
  setWorkerThreads(static_cast<int>(state.range(0)));
  const Model& m = model();
  ZC_Reset_System();
  const std::string driverPath = bindImageDriver("bench", kWidth, kHeight);
  const char* driver = driverPath.c_str();
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, faces = (r=0.8 g=0.6 b=0.4), edges = black");
  ZC_Set_Heuristics("backplane cull");
  ZC_Set_Rendering_Options(hiddenLine ? "hsra = hidden line" : "hsra = szb");
  ZC_Set_Visibility(hiddenLine ? "markers = off, vertices = off" : "edges = off, markers = off, vertices = off");
  if (hiddenLine) ZC_Set_Visibility(edges);
  ZC_Insert_Distant_Light(1, 1, -1);
  std::vector<int> faces;
  faces.reserve(m.triangles.size() / 3 * 4);
  for (size_t k = 0; k < m.triangles.size(); k += 3)
    faces.insert(faces.end(), {3, m.triangles[k], m.triangles[k + 1], m.triangles[k + 2]});
  ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(faces.size()), faces.data());
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);  // tessellates once; later frames reuse it
  for (auto _ : state) ZC_Update_One_Display(driver);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  ZC_Reset_System();
  setWorkerThreads(0);
}

void BM_UpdateLitGouraud(benchmark::State& s) { updateBench(s, false); }
void BM_UpdateHiddenLine(benchmark::State& s) { updateBench(s, true); }
// Edges told apart per view: silhouettes and perimeters, as the view's hidden-line modes ask.
void BM_UpdateHiddenLineSilhouettes(benchmark::State& s) {
  updateBench(s, true, "edges = (everything = off, interior silhouettes = on, perimeters = on)");
}
BENCHMARK(BM_UpdateLitGouraud)->Arg(1)->Arg(cores())->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);
BENCHMARK(BM_UpdateHiddenLine)->Arg(1)->Arg(cores())->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);
BENCHMARK(BM_UpdateHiddenLineSilhouettes)->Arg(1)->Arg(cores())->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

// The whole path on textured faces: the model with a parameter per point under a 1024 × 1024 RGBA
// texture, opaque (range 1 = 0) or with half its texels at alpha 0.5 (range 1 = 1).
void BM_UpdateTexturedFaces(benchmark::State& state) {
  setWorkerThreads(static_cast<int>(state.range(0)));
  const Model& m = model();
  ZC_Reset_System();
  const int side = 1024;
  std::vector<unsigned char> texels(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      unsigned char* p = &texels[(static_cast<size_t>(y) * side + x) * 4];
      const bool dark = ((x >> 6) + (y >> 6)) % 2 == 1;
      p[0] = dark ? 40 : 220, p[1] = 120, p[2] = dark ? 220 : 40;
      p[3] = dark && state.range(1) ? 128 : 255;
    }
  ZC_Open_Segment("/include library/bench textures");
  ZC_Insert_Image(0, 0, 0, "rgba, name = bench_checker", side, side, texels.data());
  ZC_Close_Segment();
  ZC_Define_Texture("bench_texture", "source = bench_checker");
  const std::string driverPath = bindImageDriver("bench", kWidth, kHeight);
  const char* driver = driverPath.c_str();
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, faces = bench_texture");
  ZC_Set_Heuristics("backplane cull");
  ZC_Set_Visibility("edges = off, markers = off, vertices = off");
  ZC_Insert_Distant_Light(1, 1, -1);
  std::vector<int> faces;
  faces.reserve(m.triangles.size() / 3 * 4);
  for (size_t k = 0; k < m.triangles.size(); k += 3)
    faces.insert(faces.end(), {3, m.triangles[k], m.triangles[k + 1], m.triangles[k + 2]});
  const int count = static_cast<int>(m.points.size() / 3);
  const long shell = ZC_Insert_Shell(count, m.points.data(), static_cast<int>(faces.size()), faces.data());
  std::vector<float> uv(static_cast<size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    uv[static_cast<size_t>(i) * 2] = 0.5f + 0.5f * m.points[static_cast<size_t>(i) * 3];
    uv[static_cast<size_t>(i) * 2 + 1] = 0.5f - 0.5f * m.points[static_cast<size_t>(i) * 3 + 1];
  }
  ZC_MSet_Vertex_Parameters(shell, 0, count, 2, uv.data());
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  for (auto _ : state) ZC_Update_One_Display(driver);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  ZC_Reset_System();
  setWorkerThreads(0);
}
BENCHMARK(BM_UpdateTexturedFaces)
    ->Args({1, 0})
    ->Args({cores(), 0})
    ->Args({cores(), 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);

// The whole path on a flat grid of 1 M triangles facing the camera, opaque (range 1 = 0) or with
// transmission 0.5 (range 1 = 1): transparent faces are held back, sorted far to near and blended.
// Range 1 = 2: the same past a held bound of 16 MB, so they are written out in sorted runs and merged.
void BM_UpdateGridFaces(benchmark::State& state) {
  setWorkerThreads(static_cast<int>(state.range(0)));
  if (state.range(1) == 2) setDefaultHeldBytes(0, size_t(16) << 20);
  ZC_Reset_System();
  const std::string driverPath = bindImageDriver("bench", kWidth, kHeight);
  const char* driver = driverPath.c_str();
  ZC_Open_Segment(driver);
  ZC_Set_Color(state.range(1)
                   ? "windows = white, faces = (diffuse = (r=0.8 g=0.6 b=0.4), transmission = (r=0.5 g=0.5 b=0.5))"
                   : "windows = white, faces = (r=0.8 g=0.6 b=0.4)");
  ZC_Set_Visibility("edges = off, markers = off, vertices = off");
  ZC_Insert_Distant_Light(1, 1, -1);
  std::vector<float> points;
  std::vector<int> faces;
  const int side = kGrid + 1;
  points.reserve(static_cast<size_t>(side) * side * 3);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      points.insert(points.end(), {-1 + 2.0f * x / kGrid, -1 + 2.0f * y / kGrid, 0.01f * ((x * 7 + y * 3) % 10)});
  faces.reserve(static_cast<size_t>(kGrid) * kGrid * 8);
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
      faces.insert(faces.end(), {3, a, b, c, 3, a, c, d});
    }
  ZC_Insert_Shell(side * side, points.data(), static_cast<int>(faces.size()), faces.data());
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  for (auto _ : state) ZC_Update_One_Display(driver);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(state.range(1) == 2 ? "transparent, in runs" : state.range(1) ? "transparent" : "opaque");
  ZC_Reset_System();
  setWorkerThreads(0);
  setDefaultHeldBytes(0, 0);
}
BENCHMARK(BM_UpdateGridFaces)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({cores(), 0})
    ->Args({cores(), 1})
    ->Args({cores(), 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);

// Peak memory of inserting a 1 M-triangle shell and drawing it once, over the bytes of its raw
// positions and indices (the peak resident size is reset first, so the figure is this case's own).

void BM_InsertAndFirstDrawPeakMemory(benchmark::State& state) {
  const Model& m = model();
  std::vector<int> faces;
  faces.reserve(m.triangles.size() / 3 * 4);
  for (size_t k = 0; k < m.triangles.size(); k += 3)
    faces.insert(faces.end(), {3, m.triangles[k], m.triangles[k + 1], m.triangles[k + 2]});
  const double raw = static_cast<double>(m.points.size() * sizeof(float) + m.triangles.size() * sizeof(int));
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ZC_Reset_System();
    bindImageDriver("bench", kWidth, kHeight);
    malloc_trim(0);  // freed memory kept by the heap would hide the growth
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const long before = ProcStatusKiB("VmRSS:");
    state.ResumeTiming();
    ZC_Open_Segment("/driver/image/bench");
    ZC_Set_Color("windows = white, faces = (r=0.8 g=0.6 b=0.4)");
    ZC_Set_Visibility("edges = off, markers = off, vertices = off");
    ZC_Insert_Distant_Light(1, 1, -1);
    ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(faces.size()),
                    faces.data());
    ZC_Close_Segment();
    ZC_Update_One_Display("/driver/image/bench");
    state.PauseTiming();
    peak = std::max(peak, 1024.0 * static_cast<double>(ProcStatusKiB("VmHWM:") - before));
    ZC_Reset_System();
    state.ResumeTiming();
  }
  state.counters["peak_over_raw"] = peak / raw;
  state.counters["peak_MB"] = peak / 1e6;
}
BENCHMARK(BM_InsertAndFirstDrawPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

#ifdef ZV_HAVE_OSMESA
// The peer (its thread count comes from LP_NUM_THREADS; run with LP_NUM_THREADS=1 for one thread): Mesa's
// software OpenGL with fixed-function lighting, vertex arrays and the same view.
// scale: 2 draws the frame an antialiased update renders offscreen, twice the size each way.
void osmesaBench(benchmark::State& state, bool hiddenLine, int scale = 1) {
  const Model& m = model();
  const int width = kWidth * scale, height = kHeight * scale;
  std::vector<unsigned char> buffer(static_cast<size_t>(width) * height * 4);
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (!ctx || !OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_BYTE, width, height)) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  std::vector<unsigned int> idx(m.triangles.begin(), m.triangles.end());
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-kWidth / 900.0, kWidth / 900.0, -kHeight / 900.0, kHeight / 900.0, -2, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, m.points.data());
  if (!hiddenLine) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat dir[4] = {1, 1, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, dir);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_CULL_FACE);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, m.normals.data());
  }
  for (auto _ : state) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (hiddenLine) {
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1, 1);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, idx.data());
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glDisable(GL_POLYGON_OFFSET_FILL);
      glColor3f(0, 0, 0);
      glDepthFunc(GL_LEQUAL);
      std::vector<unsigned int>* edges = nullptr;
      static std::vector<unsigned int> e(m.edges.begin(), m.edges.end());
      edges = &e;
      glDrawElements(GL_LINES, static_cast<GLsizei>(edges->size()), GL_UNSIGNED_INT, edges->data());
      glDepthFunc(GL_LESS);
    } else {
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, idx.data());
    }
    glFinish();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  OSMesaDestroyContext(ctx);
}
void BM_PeerLlvmpipeLitGouraud(benchmark::State& s) { osmesaBench(s, false); }
void BM_PeerLlvmpipeHiddenLine(benchmark::State& s) { osmesaBench(s, true); }
// Beside rendering_bench's antialiased update of the same mesh at 1280 × 1024.
void BM_PeerLlvmpipeLitGouraud2560(benchmark::State& s) { osmesaBench(s, false, 2); }
BENCHMARK(BM_PeerLlvmpipeLitGouraud)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);
BENCHMARK(BM_PeerLlvmpipeLitGouraud2560)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);
BENCHMARK(BM_PeerLlvmpipeHiddenLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);
#endif

}  // namespace

BENCHMARK_MAIN();
