#pragma once
// One line of a text point cloud, scanned as "%f%*c%f%*c%f%*c%f%*c%d%*c%d%*c%d" would scan it in
// the "C" locale: four numbers then three integers, each after one separator character of any kind,
// blanks skipped before every number. The result is the number of values read, or -1 when the line
// ends before the first one (an empty line, or only blanks). Never reads past end.
#include "foundation/detail/ZCNumber.h"
#include "io/detail/ZIOWordReader.h"

namespace zv_io {

inline int ScanPointLine(const char* p, const char* end, float f[4], int d[3]) {
  int count = 0;
  for (int i = 0; i < 7; ++i) {
    if (i > 0) {
      if (p >= end) return count;
      ++p;  // the separator, whatever it is
    }
    while (p < end && IsBlank(static_cast<unsigned char>(*p))) ++p;
    if (p >= end) return count == 0 ? -1 : count;
    const char* next = i < 4 ? zv_detail::c_scan_float(p, end, &f[i]) : zv_detail::c_scan_int(p, end, &d[i - 4]);
    if (!next) return count;
    p = next;
    ++count;
  }
  return count;
}

}  // namespace zv_io
