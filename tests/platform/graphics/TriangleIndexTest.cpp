#include "render/raster.h"
#include "select/triangle_index.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  const Vec3 o{1.05, 2.05, -20}, d{0, 0, 1};  // through the pile: one tie broken alike
  int t1 = -1, t2 = -1;
  double h1, h2;
  ASSERT_TRUE(one.nearestHit(o, d, 0, 1e300, t1, h1));
  ASSERT_TRUE(many.nearestHit(o, d, 0, 1e300, t2, h2));
  EXPECT_EQ(t1, t2);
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
