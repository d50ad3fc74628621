// A large model opened, drawn, picked and turned as a host would: a binary STL sphere of 100,000,
// 1,000,000 or 10,000,000 triangles (made at run time) read through a view with ZBaseModel::Read, then
// FitWorld and the first update at 1280 × 1024, the first point pick at the window's centre, and 20
// orbit steps (injected moves) each followed by the host's update, at 1280 × 1024 and again at
// 800 × 600 (up to 1,000,000 triangles); at 800 × 600 also a whole redraw of the unchanged view (the
// frame alone) and the drags with updates held back (the camera change alone). With the view's edges
// as it sets them up, and with edges off.
// Each case runs once, in a process of its own: the counters are seconds for the first three steps (and
// the pick's CPU seconds on all threads), milliseconds a step for the orbit (wall time, and the CPU time
// of all threads, which a loaded machine does not stretch), and the peak resident memory of the whole
// sequence over the raw arrays (points and triangle indices) and in MiB, as a user opening that model
// meets it.
// Worker threads: the renderer's default (the machine's cores, at most 8).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildCase.h"
#include "ProcStatus.h"
#include "GeneratedFile.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "io/ZIOHandler.h"
#include "operators/ZOpCameraOrbit.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

using namespace zv_bench;

constexpr int kOrbitSteps = 20;
constexpr int kLargestOrbitGrid = 707;

// A sphere of radius 1 on a grid × grid latitude-longitude grid, two triangles a quad, as binary STL.
const std::string& sphereStl(int grid) {
  static std::string paths[3];
  std::string& path = paths[grid < 500 ? 0 : grid < 1000 ? 1 : 2];
  if (!path.empty()) return path;
  path = zv_bench::TempPath("large_model_", "sphere_" + std::to_string(grid) + ".stl");
  const int n = grid + 1;
  std::vector<float> p(static_cast<size_t>(n) * n * 3);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double v = 3.14159265358979 * (i + 0.5) / n, u = 6.28318530717959 * (j % grid) / grid;
      float* o = &p[(static_cast<size_t>(i) * n + j) * 3];
      o[0] = static_cast<float>(std::sin(v) * std::cos(u));
      o[1] = static_cast<float>(std::cos(v));
      o[2] = static_cast<float>(std::sin(v) * std::sin(u));
    }
  zv_bench::GeneratedFile file(path);
  char header[80] = "large model benchmark sphere";
  std::fwrite(header, 1, sizeof header, file.get());
  const uint32_t count = 2u * grid * grid;
  std::fwrite(&count, 4, 1, file.get());
  std::vector<char> row(static_cast<size_t>(grid) * 2 * 50, 0);
  for (int i = 0; i < grid; ++i) {
    char* o = row.data();
    for (int j = 0; j < grid; ++j) {
      const size_t a = static_cast<size_t>(i) * n + j, b = a + 1, c = a + n, d = c + 1;
      const size_t quad[2][3] = {{a, b, c}, {b, d, c}};
      for (const size_t* tri : quad) {
        float rec[12];
        const float* q0 = &p[tri[0] * 3];
        const float* q1 = &p[tri[1] * 3];
        const float* q2 = &p[tri[2] * 3];
        const float ux = q1[0] - q0[0], uy = q1[1] - q0[1], uz = q1[2] - q0[2];
        const float vx = q2[0] - q0[0], vy = q2[1] - q0[1], vz = q2[2] - q0[2];
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0) nx /= len, ny /= len, nz /= len;
        rec[0] = nx, rec[1] = ny, rec[2] = nz;
        std::memcpy(rec + 3, q0, 12);
        std::memcpy(rec + 6, q1, 12);
        std::memcpy(rec + 9, q2, 12);
        std::memcpy(o, rec, 48);
        o[48] = o[49] = 0;
        o += 50;
      }
    }
    std::fwrite(row.data(), 1, row.size(), file.get());
  }
  file.Close();
  return path;
}


// Milliseconds a step of kOrbitSteps small drags, each followed by the host's update; `cpu`: the
// process's CPU milliseconds a step.
double orbit(ZBaseView* view, double& cpu) {
  ZOpCameraOrbit op(view);
  ZEventInfo press(view), move(view), release(view);
  press.SetWindowPos(1, ZPoint(0.0f, 0.0f, 0), 0x10);
  op.OnLButtonDown(press);
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = processCpu();
  for (int k = 1; k <= kOrbitSteps; ++k) {
    move.SetWindowPos(10, ZPoint(0.01f * k, 0.004f * k, 0), 0x10);
    op.OnLButtonDownAndMove(move);
    view->Update();
  }
  const double ms = since(t0) * 1e3 / kOrbitSteps;
  cpu = (processCpu() - c0) * 1e3 / kOrbitSteps;
  release.SetWindowPos(2, ZPoint(0.01f * kOrbitSteps, 0.004f * kOrbitSteps, 0), 0);
  op.OnLButtonUp(release);
  return ms;
}

// Milliseconds a step of the same drags with the view's updates held back: the camera change alone.
double cameraOnly(ZBaseView* view) {
  ZOpCameraOrbit op(view);
  ZEventInfo press(view), move(view), release(view);
  press.SetWindowPos(1, ZPoint(0.0f, 0.0f, 0), 0x10);
  op.OnLButtonDown(press);
  view->SetSuppressUpdate(true);
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 1; k <= kOrbitSteps; ++k) {
    move.SetWindowPos(10, ZPoint(-0.01f * k, 0.004f * k, 0), 0x10);
    op.OnLButtonDownAndMove(move);
  }
  const double ms = since(t0) * 1e3 / kOrbitSteps;
  view->SetSuppressUpdate(false);
  release.SetWindowPos(2, ZPoint(-0.01f * kOrbitSteps, 0.004f * kOrbitSteps, 0), 0);
  op.OnLButtonUp(release);
  view->Update();
  return ms;
}

