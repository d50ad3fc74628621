#include "math/matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

#include "zelvar/zc.h"

TEST(ModellingMatrix, ObjectCallsComposeInCallOrderAndTheNetRunsItemToRoot) {
  ZC_Reset_System();
  ZC_Open_Segment("/a");
  ZC_Scale_Object(2, 2, 2);
  ZC_Open_Segment("b");
  ZC_Translate_Object(1, 0, 0);
  ZC_Rotate_Object(0, 0, 90);  // after the translation: (0,0,0) → (1,0,0) → (0,1,0)
  float local[16];
  ASSERT_TRUE(ZC_Show_Modelling_Matrix(local));
  Vec3 p = transformPoint(Matrix::fromFloats(local), {0, 0, 0});
  EXPECT_NEAR(p.y, 1, 1e-6);
  float net[16];
  ZC_PShow_Net_Modelling_Matrix(0, nullptr, net);
  p = transformPoint(Matrix::fromFloats(net), {0, 0, 0});
  EXPECT_NEAR(p.y, 2, 1e-6);  // b's matrix first, then a's scale
  ZC_QShow_Net_Modelling_Matrix("/a/b", net);
  EXPECT_NEAR(transformPoint(Matrix::fromFloats(net), {0, 0, 0}).y, 2, 1e-6);
  // Bad input changes nothing.
  float bad[16] = {};
  bad[5] = std::nanf("");
  ZC_Set_Modelling_Matrix(bad);
  ZC_Rotate_Object_Offaxis(0, 0, 0, 45);
  float again[16];
  ASSERT_TRUE(ZC_Show_Modelling_Matrix(again));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(again[i], local[i]);
  ZC_UnSet_Modelling_Matrix();
  EXPECT_FALSE(ZC_Show_Modelling_Matrix(again));
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Reset_System();
}

TEST(ModellingMatrix, KeyedFormsNeedNoOpenSegmentAndTellDeadKeys) {
  ZC_Reset_System();
  const long key = ZC_Create_Segment("/k");
  float m[16];
  m[0] = 7;
  EXPECT_EQ(ZC_Show_Modelling_Matrix_By_Key(key, m), 0);  // none set: the identity
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f);
  m[12] = 3;
  ASSERT_TRUE(ZC_Set_Modelling_Matrix_By_Key(key, m));
  float back[16];
  ZC_Open_Segment_By_Key(key);
  ASSERT_TRUE(ZC_Show_Modelling_Matrix(back));
  ZC_Close_Segment();
  EXPECT_EQ(back[12], 3);
  EXPECT_EQ(ZC_Show_Modelling_Matrix_By_Key(key, back), 1);
  EXPECT_EQ(back[12], 3);
  float bad[16] = {};
  bad[5] = std::nanf("");
  EXPECT_FALSE(ZC_Set_Modelling_Matrix_By_Key(key, bad));
  ZC_Delete_By_Key(key);
  back[0] = 9;
  EXPECT_EQ(ZC_Show_Modelling_Matrix_By_Key(key, back), -1);
  EXPECT_EQ(back[0], 9);  // untouched
  EXPECT_FALSE(ZC_Set_Modelling_Matrix_By_Key(key, m));
  ZC_Reset_System();
}

