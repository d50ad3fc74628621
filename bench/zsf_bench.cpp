// Writing and reading a 1,000,000-triangle shell through ZSF, beside the physical limits: copying the
// same bytes in memory, reading the file, writing the same bytes with fwrite (and synced, as every
// file the library replaces is), and writing the shell as binary STL with plain fwrite. The stream
// toolkit alone and through the model's reader and writer; the run ends with the ratios to the floors.
#include "io/ZIOUtilityZsf.h"
#include "zelvar/zc.h"
#include "zelvar_stream/records.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <map>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 708;  // (708 - 1)^2 * 2 = 999,698 triangles

struct Mesh {
  std::vector<float> points;
  std::vector<int> faces;
  Mesh() {
    points.reserve(3u * kSide * kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        points.push_back(static_cast<float>(x));
        points.push_back(static_cast<float>(y));
        // Heights repeat over eleven steps from 0 to 1.0: x = 2, y = 1 gives 17 % 11 = 6 and so
        // 0.6.
        points.push_back(static_cast<float>((x * 7 + y * 3) % 11) * 0.1f);
      }
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        int a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
        // Each triangle is its corner count 3 and three point indices. The first cell has a = 0, b
        // = 1, c = 708, d = 709 and becomes 3 0 1 709 3 0 709 708.
        faces.insert(faces.end(), {3, a, b, d, 3, a, d, c});
      }
  }
  // Four ints per triangle, the count included: 3,998,792 / 4 = 999,698.
  std::size_t triangles() const { return faces.size() / 4; }
};

const Mesh& mesh() {
  static const Mesh m;
  return m;
}

void quiet(int, int, int, int, const char* const*, int, const char* const*) {}

std::string path(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// The shell in /bench/source, written once to a file.
const std::string& zsf_file() {
  // Runs once, on the first call from whichever benchmark comes first. Besides the file it leaves
  // the shell in the database, and the write benchmarks depend on that.
  static const std::string file = [] {
    // With ZSF_BENCH_VERBOSE set the library's own error reporting stays on, which helps when a
    // pass reports a failure.
    if (!std::getenv("ZSF_BENCH_VERBOSE")) {
      ZC_UnDefine_Error_Handler(&ZC_Report_Error);
      ZC_Define_Error_Handler(&quiet);
    }
    ZC_Open_Segment("/bench/source");
    ZC_Insert_Shell(static_cast<int>(mesh().points.size() / 3), mesh().points.data(),
                    static_cast<int>(mesh().faces.size()), mesh().faces.data());
    ZStreamFileToolkit tk;
    std::string f = path("zsf_bench.zsf");
    ZTK_Write_Stream_File(f.c_str(), &tk);
    ZC_Close_Segment();
    return f;
  }();
  return file;
}

// The whole file in memory, or an empty vector when it cannot be opened. Every call reads it
// again, so callers keep the result or its size and stay out of the timed loop.
std::vector<char> file_bytes() {
  std::vector<char> bytes;
  if (std::FILE* f = std::fopen(zsf_file().c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    bytes.resize(n);
    std::fclose(f);
  }
  return bytes;
}

void BM_ZsfWriteFile(benchmark::State& state) {
  // Called for its side effect: it puts the shell into /bench/source, which is opened below.
  const std::string& source = zsf_file();
  (void)source;
  std::string out = path("zsf_bench_out.zsf");
  ZC_Open_Segment("/bench/source");
  for (auto _ : state) {
    ZStreamFileToolkit tk;
    if (ZTK_Write_Stream_File(out.c_str(), &tk) != TK_Complete) state.SkipWithError("write failed");
  }
  ZC_Close_Segment();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file_bytes().size()));
  std::remove(out.c_str());
}

void BM_ZsfReadFile(benchmark::State& state) {
  const std::string& file = zsf_file();
  for (auto _ : state) {
    ZStreamFileToolkit tk;
    ZC_Open_Segment("/bench/read");
    if (ZTK_Read_Stream_File(file.c_str(), 0, &tk) != TK_Complete) state.SkipWithError("read failed");
    ZC_Close_Segment();
    state.PauseTiming();
    // Deleting the segment untimed gives each pass an empty target; otherwise shells would pile
    // up.
    ZC_Delete_Segment("/bench/read");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file_bytes().size()));
}

