// One text of 20 lines of 100 letters laid in 3-D, used 500 and 2,000 times under translations of
// their own, drawn in one update of an 800 × 600 image driver, with the outline and the stroke font.
// The time grows with the uses; what the drawing holds should not: "peak_MB" is the heap in use at
// its most during an update (sampled at each text drawn) above what it was before.
#include "image_driver.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "zelvar/zic.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
size_t g_peak = 0;
void drawAndSample(const zic_rendition_s* r, const ZIC_Text_Info_s* info) {
  ZIC_Draw_Text(r, info);
  g_peak = std::max(g_peak, heapInUse());
}

// range(0): the uses; fontFile: the outline font's file ("off" for the stroke font).
void textUses(benchmark::State& state, const char* fontFile) {
  const int uses = static_cast<int>(state.range(0));
  ZC_Reset_System();
  ZCX_Set_Text_Font(fontFile);
  std::vector<unsigned char> pixels;
  const char* driver = zvbench::openImageDriver(800, 600, pixels);
  const std::string line =
      "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnop";
  ZC_Open_Segment("/parts/text");
  ZC_Set_Text_Font("transforms = on, size = 0.02 oru");
  ZC_Set_Text_Alignment("<v");
  for (int k = 0; k < 20; ++k)
    ZC_Insert_Text(-1, 0.9f - 0.025f * float(k), 0, (line.substr(k) + line.substr(0, k)).c_str());
  ZC_Close_Segment();
  ZC_Define_Callback_Name("sample", reinterpret_cast<ZC_Void_Routine>(&drawAndSample));
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, text = black");
  ZC_Set_Callback("draw text = sample");
  for (int i = 0; i < uses; ++i) {
    ZC_Open_Segment(("use " + std::to_string(i)).c_str());
    ZC_Translate_Object(0.05f * float(i % 10), -0.03f * float(i / 10), 0);
    ZC_Include_Segment("/parts/text");
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  size_t peak = 0;
  for (auto _ : state) {
    const size_t before = heapInUse();
    g_peak = before;
    ZC_Update_One_Display(driver);
    peak = std::max(peak, g_peak - before);
  }
  state.counters["peak_MB"] = double(peak) / (1 << 20);
  state.SetItemsProcessed(state.iterations() * uses);
  ZC_Reset_System();
  ZCX_Set_Text_Font(nullptr);
}

void BM_TextUsesOutlineFont(benchmark::State& s) { textUses(s, nullptr); }
void BM_TextUsesStrokeFont(benchmark::State& s) { textUses(s, "off"); }
BENCHMARK(BM_TextUsesOutlineFont)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextUsesStrokeFont)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
