// A PMI text list of 10,000 strings written and read back through a note entity, beside the same
// texts inserted and read directly through the graphics system in the same layout (one subsegment
// per text with its modelling matrix): the floor. The entity should stay within twice the floor.
#include "foundation/Z_UTF8.h"
#include "markup/pmi/PMIEntities.h"
#include "zelvar/zc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kStrings = 10000;

std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (int i = 0; i < kStrings; ++i) {
    char t[32];
    std::snprintf(t, sizeof t, "\xC3\x98%d.%02d H7", i / 100, i % 100);
    texts.push_back(t);
  }
  return texts;
}

void PMITextList(benchmark::State& state, bool withAttributes) {
  ZC_Reset_System();
  const std::vector<std::string> texts = Texts();
  std::vector<PMI::String> strings;
  std::vector<PMI::TextAttributes> attributes(kStrings);
  for (int i = 0; i < kStrings; ++i) {
    strings.emplace_back(Z_UTF8(texts[i].c_str()));
    attributes[i].SetInsertionPoint(float(i % 100), float(i / 100), 0);
  }
  PMI::NoteEntity note(ZC_Create_Segment("/pmi/note"));
  std::vector<PMI::String> back(kStrings);
  std::vector<PMI::TextAttributes> backAttributes(kStrings);
  for (auto _ : state) {
    note.SetStrings(kStrings, strings.data(), attributes.data());
    unsigned int count = 0;
    note.GetStrings(count, back.data(), withAttributes ? backAttributes.data() : nullptr);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kStrings);
  ZC_Reset_System();
}

// The strings with their attributes (font, colour, orientation), and the strings alone.
void BM_PMITextList(benchmark::State& s) { PMITextList(s, true); }
void BM_PMITextListStringsOnly(benchmark::State& s) { PMITextList(s, false); }

void BM_DirectTexts(benchmark::State& state) {
  ZC_Reset_System();
  const std::vector<std::string> texts = Texts();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<char> buffer;
  for (auto _ : state) {
    ZC_Open_Segment("/direct/text/strings");
    ZC_Flush_Contents(".", "everything");
    for (int i = 0; i < kStrings; ++i) {
      ZC_Open_Segment("");
      ZC_Insert_Text(float(i % 100), float(i / 100), 0, texts[i].c_str());
      ZC_Set_Modelling_Matrix(identity);
      ZC_Close_Segment();
    }
    ZC_Begin_Contents_Search("...", "text");
    char type[64];
    ZC_KEY key;
    int count = 0;
    while (ZC_Find_Contents(type, &key)) {
      int length = 0;
      ZC_Show_Text_Length(key, &length);
      buffer.resize(length + 1);
      float x, y, z;
      ZC_Show_Text(key, &x, &y, &z, buffer.data());
      ++count;
    }
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kStrings);
  ZC_Reset_System();
}

BENCHMARK(BM_DirectTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PMITextList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PMITextListStringsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
