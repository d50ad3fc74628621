#pragma once
// ZPolyline: a record of three 32-bit values, kept for hosts that exchange it with the library's
// utility functions; the library itself gives the values no meaning and makes none.
#include <cstdint>

#include "../foundation/ZExport.h"

class Z_API ZPolyline {
 public:
  ZPolyline() : fields{0, 0, 0} {}

  std::int32_t fields[3];
};
