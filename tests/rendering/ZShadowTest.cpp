// Hard shadows: the flattening matrix and the geometry a shadow leaves in its segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rendering/ZShadow.h"
#include "support/BoxShadow.h"
#include "support/DeepTwinModel.h"
#include "support/IncludeChain.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"

namespace {


class ShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZC_Reset_System();
    model = ZC_Create_Segment("/include library/model");
    shadows = ZC_Create_Segment("/include library/shadows");
  }
  void TearDown() override { ZC_Reset_System(); }
  void addBox(float lo, float hi) { zvtest::InsertBox(model, lo, hi); }
  int includes() {
    int n = 0;
    ZC_Open_Segment_By_Key(shadows);
    ZC_Begin_Contents_Search(".", "includes");
    char type[64];
    ZC_KEY key;
    while (ZC_Find_Contents(type, &key)) ++n;
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return n;
  }
  long model = -1, shadows = -1;
};

TEST(ShadowMatrix, FlattensAlongTheLightOntoThePlane) {
  const struct {
    ZPlane plane;
    ZPoint light, in, out;
  } cases[] = {
      {ZPlane(0, 1, 0, 0), ZPoint(0, 1, 0), ZPoint(3, 7, -2), ZPoint(3, 0, -2)},
      {ZPlane(0, -1, 0, -2), ZPoint(0, 1, 0), ZPoint(1, 5, 1), ZPoint(1, -2, 1)},
      {ZPlane(0, 1, 0, 1), ZPoint(1, 1, 0), ZPoint(0, 3, 0), ZPoint(-4, -1, 0)},
  };
  for (const auto& c : cases) {
    float m[16];
    ZShadow::ShadowMatrix2(m, c.plane, c.light);
    const float p[4] = {c.in.x, c.in.y, c.in.z, 1};
    float r[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) r[j] += p[i] * m[4 * i + j];
    ASSERT_NE(0.0f, r[3]);
    EXPECT_NEAR(c.out.x, r[0] / r[3], 1e-5);
    EXPECT_NEAR(c.out.y, r[1] / r[3], 1e-5);
    EXPECT_NEAR(c.out.z, r[2] / r[3], 1e-5);
  }
}

TEST_F(ShadowTest, CreateBelowTheModelInY) {
  addBox(-2, 1);
  ZHardShadow shadow(model, shadows);
  shadow.Create(0);
  ZPlane plane;
  ZPoint light;
  shadow.GetShadowGroundPlane(plane);
  shadow.GetShadowLightPos(light);
  EXPECT_FLOAT_EQ(2, plane.d());
  EXPECT_FLOAT_EQ(1, plane.b());
  EXPECT_FLOAT_EQ(10001, light.y);
  float lo[3], hi[3];
  zvtest::FlattenedBox(shadows, -2, 1, lo, hi);
  EXPECT_NEAR(-2, lo[1], 1e-4);
  EXPECT_NEAR(-2, hi[1], 1e-4);
  EXPECT_NEAR(1, hi[0], 1e-3);  // the light is far but not infinitely so

  // Again on another plane: the old projection and include are replaced, not stacked.
  shadow.SetShadowGroundPlane(ZPlane(0, 1, 0, 5));
  shadow.SetShadowLightPos(ZPoint(0, 1, 0));
  shadow.Create();
  EXPECT_EQ(1, includes());
  zvtest::FlattenedBox(shadows, -2, 1, lo, hi);
  EXPECT_NEAR(-5, lo[1], 1e-4);
  EXPECT_NEAR(-5, hi[1], 1e-4);
}

TEST_F(ShadowTest, NothingCastsWithoutSurfacesOrAlongThePlane) {
  ZC_Open_Segment_By_Key(model);
  ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  ZHardShadow lines(model, shadows);
  lines.Create(0);
  EXPECT_EQ(0, includes());

  addBox(0, 1);
  ZHardShadow parallel(model, shadows);
  parallel.SetShadowLightPos(ZPoint(1, 0, 0));  // runs along the plane y = 0
  parallel.Create();
  EXPECT_EQ(0, includes());
}

}  // namespace

namespace {

using NamedFileShadowTest = zvtest::DeepTwinModelTest;

// The model's hidden store of definitions, excluded from bounding, casts nothing where it is stored:
// a file with every node named has the extents and ground plane of its unnamed twin.
TEST_F(NamedFileShadowTest, ExtentsAreThoseOfTheUnnamedTwin) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "plain");
    readDeep(named);
    const long shadows = ZC_Create_Segment(named ? "/include library/named shadow" : "/include library/shadow");
    ZHardShadow shadow(model->GetModelKey(), shadows);
    shadow.Create(2);
    ZPoint lo, hi;
    shadow.GetModelExtents(lo, hi);
    const float got[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    const float want[6] = {0.2f, 0, 0, 3.8f, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(want[i], got[i], 1e-5) << i;
    ZPlane plane;
    shadow.GetShadowGroundPlane(plane);
    EXPECT_NEAR(-0.2f, plane.d(), 1e-5);
  }
}

