/*
 * Checks the geometry, matrix and camera helpers against results that can be worked out by hand.
 * Most cases are pure arithmetic; those in the fixture with a segment in them read a bounding box
 * or camera back from the graphics system. Matrices are tested by applying them to points through
 * a shared helper, so a case states where a point should land and not the sixteen entries.
 */
#include "utility/ZUtility.h"

#include "support/GraphicsTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

class ZUtilityCamera : public zvtest::GraphicsTest {};

// Multiplies the point as a row vector, with the translation in elements 12 to 14. There is no
// division by w, so it suits rotations, translations and orthographic matrices, not perspective
// ones.
ZPoint Apply(const float* m, const ZPoint& p) {
  return ZPoint(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

void ExpectNear(const ZPoint& a, const ZPoint& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(ZUtilityMaths, GetTimeIsMonotonicSeconds) {
  float a = ZUtility::GetTime();
  // Volatile keeps the loop from being optimised away, so some time passes between the two
  // readings.
  volatile double sink = 0;
  for (int i = 0; i < 2000000; ++i) sink = sink + std::sqrt(double(i));
  float b = ZUtility::GetTime();
  EXPECT_GE(b, a);
  EXPECT_LT(b - a, 60.0f);  // seconds, not milliseconds or ticks
}

TEST(ZUtilityMaths, IntersectionLinePlane) {
  // The four numbers are the coefficients of ax + by + cz + d = 0, here y - 2 = 0.
  ZPlane floor(0, 1, 0, -2);  // y = 2
  ZPoint p1(1, 0, 3), p2(1, 4, 3), out(9, 9, 9);
  ASSERT_TRUE(ZUtility::IntersectionLinePlane(&p1, &p2, &floor, &out));
  ExpectNear(out, ZPoint(1, 2, 3));
  // A line parallel to the plane has no intersection and leaves out alone.
  ZPoint q1(0, 1, 0), q2(5, 1, 5), keep(7, 7, 7);
  EXPECT_FALSE(ZUtility::IntersectionLinePlane(&q1, &q2, &floor, &keep));
  ExpectNear(keep, ZPoint(7, 7, 7));
}

TEST(ZUtilityMaths, ClipPolygonKeepsOnPlaneVerticesAndReportsWhole) {
  const float plane[4] = {1, 0, 0, 0};  // x > 0 inside
  ZPoint out[8];
  bool whole = false;
  // Two of the vertices lie exactly on the plane and count as inside, so nothing is cut and the
  // polygon is reported whole.
  const ZPoint touching[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(ZUtility::ClipPolygonAgainstPlane(3, touching, plane, out, &whole), 3);
  EXPECT_TRUE(whole);

  const ZPoint square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  // The cut removes the two corners at x = -1 and adds two crossings, which leaves 4 vertices. The
  // output starts with the crossing on the first edge, (0, -1, 0), and ends with the one on the
  // third, (0, 1, 0).
  int n = ZUtility::ClipPolygonAgainstPlane(4, square, plane, out, &whole);
  EXPECT_FALSE(whole);
  ASSERT_EQ(n, 4);
  for (int i = 0; i < n; ++i) EXPECT_GE(out[i].x, -1e-6f);
  ExpectNear(out[0], ZPoint(0, -1, 0));
  ExpectNear(out[3], ZPoint(0, 1, 0));

  const ZPoint behind[3] = {{-1, 0, 0}, {-2, 0, 0}, {-1, 1, 0}};
  EXPECT_EQ(ZUtility::ClipPolygonAgainstPlane(3, behind, plane, out, &whole), 0);
  EXPECT_FALSE(whole);
}

TEST(ZUtilityMaths, PointInsidePolygon) {
  // The point at x = 2.005 lies 0.005 outside the square but within the tolerance of 0.01, so it
  // counts as inside.
  const float pts[] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
  const int ccw[] = {0, 1, 2, 3}, cw[] = {3, 2, 1, 0};
  const float normal[] = {0, 0, 1};
  struct Case {
    float p[3];
    float tol;
    bool inside;
  } cases[] = {{{1, 1, 0}, 0.01f, true}, {{3, 1, 0}, 0.01f, false}, {{2.005f, 1, 0}, 0.01f, true},
               {{-0.5f, 1, 0}, 0.01f, false}};
  // The same answer is expected for both windings, although the normal stays the same.
  for (const Case& c : cases) {
    EXPECT_EQ(ZUtility::IsPointInsideAllEdges(c.p, pts, 4, ccw, normal, c.tol), c.inside) << c.p[0];
    EXPECT_EQ(ZUtility::IsPointInsideAllEdges(c.p, pts, 4, cw, normal, c.tol), c.inside) << c.p[0];
  }
  // Two corners make no polygon, so even the centre point is refused.
  EXPECT_FALSE(ZUtility::IsPointInsideAllEdges(cases[0].p, pts, 2, ccw, normal, 0.01f));
}

TEST(ZUtilityMaths, QuaternionMatrixRoundTripAndSlerp) {
  // 90 degrees about z.
  const float s = std::sqrt(0.5f);
  // Quaternions are stored as x, y, z, w. A turn of 90 degrees about z has z = sin 45° and w = cos
  // 45°, both the square root of one half.
  const float q[4] = {0, 0, s, s};
  float m[16], back[4];
  ZUtility::QuaternionToMatrix(q, m);
  ExpectNear(Apply(m, ZPoint(1, 0, 0)), ZPoint(0, 1, 0));
  ZUtility::MatrixToQuaternion(m, back);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], q[i], 1e-5f);

  // 180 degrees about x (trace not positive).
  const float qx[4] = {1, 0, 0, 0};
  ZUtility::QuaternionToMatrix(qx, m);
  ZUtility::MatrixToQuaternion(m, back);
  // q and -q describe the same rotation, so the sign is left open.
  EXPECT_NEAR(std::fabs(back[0]), 1, 1e-5f);

  const float id[4] = {0, 0, 0, 1};
  float half[4];
  // Halfway from no turn to 90 degrees is 45 degrees, which takes the x axis to (s, s, 0).
  ZUtility::TransitionQuaternion(id, q, 0.5f, half);
  ZUtility::QuaternionToMatrix(half, m);
  ExpectNear(Apply(m, ZPoint(1, 0, 0)), ZPoint(s, s, 0));

  // Opposite quaternions take the perpendicular branch.
  const float a[4] = {0.5f, 0.5f, 0.5f, 0.5f}, b[4] = {-0.5f, -0.5f, -0.5f, -0.5f};
  float out[4];
  // The dot product is -1, which leaves no unique path between the two. At the end of the
  // transition the result is a rearranged as (-y, x, -w, z), not b.
  ZUtility::TransitionQuaternion(a, b, 1.0f, out);
  EXPECT_NEAR(out[0], -0.5f, 1e-5f);
  EXPECT_NEAR(out[1], 0.5f, 1e-5f);
  EXPECT_NEAR(out[2], -0.5f, 1e-5f);
  EXPECT_NEAR(out[3], 0.5f, 1e-5f);
}

TEST_F(ZUtilityCamera, VectorToVectorRotationTurnsFromIntoTo) {
  // The vectors have different lengths, and the pairs include equal and opposite directions.
  // Opposite ones have no unique rotation axis, so only the direction reached is checked.
  struct Case {
    ZPoint from, to;
  } cases[] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 0, 2}, {1, 1, 0}}, {{1, 0, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, 0, -3}},
               {{1, 2, 3}, {1, 2, 3}}};
  for (const Case& c : cases) {
    float m[16];
    ZUtility::ComputeVectorToVectorRotationMatrix(m, c.from, c.to);
    // A rotation keeps lengths, so both vectors are scaled to length 1 before they are compared.
    ZPoint r = Apply(m, c.from / std::sqrt(c.from.x * c.from.x + c.from.y * c.from.y + c.from.z * c.from.z));
    float tl = std::sqrt(c.to.x * c.to.x + c.to.y * c.to.y + c.to.z * c.to.z);
    ExpectNear(r, c.to / tl);
  }
}

