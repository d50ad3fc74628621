#include "render/raster.h"
#include "select/triangle_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace zelvar;

// A tree built on several threads is split as one built on one: every query answers alike, ties
// included. The soup mixes small scattered triangles with piles of identical ones (whose centres
// cannot be split in the middle, so the median split is taken).
TEST(TriangleIndex, BuiltOnManyThreadsAnswersAsBuiltOnOne) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> at(-10, 10), near(-0.3f, 0.3f);
  std::vector<float> points;
  std::vector<int> tris;
  for (int t = 0; t < 120000; ++t) {
    const bool pile = t % 5 == 0;
    const float c[3] = {pile ? 1.0f : at(rng), pile ? 2.0f : at(rng), pile ? 0.5f : at(rng)};
    for (int k = 0; k < 3; ++k) {
      const int v = static_cast<int>(points.size() / 3);
      for (int a = 0; a < 3; ++a) points.push_back(c[a] + (pile ? (a == k ? 0.2f : 0) : near(rng)));
      tris.push_back(v);
    }
  }
  TriangleIndex one, many;
  render::setWorkerThreads(1);
  one.build(points, tris);
  render::setWorkerThreads(4);
  many.build(points, tris);
  render::setWorkerThreads(0);

  for (int r = 0; r < 300; ++r) {
    const Vec3 o{at(rng), at(rng), -20}, d{near(rng), near(rng), 1};
    int t1 = -1, t2 = -1;
    double h1 = 0, h2 = 0;
    ASSERT_EQ(one.nearestHit(o, d, 0, 1e300, t1, h1), many.nearestHit(o, d, 0, 1e300, t2, h2));
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(h1, h2);
  }
  // Through the pile: the tie goes to the lowest triangle, with or without a tree.
  const Vec3 o{1.05, 2.05, -20}, d{0, 0, 1};
  int t1 = -1, t2 = -1, t3 = -1;
  double h1, h2, h3;
  ASSERT_TRUE(one.nearestHit(o, d, 0, 1e300, t1, h1));
  ASSERT_TRUE(many.nearestHit(o, d, 0, 1e300, t2, h2));
  ASSERT_TRUE(nearestHitByScan(points.data(), tris, o, d, 0, 1e300, t3, h3));
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(std::make_pair(t1, h1), std::make_pair(t3, h3));
  for (float x : {-5.0f, 0.9f, 4.0f}) {
    auto keep = [&](const float* lo, const float* hi) { return lo[0] <= x + 1 && hi[0] >= x && lo[1] <= 3; };
    std::vector<int> a, b;
    one.collect(keep, a);
    many.collect(keep, b);
    EXPECT_EQ(a, b);  // the same leaves in the same walk
    auto classify = [&](const float* lo, const float* hi) { return hi[0] < x ? -1 : lo[0] > x + 2 ? 1 : 0; };
    auto hit = [&](int t) { return points[9 * size_t(t)] > x; };
    EXPECT_EQ(one.firstMatch(classify, hit), many.firstMatch(classify, hit));
  }
}

// Centres halving towards 0 from below along x, and along y (each a little nearer than along x):
// every split peels off the outermost triangle, so the tree is as deep as the triangles are many. A
// ray still finds the innermost ones, and a scan finds the same.
TEST(TriangleIndex, ATreeAsDeepAsItsTrianglesLosesNone) {
  std::vector<float> points;
  std::vector<int> tris;
  auto add = [&](float x, float y) {
    const float r = 0.05f * std::max(-x, -y);
    const float corners[3][2] = {{x - r, y - r}, {x + r, y - r}, {x, y + r}};
    for (const auto& c : corners) {
      tris.push_back(static_cast<int>(points.size() / 3));
      points.insert(points.end(), {c[0], c[1], 0});
    }
  };
  for (int k = 1; k <= 126; ++k) add(-std::ldexp(1.0f, k), 0);      // triangles 0 to 125
  for (int k = 1; k <= 126; ++k) add(0, -std::ldexp(1.0f, k - 1));  // triangles 126 to 251
  TriangleIndex tree;
  tree.build(points, tris);
  for (int want : {0, 1, 60, 125, 126, 127, 251}) {
    const float* c = &points[9 * size_t(want) + 6];  // the top corner, inside towards the middle
    const Vec3 o{c[0], c[1] - 0.5 * (c[1] - points[9 * size_t(want) + 1]), -1}, d{0, 0, 1};
    int t = -1, u = -1;
    double h = 0, g = 0;
    ASSERT_TRUE(tree.nearestHit(o, d, 0, 1e300, t, h)) << want;
    ASSERT_TRUE(nearestHitByScan(points.data(), tris, o, d, 0, 1e300, u, g)) << want;
    EXPECT_EQ(t, want);
    EXPECT_EQ(u, want);
  }
}
