// Two-pass printing of a 1,000,000-triangle model onto a letter page at 600 dpi into PostScript:
// seconds per phase (probe, tiles with their deflate and regrouping, deflate alone against zlib's
// default level on the same rows, reading the bands back, the whole print) and the peak memory the
// print adds; and a 1024 × 768 view snapshot of the same model beside a bare update of an image
// driver of that size (the snapshot's own work) and, where installed, Mesa's llvmpipe through OSMesa.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "io/ZIOHandler.h"
#include "utility/TiledImageStore.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "SphereModel.h"
#include "WindowView.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef ZV_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace {

// The sphere as a face list (3, a, b, c per triangle) for the graphics system.
const std::vector<int>& faceList() {
  static const std::vector<int> faces = [] {
    std::vector<int> f;
    const Model& m = model();
    f.reserve(m.triangles.size() / 3 * 4);
    for (size_t k = 0; k < m.triangles.size(); k += 3)
      f.insert(f.end(), {3, m.triangles[k], m.triangles[k + 1], m.triangles[k + 2]});
    return f;
  }();
  return faces;
}

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Resident and peak resident memory in bytes; writing 5 to clear_refs starts a new peak.
long long statusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, std::strlen(field), field) == 0) return std::atoll(line.c_str() + std::strlen(field)) * 1024;
  return 0;
}
bool resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out);
}

// A view of the sphere, camera orthographic on the whole of it, on a window of w × h pixels.
struct Scene : zvbench::WindowView {
  Scene(int w, int h) : WindowView(w, h, "bench") {
    const Model& m = ::model();
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Set_Color("faces = (r=0.8 g=0.6 b=0.4)");
    ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(faceList().size()),
                    faceList().data());
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    const float position[] = {0, 0, -5}, target[] = {0, 0, 0}, up[] = {0, 1, 0};
    ZC_Set_Camera(position, target, up, 2.2f * w / h, 2.2f, "orthographic");
    ZC_Close_Segment();
  }
};

