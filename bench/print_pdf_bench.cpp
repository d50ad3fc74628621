// PDF output: a 3D PDF around 20 MB of 3D data and a portfolio of three 20 MB files, each beside
// zlib's compress2 at level 9 on the same bytes (the deflate is most of the work: the writer should
// stay within 1.15 times of it), and a 3D page whose poster is 1024 x 768 pixels.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "io/ZIOManager.h"
#include "io/ZIOUtilityPDF.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kData = 20u * 1024 * 1024;

// Bytes that compress about as 3D data does: runs of small numbers with noise.
const std::string& data() {
  static const std::string bytes = [] {
    std::string b(kData, '\0');
    unsigned state = 12345;
    for (size_t i = 0; i < b.size(); ++i) {
      state = state * 1103515245u + 12345u;
      b[i] = static_cast<char>((i / 16) % 64 + ((state >> 16) & 7));
    }
    return b;
  }();
  return bytes;
}

std::string tempName(const std::string& tail) {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder ? folder : "/tmp") + "/zv_pdf_bench_" + tail;
}

class DataHandler : public ZOutputHandler {
 public:
  const char* GetOutputName() override { return "DataHandler"; }
  void RegisterOutputHandlerTypes() override { ZDB::GetZIOManager()->RegisterOutputHandler("prc", this); }
  const char* GetOutputTypesString() override { return "prc"; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleModel; }
  using ZOutputHandler::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const char* name, long, ZOutputHandlerOptions*) override {
    std::ofstream(name, std::ios::binary).write(data().data(), static_cast<std::streamsize>(size));
    return OutputOK;
  }
  size_t size = kData;
};

class Options3D : public ZPDFOptions {
 public:
  bool PopulateOptions() override {
    Reset();
    SetOutputType(type);
    SetOutput2d(false);
    for (size_t i = 0; i < files.size(); ++i) EmbeddedFile(static_cast<int>(i), files[i].c_str());
    // The annotation spans the page less 1 inch across and 2.5 inches down.
    SetPaperWidth(posterWidth / 72.0f + 1);
    SetPaperHeight(posterHeight / 72.0f + 2.5f);
    return true;
  }
  int type = Z_OUTPUT_3D;
  int posterWidth = 64, posterHeight = 48;
  std::vector<std::wstring> files;
};

struct Scene {
  Scene() {
    ZC_Reset_System();
    db.reset(new ZDB);
    db->Init();
    model.reset(new ZBaseModel);
    model->Init();
    ZCX_Register_Window(&window, 320, 240);
    view.reset(new ZBaseView(model.get(), nullptr, "image", "bench", &window));
    view->Init();
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Insert_Shell(4, pts, 5, faces);
    ZC_Close_Segment();
    view->FitWorld();
    handler.RegisterOutputHandlerTypes();
  }
  ~Scene() {
    view.reset();
    model.reset();
    db.reset();
    ZCX_Register_Window(&window, 0, 0);
    ZC_Reset_System();
  }
  ZFileOutputResult write(const std::string& name, Options3D& options) {
    options.SetView(view.get());
    ZOutputHandler* pdf = ZDB::GetZIOManager()->GetOutputHandler("pdf");
    return pdf->FileOutputByKey(name.c_str(), view->GetSceneKey(), &options);
  }
  unsigned char window = 0;
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
  DataHandler handler;
};

void BM_Compress2Level9(benchmark::State& state) {
  const int copies = static_cast<int>(state.range(0));
  std::vector<unsigned char> out(compressBound(kData));
  for (auto _ : state) {
    for (int c = 0; c < copies; ++c) {
      uLongf length = out.size();
      compress2(out.data(), &length, reinterpret_cast<const Bytef*>(data().data()), kData, 9);
      benchmark::DoNotOptimize(length);
    }
  }
  state.SetBytesProcessed(state.iterations() * copies * static_cast<int64_t>(kData));
}
BENCHMARK(BM_Compress2Level9)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole 3D PDF with a small poster: the 3D data's deflate is what costs.
void BM_3DPdfOf20MB(benchmark::State& state) {
  Scene scene;
  Options3D options;
  const std::string name = tempName("3d.pdf");
  for (auto _ : state)
    if (scene.write(name, options) != OutputOK) state.SkipWithError("not written");
  std::remove(name.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kData));
}
BENCHMARK(BM_3DPdfOf20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PortfolioOfThree20MBFiles(benchmark::State& state) {
  Scene scene;
  Options3D options;
  options.type = Z_OUTPUT_PORTFOLIO;
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(tempName("member" + std::to_string(i)));
    std::ofstream(files.back(), std::ios::binary) << data();
    options.files.push_back(std::wstring(files.back().begin(), files.back().end()));
  }
  const std::string name = tempName("portfolio.pdf");
  for (auto _ : state)
    if (scene.write(name, options) != OutputOK) state.SkipWithError("not written");
  for (const std::string& f : files) std::remove(f.c_str());
  std::remove(name.c_str());
  state.SetBytesProcessed(state.iterations() * 3 * static_cast<int64_t>(kData));
}
BENCHMARK(BM_PortfolioOfThree20MBFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 3D page whose annotation, and so its poster, is 1024 x 768 points (one pixel per point).
void BM_PageWith1024x768Poster(benchmark::State& state) {
  Scene scene;
  scene.handler.size = 4096;
  Options3D options;
  options.posterWidth = 1024;
  options.posterHeight = 768;
  const std::string name = tempName("poster.pdf");
  for (auto _ : state)
    if (scene.write(name, options) != OutputOK) state.SkipWithError("not written");
  std::remove(name.c_str());
}
BENCHMARK(BM_PageWith1024x768Poster)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
