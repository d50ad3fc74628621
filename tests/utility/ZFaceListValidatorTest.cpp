/*
 * Checks ZFaceListValidator against small hand-written face lists, where a count is followed by
 * that many point indices and a negative count marks a hole in the preceding face. A table of
 * lists goes through one parameterised test that compares the verdict and the first bad face. The
 * plain tests cover the totals, lists running parallel to a face list, point coordinates and
 * corner indices. They share no state, so their order does not matter.
 */
#include "utility/ZFaceListValidator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

struct ListCase {
  const char* name;
  std::vector<int> list;
  bool ok;
  // Compared only for refused lists; the -1 of a good list is a filler.
  int badFace;
};

class FaceListCheck : public ::testing::TestWithParam<ListCase> {};

TEST_P(FaceListCheck, NamesTheFirstBadFace) {
  const ListCase& c = GetParam();
  const ZFaceListResult r = ZFaceListValidator::Check(4, int(c.list.size()), c.list.data());
  EXPECT_EQ(r.ok, c.ok) << c.name;
  if (!c.ok) {
    EXPECT_EQ(r.badFace, c.badFace) << c.name;
    EXPECT_STRNE(r.reason, "") << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FaceListCheck,
    ::testing::Values(ListCase{"triangle and hole", {3, 0, 1, 2, -3, 1, 2, 3}, true, -1},
                      ListCase{"index at the count", {3, 0, 1, 2, 3, 1, 2, 4}, false, 1},
                      ListCase{"negative index", {3, 0, -1, 2}, false, 0},
                      ListCase{"zero count", {3, 0, 1, 2, 0}, false, 1},
                      ListCase{"overrun", {3, 0, 1, 2, 4, 0, 1}, false, 1},
                      ListCase{"leading hole", {-3, 0, 1, 2}, false, 0},
                      ListCase{"smallest int", {std::numeric_limits<int>::min(), 0}, false, 0},
                      ListCase{"largest int", {std::numeric_limits<int>::max(), 0}, false, 0}));

TEST(FaceListValidator, CountsFacesHolesAndTheLargestFace) {
  const int list[] = {4, 0, 1, 2, 3, -3, 0, 1, 2, 3, 1, 2, 3};
  const ZFaceListResult r = ZFaceListValidator::Check(4, 13, list);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.faces, 2);
  EXPECT_EQ(r.holes, 1);
  EXPECT_EQ(r.largestFace, 4);
  // With the last argument false, the same list is refused for its hole.
  EXPECT_FALSE(ZFaceListValidator::Check(4, 13, list, false).ok);
  EXPECT_FALSE(ZFaceListValidator::Check(4, -1, list).ok);
  EXPECT_FALSE(ZFaceListValidator::Check(4, 3, nullptr).ok);
  // A null list is accepted when its length is 0, but not with length 3 as above.
  EXPECT_TRUE(ZFaceListValidator::Check(0, 0, nullptr).ok);
  EXPECT_TRUE(ZFaceListValidator::CoversFaces(13, list, 2));
  EXPECT_FALSE(ZFaceListValidator::CoversFaces(13, list, 5, 3));
}

TEST(FaceListValidator, ParallelListsMustShareTheShapeAndStayInRange) {
  const int faces[] = {3, 0, 1, 2, 3, 1, 2, 3};
  const int normals[] = {3, 0, 0, 1, 3, 1, 1, 1};
  const int shifted[] = {3, 0, 0, 1, 4, 1, 1, 1};
  EXPECT_TRUE(ZFaceListValidator::CheckParallel(8, faces, normals, 2).ok);
  // A limit of 1 leaves only index 0, and the first triangle already uses 1.
  const ZFaceListResult range = ZFaceListValidator::CheckParallel(8, faces, normals, 1);
  EXPECT_FALSE(range.ok);
  EXPECT_EQ(range.badFace, 0);
  const ZFaceListResult shape = ZFaceListValidator::CheckParallel(8, faces, shifted, 2);
  EXPECT_FALSE(shape.ok);
  // The shapes part at entry 4, where face 1 has the count 4 instead of 3.
  EXPECT_EQ(shape.badFace, 1);
  char text[64];
  ZFaceListValidator::Describe(shape, text, sizeof text);
  // Compares just the first 17 characters, so the wording after the position is free to change.
  EXPECT_EQ(std::strncmp(text, "face 1 (offset 4)", 17), 0) << text;
}

TEST(FaceListValidator, PointsAndCorners) {
  const float pts[] = {0, 0, 0, 1, NAN, 0};
  EXPECT_EQ(ZFaceListValidator::FindNonFinitePoint(2, pts), 1);
  // With a count of 1 the search stops before the NAN in point 1.
  EXPECT_EQ(ZFaceListValidator::FindNonFinitePoint(1, pts), -1);
  const int corners[] = {0, 1, 2};
  EXPECT_TRUE(ZFaceListValidator::CheckCorners(3, corners, 3));
  EXPECT_FALSE(ZFaceListValidator::CheckCorners(3, corners, 2));
  EXPECT_FALSE(ZFaceListValidator::CheckCorners(3, corners, 3, 2));
  // Unlike an empty face list, an empty corner list is refused.
  EXPECT_FALSE(ZFaceListValidator::CheckCorners(0, corners, 3));
}

}  // namespace
