#pragma once
// Texture coordinates between files and the graphics system. The formats run t up the image from
// its bottom row; the graphics system lays v = 0 on the top row, images being stored top row first.
// The turn is its own inverse: readers and writers use the same one.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace zv_io {

inline float TurnedT(float t) {
  return 1 - t;
}

// Every pair's second value turned, in place: count pairs of width floats each.
inline void TurnT(float* values, size_t count, size_t width = 2) {
  for (size_t i = 0; i < count; ++i) values[i * width + 1] = TurnedT(values[i * width + 1]);
}

// The coordinates both formats give a textured face set that has none of its own, one pair per
// point, already turned: s runs from 0 to 1 along the longest side of the box around the points
// the faces use, t from 0 along the next longest, scaled by the same length so that texels stay
// square; both start at the box's minimum, and ties go to x, then y, then z. Faces are in face-list
// form (a negative count opens a hole); indices outside the points are passed over.
inline std::vector<float> DefaultTextureParameters(const float* points, int count, const int* faces,
                                                   size_t length) {
  std::vector<float> out(size_t(count > 0 ? count : 0) * 2, 0.0f);
  float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  bool any = false;
  for (size_t i = 0; i < length;) {
    const size_t corners = size_t(std::abs(faces[i++]));
    for (size_t k = 0; k < corners && i < length; ++k, ++i) {
      const int p = faces[i];
      if (p < 0 || p >= count) continue;
      for (int a = 0; a < 3; ++a) {
        const float v = points[size_t(p) * 3 + size_t(a)];
        if (!std::isfinite(v)) continue;
        if (!any || v < low[a]) low[a] = v;
        if (!any || v > high[a]) high[a] = v;
      }
      any = true;
    }
  }
  const float size[3] = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
  int s = 0;
  for (int a = 1; a < 3; ++a)
    if (size[a] > size[s]) s = a;
  int t = s == 0 ? 1 : 0;
  for (int a = 0; a < 3; ++a)
    if (a != s && size[a] > size[t]) t = a;
  const float scale = size[s] > 0 ? 1 / size[s] : 0;
  for (int p = 0; p < count; ++p) {
    const float* at = points + size_t(p) * 3;
    out[size_t(p) * 2] = (at[s] - low[s]) * scale;
    out[size_t(p) * 2 + 1] = TurnedT((at[t] - low[t]) * scale);
  }
  return out;
}

}  // namespace zv_io
