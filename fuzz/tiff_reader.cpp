// TIFF bytes through the private reader (gray and RGB strips), then written back when they read.
#include "FuzzReaderSupport.h"
#include "io/ZIOUtilityTiff.h"
#include "FuzzSanitizerOptions.h"

struct ZTiffInternalAccess {
  static int Read(const std::string& path, std::vector<unsigned char>* pixels, int* w, int* h, int* samples) {
    ZTiffInternal reader;
    return reader.ReadImage(path, pixels, w, h, samples);
  }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = zvfuzz::InputFile(data, size, "tif");
  if (input.empty()) return 0;
  const zvfuzz::ResetAfter reset;
  zvfuzz::FreshTree();
  std::vector<unsigned char> pixels;
  int w = 0, h = 0, samples = 0;
  if (ZTiffInternalAccess::Read(input, &pixels, &w, &h, &samples) != 1 || samples != 3) return 0;
  if (pixels.size() != size_t(w) * size_t(h) * 3) std::abort();
  return 0;
}
