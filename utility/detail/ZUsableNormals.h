#pragma once
// Vertex normals set on a shell in runs of usable ones. Files write "0 0 0" and worse, and readers
// leave zeros for points no face uses; the graphics system refuses a whole call for one such
// normal, so only the unusable ones are left out, for the system to work out.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "zelvar/zc.h"

namespace zv_detail {

// The first count normals (fewer when fewer are given) of the shell of count vertices at key.
inline void SetUsableVertexNormals(long key, int count, std::vector<float>&& normals) {
  const int given = std::min(count, int(normals.size() / 3));
  auto usable = [&](int v) {
    const float* n = &normals[3 * size_t(v)];
    return std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]) &&
           (n[0] != 0 || n[1] != 0 || n[2] != 0);
  };
  int firstUnusable = 0;
  while (firstUnusable < given && usable(firstUnusable)) ++firstUnusable;
  if (firstUnusable == count && normals.size() == 3 * size_t(count))
    return ZC_MSet_Vertex_Normals(key, std::move(normals));
  for (int v = 0; v < given;) {
    if (!usable(v)) {
      ++v;
      continue;
    }
    int end = v + 1;
    while (end < given && usable(end)) ++end;
    ZC_MSet_Vertex_Normals(key, v, end - v, &normals[3 * size_t(v)]);
    v = end;
  }
}

}  // namespace zv_detail
