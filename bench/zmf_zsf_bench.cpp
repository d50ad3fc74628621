// The ZMF metafile of a tree with a 1,000,000-triangle shell and 10,000 small segments: writing and
// reading in MB of text per second, beside scanning the same text's numbers with std::from_chars
// alone (the floor of any reader of it) and the ZSF stream of the same tree (in its own bytes).
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "zelvar_stream/records.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 708;  // (708 - 1)^2 * 2 = 999,698 triangles
constexpr int kSmall = 10000;

void quiet(int, int, int, int, const char* const*, int, const char* const*) {}

// The tree under /bench/source, built once.
void build() {
  // The static's initialiser runs on the first call only, so several benchmarks can call build()
  // and still share one tree.
  static const bool built = [] {
    // The reporting handler is taken off before quiet goes on, so that messages cost no printing
    // during the timed loops.
    ZC_UnDefine_Error_Handler(&ZC_Report_Error);
    ZC_Define_Error_Handler(&quiet);
    std::vector<float> points;
    std::vector<int> faces;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        points.insert(points.end(), {x * 0.37f, y * 0.61f, float((x * 7 + y * 3) % 11) * 0.1f});
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        // Corners of the cell: for x = 0, y = 0 they are a = 0, b = 1, c = 708, d = 709, which
        // gives triangles 0 1 709 and 0 709 708 sharing the diagonal a-d.
        const int a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
        faces.insert(faces.end(), {3, a, b, d, 3, a, d, c});
      }
    ZC_Open_Segment("/bench/source");
    ZC_Insert_Shell(int(points.size() / 3), points.data(), int(faces.size()), faces.data());
    for (int i = 0; i < kSmall; ++i) {
      ZC_Open_Segment(("part " + std::to_string(i)).c_str());
      ZC_Set_Color("faces=red");
      // Elements 12 to 14 hold i, 0.5 and 0, so the matrix differs from part to part.
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i), 0.5f, 0, 1};
      ZC_Set_Modelling_Matrix(m);
      ZC_Insert_Marker(0.1f * i, 0.2f, 0.3f);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    return true;
  }();
  (void)built;
}

const std::string& text() {
  static const std::string t = [] {
    build();
    // A call with no buffer returns only the length n; the second call fills n + 1 characters, and
    // the last one, room for the terminator, is cut off again.
    const long n = ZCX_Write_Metafile_Text("/bench/source", "", nullptr, 0);
    std::string s(size_t(n) + 1, '\0');
    ZCX_Write_Metafile_Text("/bench/source", "", &s[0], n + 1);
    s.resize(size_t(n));
    return s;
  }();
  return t;
}

void BM_ZmfWrite(benchmark::State& state) {
  // text() also builds the tree, so neither that nor allocating the buffer falls into the timed
  // loop.
  const size_t bytes = text().size();
  std::vector<char> out(bytes + 1);
  for (auto _ : state) benchmark::DoNotOptimize(ZCX_Write_Metafile_Text("/bench/source", "", out.data(), long(out.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["file_MB"] = double(bytes) / 1e6;
}

void BM_ZmfRead(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    ZC_Create_Segment("/bench/read");
    if (!ZCX_Read_Metafile_Text(t.data(), long(t.size()), "/bench/read", "")) state.SkipWithError("read failed");
    state.PauseTiming();
    // The tree just read is removed with the clock stopped; left in place, the next pass would
    // read into a filled segment.
    ZC_Delete_Segment("/bench/read");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}

// Every number of the text through std::from_chars, nothing else: what no reader of the text beats.
void BM_ZmfNumberScanFloor(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    double sum = 0;
    const char* p = t.data();
    const char* e = p + t.size();
    while (p < e) {
      const char c = *p;
      // A number moves p to the character after it, anything else moves it by one: "1.5,-2" is
      // read as 1.5, a skipped comma and -2. Digits inside names count as numbers too.
      if ((c >= '0' && c <= '9') || c == '-') {
        float v;
        auto r = std::from_chars(p, e, v);
        sum += v;
        p = r.ptr;
      } else {
        ++p;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}

std::string zsfPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/zmf_zsf_bench.zsf";
}

// Gives -1 when the file cannot be opened.
long fileSize(const std::string& path) {
  long n = -1;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    n = std::ftell(f);
    std::fclose(f);
  }
  return n;
}

void BM_ZsfWriteSameTree(benchmark::State& state) {
  build();
  const std::string f = zsfPath();
  // The writer gets no key: the segment open around the loop is what it writes.
  ZC_Open_Segment("/bench/source");
  for (auto _ : state) {
    ZStreamFileToolkit tk;
    if (ZTK_Write_Stream_File(f.c_str(), &tk) != TK_Complete) state.SkipWithError("write failed");
  }
  ZC_Close_Segment();
  state.SetBytesProcessed(int64_t(state.iterations()) * fileSize(f));
  state.counters["file_MB"] = double(fileSize(f)) / 1e6;
}

void BM_ZsfReadSameTree(benchmark::State& state) {
  build();
  const std::string f = zsfPath();
  // BM_ZsfWriteSameTree leaves its file behind and it is reused here; the tree is written only
  // when the file is missing (-1) or empty, as when this benchmark runs alone under a filter.
  if (fileSize(f) <= 0) {
    ZC_Open_Segment("/bench/source");
    ZStreamFileToolkit tk;
    ZTK_Write_Stream_File(f.c_str(), &tk);
    ZC_Close_Segment();
  }
  for (auto _ : state) {
    ZStreamFileToolkit tk;
    ZC_Open_Segment("/bench/zsfread");
    if (ZTK_Read_Stream_File(f.c_str(), 0, &tk) != TK_Complete) state.SkipWithError("read failed");
    ZC_Close_Segment();
    state.PauseTiming();
    ZC_Delete_Segment("/bench/zsfread");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * fileSize(f));
}

}  // namespace

// Three passes are fixed here instead of letting the library choose the count.
BENCHMARK(BM_ZmfWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZmfRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZmfNumberScanFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZsfWriteSameTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZsfReadSameTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