TEST_F(ZUtilityCamera, BoundingInfoOfEmptySegmentIsTenthBox) {
  ZC_KEY key = ZC_Create_Segment("/empty");
  ZPoint mn, mx, half, centre;
  ZUtility::CalculateBoundingInfo(key, mn, mx, half, centre);
  ExpectNear(mn, ZPoint(-0.1f, -0.1f, -0.1f));
  ExpectNear(mx, ZPoint(0.1f, 0.1f, 0.1f));
  ExpectNear(half, ZPoint(0.1f, 0.1f, 0.1f));
  ExpectNear(centre, ZPoint());

  ZC_KEY box = ZC_Open_Segment("/box");
  // The line spans (0, 0, 0) to (2, 4, 6), so the centre and the half extents are both (1, 2, 3).
  const float pts[] = {0, 0, 0, 2, 4, 6};
  ZC_Insert_Polyline(2, pts);
  ZC_Close_Segment();
  ZUtility::CalculateBoundingInfo(box, mn, mx, half, centre);
  ExpectNear(centre, ZPoint(1, 2, 3));
  ExpectNear(half, ZPoint(1, 2, 3));
}

TEST(ZUtilityMaths, FrustumToCamera) {
  ZPoint pos, tgt, up;
  char proj[128];
  double w, h, scale;
  // The near and far distances 1 and 3 put the camera at z = 1 and the target midway, at z = 2.
  ZUtility::GetCameraFromGLFrustum(-1, 1, -2, 2, 1, 3, false, pos, tgt, up, proj, w, h, scale);
  EXPECT_STREQ(proj, "orthographic");
  ExpectNear(pos, ZPoint(0, 0, 1));
  ExpectNear(tgt, ZPoint(0, 0, 2));
  EXPECT_DOUBLE_EQ(w, 2);
  EXPECT_DOUBLE_EQ(h, 4);

  // The near window is 2 wide and the field comes out as 4; scale is the ratio 2 / 4 = 0.5.
  ZUtility::GetCameraFromGLFrustum(-1, 1, -1, 1, 1, 3, true, pos, tgt, up, proj, w, h, scale);
  EXPECT_STREQ(proj, "perspective");
  EXPECT_DOUBLE_EQ(scale, 0.5);
  EXPECT_DOUBLE_EQ(w, 4);

  // The window runs from 0 to 2, so its middle is 1 off the axis at near distance 1, and atan(1)
  // gives 45 degrees.
  ZUtility::GetCameraFromGLFrustum(0, 2, -1, 1, 1, 1, true, pos, tgt, up, proj, w, h, scale);
  float ax = 0, ay = 1;
  ASSERT_EQ(std::sscanf(proj, "oblique perspective = (%f, %f)", &ax, &ay), 2) << proj;
  EXPECT_NEAR(ax, 45, 1e-4);
  EXPECT_NEAR(ay, 0, 1e-4);
  // A short buffer is cut, never overrun.
  char small[8];
  std::memset(small, 'x', sizeof small);
  // The size 6 leaves room for five characters and the terminator, so the last byte of the buffer
  // keeps its fill.
  ZUtility::GetCameraFromGLFrustum(0, 2, -1, 1, 1, 1, true, pos, tgt, up, small, w, h, scale, 6);
  EXPECT_STREQ(small, "obliq");
  EXPECT_EQ(small[7], 'x');
}

