// Writing and reading a 1,000,000-triangle shell through ZSF, beside the physical limits: copying the
// same bytes in memory, reading the file, and writing the shell as binary STL with plain fwrite.
#include "zelvar/zc.h"
#include "zelvar_stream/records.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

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
        points.push_back(static_cast<float>((x * 7 + y * 3) % 11) * 0.1f);
      }
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        int a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
        faces.insert(faces.end(), {3, a, b, d, 3, a, d, c});
      }
  }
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
  static const std::string file = [] {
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
  struct Decoded : ZTK_Shell {
    TK_Status Execute(BStreamFileToolkit&) override { return TK_Normal; }
  };
  const std::vector<char> bytes = file_bytes();
  for (auto _ : state) {
    ZStreamFileToolkit tk;
    tk.SetOpcodeHandler(TKE_Shell, new Decoded);
    ZC_Open_Segment("/bench/parse");
    tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size()), 0);
    ZC_Close_Segment();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The graphics system alone: inserting the same shell.
void BM_InsertShellOnly(benchmark::State& state) {
  const Mesh& m = mesh();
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

void BM_StlWriteFwrite(benchmark::State& state) {
  const Mesh& m = mesh();
  std::string out = path("zsf_bench_out.stl");
  const std::size_t size = 84 + 50 * m.triangles();
  for (auto _ : state) {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    char header[80] = {};
    std::fwrite(header, 1, 80, f);
    std::uint32_t count = static_cast<std::uint32_t>(m.triangles());
    std::fwrite(&count, 4, 1, f);
    for (std::size_t t = 0; t < m.faces.size(); t += 4) {
      float record[12] = {0, 0, 1};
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

BENCHMARK(BM_ZsfWriteFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZsfReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZsfParseBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZsfParseWithoutInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertShellOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSameFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlWriteFwrite)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
  // Freed memory stays in the process unless ZSF_BENCH_COLD is set: on virtual machines a fresh page
  // costs far more than the format, and each run here allocates and frees tens of megabytes.
  if (!std::getenv("ZSF_BENCH_COLD")) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
