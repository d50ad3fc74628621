// Quaternion conversions and the item texts keyframes write, read back through the number readers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "animation/ZBhvUtility.h"
#include "animation/ZKeyframe.h"
#include "animation/ZQuat.h"
#include "foundation/ZUtilityTextParser.h"
#include "foundation/ZUtilityXMLTag.h"
#include "zelvar/zc.h"

namespace {

// Checks keyframe maths and text through exact expected strings, known rotations and points on
// short paths. The helper serializes a keyframe into a fresh tag and returns the tag's first list
// item, or an empty string if there is none. The text tests compare that item with a literal or
// with printf's output, and some pass it on to the ZBhvUtility readers. The channel tests call
// Interpolate directly with an array of keys, the segment's index, the fraction and the key count.
std::string itemOf(ZKeyframe& k) {
  ZUtilityXMLTag tag;
  k.Serialize(&tag);
  tag.StartListItemsQuery();
  char* item = nullptr;
  return tag.GetNextListItem(&item) ? item : "";
}

TEST(ZQuat, MatrixConversionsRoundTrip) {
  float m[16];
  ZQuat(0, 0, 0, 1).ToMatrix(m);
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1 : 0);
  const float halfTurnY[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  // In a half turn w is 0, so a conversion that divides by w fails here; y has to come from the
  // diagonal.
  const ZQuat q = ZQuat::MatrixToQuaternion(halfTurnY);
  EXPECT_FLOAT_EQ(q.x, 0);
  EXPECT_FLOAT_EQ(q.y, 1);
  EXPECT_FLOAT_EQ(q.z, 0);
  EXPECT_FLOAT_EQ(q.w, 0);
  ZQuat zero;
  // A quaternion of zero length must stay zero; dividing by its length would give NaN, which fails
  // the comparison.
  zero.Normalize();
  EXPECT_FLOAT_EQ(zero.w, 0);
}

TEST(ZQuat, SlerpTakesTheShortWayAndSquadMeetsItsKeys) {
  const ZQuat q(0, 0, 0.70710678f, 0.70710678f);
  // q and -q are the same rotation, so the short way between them is no movement and any fraction
  // must give q.
  const ZQuat r = ZQuat::Qslerp(q, q * -1.0f, 0.3f);
  EXPECT_NEAR(r.z, q.z, 1e-6);
  EXPECT_NEAR(r.w, q.w, 1e-6);
  const ZQuat a(0, 0, 0, 1), b(0, 0.38268343f, 0, 0.92387953f);
  // Whatever the inner control points are, the curve must pass through a at 0 and b at 1.
  const ZQuat s0 = ZQuat::Qsquad(a, b, ZQuat::Qspline(a, a, b), ZQuat::Qspline(a, b, b), 0);
  const ZQuat s1 = ZQuat::Qsquad(a, b, ZQuat::Qspline(a, a, b), ZQuat::Qspline(a, b, b), 1);
  EXPECT_NEAR(s0.w, 1, 1e-5);
  EXPECT_NEAR(s1.y, b.y, 1e-5);
}

TEST(ZKeyframe, ItemTextsAreWrittenInTheCLocaleAndReadBack) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = previous ? previous : "C";
  // This locale writes a decimal comma, which would show up in the texts below. Where it isn't
  // installed the checks still run, in the locale already set.
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;