void BM_ZsfParseBuffer(benchmark::State& state) {
  const std::vector<char> bytes = file_bytes();
  for (auto _ : state) {
    ZStreamFileToolkit tk;
    ZC_Open_Segment("/bench/parse");
    // The stream goes in as 8192-byte pieces, the last one shorter: 20,000 bytes would be 8192,
    // 8192 and 3616. The toolkit lives across the pieces because a record can span many of them.
    for (std::size_t at = 0; at < bytes.size(); at += 8192) {
      int n = static_cast<int>(std::min<std::size_t>(8192, bytes.size() - at));
      tk.ParseBuffer(bytes.data() + at, n, 0);
    }
    ZC_Close_Segment();
    state.PauseTiming();
    ZC_Delete_Segment("/bench/parse");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The toolkit alone: the shell record is read and decoded but not inserted.
void BM_ZsfParseWithoutInsert(benchmark::State& state) {
  // Keeps the decoding of ZTK_Shell and replaces only the step that would insert the shell.
  struct Decoded : ZTK_Shell {
    TK_Status Execute(BStreamFileToolkit&) override { return TK_Normal; }
  };
  const std::vector<char> bytes = file_bytes();
  for (auto _ : state) {
    ZStreamFileToolkit tk;
    // The handler is set on this toolkit alone, so it is registered again for each pass.
    tk.SetOpcodeHandler(TKE_Shell, new Decoded);
    ZC_Open_Segment("/bench/parse");
    // One call takes the whole buffer, unlike the 8192-byte pieces of BM_ZsfParseBuffer, so the
    // gap between the two is not the insertion alone.
    tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size()), 0);
    ZC_Close_Segment();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The graphics system alone: inserting the same shell.
void BM_InsertShellOnly(benchmark::State& state) {
  const Mesh& m = mesh();
  // No bytes are read in the loop; the file's size is used so that the rate can be set beside the
  // reading ones.
  const std::size_t size = file_bytes().size();
  for (auto _ : state) {
    ZC_Open_Segment("/bench/insert");
    ZC_Insert_Shell(static_cast<int>(m.points.size() / 3), m.points.data(), static_cast<int>(m.faces.size()),
                    m.faces.data());
    ZC_Close_Segment();
    state.PauseTiming();
    ZC_Delete_Segment("/bench/insert");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_MemcpySameBytes(benchmark::State& state) {
  const std::vector<char> bytes = file_bytes();
  std::vector<char> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    // Makes the compiler treat the copy as read, so memcpy is not dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_FreadSameFile(benchmark::State& state) {
  const std::string& file = zsf_file();
  const std::size_t size = file_bytes().size();
  std::vector<char> buf(64 * 1024);
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    while (std::fread(buf.data(), 1, buf.size(), f) > 0) benchmark::DoNotOptimize(buf.data());
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// The same bytes out with fwrite in the pieces the toolkit writes.
void fwriteSameBytes(benchmark::State& state, bool sync) {
  const std::vector<char> bytes = file_bytes();
  std::string out = path("zsf_bench_out.bin");
  for (auto _ : state) {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    for (std::size_t at = 0; at < bytes.size(); at += 64 * 1024)
      std::fwrite(bytes.data() + at, 1, std::min<std::size_t>(64 * 1024, bytes.size() - at), f);
    // fsync sees only what has reached the descriptor, so the stdio buffer has to be flushed
    // first.
    std::fflush(f);
    if (sync) fsync(fileno(f));
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  std::remove(out.c_str());
}
void BM_FwriteSameBytes(benchmark::State& state) { fwriteSameBytes(state, false); }
void BM_FwriteSyncedSameBytes(benchmark::State& state) { fwriteSameBytes(state, true); }

// Through the model's handler, so that a bad file leaves the target as it was: an empty target is
// read into once (and emptied again on failure); one that holds something already (here a subsegment,
// as a flushed model keeps its include segment) after a check of the file in a scratch segment.
void modelReadFile(benchmark::State& state, bool holding) {
  const std::string& file = zsf_file();
  ZIOUtilityZsf reader;
  for (auto _ : state) {
    const long key = ZC_Create_Segment("/bench/model");
    // Made inside the timed part, as the target itself is; its presence is what makes the target
    // non-empty.
    if (holding) ZC_Create_Segment("/bench/model/include");
    if (reader.FileInputByKey(file.c_str(), key, nullptr) != InputOK) state.SkipWithError("read failed");
    state.PauseTiming();
    ZC_Delete_Segment("/bench/model");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file_bytes().size()));
}
void BM_ModelReadFile(benchmark::State& state) { modelReadFile(state, false); }
void BM_ModelReadFileBesideContents(benchmark::State& state) { modelReadFile(state, true); }

void BM_ModelWriteFile(benchmark::State& state) {
  // This has to come before the key is taken: through zsf_file() it fills /bench/source with the
  // shell when no earlier benchmark has.
  const std::size_t size = file_bytes().size();
  std::string out = path("zsf_bench_out.zsf");
  ZIOUtilityZsf writer;
  const long key = ZC_Create_Segment("/bench/source");
  for (auto _ : state)
    if (writer.FileOutputByKey(out.c_str(), key, nullptr) != OutputOK) state.SkipWithError("write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  std::remove(out.c_str());
}

void BM_StlWriteFwrite(benchmark::State& state) {
  const Mesh& m = mesh();
  std::string out = path("zsf_bench_out.stl");
  // Binary STL is an 80-byte header, a 4-byte count and 50 bytes per triangle: 84 + 50 * 999,698 =
  // 49,984,984 bytes.
  const std::size_t size = 84 + 50 * m.triangles();
  for (auto _ : state) {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    char header[80] = {};
    std::fwrite(header, 1, 80, f);
    std::uint32_t count = static_cast<std::uint32_t>(m.triangles());
    std::fwrite(&count, 4, 1, f);
    for (std::size_t t = 0; t < m.faces.size(); t += 4) {
      // Twelve floats: a constant normal, then three corners. No normal is computed, so the floor
      // holds only copying and writing.
      float record[12] = {0, 0, 1};
      // faces[t] is the corner count, so the indices start at t + 1. Corner k fills floats 3 + 3k
      // to 5 + 3k; point 709 is taken from float 2127 on.
      for (int k = 0; k < 3; ++k)
        std::memcpy(record + 3 + 3 * k, m.points.data() + 3 * m.faces[t + 1 + static_cast<std::size_t>(k)], 12);
      std::fwrite(record, 4, 12, f);
      std::uint16_t attr = 0;
      std::fwrite(&attr, 2, 1, f);
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  std::remove(out.c_str());
}

}  // namespace

// The names registered here are matched as text in RatioReporter::Finalize; renaming a benchmark
// without its entry in kPairs silently loses the ratio.
BENCHMARK(BM_ZsfWriteFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZsfReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZsfParseBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZsfParseWithoutInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertShellOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSameFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteSyncedSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelReadFileBesideContents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelWriteFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlWriteFwrite)->Unit(benchmark::kMillisecond);

namespace {
// Prints, after the table, each ZSF figure over its floor in the same run (real time, and CPU time).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the normal table and stores a time under each benchmark's name. A later accepted run
  // replaces an earlier one, so with repetitions the last one counts.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Failed runs and runs without iterations give no usable time; of the aggregates only the
      // mean is taken, so a median or deviation cannot replace it.
      if (r.error_occurred || r.iterations == 0 || (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean")) continue;
      const double n = r.run_type == Run::RT_Aggregate ? 1.0 : static_cast<double>(r.iterations);
      // function_name carries no suffix for arguments or settings, so the bare names in kPairs
      // find it.
      Times& t = m_times[r.run_name.function_name];
      t.real = r.real_accumulated_time / n;
      t.cpu = r.cpu_accumulated_time / n;
    }
  }
  // The ratios wait until all runs are over, since a floor may be measured later than the figure
  // divided by it: BM_ZsfReadFile comes before BM_FreadSameFile.
  void Finalize() override {
    static const char* const kPairs[][2] = {
        {"BM_ZsfReadFile", "BM_FreadSameFile"},          {"BM_ModelReadFile", "BM_FreadSameFile"},
        {"BM_ModelReadFileBesideContents", "BM_FreadSameFile"},
        {"BM_ZsfWriteFile", "BM_FwriteSameBytes"},       {"BM_ModelWriteFile", "BM_FwriteSameBytes"},
        {"BM_ZsfWriteFile", "BM_FwriteSyncedSameBytes"}, {"BM_ModelWriteFile", "BM_FwriteSyncedSameBytes"}};
    for (const auto& pair : kPairs) {
      auto a = m_times.find(pair[0]), b = m_times.find(pair[1]);
      // A pair is left out when a filter kept either side from running, or when the floor's time
      // is zero and cannot divide.
      if (a == m_times.end() || b == m_times.end() || b->second.real <= 0 || b->second.cpu <= 0) continue;
      std::printf("%-30s / %-25s real %5.2fx  cpu %5.2fx\n", pair[0], pair[1], a->second.real / b->second.real,
                  a->second.cpu / b->second.cpu);
    }
    ConsoleReporter::Finalize();
  }

 private:
  struct Times {
    double real = 0, cpu = 0;
  };
  std::map<std::string, Times> m_times;
};
}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays in the process unless ZSF_BENCH_COLD is set: on virtual machines a fresh page
  // costs far more than the format, and each run here allocates and frees tens of megabytes.
  if (!std::getenv("ZSF_BENCH_COLD")) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    // Free space at the top of the heap goes back to the system only above this size, 1 GiB.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
