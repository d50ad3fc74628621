// The image driver the benchmarks draw through: an rgba image of width × height kept under
// /driver/null/<name>, bound to the driver /driver/image/<name>.
#pragma once

#include "zelvar/zc.h"

#include <cstdio>
#include <string>
#include <vector>

inline std::string bindImageDriver(const std::string& name, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  ZC_Open_Segment(("/driver/null/" + name).c_str());
  const ZC_KEY image = ZC_Insert_Image(0, 0, 0, "rgba", width, height, pixels.data());
  ZC_Close_Segment();
  char opt[128];
  std::snprintf(opt, sizeof opt, "use window id = (image key = %p)", reinterpret_cast<void*>(image));
  const std::string driver = "/driver/image/" + name;
  ZC_QSet_Driver_Options(driver.c_str(), opt);
  return driver;
}

namespace zvbench {

// The same driver as "bench", with the caller's pixel buffer sized to match.
inline const char* openImageDriver(int width, int height, std::vector<unsigned char>& pixels) {
  pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  static std::string driver;
  driver = bindImageDriver("bench", width, height);
  return driver.c_str();
}

}  // namespace zvbench
