#pragma once
// Pictures the graphics system draws into an image of its own: a driver whose window is an RGBA image
// under the null driver, read back as pixels by tests that judge by them.
#include "zelvar/zc.h"

#include <cstddef>
#include <cstdio>
#include <vector>

namespace zvtest {

// Makes an RGBA image of width × height under "/driver/null/images" and has `driver` draw into it.
inline ZC_KEY DrawIntoImage(const char* driver, int width = 64, int height = 48) {
  std::vector<unsigned char> zeros(size_t(width) * size_t(height) * 4, 0);
  ZC_Open_Segment("/driver/null/images");
  const ZC_KEY image = ZC_Insert_Image(0, 0, 0, "rgba", width, height, zeros.data());
  ZC_Close_Segment();
  char opt[128];
  std::snprintf(opt, sizeof opt, "use window id = (image key = %p)", reinterpret_cast<void*>(image));
  ZC_QSet_Driver_Options(driver, opt);
  return image;
}

// The image's pixels, RGBA, as last drawn.
inline std::vector<unsigned char> ImagePixels(ZC_KEY image, int width = 64, int height = 48) {
  std::vector<unsigned char> px(size_t(width) * size_t(height) * 4);
  float x, y, z;
  char format[64];
  int w = 0, h = 0;
  ZC_Show_Image(image, &x, &y, &z, format, &w, &h, px.data());
  return px;
}

// How many pixels are exactly this colour.
inline size_t CountColor(const std::vector<unsigned char>& px, unsigned char r, unsigned char g, unsigned char b) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4) n += px[i] == r && px[i + 1] == g && px[i + 2] == b;
  return n;
}

}  // namespace zvtest
