#pragma once
// Texture coordinates between files and the graphics system. The formats run t up the image from
// its bottom row; the graphics system lays v = 0 on the top row, images being stored top row first.
// The turn is its own inverse: readers and writers use the same one.
#include <cstddef>

namespace zv_io {

inline float TurnedT(float t) {
  return 1 - t;
}

// Every pair's second value turned, in place: count pairs of width floats each.
inline void TurnT(float* values, size_t count, size_t width = 2) {
  for (size_t i = 0; i < count; ++i) values[i * width + 1] = TurnedT(values[i * width + 1]);
}

}  // namespace zv_io
