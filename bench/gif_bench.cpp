// GIF decoding of a large generated picture (2048 × 2048, 256 colours, made by giflib's encoder) as
// an "rgb" image, beside giflib's DGifSlurp of the same file. Nothing is measured without giflib.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "io/ZIOUtilityGif.h"
#include "zelvar/zc.h"

#ifdef ZV_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

#ifdef ZV_HAVE_GIFLIB
const int kSide = 2048;

// Smooth bands with noise, so that the LZW dictionary fills and resets as in real pictures.
const std::string& Picture() {
  static std::string path;
  if (!path.empty()) return path;
  const char* dir = std::getenv("TMPDIR");
  path = std::string(dir && *dir ? dir : "/tmp") + "/zv_gif_bench.gif";
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) colours[size_t(i)] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr);
  std::vector<GifPixelType> row(kSide);
  unsigned seed = 7;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1103515245u + 12345u;
      row[size_t(x)] = GifPixelType(((x + y) / 16 + ((seed >> 16) % 3)) & 255);
    }
    EGifPutLine(gif, row.data(), kSide);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return path;
}

void SetFileBytes(benchmark::State& state, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) state.SetBytesProcessed(int64_t(state.iterations()) * st.st_size);
}

void BM_Gif_Ours(benchmark::State& state) {
  const std::string& path = Picture();
  ZIOUtilityGif reader;
  ZInputHandlerOptions options;
  options.m_pImageFormat = "rgb";
  for (auto _ : state) {
    ZC_Reset_System();
    const long key = ZC_Create_Segment("/image");
    long image = -1;
    if (reader.FileInputToImageKey(path.c_str(), &image, key, &options) != InputOK) state.SkipWithError("read failed");
  }
  SetFileBytes(state, path);
}
BENCHMARK(BM_Gif_Ours)->Unit(benchmark::kMillisecond);

// giflib's decoding, then the colours expanded as ours are, for the same work.
void BM_Gif_Giflib(benchmark::State& state) {
  const std::string& path = Picture();
  for (auto _ : state) {
    // A fresh picture each time, as ours makes one.
    std::unique_ptr<unsigned char[]> rgb(new unsigned char[size_t(kSide) * kSide * 3]);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
      state.SkipWithError("giflib failed");
      break;
    }
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const size_t n = size_t(image.ImageDesc.Width) * size_t(image.ImageDesc.Height);
    for (size_t i = 0; i < n; ++i) {
      const GifColorType& c = map->Colors[image.RasterBits[i]];
      rgb[3 * i] = c.Red, rgb[3 * i + 1] = c.Green, rgb[3 * i + 2] = c.Blue;
    }
    benchmark::DoNotOptimize(rgb.get());
    DGifCloseFile(gif, &error);
  }
  SetFileBytes(state, path);
}
BENCHMARK(BM_Gif_Giflib)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
