// Which triangles meet at each edge, against a plain reading of the same tessellation.
#include "geom/shell.h"
#include "geom/tessellate.h"
#include "render/edges.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

using namespace zelvar;

namespace {

std::array<uint32_t, 3> placeOf(const Tessellation& t, int i) {
  std::array<uint32_t, 3> p{};
  for (int k = 0; k < 3; ++k) {
    const float v = t.points[size_t(i) * 3 + size_t(k)] + 0.0f;
    std::memcpy(&p[size_t(k)], &v, 4);
  }
  return p;
}

// Edges as (a, b, t0, t1): welded to the first point at each place, triangles in order.
std::vector<std::array<int, 4>> expected(const Tessellation& t) {
  const int n = t.pointCount();
  std::map<std::array<uint32_t, 3>, int> first;
  std::vector<int> weld(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) weld[size_t(i)] = first.emplace(placeOf(t, i), i).first->second;
  std::map<std::pair<int, int>, std::vector<int>> sides;
  for (int k = 0; k < t.triangleCount(); ++k)
    for (int j = 0; j < 3; ++j) {
      const int a = weld[size_t(t.triangles[size_t(k) * 3 + size_t(j)])];
      const int b = weld[size_t(t.triangles[size_t(k) * 3 + size_t(j + 1) % 3])];
      if (a != b) sides[{std::min(a, b), std::max(a, b)}].push_back(k);
    }
  auto faces = [&](int a, int b, int& t0, int& t1) {
    auto it = sides.find({std::min(a, b), std::max(a, b)});
    t0 = t1 = -1;
    if (it == sides.end()) return;
    t0 = it->second[0];
    t1 = it->second.size() == 1 ? -1 : it->second.size() == 2 ? it->second[1] : -2;
  };
  std::vector<std::array<int, 4>> out;
  if (!t.shell) {
    for (const auto& [key, tris] : sides)
      if (tris.size() == 2) out.push_back({key.first, key.second, tris[0], tris[1]});
    return out;
  }
  for (size_t k = 0; k + 1 < t.edges.size(); k += 2) {
    int t0, t1;
    faces(weld[size_t(t.edges[k])], weld[size_t(t.edges[k + 1])], t0, t1);
    out.push_back({t.edges[k], t.edges[k + 1], t0, t1});
  }
  return out;
}

std::vector<std::array<int, 4>> built(const Tessellation& t) {
  render::EdgeTopology topo;
  render::buildEdgeTopology(t, topo);
  std::vector<std::array<int, 4>> out;
  for (const auto& e : topo.edges) out.push_back({e.a, e.b, e.t0, e.t1});
  return out;
}

}  // namespace

// A grid whose cells repeat their corner points (so only welding joins them), with -0 beside 0, a
// fan of many triangles round one point, triangles folded onto one edge and collapsed ones.
TEST(EdgeTopology, TrianglesMeetAsAPlainReadingOfTheirPointsFindsThem) {
  std::mt19937 rng(3);
  Tessellation t;
  auto point = [&t](float x, float y, float z) {
    for (float v : {x, y, z}) t.points.push_back(v);
    return t.pointCount() - 1;
  };
  auto triangle = [&t](int a, int b, int c) {
    for (int v : {a, b, c}) t.triangles.push_back(v);
  };
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const int a = point(x == 0 ? -0.0f : float(x), float(y), 0), b = point(float(x + 1), float(y), 0);
      const int c = point(float(x + 1), float(y + 1), 0), d = point(x == 0 ? 0.0f : float(x), float(y + 1), 0);
      triangle(a, b, c);
      triangle(a, c, d);
    }
  const int hub = point(20, 0, 0);
  std::vector<int> rim;
  for (int k = 0; k < 40; ++k) rim.push_back(point(20 + float(rng() % 7), float(rng() % 7), 1));
  for (int k = 0; k + 1 < 40; ++k) triangle(hub, rim[size_t(k)], rim[size_t(k + 1)]);
  const int p = point(30, 0, 0), q = point(31, 0, 0);
  for (int k = 0; k < 3; ++k) triangle(p, q, point(30, float(k + 1), 0));
  triangle(p, p, q);
  triangle(q, q, q);

  // As a surface of its own: only seams between two triangles.
  EXPECT_EQ(built(t), expected(t));
  ASSERT_FALSE(expected(t).empty());

  // As a shell's: the edges it lists, each with the triangles on it.
  ShellData shell;
  t.shell = &shell;
  for (int k = 0; k + 1 < t.pointCount(); k += 2) {
    t.edges.push_back(k);
    t.edges.push_back(k + 1);
  }
  EXPECT_EQ(built(t), expected(t));
}
