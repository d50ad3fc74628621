#pragma once
// The baseline of the picking figures: the nearest hit of one ray against every triangle of a mesh,
// without any index (Möller–Trumbore). INFINITY when the ray misses.
#include <cmath>
#include <cstddef>
#include <vector>

namespace zvbench {

inline float BruteForceRay(const float* o, const float* d, const float* p, const std::vector<int>& triangles) {
  float best = INFINITY;
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const float* a = p + 3 * triangles[t];
    const float* b = p + 3 * triangles[t + 1];
    const float* c = p + 3 * triangles[t + 2];
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float q[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const float det = e1[0] * q[0] + e1[1] * q[1] + e1[2] * q[2];
    if (std::fabs(det) < 1e-12f) continue;
    const float inv = 1 / det;
    const float sv[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
    const float u = (sv[0] * q[0] + sv[1] * q[1] + sv[2] * q[2]) * inv;
    if (u < 0 || u > 1) continue;
    const float r[3] = {sv[1] * e1[2] - sv[2] * e1[1], sv[2] * e1[0] - sv[0] * e1[2], sv[0] * e1[1] - sv[1] * e1[0]};
    const float v = (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) * inv;
    if (v < 0 || u + v > 1) continue;
    const float dist = (e2[0] * r[0] + e2[1] * r[1] + e2[2] * r[2]) * inv;
    if (dist > 0 && dist < best) best = dist;
  }
  return best;
}

}  // namespace zvbench
