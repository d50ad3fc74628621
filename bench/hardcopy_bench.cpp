// Printing a lit view of about 200,000 triangles to PostScript beside a screen update of the same
// view (an image driver of the same size): the vector writer should cost a small multiple of it.
#include "image_driver.h"
#include "zelvar/zc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kGrid = 316;  // 316 × 316 quads, two triangles each: 199,712 triangles
constexpr int kWidth = 1024, kHeight = 768;

// A unit sphere on a latitude-longitude grid, in the include library.
void buildModel() {
  static bool built = false;
  if (built) return;
  built = true;
  const int n = kGrid + 1;
  std::vector<float> pts;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double v = 3.14159265358979 * (i + 0.5) / n, u = 6.28318530717959 * j / kGrid;
      pts.insert(pts.end(), {static_cast<float>(std::sin(v) * std::cos(u)), static_cast<float>(std::cos(v)),
                             static_cast<float>(std::sin(v) * std::sin(u))});
    }
  std::vector<int> faces;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      const int a = i * n + j, b = a + 1, c = a + n, d = c + 1;
      faces.insert(faces.end(), {3, a, b, c, 3, b, d, c});
    }
  ZC_Open_Segment("/include library/sphere");
  ZC_Set_Color("faces = (r=0.8 g=0.6 b=0.4), edges = black");
  ZC_Set_Visibility("edges = off, markers = off, vertices = off");
  ZC_Insert_Shell(static_cast<int>(pts.size() / 3), pts.data(), static_cast<int>(faces.size()), faces.data());
  ZC_Insert_Distant_Light(1, 1, -1);
  ZC_Close_Segment();
}

// The view under a driver: white window, the sphere included.
void view(const char* driver) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white");
  ZC_Set_Camera_By_Volume("orthographic", -1.4f, 1.4f, -1.05f, 1.05f);
  ZC_Include_Segment("/include library/sphere");
  ZC_Close_Segment();
}

void BM_ScreenUpdate200kTriangles(benchmark::State& state) {
  buildModel();
  const std::string driverPath = bindImageDriver("print bench", kWidth, kHeight);
  const char* driver = driverPath.c_str();
  view(driver);
  ZC_Update_One_Display(driver);  // the first frame tessellates
  for (auto _ : state) {
    ZC_Control_Update(driver, "redraw everything");
    ZC_Update_One_Display(driver);
  }
}
BENCHMARK(BM_ScreenUpdate200kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_PrintPostScript200kTriangles(benchmark::State& state) {
  buildModel();
  const char* dir = std::getenv("TMPDIR");
  const std::string file = std::string(dir && *dir ? dir : "/tmp") + "/zelvar_print_bench.ps";
  const std::string driver = "/driver/postscript/'" + file + "'";
  view(driver.c_str());
  for (auto _ : state) {
    ZC_Control_Update(driver.c_str(), "redraw everything");
    ZC_Update_One_Display(driver.c_str());
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_PrintPostScript200kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