void BM_TwoPassPrintLetter600Dpi(benchmark::State& state) {
  Scene scene(850, 1100);
  const long sceneKey = scene.view->GetSceneKey();
  char path[4096];
  std::snprintf(path, sizeof path, "%s/zview_print_bench.ps", std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  const std::string driver = std::string("?driver/postscript/'") + path + "'";
  for (auto _ : state) {
    double t = seconds();
    {
      TiledImageStore probe(8.5, 11, 24, sceneKey, "image");
      probe.Render();
    }
    state.counters["probe_s"] = seconds() - t;

    TiledImageStore raster(8.5, 11, 600, sceneKey, "image");
    t = seconds();
    const bool rendered = raster.Render();
    state.counters["tiles_deflate_bands_s"] = seconds() - t;
    if (!rendered) {
      state.SkipWithError("raster pass failed");
      break;
    }
    // Reading every row back: inflating each band once.
    std::vector<std::vector<unsigned char>> rows;
    t = seconds();
    const size_t rowBytes = static_cast<size_t>(raster.GetTileColumns()) * raster.GetTileWidth() * 4;
    for (int y = 0; y < raster.GetHeight(); ++y) {
      const unsigned char* row = raster.GetRow(y);
      benchmark::DoNotOptimize(row);
      // Every 8th row, for the deflate comparison below.
      if (row && y % 8 == 0) rows.emplace_back(row, row + rowBytes / raster.GetTileColumns());
    }
    state.counters["bands_read_s"] = seconds() - t;

    // Deflate of tile rows as the store does it, against zlib's own default level on the same rows.
    std::vector<unsigned char> out(rowBytes * 2);
    t = seconds();
    for (const auto& r : rows) {
      int length = static_cast<int>(r.size());
      ZUtility::ZlibCompress(static_cast<int>(r.size()), r.data(), length, out.data());
    }
    const double ours = seconds() - t;
    t = seconds();
    for (const auto& r : rows) {
      uLongf length = static_cast<uLongf>(out.size());
      compress2(out.data(), &length, r.data(), static_cast<uLong>(r.size()), Z_DEFAULT_COMPRESSION);
    }
    const double zlibAlone = seconds() - t;
    state.counters["deflate_vs_zlib"] = zlibAlone > 0 ? ours / zlibAlone : 0;

    // The whole print with its peak memory above what the scene holds.
    ZOutputHandlerOptions options;
    options.SetView(scene.view.get());
    options.SetWindowWidth(850);
    options.SetWindowHeight(1100);
    options.SetPaperDpi(600);
    const long long before = statusBytes("VmRSS:");
    const bool peak = resetPeak();
    t = seconds();
    const ZFileOutputResult result = ZUtility::TwoPassPrint(driver.c_str(), &options);
    state.counters["print_s"] = seconds() - t;
    if (peak) state.counters["print_peak_MB"] = (statusBytes("VmHWM:") - before) / 1e6;
    state.counters["tile_plus_band_MB"] = (4.0 * raster.GetTileWidth() * raster.GetTileHeight() + rowBytes * 250.0) / 1e6;
    if (result != OutputOK) state.SkipWithError("print failed");
    ZC_Delete_Segment(driver.c_str());
  }
  unlink(path);
}
BENCHMARK(BM_TwoPassPrintLetter600Dpi)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr int kSnapWidth = 1024, kSnapHeight = 768;

void BM_MakeViewSnapshot(benchmark::State& state) {
  Scene scene(kSnapWidth, kSnapHeight);
  ZC_Update_One_Display(scene.view->GetDriverPath());  // tessellates once, as a shown view has
  for (auto _ : state) {
    unsigned char* data = nullptr;
    ZUtility::MakeViewSnapshot(scene.view.get(), kSnapWidth, kSnapHeight, &data);
    benchmark::DoNotOptimize(data);
    delete[] data;
  }
}
BENCHMARK(BM_MakeViewSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same picture without the snapshot's set-up, copy and clean-up: an image driver kept between frames.
void BM_UpdateImageDriverAlone(benchmark::State& state) {
  Scene scene(kSnapWidth, kSnapHeight);
  std::vector<unsigned char> pixels(static_cast<size_t>(kSnapWidth) * kSnapHeight * 3);
  ZC_Open_Segment("/driver/null/snapshot bench");
  const long image = ZC_Insert_Image(0, 0, 0, "rgb", kSnapWidth, kSnapHeight, pixels.data());
  ZC_Close_Segment();
  char options[256];
  std::snprintf(options, sizeof options, "use window id = (image key = %s%p), isolated, no gamma correction",
                ZUtility::extra_pointer_format(), reinterpret_cast<void*>(static_cast<intptr_t>(image)));
  const char* driver = "/driver/image/snapshot bench";
  ZC_Open_Segment(driver);
  ZC_Set_Driver_Options(options);
  ZC_Set_Rendering_Options("hsra = szb, technology = software frame buffer");
  ZC_Include_Segment_By_Key(scene.view->GetSceneKey());
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  for (auto _ : state) ZC_Update_One_Display(driver);
}
BENCHMARK(BM_UpdateImageDriverAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ZV_HAVE_OSMESA
// The peer: Mesa's llvmpipe with fixed-function lighting on the same mesh and orthographic camera.
void BM_PeerLlvmpipeSnapshot(benchmark::State& state) {
  const Model& m = ::model();
  const std::vector<unsigned> triangles(m.triangles.begin(), m.triangles.end());
  std::vector<unsigned char> buffer(static_cast<size_t>(kSnapWidth) * kSnapHeight * 4);
  std::vector<unsigned char> copy(static_cast<size_t>(kSnapWidth) * kSnapHeight * 3);
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (!ctx || !OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_BYTE, kSnapWidth, kSnapHeight)) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  glViewport(0, 0, kSnapWidth, kSnapHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double half = 1.1;
  glOrtho(-half * kSnapWidth / kSnapHeight, half * kSnapWidth / kSnapHeight, -half, half, -6, 6);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat dir[4] = {1, 0, 1.5f, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, dir);
  glShadeModel(GL_SMOOTH);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, m.points.data());
  glNormalPointer(GL_FLOAT, 0, m.normals.data());
  for (auto _ : state) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(triangles.size()), GL_UNSIGNED_INT, triangles.data());
    glFinish();
    // A snapshot hands back RGB rows: the copy belongs to the peer's work too.
    for (size_t i = 0, j = 0; i < buffer.size(); i += 4, j += 3) {
      copy[j] = buffer[i];
      copy[j + 1] = buffer[i + 1];
      copy[j + 2] = buffer[i + 2];
    }
    benchmark::DoNotOptimize(copy.data());
  }
  OSMesaDestroyContext(ctx);
}
BENCHMARK(BM_PeerLlvmpipeSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