  ZKeyframeChannelLinear linear(1, 2, 3);
  linear.SetEaseInOut(true);
  EXPECT_EQ(itemOf(linear), "[[ea]1.000000 2.000000 3.000000]");
  ZKeyframeChannelCurve curve(1, 2, 3);
  curve.SetEaseInOut(true);
  EXPECT_EQ(itemOf(curve), "[b 1.000000 2.000000 3.000000]");
  ZKeyframeQuatSquad squad(0, 0.5f, 0, 0.5f);
  EXPECT_EQ(itemOf(squad), "[ 0.000000 0.500000 0.000000 0.500000]");
  // With both options set, the spins come first and the l after them.
  squad.m_bLinear = true;
  squad.m_ExtraSpins = -1;
  EXPECT_EQ(itemOf(squad), "[[es -1] l 0.000000 0.500000 0.000000 0.500000]");
  ZKeyframeChannelFollowPath path(1, 2, 3), straight(1, 2, 3, true);
  EXPECT_EQ(itemOf(path), "[f 1.000000 2.000000 3.000000]");
  EXPECT_EQ(itemOf(straight), "[fl 1.000000 2.000000 3.000000]");
  ZKeyframeAxisRotation axis(22.5f);
  EXPECT_EQ(itemOf(axis), "22.500000");
  ZKeyframe3String three;
  // At 300 characters the text would be cut by a fixed buffer of 256.
  const std::string longText(300, 'c');
  // The model's own segment path is replaced by SPATH:MODEL, so the text doesn't depend on which
  // model holds the target; the third string is no path and stays as it is.
  three.SetTarget("/include library/model_0/a", "/include library/model_0/b", longText.c_str());
  EXPECT_EQ(itemOf(three), "\"SPATH:MODEL/a$$SPATH:MODEL/b$$" + longText + "\"");
  ZKeyframeString s;
  s.SetTarget("/include library/model_0/a");
  s.SetDiscrete(true);
  EXPECT_EQ(itemOf(s), "[ d \"SPATH:MODEL/a\"]");

  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13.5f, -14.25f, 15, 1};
  ZKeyframeMatrix matrix(m);
  float back[16];
  ASSERT_TRUE(ZBhvUtility::GetMatrix(itemOf(matrix).c_str(), back));
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(back[i], m[i]);
  ZQuat q;
  EXPECT_TRUE(ZBhvUtility::GetQuatPoint("0.25 -0.5 0 1", q));
  EXPECT_FLOAT_EQ(q.y, -0.5f);
  EXPECT_FALSE(ZBhvUtility::GetQuatPoint("[1 2]", q));
  EXPECT_FLOAT_EQ(q.z, 0);

  if (comma) {
    // Writing and reading must leave the process's locale as the host set it.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Numbers are written as "%f" prints them, ties rounded to even, and read back as strtod reads them.
TEST(ZKeyframe, ItemNumbersMatchPrintfAndStrtodAtTheAwkwardValues) {
  // 0.0078125 has seven decimals and ends in 5, so it is a tie at six and prints as 0.007812. The
  // largest float needs 39 digits before the point.
  const float values[] = {0.0078125f, -0.0078125f, 2.5e-7f,  -2.5e-7f, -0.0f,   1.4e-45f,  0.1f, 16777215.5f,
                          1099511627776.0f, 3.4028235e38f, -1e20f, 123456.789f, INFINITY, -INFINITY};
  for (float v : values) {
    ZKeyframeAxisRotation k(v);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%f", static_cast<double>(v));
    EXPECT_EQ(itemOf(k), expected) << v;
    // Infinities are checked for writing only.
    if (!std::isfinite(v)) continue;
    ZQuat q;
    const std::string text = std::string(expected) + " 0 0 1";
    ZBhvUtility::GetQuatPoint(text.c_str(), q);
    // Compared with the printed text's value, not with v, since six decimals lose small numbers:
    // 2.5e-7 prints as 0.000000 and reads back as 0.
    EXPECT_EQ(q.x, static_cast<float>(std::strtod(expected, nullptr))) << expected;
  }
  // Forms beyond plain decimals go the general way.
  ZQuat q;
  ZBhvUtility::GetQuatPoint("0x10 1e3 -2.5E-1 7", q);
  EXPECT_EQ(q.x, 16);
  EXPECT_EQ(q.y, 1000);
  EXPECT_EQ(q.z, -0.25f);
}

TEST(ZKeyframe, ChannelEvaluation) {
  ZKeyframeChannel* keys[2];
  ZKeyframeChannelDiscrete d0(0, 0, 0), d1(1, 1, 1);
  keys[0] = &d0, keys[1] = &d1;
  ZPoint p;
  // A discrete key holds its value through the whole interval and jumps only when the fraction
  // reaches 1.
  d0.Interpolate(keys, 0, 0.999f, 2, p);
  EXPECT_FLOAT_EQ(p.x, 0);
  d0.Interpolate(keys, 0, 1, 2, p);
  EXPECT_FLOAT_EQ(p.x, 1);
  ZKeyframeChannelCurve c(0, 0, 0);
  // Large tangents show that they have no weight at either end of the curve, where only the points
  // count.
  c.m_tangent1.Set(5, 5, 5);
  c.m_tangent2.Set(-5, 0, 3);
  EXPECT_FLOAT_EQ(c.InterpolateHermiteSpline(0, ZPoint(0, 0, 0), ZPoint(2, 2, 2)).x, 0);
  EXPECT_FLOAT_EQ(c.InterpolateHermiteSpline(1, ZPoint(0, 0, 0), ZPoint(2, 2, 2)).x, 2);
}

TEST(ZKeyframe, FollowPathOrientsAlongThePathAndWrapsItsLookAhead) {
  ZKeyframeChannelFollowPath a(0, 0, 0), b(10, 0, 0), c(10, 10, 0);
  ZKeyframeChannel* keys[3] = {&a, &b, &c};
  ZPoint p;
  a.Interpolate(keys, 0, 0.5f, 3, p);
  // The numbers fit a tangent at b of half of c - a, so 5 in y; halfway along, the end tangent
  // weighs -1/8, and -5/8 is -0.625.
  EXPECT_NEAR(p.y, -0.625f, 1e-4);  // the Hermite path bends away from the coming corner
  EXPECT_FALSE(a.m_bEqualPoints);
  // The path direction goes onto y: the orientation turns the direction into (0, 1, 0).
  float ahead[3], dir[3];
  // Only roughly the path's heading at the midpoint, hence the loose bound of 0.9 below instead of
  // 1.
  const ZPoint d = ZPoint(1, -0.05f, 0);
  ZC_Compute_Transformed_Points(1, &d.x, a.m_matrix, ahead);
  (void)dir;
  EXPECT_GT(ahead[1], 0.9f);
  for (float v : a.m_matrix) EXPECT_TRUE(std::isfinite(v));

  // On the last segment the look-ahead wraps to segment 0, whose start direction is +x: the
  // orientation at the very end of b-c looks along segment 0, not along y.
  b.Interpolate(keys, 1, 0.995f, 3, p);
  float x[3];
  const ZPoint along(1, 0, 0);
  ZC_Compute_Transformed_Points(1, &along.x, b.m_matrix, x);
  EXPECT_LT(std::fabs(x[0]), 0.9f);  // not the identity it would be without the wrap
  for (float v : b.m_matrix) EXPECT_TRUE(std::isfinite(v));

  ZKeyframeChannelFollowPath same(0, 0, 0), line(0, 0, 0, true), end(4, 0, 0);
  // Both ends are the same key, so the segment has no direction to orient along, and the flag
  // reports that.
  ZKeyframeChannel* flat[2] = {&same, &same};
  same.Interpolate(flat, 0, 0.5f, 2, p);
  EXPECT_TRUE(same.m_bEqualPoints);
  ZKeyframeChannel* straight[2] = {&line, &end};
  line.Interpolate(straight, 0, 0.25f, 2, p);
  EXPECT_FLOAT_EQ(p.x, 1);
}

TEST(ZKeyframe, NumberReadersTakeAParser) {
  const char text[] = "[0.5 -1 2 0.25] 9 ";
  ZUtilityTextParser parser;
  // The length leaves out both the bracket and the terminating null.
  parser.InsertBuffer(text + 1, sizeof text - 2);  // the leading "[" passed over, as the item readers do
  ZQuat q;
  ASSERT_TRUE(ZBhvUtility::GetQuatPoint(&parser, q));
  EXPECT_FLOAT_EQ(q.x, 0.5f);
  EXPECT_FLOAT_EQ(q.y, -1);
  EXPECT_FLOAT_EQ(q.w, 0.25f);
  float m[16];
  // The parser stands after the fourth number, so the matrix reader goes on from there, finds only
  // the 9 and fails, with the 9 kept in m[0] and 0 in m[1].
  EXPECT_FALSE(ZBhvUtility::GetMatrix(&parser, m));
  EXPECT_FLOAT_EQ(m[0], 9);
  EXPECT_FLOAT_EQ(m[1], 0);
}

}  // namespace