// Milliseconds a frame of the unchanged view drawn again whole: the frame alone.
double frameOnly(ZBaseView* view) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < kOrbitSteps; ++k) {
    ZC_Control_Update_By_Key(view->GetViewKey(), "redraw everything");
    view->Update();
  }
  return since(t0) * 1e3 / kOrbitSteps;
}

// range(0): grid size; range(1): 1 for the view's edges, 0 for edges off.
void BM_OpenDrawPickOrbit(benchmark::State& state) {
  const int grid = static_cast<int>(state.range(0));
  const bool edges = state.range(1) != 0;
  const std::string& path = sphereStl(grid);
  const double triangles = 2.0 * grid * grid, points = (grid + 1.0) * grid;
  const double raw = points * 12 + triangles * 12;
  for (auto _ : state) {
    runInChild(state, [&](Figures& counters) -> std::string {
      malloc_trim(0);  // what making the file left in the heap
      resetPeak();
      const long before = ProcStatusKiB("VmRSS:");
      Host host;
      ZBaseView* view = host.view.get();
      if (!edges) {
        ZC_Open_Segment_By_Key(view->GetSceneKey());
        ZC_Set_Visibility("edges = off");
        ZC_Close_Segment();
      }
      const std::string failed = openAndDraw(host, path, counters);
      if (!failed.empty()) return failed;
      const auto t0 = std::chrono::steady_clock::now();
      const double pickCpu = processCpu();
      ZC_Open_Segment_By_Key(view->GetViewKey());
      const int hits = ZC_Compute_Selection(".", "./scene/overwrite", "v", 0, 0);
      ZC_Close_Segment();
      counters["pick_s"] = since(t0);
      counters["pick_cpu_s"] = processCpu() - pickCpu;
      counters["total_s"] = counters["read_s"] + counters["draw_s"] + counters["pick_s"];
      // The orbit's goals are for 100 k and 1 M triangles.
      if (grid <= kLargestOrbitGrid) {
        double cpu = 0;
        counters["orbit_ms_1280"] = orbit(view, cpu);
        counters["orbit_cpu_ms_1280"] = cpu;
        ZCX_Register_Window(&host.window, 800, 600);
        view->Update();  // the resized window's first frame, outside the steps
        counters["orbit_ms_800"] = orbit(view, cpu);
        counters["orbit_cpu_ms_800"] = cpu;
        // What a camera change costs beyond the frame it needs: the step less a frame of the same view.
        counters["frame_ms_800"] = frameOnly(view);
        counters["beyond_frame_ms_800"] = counters["orbit_ms_800"] - counters["frame_ms_800"];
        counters["camera_ms_800"] = cameraOnly(view);
      }
      counters["peak_over_raw"] = 1024.0 * static_cast<double>(ProcStatusKiB("VmHWM:") - before) / raw;
      counters["peak_mib"] = static_cast<double>(ProcStatusKiB("VmHWM:") - before) / 1024.0;
      return hits > 0 ? "" : "the centre pick found nothing";
    });
  }
  state.SetLabel(std::to_string(static_cast<long>(triangles)) + (edges ? " triangles, edges" : " triangles, no edges"));
}
BENCHMARK(BM_OpenDrawPickOrbit)
    ->ArgsProduct({{224, 707, 2236}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The first point pick at the window's centre, made again and again: before each, one point of the
// shell is written back unchanged, which drops what the picker kept for it (tessellation and triangle
// tree), as a newly read model has none. Wall and process CPU milliseconds of the picks; on a loaded
// machine their spread says more than one pick.
void BM_FirstPickAgain(benchmark::State& state) {
  const int grid = static_cast<int>(state.range(0));
  const std::string& path = sphereStl(grid);
  Host host;
  ZBaseView* view = host.view.get();
  if (host.model->Read(path.c_str(), view) != InputOK) {
    state.SkipWithError("read failed");
    return;
  }
  view->FitWorld();
  view->Update();
  ZC_KEY shell = -1;
  char type[64];
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  ZC_Begin_Contents_Search("...", "shells");
  while (shell == -1 && ZC_Find_Contents(type, &shell)) {}
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  if (shell == -1) {
    state.SkipWithError("no shell");
    return;
  }
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    float point[3];
    ZC_Show_Partial_Shell(shell, 0, 1, point);
    ZC_Edit_Shell_Points(shell, 0, 1, 1, point);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = processCpu();
    ZC_Open_Segment_By_Key(view->GetViewKey());
    const int hits = ZC_Compute_Selection(".", "./scene/overwrite", "v", 0, 0);
    ZC_Close_Segment();
    wall.push_back(since(t0) * 1e3);
    cpu.push_back((processCpu() - c0) * 1e3);
    state.SetIterationTime(wall.back() / 1e3);
    if (hits <= 0) state.SkipWithError("the centre pick found nothing");
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  state.counters["pick_ms_min"] = wall.front();
  state.counters["pick_ms_median"] = wall[wall.size() / 2];
  state.counters["pick_ms_max"] = wall.back();
  state.counters["pick_cpu_ms_median"] = cpu[cpu.size() / 2];
  state.SetLabel(std::to_string(2L * grid * grid) + " triangles");
}
BENCHMARK(BM_FirstPickAgain)->Arg(707)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