TEST(ZUtilityMaths, CameraComparisons) {
  ZCamera a;
  a.position.Set(0, 0, -5);
  a.up_vector.Set(0, 1, 0);
  a.field_width = a.field_height = 2;
  std::strcpy(a.projection, "perspective");
  ZCamera b = a;
  EXPECT_TRUE(ZUtility::CamerasEqual(a, b));
  // A shift this small is within the tolerance, while the width change from 2 to 2.05 below is
  // not. The comparison by angle ignores both.
  b.position.x += 5e-6f;
  EXPECT_FALSE(a.CameraDifferent(b));
  b.field_width = 2.05f;
  EXPECT_TRUE(a.CameraDifferent(b));
  EXPECT_FALSE(a.CameraDifferentByAngle(b));
  b = a;
  // Directions 7.9 and 8.1 degrees apart.
  const float r79 = 7.9f / 57.295776f, r81 = 8.1f / 57.295776f;
  b.target.Set(5 * std::sin(r79), 0, -5 + 5 * std::cos(r79));
  EXPECT_FALSE(a.CameraDifferentByAngle(b));
  b.target.Set(5 * std::sin(r81), 0, -5 + 5 * std::cos(r81));
  EXPECT_TRUE(a.CameraDifferentByAngle(b));
  b = a;
  std::strcpy(b.projection, "orthographic");
  EXPECT_TRUE(a.CameraDifferentByAngle(b));
}

