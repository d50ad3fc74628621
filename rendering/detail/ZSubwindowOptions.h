#pragma once
// Reading a subwindow's user options: numbers in the "C" locale, finite only, as many as asked.
#include <cmath>
#include <cstring>

#include "../../foundation/detail/ZCNumber.h"

namespace zv_detail {

// Reads n blank-separated finite floats; false (out partly written) when fewer are there.
inline bool ScanFloats(const char* text, float* out, int n) {
  if (!text) return false;
  const char* p = text;
  const char* end = text + std::strlen(text);
  for (int i = 0; i < n; ++i) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    float v = 0;
    const char* next = c_scan_float(p, end, &v);
    if (!next || next == p || !std::isfinite(v)) return false;
    out[i] = v;
    p = next;
  }
  return true;
}

inline bool ScanInt(const char* text, int* out) {
  if (!text) return false;
  const char* p = text;
  const char* end = text + std::strlen(text);
  while (p < end && *p == ' ') ++p;
  return c_scan_int(p, end, out) != nullptr;
}

}  // namespace zv_detail
