// Compressed images in scenes (PNG, TGA and JPEG): any bytes must decode to a picture of the inserted size or
// leave the image blank with a warning, in bounded memory. Input: codec byte (modulo 3: PNG, TGA, JPEG),
// width, height (1 to 256 each), then the compressed data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quiet_errors.h"
#include "zelvar/zc.h"
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietErrors();
  if (size < 4) return 0;
  static const char* const kFormats[] = {"png", "tga", "jpeg"};
  const char* format = kFormats[data[0] % 3];
  const int w = data[1] + 1, h = data[2] + 1;
  ZC_Open_Segment("/fuzz");
  ZC_KEY key = ZC_Insert_Compressed_Image(0, 0, 0, format, w, h, static_cast<int>(size - 3), data + 3);
  if (key != -1) {
    int sw = 0, sh = 0;
    char shown[256];
    ZC_Show_Image_Size(key, nullptr, nullptr, nullptr, shown, &sw, &sh);
    std::vector<unsigned char> pixels(size_t(sw) * size_t(sh) * 4);
    ZC_Show_Image(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, pixels.data());
    ZC_Delete_By_Key(key);
  }
  ZC_Close_Segment();
  return 0;
}
