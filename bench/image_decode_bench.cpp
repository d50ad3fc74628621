// Compressed images inserted into a scene and decoded (on the first use of their pixels) beside libpng
// and libjpeg decoding the same 4096 x 4096 picture straight into a buffer; and insertion alone, which
// reads the header only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "../tests/support/JpegEncode.h"

namespace {

constexpr int kSize = 4096;

// A smooth picture with some detail, so both codecs do real work.
std::vector<unsigned char> Picture() {
  std::vector<unsigned char> rgb(size_t(kSize) * kSize * 3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      unsigned char* p = &rgb[(size_t(y) * kSize + x) * 3];
      p[0] = static_cast<unsigned char>(x / 16);
      p[1] = static_cast<unsigned char>(y / 16);
      p[2] = static_cast<unsigned char>((x * y) >> 12);
    }
  return rgb;
}

const std::vector<unsigned char>& Png() {
  static const std::vector<unsigned char> bytes = [] {
    const std::vector<unsigned char> rgb = Picture();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  return bytes;
}

const std::vector<unsigned char>& Jpeg() {
  static const std::vector<unsigned char> bytes = [] {
    return zvtest::EncodeJpeg(kSize, kSize, Picture(), 90);
  }();
  return bytes;
}

// The codecs called directly, as a program of its own would (out of line, so that instruction counts
// can be taken for them alone).
__attribute__((noinline)) std::vector<unsigned char> DecodePng(const std::vector<unsigned char>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
  return pixels;
}

__attribute__((noinline)) std::vector<unsigned char> DecodeJpeg(const std::vector<unsigned char>& bytes) {
  return zvtest::DecodeJpeg(bytes);
}

void InsertAndDelete(benchmark::State& state, const char* format, const std::vector<unsigned char>& bytes,
                     bool decode = true) {
  ZC_Open_Segment("/bench/images");
  for (auto _ : state) {
    ZC_KEY key = ZC_Insert_Compressed_Image(0, 0, 0, format, kSize, kSize, static_cast<int>(bytes.size()), bytes.data());
    // Asking whether the picture decoded decodes it.
    if (key == -1 || (decode && ZCX_Image_Is_Blank(key))) state.SkipWithError("decoding failed");
    ZC_Delete_By_Key(key);
  }
  ZC_Close_Segment();
  state.counters["compressed"] = double(bytes.size());
}

void BM_InsertPng4096(benchmark::State& state) { InsertAndDelete(state, "png", Png()); }
BENCHMARK(BM_InsertPng4096)->Unit(benchmark::kMillisecond);

void BM_LibpngDirect4096(benchmark::State& state) {
  const std::vector<unsigned char>& bytes = Png();
  for (auto _ : state) {
    const std::vector<unsigned char> pixels = DecodePng(bytes);
    if (pixels.empty()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibpngDirect4096)->Unit(benchmark::kMillisecond);

void BM_InsertJpeg4096(benchmark::State& state) { InsertAndDelete(state, "jpeg", Jpeg()); }
BENCHMARK(BM_InsertJpeg4096)->Unit(benchmark::kMillisecond);

void BM_InsertJpeg4096Unused(benchmark::State& state) { InsertAndDelete(state, "jpeg", Jpeg(), false); }
BENCHMARK(BM_InsertJpeg4096Unused)->Unit(benchmark::kMillisecond);

void BM_LibjpegDirect4096(benchmark::State& state) {
  const std::vector<unsigned char>& bytes = Jpeg();
  for (auto _ : state) {
    const std::vector<unsigned char> pixels = DecodeJpeg(bytes);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibjpegDirect4096)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