TEST(VectorCalls, PolygonNormalsPlanesAndDegenerateInput) {
  const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  float n[3], plane[4];
  ZC_Compute_Polygon_Normal(3, tri, "right", n);
  EXPECT_FLOAT_EQ(n[2], 1);
  ZC_Compute_Polygon_Normal(3, tri, "left", n);
  EXPECT_FLOAT_EQ(n[2], -1);
  const float lifted[] = {0, 0, 2, 1, 0, 2, 0, 1, 2};
  ZC_Compute_Polygon_Plane(3, lifted, "right", plane);
  EXPECT_FLOAT_EQ(plane[3], -2);
  const float a[3] = {1, 0, 0}, b[3] = {0, 2, 0}, zero[3] = {0, 0, 0};
  EXPECT_FLOAT_EQ(ZC_Compute_Vector_Angle(a, b), 90);
  float out[3] = {7, 7, 7};
  ZC_Compute_Normalized_Vector(zero, out);  // a zero vector stays zero
  EXPECT_EQ(out[0], 0);
  // Degenerate polygons and NaN input leave the output alone.
  const float line[] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  n[0] = 5;
  ZC_Compute_Polygon_Normal(3, line, "right", n);
  EXPECT_EQ(n[0], 5);
  const float nan3[3] = {std::nanf(""), 0, 0};
  out[0] = 3;
  ZC_Compute_Cross_Product(nan3, a, out);
  EXPECT_EQ(out[0], 3);
  float inv[16] = {}, m[16] = {};
  EXPECT_FALSE(ZC_Compute_Matrix_Inverse(m, inv));
}

// A product with an identity side, in either order and written over either input, has the full
// product's bits: negative zeros come out as +0, as the sums from +0 give them.
TEST(MatrixCalls, ProductWithIdentityHasTheFullProductsBits) {
  float id[16], t[16];
  ZC_Compute_Identity_Matrix(id);
  ZC_Compute_Translation_Matrix(-0.0f, 3.5f, -1e-30f, t);
  EXPECT_TRUE(std::signbit(t[12]));  // the translation keeps its value as given
  const float negZero[16] = {-0.0f, 2, -0.0f, 0, 1, -0.0f, 3, 0, 0, 0, -0.0f, 0, 7, -0.0f, 1e30f, 1};
  float nearId[16];
  std::copy(id, id + 16, nearId);
  nearId[4] = -0.0f;  // equal to the identity, its zero negative
  const float* others[] = {t, negZero, id, nearId};
  const float* ids[] = {id, nearId};
  for (const float* m : others)
    for (const float* i : ids)
      for (bool left : {false, true}) {
        const float* a = left ? i : m;
        const float* b = left ? m : i;
        float expected[16], out[16], over[16];
        zelvar::multiplyFloats(a, b, expected);
        ZC_Compute_Matrix_Product(a, b, out);
        EXPECT_EQ(0, std::memcmp(expected, out, sizeof out));
        std::copy(m, m + 16, over);
        if (left)
          ZC_Compute_Matrix_Product(i, over, over);
        else
          ZC_Compute_Matrix_Product(over, i, over);
        EXPECT_EQ(0, std::memcmp(expected, over, sizeof over));
      }
}

// The first object call on a segment has the bits of the identity times the step (negative zeros
// made +0, tiny values rounded to float as the product rounds them).
TEST(ModellingMatrix, FirstObjectCallHasTheProductsBits) {
  ZC_Reset_System();
  struct Case {
    void (*apply)();
    Matrix step;
  };
  const Case cases[] = {
      {[] { ZC_Translate_Object(-0.0f, -1e-30f, 4); }, translationMatrix(-0.0f, -1e-30f, 4)},
      {[] { ZC_Rotate_Object(0, 0, 90); }, rotationMatrix(0, 0, 90)},
      {[] { ZC_Rotate_Object_Offaxis(1, 1, 0, 30); }, offaxisRotationMatrix({1, 1, 0}, 30)},
      {[] { ZC_Scale_Object(-0.0f, 2, 1e-40f); }, scaleMatrix(-0.0f, 2, 1e-40f)},
  };
  for (const Case& c : cases) {
    ZC_Open_Segment("/first");
    c.apply();
    float shown[16], expected[16];
    ASSERT_TRUE(ZC_Show_Modelling_Matrix(shown));
    (Matrix() * c.step).toFloats(expected);
    EXPECT_EQ(0, std::memcmp(shown, expected, sizeof shown));
    ZC_Close_Segment();
    ZC_Delete_Segment("/first");
  }
  ZC_Reset_System();
}
