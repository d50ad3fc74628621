#pragma once
// Records the draw-time calls (ZIC_Draw_…) made during the updates in its lifetime, in device
// coordinates (pixels, y up), with the clip and line weight of each call's rendition.
#include <string>
#include <vector>

#include "zelvar/zcx.h"

namespace zvtest {

struct DrawCall {
  std::string call;                   // "ZIC_Draw_Segment", "ZIC_Draw_DC_Polyline", …
  long key = -1;                      // the segment or geometry drawn; -1 for points
  std::vector<float> points;          // x, y, z per point
  std::vector<unsigned char> colors;  // r, g, b, a per point when the call has colours
  bool clipped = false;
  int clip[4] = {0, 0, 0, 0};  // left, right, bottom, top
  float lineWeight = 0;
  int count() const { return static_cast<int>(points.size() / 3); }
};

class DrawRecorder {
 public:
  DrawRecorder();
  ~DrawRecorder();
  DrawRecorder(const DrawRecorder&) = delete;
  DrawRecorder& operator=(const DrawRecorder&) = delete;

  const std::vector<DrawCall>& calls() const { return m_Calls; }
  // The calls of one name, in order.
  std::vector<DrawCall> calls(const std::string& name) const;
  void clear() { m_Calls.clear(); }

 private:
  static void take(const ZCX_Draw_Record* record, void* user);
  std::vector<DrawCall> m_Calls;
};

}  // namespace zvtest
