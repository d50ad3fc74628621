// Printing a lit view of about 200,000 triangles to PostScript beside a screen update of the same
// view (an image driver of the same size): the vector writer should cost a small multiple of it.
// And the whole two-pass print of that view onto a letter page at 300 dpi (its faces a 2550 x 1912
// raster under the vector pass), as PostScript, PDF and CGM, timed in the same run as the view's own
// screen update: print_vs_screen is the print's cost in screen updates.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "WindowView.h"
#include "image_driver.h"
#include "io/ZIOHandler.h"
#include "io/ZIOManager.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGrid = 316;  // 316 × 316 quads, two triangles each: 199,712 triangles
constexpr int kWidth = 1024, kHeight = 768;

// A unit sphere on a latitude-longitude grid, in the include library.
struct Sphere {
  std::vector<float> pts;
  std::vector<int> faces;
};
const Sphere& sphere() {
  static const Sphere s = [] {
    Sphere s;
    const int n = kGrid + 1;
    std::vector<float>& pts = s.pts;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double v = 3.14159265358979 * (i + 0.5) / n, u = 6.28318530717959 * j / kGrid;
        pts.insert(pts.end(), {static_cast<float>(std::sin(v) * std::cos(u)), static_cast<float>(std::cos(v)),
                               static_cast<float>(std::sin(v) * std::sin(u))});
      }
    for (int i = 0; i < kGrid; ++i)
      for (int j = 0; j < kGrid; ++j) {
        const int a = i * n + j, b = a + 1, c = a + n, d = c + 1;
        s.faces.insert(s.faces.end(), {3, a, b, c, 3, b, d, c});
      }
    return s;
  }();
  return s;
}

void buildModel() {
  static bool built = false;
  if (built) return;
  built = true;
  const std::vector<float>& pts = sphere().pts;
  const std::vector<int>& faces = sphere().faces;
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

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of all the process's threads: on a shared, loaded machine the wall clock stretches with
// what others run, the work does not.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// A host's view of the sphere in a 1024 x 768 window, its own lights and camera, in a database of its own.
struct ViewScene : zvbench::WindowView {
  ViewScene() : WindowView(kWidth, kHeight, "print ratio") {
    ZC_Open_Segment_By_Key(view->GetLightsKey());
    ZC_Insert_Distant_Light(1, 1, -1);
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Set_Color("faces = (r=0.8 g=0.6 b=0.4), edges = black");
    ZC_Set_Visibility("edges = off, markers = off, vertices = off");
    ZC_Insert_Shell(static_cast<int>(sphere().pts.size() / 3), sphere().pts.data(),
                    static_cast<int>(sphere().faces.size()), sphere().faces.data());
    ZC_Close_Segment();
    view->FitWorld();
  }
};

// Last in the file: it resets the graphics system, include library and all. Arg 0: PostScript, 1: PDF,
// 2: CGM. Each iteration times 5 screen updates (the median counts) and one print.
void BM_PrintPage300DpiAgainstScreenUpdate(benchmark::State& state) {
  static const char* const kFormats[] = {"ps", "pdf", "cgm"};
  const char* format = kFormats[state.range(0)];
  ViewScene scene;
  const char* dir = std::getenv("TMPDIR");
  const std::string file = std::string(dir && *dir ? dir : "/tmp") + "/zelvar_print_ratio." + format;
  ZOutputHandler* handler = ZDB::GetZIOManager()->GetOutputHandler(format);
  if (!handler) {
    state.SkipWithError("no printer for the format");
    return;
  }
  const char* driver = scene.view->GetDriverPath();
  ZC_Update_One_Display(driver);  // the first frame tessellates, as on a shown view
  double screen = 0, print = 0, screenCpu = 0, printCpu = 0;
  for (auto _ : state) {
    std::vector<double> updates, updatesCpu;
    for (int k = 0; k < 5; ++k) {
      ZC_Control_Update(driver, "redraw everything");
      const double t = seconds(), c = cpuSeconds();
      ZC_Update_One_Display(driver);
      updates.push_back(seconds() - t);
      updatesCpu.push_back(cpuSeconds() - c);
    }
    std::sort(updates.begin(), updates.end());
    std::sort(updatesCpu.begin(), updatesCpu.end());
    screen += updates[2];
    screenCpu += updatesCpu[2];
    ZOutputHandlerOptions options;
    options.SetView(scene.view.get());
    options.SetWindowWidth(kWidth);
    options.SetWindowHeight(kHeight);
    options.SetPaperDpi(300);
    const double t = seconds(), c = cpuSeconds();
    const ZFileOutputResult result = scene.view->FileOutput(file.c_str(), handler, &options);
    print += seconds() - t;
    printCpu += cpuSeconds() - c;
    if (result != OutputOK) {
      state.SkipWithError("print failed");
      break;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["screen_ms"] = screen / n * 1e3;
  state.counters["print_ms"] = print / n * 1e3;
  state.counters["print_vs_screen"] = screen > 0 ? print / screen : 0;
  state.counters["print_vs_screen_cpu"] = screenCpu > 0 ? printCpu / screenCpu : 0;
  struct stat st;
  if (::stat(file.c_str(), &st) == 0) state.counters["file_MB"] = st.st_size / 1e6;
  std::remove(file.c_str());
}
BENCHMARK(BM_PrintPage300DpiAgainstScreenUpdate)->ArgName("format")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
