#pragma once
// The benchmarks' 1,000,000-triangle model: a sphere of radius 1 on a latitude-longitude grid, with
// its normals, triangles and quad borders (for hidden-line drawing).
#include <cmath>
#include <vector>

namespace {

constexpr int kGrid = 707;  // 707 × 707 quads, two triangles each: 999,698 triangles

struct Model {
  std::vector<float> points, normals;
  std::vector<int> triangles;
  std::vector<int> edges;  // quad borders, for hidden-line drawing
};

// A sphere of radius 1 on a latitude-longitude grid.
const Model& model() {
  static const Model m = [] {
    Model m;
    const int n = kGrid + 1;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double v = 3.14159265358979 * (i + 0.5) / n, u = 6.28318530717959 * j / kGrid;
        const float p[3] = {static_cast<float>(std::sin(v) * std::cos(u)), static_cast<float>(std::cos(v)),
                            static_cast<float>(std::sin(v) * std::sin(u))};
        m.points.insert(m.points.end(), p, p + 3);
        m.normals.insert(m.normals.end(), p, p + 3);
      }
    for (int i = 0; i < kGrid; ++i)
      for (int j = 0; j < kGrid; ++j) {
        const int a = i * n + j, b = a + 1, c = a + n, d = c + 1;
        m.triangles.insert(m.triangles.end(), {a, b, c, b, d, c});
        m.edges.insert(m.edges.end(), {a, b, a, c});
      }
    return m;
  }();
  return m;
}

}  // namespace
