// Cutting-geometry capture and smooth shadows on the 1,000,000-triangle sphere, each beside the plain
// offscreen update it is built on.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/ZDB.h"
#include "image_driver.h"
#include "rendering/ZImCuttingGeometry.h"
#include "rendering/ZSmoothShadow.h"
#include "SphereModel.h"
#include "zelvar/zc.h"

namespace {

constexpr double kMinSeconds = 2.0;

struct Scene {
  ZDB* db = nullptr;
  long sphere = -1;  // the shell's segment, cut through its middle
  long target = -1;
  Scene() {
    ZC_Reset_System();
    ZDB::SetDriverType("image");
    ZDB::SetInstanceBase("bench");
    db = new ZDB;
    db->Init();
    const Model& m = model();
    std::vector<int> faces;
    faces.reserve(m.triangles.size() / 3 * 4);
    for (size_t i = 0; i < m.triangles.size(); i += 3)
      faces.insert(faces.end(), {3, m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]});
    sphere = ZC_Open_Segment("/include library/sphere");
    ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(faces.size()),
                    faces.data());
    ZC_Close_Segment();
    target = ZC_Create_Segment("/include library/target");
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void cutSphere(bool on) {
  ZC_Open_Segment_By_Key(scene().sphere);
  ZC_Flush_Contents(".", "cutting planes");
  if (on) ZC_Insert_Cutting_Plane(0, 0, 1, 0);
  ZC_Close_Segment();
}

// A w × h image driver drawing the sphere; setup adds the driver's own attributes (the segment is open).
std::string floorDriver(const char* name, int w, int h, void (*setup)()) {
  const std::string driver = bindImageDriver(name, w, h);
  ZC_Open_Segment(driver.c_str());
  ZC_Flush_Contents(".", "includes");
  ZC_Set_Camera_Field(2, 2);
  ZC_Set_Camera_Projection("stretched");
  setup();
  ZC_Include_Segment_By_Key(scene().sphere);
  ZC_Close_Segment();
  return driver;
}

void updateEachTime(benchmark::State& state, const std::string& driver) {
  for (auto _ : state) {
    ZC_Control_Update(driver.c_str(), "redraw everything");
    ZC_Update_One_Display(driver.c_str());
  }
}

void BM_CaptureCutSphere(benchmark::State& state) {
  cutSphere(true);
  ZImCuttingGeometry capture;
  for (auto _ : state) {
    capture.CreateCuttingGeometry(scene().sphere, scene().target, 3, 0);
    ZC_Flush_Contents("/include library/target", "everything");
  }
}
BENCHMARK(BM_CaptureCutSphere)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

// The floor: one update of a 32 × 32 image driver that draws the sphere and its cut lines.
void BM_PlainUpdateCutSphere(benchmark::State& state) {
  cutSphere(true);
  updateEachTime(state, floorDriver("cutfloor", 32, 32, [] {
                   ZC_Set_Heuristics("no hidden surfaces, quick moves = off");
                   ZC_Set_Visibility("lines = off, lights = off, cut geometry = (edges = on, faces = off), faces = on");
                   ZC_Set_Camera_Position(0, 0, -4);
                 }));
}
BENCHMARK(BM_PlainUpdateCutSphere)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

void BM_SmoothShadow(benchmark::State& state) {
  cutSphere(false);
  const long shadows = ZC_Create_Segment("/include library/shadows");
  ZSmoothShadow shadow(scene().sphere, shadows, false);
  for (auto _ : state) shadow.Create(0, 64, -1, nullptr);
}
BENCHMARK(BM_SmoothShadow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

// The floor: one offscreen render of the model at the shadow's render size (58 × 58).
void BM_OffscreenRenderSphere(benchmark::State& state) {
  cutSphere(false);
  updateEachTime(state, floorDriver("shadowfloor", 58, 58, [] {
                   ZC_Set_Rendering_Options("attribute lock = color, no lighting");
                   ZC_Set_Heuristics("no hidden surfaces");
                   const float eye[3] = {0, 4, 0}, centre[3] = {0, 0, 0}, up[3] = {0, 0, 1};
                   ZC_Set_Camera(eye, centre, up, 2, 2, "stretched");
                 }));
}
BENCHMARK(BM_OffscreenRenderSphere)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

}  // namespace

BENCHMARK_MAIN();
