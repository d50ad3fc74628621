// Parsing a large generated XML document, and locale-independent formatting beside the runtime's.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/Z_FORMAT_TEXT.h"

namespace {

// About 50 MB of keyframe-like elements with properties and text items, three levels deep.
const std::string& Document() {
  // The text is generated on the first call and kept for the life of the process, so later calls,
  // including repeated runs of the benchmark, share one copy.
  static std::string doc = [] {
    std::string d = "<?xml version=\"1.0\"?>\n<Animdef name=\"bench\">\n";
    char line[256];
    // The size is tested before each append, so the text ends past 50 MiB by less than one record
    // plus the closing tag.
    for (int i = 0; d.size() < 50u * 1024 * 1024; ++i) {
      // The six conversions all take i: record 7 holds anim7, seg7, [7 0 1], [7.5 -2 3], "k 7" and
      // t=7. With a six-digit i a record stays under 200 characters, within line.
      snprintf(line, sizeof line,
               "\t<Animation name=\"anim%d\" loop=1>\n\t\t<Interpolator type=\"position\" target=\"seg%d\">"
               "\n\t\t\t[%d 0 1] [%d.5 -2 3] \"k %d\" 4 5 6\n\t\t</Interpolator>\n\t\t<Key t=%d/>\n"
               "\t</Animation>\n",
               i, i, i, i, i, i);
      d += line;
    }
    d += "</Animdef>\n";
    return d;
  }();
  return doc;
}

void* CountOpen(ZUtilityXMLTag*, bool open, void* user) {
  if (open) ++*static_cast<long*>(user);
  return nullptr;
}

void BM_ParseXml50MB(benchmark::State& state) {
  const std::string& doc = Document();
  long elements = 0;
  for (auto _ : state) {
    ZUtilityXMLParser parser;
    // The count runs on across iterations because elements is not reset, hence the division by the
    // iteration count below.
    parser.SetTagCallback(nullptr, CountOpen, &elements);
    parser.SetupParseBuffer(doc.c_str());
    bool ok = parser.ProcessXMLData();
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
  state.counters["elements"] = static_cast<double>(elements) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParseXml50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FormatTextFloat(benchmark::State& state) {
  double v = 1.5;
  for (auto _ : state) {
    Z_FORMAT_TEXT t("%f", v);
    benchmark::DoNotOptimize(t.text());
    // The step changes the number on each pass; quarters are exact in binary, giving 1.5, 1.75,
    // 2.0.
    v += 0.25;
  }
}
BENCHMARK(BM_FormatTextFloat);

void BM_SnprintfFloat(benchmark::State& state) {
  double v = 1.5;
  char buffer[64];
  for (auto _ : state) {
    snprintf(buffer, sizeof buffer, "%f", v);
    benchmark::DoNotOptimize(buffer);
    v += 0.25;
  }
}
BENCHMARK(BM_SnprintfFloat);

}  // namespace

BENCHMARK_MAIN();
