// Splitting points by per-corner attribute indices: the bucketed walk gives exactly what the plain
// walk (each unsettled corner scanning the rest of the list) gives, new points in the same order.
#include "io/detail/ZIOCornerSplit.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The plain walk, corner by corner, as the format's readers have always split.
zv_io::CornerSplit PlainWalk(int pointCount, const std::vector<int>& faces, const int* attribute) {
  zv_io::CornerSplit out;
  out.faces = faces;
  std::vector<char> marked(faces.size(), 0);
  std::vector<char> isCount(faces.size(), 0);
  for (size_t i = 0; i < faces.size(); i += size_t(faces[i]) + 1) isCount[i] = 1;
  int next = pointCount;
  for (size_t j = 0; j < faces.size(); ++j) {
    if (isCount[j] || marked[j]) continue;
    const int v = faces[j];
    for (size_t l = j + 1; l < faces.size(); ++l) {
      if (isCount[l] || faces[l] != v) continue;
      marked[l] = 1;
      if (attribute && attribute[l] == attribute[j]) continue;
      out.faces[l] = next++;
      out.source.push_back(v);
    }
  }
  return out;
}

TEST(CornerSplit, MatchesThePlainWalkOnRandomFaceSets) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const int points = 1 + int(random() % 6), attributes = 1 + int(random() % 4);
    std::vector<int> faces, index;
    const int faceCount = 1 + int(random() % 5);
    for (int f = 0; f < faceCount; ++f) {
      const int n = 1 + int(random() % 4);
      faces.push_back(n);
      index.push_back(n);
      for (int k = 0; k < n; ++k) {
        faces.push_back(int(random() % unsigned(points)));
        index.push_back(int(random() % unsigned(attributes)));
      }
    }
    for (const int* attribute : {static_cast<const int*>(index.data()), static_cast<const int*>(nullptr)}) {
      const zv_io::CornerSplit fast = zv_io::SplitCorners(points, faces, attribute);
      const zv_io::CornerSplit plain = PlainWalk(points, faces, attribute);
      ASSERT_EQ(fast.faces, plain.faces) << "round " << round;
      ASSERT_EQ(fast.source, plain.source) << "round " << round;
    }
  }
}

TEST(CornerSplit, SharedPointsSplitOnlyWhereTheIndexDiffers) {
  // Two quads sharing the edge 1-2; the second uses other texture indices there.
  const std::vector<int> faces{4, 0, 1, 2, 3, 4, 1, 4, 5, 2};
  const std::vector<int> same{4, 0, 1, 2, 3, 4, 1, 4, 5, 2};
  const std::vector<int> other{4, 0, 1, 2, 3, 4, 6, 4, 5, 7};
  EXPECT_TRUE(zv_io::SplitCorners(6, faces, same.data()).source.empty());
  const zv_io::CornerSplit split = zv_io::SplitCorners(6, faces, other.data());
  EXPECT_EQ(split.source, (std::vector<int>{1, 2}));
  EXPECT_EQ(split.faces, (std::vector<int>{4, 0, 1, 2, 3, 4, 6, 4, 5, 7}));
  // Without attributes every later use of a point is a point of its own.
  EXPECT_EQ(zv_io::SplitCorners(6, faces, nullptr).faces, (std::vector<int>{4, 0, 1, 2, 3, 4, 6, 4, 5, 7}));
}

}  // namespace
