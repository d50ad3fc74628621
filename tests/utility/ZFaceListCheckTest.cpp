// The shared check of outside shell data: each fault is found and names its face.
#include "utility/ZFaceListCheck.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A list is a row of faces, each a count followed by that many point indices; a negative count is
// a hole in the face before it. With 4 points the valid indices are 0 to 3. INT_MIN has no
// positive counterpart in int, so its size cannot be had by plain negation; as a hole it is
// reported under face 0.
TEST(ZFaceListCheck, FaceListFaultsAreFoundAndNamed) {
  struct Case {
    const char* what;
    std::vector<int> list;
    bool ok;
    // Looked at only when the list is to be refused.
    const char* names;  // part of the reason
  } cases[] = {
      {"triangle and quad", {3, 0, 1, 2, 4, 0, 1, 2, 3}, true, ""},
      {"face with a hole", {4, 0, 1, 2, 3, -3, 0, 1, 2}, true, ""},
      {"hole first", {-3, 0, 1, 2}, false, "face 0"},
      {"zero count", {3, 0, 1, 2, 0}, false, "face 1"},
      {"overrun", {3, 0, 1, 2, 5, 0, 1}, false, "face 1"},
      {"index out of range", {3, 0, 1, 2, 3, 0, 1, 4}, false, "face 1"},
      {"negative index", {3, 0, -1, 2}, false, "face 0"},
      {"most negative count", {3, 0, 1, 2, INT_MIN, 0}, false, "face 0"},
      {"largest count", {INT_MAX, 0, 1}, false, "face 0"},
  };
  for (const Case& c : cases) {
    std::string why;
    int faces = -1;
    EXPECT_EQ(c.ok, ZFaceListCheck::CheckFaceList(4, int(c.list.size()), c.list.data(), &why, &faces)) << c.what;
    if (!c.ok) {
      EXPECT_NE(std::string::npos, why.find(c.names)) << c.what << ": " << why;
    }
  }
  int faces = 0;
  // Holes are not counted as faces: 5 + 4 + 4 entries hold a quad, its hole and a triangle, so 2
  // faces. The reason pointer may be null.
  const int list[] = {4, 0, 1, 2, 3, -3, 0, 1, 2, 3, 1, 2, 3};
  ASSERT_TRUE(ZFaceListCheck::CheckFaceList(4, 13, list, nullptr, &faces));
  EXPECT_EQ(2, faces);
}

TEST(ZFaceListCheck, PointsParallelListsAndPerFaceLengths) {
  const float good[6] = {0, 0, 0, 1, 1, 1};
  // Entry 4 is the y of point 1, since 4 / 3 = 1.
  const float bad[6] = {0, 0, 0, 1, NAN, 1};
  std::string why;
  EXPECT_TRUE(ZFaceListCheck::CheckPoints(2, good));
  EXPECT_FALSE(ZFaceListCheck::CheckPoints(2, bad, &why));
  EXPECT_NE(std::string::npos, why.find("point 1"));
  EXPECT_FALSE(ZFaceListCheck::CheckPoints(-1, good));

  const int list[] = {3, 0, 1, 2, 3, 1, 2, 3};
  const int same[] = {3, 5, 6, 7, 3, 0, 1, 2};
  // A parallel list needs the same counts at the same places, but has indices of its own. Here the
  // second count is 4 instead of 3; in range, index 8 equals the limit.
  const int shape[] = {3, 5, 6, 7, 4, 0, 1, 2};
  const int range[] = {3, 5, 6, 8, 3, 0, 1, 2};
  EXPECT_TRUE(ZFaceListCheck::CheckParallelList(8, list, same, 8));
  EXPECT_FALSE(ZFaceListCheck::CheckParallelList(8, list, shape, 8, &why));
  EXPECT_NE(std::string::npos, why.find("face 1"));
  EXPECT_FALSE(ZFaceListCheck::CheckParallelList(8, list, range, 8, &why));
  EXPECT_NE(std::string::npos, why.find("face 0"));

  EXPECT_TRUE(ZFaceListCheck::CheckPerFaceLength(2, 3, 6));
  EXPECT_FALSE(ZFaceListCheck::CheckPerFaceLength(2, 3, 5));
  // The product does not fit in an int, so the check has to work in a wider type.
  EXPECT_TRUE(ZFaceListCheck::CheckPerFaceLength(INT_MAX, 3, 3LL * INT_MAX));
}

}  // namespace