TEST(ZUtilityMaths, CameraTransformMapsTargetToOrigin) {
  ZCamera cam;
  cam.position.Set(0, 0, -5);
  cam.target.Set(1, 2, 3);
  cam.position.Set(1, 2, -2);
  cam.up_vector.Set(0, 1, 0);
  cam.field_width = cam.field_height = 4;
  std::strcpy(cam.projection, "orthographic");
  float v[16], p[16], c[16];
  ZUtility::Camera_To_Transform(&cam, v, p, c);
  ExpectNear(Apply(v, cam.target), ZPoint());
  // The field is 4 wide, so a point 2 units to the right of the target lands on the edge of the
  // window, at x = 1. The next check does the same upwards.
  ExpectNear(Apply(c, ZPoint(3, 2, 3)), ZPoint(1, 0, 0));
  ExpectNear(Apply(c, ZPoint(1, 4, 3)), ZPoint(0, 1, 0));

  // The top-left pixel of a square window maps to the top-left corner of the field.
  float m[16];
  ZUtility::LocalPixelsToWorld(&cam, false, 1, 1, 101, 101, m);
  // The target is (1, 2, 3) and half the field is 2, so the corner is (1 - 2, 2 + 2). Pixel rows
  // run downwards while y runs upwards. The 100 pixel steps span 4 units, so pixel (50, 50) is the
  // target.
  ExpectNear(Apply(m, ZPoint(0, 0, 0)), ZPoint(-1, 4, 3), 1e-3f);
  ExpectNear(Apply(m, ZPoint(50, 50, 0)), ZPoint(1, 2, 3), 1e-3f);
}

TEST(ZUtilityMaths, SmallVectorHelpers) {
  ZPoint a(3, -1, 2), b(1, 4, 2);
  // Each component is ordered on its own: x is swapped, while y already has the smaller value in
  // a.
  ZUtility::Order(&a, &b);
  ExpectNear(a, ZPoint(1, -1, 2));
  ExpectNear(b, ZPoint(3, 4, 2));
  ZPoint c(-3, 0.5f, 7);
  ZUtility::ClampPointToWindow(&c);
  ExpectNear(c, ZPoint(-1, 0.5f, 1));
  EXPECT_NEAR(ZUtility::ComputeAngleBetweenVector(ZPoint(1, 0, 0), ZPoint(0, 0, 3)), 90, 1e-4);

  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_TRUE(ZUtility::IsIdentityMatrix(m));
  m[12] = 3;
  m[13] = 4;
  EXPECT_FALSE(ZUtility::IsIdentityMatrix(m));
  // Keeps the part of the translation (3, 4, 0) that lies along x. The axis has length 2, so that
  // length must cancel out: 6 / 4 * 2 = 3. The matrix is input and output at once.
  EXPECT_EQ(ZUtility::ConstrainToVector(m, ZPoint(2, 0, 0), m), 0);
  EXPECT_FLOAT_EQ(m[12], 3);
  EXPECT_FLOAT_EQ(m[13], 0);

  ZPoint n;
  // The second point is midway between the other two, so both normals weigh the same and their sum
  // is scaled back to length 1.
  ZUtility::InterpolateNormalAlongEdge(ZPoint(0, 0, 0), ZPoint(1, 0, 0), ZPoint(2, 0, 0), ZPoint(0, 1, 0),
                                       ZPoint(1, 0, 0), n);
  ExpectNear(n, ZPoint(std::sqrt(0.5f), std::sqrt(0.5f), 0));

  double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3];
  ZUtility::ComputeDoublePrecisionCrossProduct(x, y, z);
  EXPECT_DOUBLE_EQ(z[2], 1);
}

TEST_F(ZUtilityCamera, ViewplaneVectorsAndMatrixFromCamera) {
  ZC_KEY key = ZC_Open_Segment("/cam");
  const float pos[] = {0, 0, 5}, tgt[] = {0, 0, 0}, up[] = {0, 1, 0};
  ZC_Set_Camera(pos, tgt, up, 2, 2, "orthographic");
  ZC_Close_Segment();
  double a[3], b[3];
  ZUtility::GetViewplaneVectors(key, a, b);
  // The first vector points from the target back to the camera, along +z. The second is vertical,
  // with its sign left open.
  EXPECT_NEAR(a[2], 1, 1e-9);
  EXPECT_NEAR(std::fabs(b[1]), 1, 1e-9);

  float m[16];
  ZUtility::GetMatrixFromCamera(ZPoint(0, 0, 5), ZPoint(), ZPoint(0, 1, 0), ZPoint(1, 2, 3), m);
  ZPoint p, t, u, tr;
  // For this view along -z with y up the target comes back as +x and the up vector as +y, while
  // the translation returns as it was given.
  ZUtility::GetCameraFromMatrix(m, &p, &t, &u, &tr);
  ExpectNear(t, ZPoint(1, 0, 0));
  ExpectNear(u, ZPoint(0, 1, 0));
  ExpectNear(tr, ZPoint(1, 2, 3));
}

}  // namespace
