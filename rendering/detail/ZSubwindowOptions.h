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

// ---- segments of subwindows, shared by both kinds ----
#include <string>
#include <vector>

#include "../../include/core/ZObjectManager.h"
#include "../../include/utility/ZUtility.h"
#include "zelvar/zc.h"

namespace zv_detail {

inline std::vector<long> ChildSegments(long key) {
  std::vector<long> out;
  ZC_Open_Segment_By_Key(key);
  ZC_Begin_Contents_Search(".", "segments");
  char type[64];
  ZC_KEY k = -1;
  while (ZC_Find_Contents(type, &k)) out.push_back(k);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return out;
}

inline std::string SegmentPath(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return path;
}

// The child segment of that name, -1 when there is none (nothing is made).
inline long ChildNamed(long key, const char* name) {
  if (key == -1) return -1;
  const std::string full = SegmentPath(key) + "/" + name;
  for (long child : ChildSegments(key))
    if (SegmentPath(child) == full) return child;
  return -1;
}

// The "subwindow" scene-object segment at or above key, -1 when the object there is another one.
inline long SubwindowObjectSegment(long key) {
  char name[ZObjectManager::ZObjectTextSize] = "";
  const long segment = ZObjectManager::FindZObjectSegment(key, name, nullptr);
  return segment != -1 && std::strcmp(name, "subwindow") == 0 ? segment : -1;
}

// Takes the segment's modelling matrix off (a mover's offset) and gives it.
inline void TakeModellingMatrix(long segment, float* m) {
  ZC_Open_Segment_By_Key(segment);
  ZUtility::ShowModellingMatrix(m);
  ZC_UnSet_Modelling_Matrix();
  ZC_Close_Segment();
}

}  // namespace zv_detail
