#include "math/matrix.h"

#include <gtest/gtest.h>

using namespace zelvar;

namespace {

void expectNear(const Vec3& a, const Vec3& b, double eps = 1e-9) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST(Matrix, ProductAppliesLeftOperandFirst) {
  // Translate then rotate 90 about z: (1,0,0) -> (2,0,0) -> (0,2,0).
  Matrix m = translationMatrix(1, 0, 0) * rotationZMatrix(90);
  expectNear(transformPoint(m, {1, 0, 0}), {0, 2, 0});
  // Translation sits in elements 12-14.
  Matrix t = translationMatrix(4, 5, 6);
  EXPECT_EQ(t.m[12], 4);
  EXPECT_EQ(t.m[13], 5);
  EXPECT_EQ(t.m[14], 6);
}

TEST(Matrix, RotationsAreRightHandedAboutEachAxis) {
  expectNear(transformPoint(rotationXMatrix(90), {0, 1, 0}), {0, 0, 1});
  expectNear(transformPoint(rotationYMatrix(90), {0, 0, 1}), {1, 0, 0});
  expectNear(transformPoint(rotationZMatrix(90), {1, 0, 0}), {0, 1, 0});
  // x first, then y, then z.
  Matrix r = rotationMatrix(90, 90, 0);
  expectNear(transformPoint(r, {0, 1, 0}), transformPoint(rotationYMatrix(90), {0, 0, 1}));
  // Off-axis agrees with the axis rotations and its negated angle inverts it.
  Matrix oz = offaxisRotationMatrix({0, 0, 2}, 90);
  expectNear(transformPoint(oz, {1, 0, 0}), {0, 1, 0});
  Matrix o = offaxisRotationMatrix({1, 2, 3}, 37) * offaxisRotationMatrix({1, 2, 3}, -37);
  EXPECT_TRUE(o.isIdentity(1e-12));
  // Off-centre keeps the centre fixed.
  expectNear(transformPoint(offcenterRotationMatrix(0, 0, 90, {1, 1, 0}), {2, 1, 0}), {1, 2, 0});
}

TEST(Matrix, InverseAdjointAndSingularity) {
  Matrix m = scaleMatrix(2, 3, 4) * rotationMatrix(10, 20, 30) * translationMatrix(1, -2, 3);
  Matrix inv;
  ASSERT_TRUE(inverse(m, inv));
  EXPECT_TRUE((m * inv).isIdentity(1e-12));
  // adjoint = det * inverse
  Matrix adj = adjoint(m);
  double det = determinant(m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(adj.m[i], det * inv.m[i], 1e-9);
  Matrix singular = scaleMatrix(1, 0, 1);
  Matrix untouched = translationMatrix(7, 7, 7);
  EXPECT_FALSE(inverse(singular, untouched));
  EXPECT_EQ(untouched.m[12], 7);
}

TEST(Matrix, TransformedPlanePassesThroughTransformedPoints) {
  // Plane z = 1 (0, 0, 1, -1) under a rotation and translation.
  Matrix m = rotationXMatrix(30) * translationMatrix(0, 2, 0);
  double in[4] = {0, 0, 1, -1}, out[4];
  transformPlane(m, in, out);
  for (Vec3 p : {Vec3{0, 0, 1}, Vec3{5, -3, 1}, Vec3{-2, 8, 1}}) {
    Vec3 q = transformPoint(m, p);
    EXPECT_NEAR(out[0] * q.x + out[1] * q.y + out[2] * q.z + out[3], 0, 1e-9);
  }
  EXPECT_NEAR(length({out[0], out[1], out[2]}), 1, 1e-12);
}

TEST(Matrix, ProjectiveTransformDividesByW) {
  Matrix p;
  p.m[11] = 1;  // w = z
  p.m[15] = 0;
  expectNear(transformPoint(p, {2, 4, 2}), {1, 2, 1});
}