TEST(ShadowMatrix, PointLightAndGroundPlaneRotation) {
  float m[16];
  ZShadow::ShadowMatrix(m, ZPlane(0, 1, 0, 0), ZPoint(0, 10, 0));
  const float p[4] = {1, 5, 0, 1};
  float r[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) r[j] += p[i] * m[4 * i + j];
  EXPECT_NEAR(r[0] / r[3], 2, 1e-5);
  EXPECT_NEAR(r[1] / r[3], 0, 1e-5);
  EXPECT_NEAR(r[2] / r[3], 0, 1e-5);

  ZShadow::RotateToGroundPlane(ZPlane(0, 1, 0, 0), m);
  const float v[3] = {1e-7f, 1e-7f, -1};
  float out[3] = {0, 0, 0};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) out[j] += v[i] * m[4 * i + j];
  EXPECT_NEAR(out[0], 0, 1e-5);
  EXPECT_NEAR(out[1], 1, 1e-5);
  EXPECT_NEAR(out[2], 0, 1e-5);
}

class IsolatingShadow : public ZHardShadow {
 public:
  using ZHardShadow::ZHardShadow;
  using ZShadow::IsolateShell;
  using ZShadow::RestoreShell;
};

TEST_F(ShadowTest, PlaneTypesOneAndTwoPutThePlaneUnderZAndX) {
  addBox(-2, 3);
  ZHardShadow shadow(model, shadows);
  const struct {
    int type;
    ZPlane plane;
    ZPoint light;
  } cases[] = {{1, ZPlane(0, 0, 1, 2), ZPoint(0.5f, 0.5f, 10003)}, {2, ZPlane(1, 0, 0, 2), ZPoint(10003, 0.5f, 0.5f)}};
  for (const auto& c : cases) {
    shadow.Create(c.type);
    ZPlane plane;
    ZPoint light;
    shadow.GetShadowGroundPlane(plane);
    shadow.GetShadowLightPos(light);
    EXPECT_EQ(plane.a(), c.plane.a());
    EXPECT_EQ(plane.c(), c.plane.c());
    EXPECT_EQ(plane.d(), c.plane.d());
    EXPECT_NEAR(light.x, c.light.x, 1e-2);
    EXPECT_NEAR(light.z, c.light.z, 1e-2);
  }
}

TEST_F(ShadowTest, ShellModelIsIsolatedAndRestored) {
  addBox(0, 1);
  ZC_KEY shell = -1;
  char type[64];
  ZC_Open_Segment_By_Key(model);
  ZC_Begin_Contents_Search(".", "shells");
  ZC_Find_Contents(type, &shell);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  IsolatingShadow shadow(shell, shadows);
  const long temp = shadow.IsolateShell();
  ASSERT_NE(temp, shell);
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(shell, &owner);
  EXPECT_EQ(owner, temp);
  shadow.RestoreShell();
  ZC_Show_Owner_By_Key(shell, &owner);
  EXPECT_EQ(owner, model);
  ZC_Open_Segment_By_Key(model);
  EXPECT_EQ(ZC_Show_Existence("segments"), 0);
  ZC_Close_Segment();
  // A segment as the model is its own isolation; restoring does nothing.
  IsolatingShadow plain(model, shadows);
  EXPECT_EQ(plain.IsolateShell(), model);
  plain.RestoreShell();
  ZC_Open_Segment_By_Key(model);
  EXPECT_GT(ZC_Show_Existence("shells"), 0);
  ZC_Close_Segment();
}

// The model's extents are per instance and kept within the bound of what a walk may visit: a cube
// shared through a chain of 24 segments that each include the next twice (2^23 uses) gives its
// extents and shadow with one note; 100 uses side by side are measured whole, without one.
TEST_F(ShadowTest, SharedIncludesAreMeasuredWithinTheWalksBoundAndAnAssemblyWhole) {
  const struct {
    int levels, uses;
    float hiX;
    size_t notes;
  } cases[] = {{24, 0, 1, 1}, {0, 100, 199, 0}};
  for (const auto& c : cases) {
    ZC_Flush_Contents("/include library/model", "everything");
    if (c.levels) {
      zvtest::BuildIncludeChain(c.levels, model);
    } else {
      zvtest::BuildCubeAssembly(model, c.uses);
    }
    zvtest::RecordingErrorHandler errors;
    ZHardShadow shadow(model, shadows);
    shadow.Create(0);
    ZPoint lo, hi;
    shadow.GetModelExtents(lo, hi);
    EXPECT_FLOAT_EQ(0, lo.x) << c.levels;
    EXPECT_FLOAT_EQ(c.hiX, hi.x) << c.levels;
    EXPECT_FLOAT_EQ(1, hi.y) << c.levels;
    EXPECT_EQ(1, includes());
    ASSERT_EQ(c.notes, errors.size()) << c.levels;
    if (c.notes) {
      EXPECT_EQ(0u, errors.errors()[0].messages.at(0).find("shadow's model extents: the scene below"));
    }
  }
}

// Whether anything casts is a question of each segment once: a chain of 40 levels (2^39 uses) whose
// last holds only a line makes no shadow, each segment looked into once.
TEST_F(ShadowTest, AChainOfSharedIncludesWithoutSurfacesCastsNothing) {
  zvtest::BuildIncludeChain(40, model);
  const long last = ZC_Create_Segment("/include library/chain/L39");
  ZC_Flush_Contents("/include library/chain/L39", "geometry");
  ZC_Open_Segment_By_Key(last);
  ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  ZHardShadow shadow(model, shadows);
  shadow.Create(0);
  EXPECT_EQ(0, includes());
  EXPECT_TRUE(errors.empty());
}

}  // namespace
