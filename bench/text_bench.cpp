// Drawing 10,000 short labels in one update of a 1280 × 1024 image driver: raster text with the
// outline font (FreeType, the face fontconfig picks) against the built-in stroke font. The outline
// font should stay within twice the stroke font's time.
#include "image_driver.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 1024;
constexpr int kLabels = 10000;

void labelsBench(benchmark::State& state, const char* font) {
  ZC_Reset_System();
  ZCX_Set_Text_Font(font);
  std::vector<unsigned char> pixels;
  const char* driver = zvbench::openImageDriver(kWidth, kHeight, pixels);
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, text = black");
  ZC_Set_Text_Font("size = 12 pixels");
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

void BM_LabelsStrokeFont(benchmark::State& s) { labelsBench(s, "off"); }
void BM_LabelsOutlineFont(benchmark::State& s) { labelsBench(s, nullptr); }
BENCHMARK(BM_LabelsStrokeFont)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LabelsOutlineFont)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
