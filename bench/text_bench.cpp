// Drawing 10,000 short labels in one update of a 1280 × 1024 image driver: raster text with the
// outline font (FreeType, the face fontconfig picks) against the built-in stroke font. The outline
// font should stay within twice the stroke font's time. The same labels laid in 3-D ("transforms =
// on", sized in object units to the screen labels' 12 pixels), their glyphs filled as triangles or
// stroked as lines under the modelling matrix and the camera.
// Bounding the same labels after a change, sized on the screen and in world units (laid out), in one
// segment and one to a segment down a chain 1,000 deep.
#include "image_driver.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 1024;
constexpr int kLabels = 10000;

// textFont: the labels' font; fontFile: the outline font's file ("off" for the stroke font).
void labelsBench(benchmark::State& state, const char* fontFile, const char* textFont) {
  ZC_Reset_System();
  ZCX_Set_Text_Font(fontFile);
  std::vector<unsigned char> pixels;
  const char* driver = zvbench::openImageDriver(kWidth, kHeight, pixels);
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, text = black");
  ZC_Set_Text_Font(textFont);
  // A 100 × 100 grid of labels such as "P12-34" over the window.
  for (int i = 0; i < kLabels; ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "P%d-%d", i / 100, i % 100);
    ZC_Insert_Text(-0.95f + 1.9f * static_cast<float>(i % 100) / 100.0f,
                   -0.95f + 1.9f * static_cast<float>(i / 100) / 100.0f, 0, label);
  }
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  for (auto _ : state) ZC_Update_One_Display(driver);
  state.SetItemsProcessed(state.iterations() * kLabels);
  ZC_Reset_System();
  ZCX_Set_Text_Font(nullptr);
}

// 12 pixels of the window's 1024 rows over the default camera's field, 2 units high.
constexpr const char* kScreenLabels = "size = 12 pixels";
constexpr const char* kSolidLabels = "size = 0.0234 oru, transforms = on";
void BM_LabelsStrokeFont(benchmark::State& s) { labelsBench(s, "off", kScreenLabels); }
void BM_LabelsOutlineFont(benchmark::State& s) { labelsBench(s, nullptr, kScreenLabels); }
void BM_Labels3DStrokeFont(benchmark::State& s) { labelsBench(s, "off", kSolidLabels); }
void BM_Labels3DOutlineFont(benchmark::State& s) { labelsBench(s, nullptr, kSolidLabels); }
BENCHMARK(BM_LabelsStrokeFont)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LabelsOutlineFont)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Labels3DStrokeFont)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Labels3DOutlineFont)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): 0 the labels in one segment, 1 one to a segment down a chain; range(1): 1 sized in world
// units. Each round a marker beside the deepest label drops the cached boxes, then the top's box is
// computed again.
void BM_BoundLabels(benchmark::State& state) {
  const bool chain = state.range(0) != 0, world = state.range(1) != 0;
  const int count = chain ? 1000 : kLabels;
  ZC_Reset_System();
  const ZC_KEY top = ZC_Open_Segment("/bench");
  ZC_Set_Text_Font(world ? "size = 0.1 oru, transforms = on" : "size = 12 pixels");
  ZC_Set_Text_Alignment("<v");
  ZC_KEY bottom = top;
  for (int i = 0; i < count; ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "P%d-%d", i / 100, i % 100);
    if (chain) bottom = ZC_Open_Segment("l");
    ZC_Insert_Text(static_cast<float>(i % 100), static_cast<float>(i / 100), 0, label);
  }
  if (chain)
    for (int i = 0; i < count; ++i) ZC_Close_Segment();
  ZC_Close_Segment();
  float lo[3], hi[3];
  for (auto _ : state) {
    ZC_Open_Segment_By_Key(bottom);
    const ZC_KEY marker = ZC_Insert_Marker(0, 0, 0);
    ZC_Close_Segment();
    benchmark::DoNotOptimize(ZC_Compute_Circumcuboid_By_Key(top, lo, hi));
    ZC_Delete_By_Key(marker);
  }
  state.SetItemsProcessed(state.iterations() * count);
  ZC_Reset_System();
}
BENCHMARK(BM_BoundLabels)->ArgNames({"chain", "world"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
