#pragma once
// An image driver of width × height pixels drawing into an "rgba" image the caller keeps alive, for
// benchmarks of whole updates through the C calls. Returns the driver's path.
#include "zelvar/zc.h"

#include <cstdio>
#include <vector>

namespace zvbench {

inline const char* openImageDriver(int width, int height, std::vector<unsigned char>& pixels) {
  pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  ZC_Open_Segment("/driver/null/bench");
  const ZC_KEY image = ZC_Insert_Image(0, 0, 0, "rgba", width, height, pixels.data());
  ZC_Close_Segment();
  char opt[128];
  std::snprintf(opt, sizeof opt, "use window id = (image key = %p)", reinterpret_cast<void*>(image));
  const char* driver = "/driver/image/bench";
  ZC_QSet_Driver_Options(driver, opt);
  return driver;
}

}  // namespace zvbench
