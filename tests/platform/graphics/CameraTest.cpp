#include "math/camera.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zelvar;

namespace {

class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    ZC_Reset_System();
    ZC_Open_Segment("/driver/image/cam");
  }
  void TearDown() override {
    ZC_Close_Segment();
    ZC_Reset_System();
  }
};

void expectNear3(const float* a, const float* b, float eps = 1e-4f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], eps) << i;
}

}  // namespace

TEST_F(Camera, ByVolumeAndProjectionTextsReadBackInFullForm) {
  ZC_Set_Camera_By_Volume("p", -2, 2, 0, 2);
  float pos[3], tgt[3], up[3], w, h;
  char proj[128];
  ASSERT_TRUE(ZC_Show_Camera(pos, tgt, up, &w, &h, proj));
  const float wantTarget[3] = {0, 1, 0}, wantPos[3] = {0, 1, -10};
  expectNear3(tgt, wantTarget);
  expectNear3(pos, wantPos);  // 2.5 × the larger side behind the target
  EXPECT_FLOAT_EQ(w, 4);
  EXPECT_FLOAT_EQ(h, 2);
  EXPECT_STREQ(proj, "perspective");
  const struct {
    const char* set;
    const char* shown;
  } cases[] = {{"o", "orthographic"}, {"S", "stretched"}, {"Perspective", "perspective"},
               {"oblique perspective = (10, 20)", "oblique perspective = (10, 20)"}};
  for (const auto& c : cases) {
    ZC_Set_Camera_Projection(c.set);
    ZC_Show_Camera_Projection(proj);
    EXPECT_STREQ(proj, c.shown) << c.set;
  }
}

TEST_F(Camera, MotionsAreInvertibleAndDollyMovesTowardsTheTarget) {
  ZC_Set_Camera_By_Volume("perspective", -1, 1, -1, 1);
  float p0[3], t0[3], u0[3], p[3], t[3], u[3];
  ZC_Show_Camera_Position(p0);
  ZC_Show_Camera_Target(t0);
  ZC_Show_Camera_Up_Vector(u0);
  ZC_Orbit_Camera(30, 20);
  ZC_Orbit_Camera(0, -20);
  ZC_Orbit_Camera(-30, 0);
  ZC_Show_Camera_Position(p);
  ZC_Show_Camera_Up_Vector(u);
  expectNear3(p, p0);
  expectNear3(u, u0);
  ZC_Pan_Camera(15, 0);
  ZC_Pan_Camera(-15, 0);
  ZC_Show_Camera_Target(t);
  expectNear3(t, t0);
  ZC_Roll_Camera(90);
  ZC_Show_Camera_Up_Vector(u);
  EXPECT_NEAR(u[0], -1, 1e-5);  // from +Y towards −X
  ZC_Roll_Camera(-90);
  ZC_Dolly_Camera(0, 0, 1);
  ZC_Show_Camera_Position(p);
  EXPECT_NEAR(p[2], p0[2] + 1, 1e-5);
  // Orbit positive moves the camera towards +X (screen right in a left-handed world).
  ZC_Orbit_Camera(10, 0);
  ZC_Show_Camera_Position(p);
  EXPECT_GT(p[0], 0);
}

TEST_F(Camera, ComponentSettersStartFromTheNetCameraAndRejectDegenerateInput) {
  float pos[3] = {0, 0, -3}, tgt[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  ZC_Set_Camera(pos, tgt, up, 2, 2, "orthographic");
  ZC_Open_Segment("child");
  ZC_Set_Camera_Field(4, 3);  // the child gets the parent's camera with a new field
  float p[3], w, h;
  ZC_Show_Camera_Position(p);
  expectNear3(p, pos);
  ZC_Show_Camera_Field(&w, &h);
  EXPECT_FLOAT_EQ(w, 4);
  // Bad input: reported, nothing changes.
  ZC_Set_Camera_Position(0, 0, 0);  // onto the target
  ZC_Set_Camera_Up_Vector(0, 0, 0);
  ZC_Set_Camera_Field(std::nanf(""), 1);
  ZC_Set_Camera_Projection("fisheye");
  ZC_Show_Camera_Position(p);
  expectNear3(p, pos);
  ZC_Show_Camera_Field(&w, &h);
  EXPECT_FLOAT_EQ(w, 4);
  char proj[128];
  ZC_Show_Camera_Projection(proj);
  EXPECT_STREQ(proj, "orthographic");
  ZC_Close_Segment();
  // The net camera along a key path ending in -1.
  ZC_KEY child = ZC_Open_Segment("child");
  ZC_Close_Segment();
  ZC_KEY path[2] = {child, -1};
  float nw, nh;
  ZC_PShow_Net_Camera_Field(2, path, &nw, &nh);
  EXPECT_FLOAT_EQ(nw, 4);
}

// The camera is kept in floats: a motion or a volume worked out past them is refused with the cause,
// and the stored camera stays as it was.
TEST_F(Camera, CamerasPastAFloatAreRefused) {
  zvtest::RecordingErrorHandler errors;
  const struct {
    const char* name;
    void (*set)();
  } cases[] = {
      {"volume", [] { ZC_Set_Camera_By_Volume("perspective", -3e38f, 3e38f, -1, 1); }},
      {"dolly", [] { ZC_Dolly_Camera(3e38f, 0, 0); }},
      {"orbit", [] { ZC_Orbit_Camera(90, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Far out along x: a dolly or a quarter turn about the target takes the eye past a float there.
    const float pos[3] = {3e38f, 0, -3e38f}, tgt[3] = {3e38f, 0, 0}, up[3] = {0, 1, 0};
    ZC_Set_Camera(pos, tgt, up, 2, 2, "perspective");
    errors.clear();
    c.set();
    float p[3], t[3], u[3], w, h;
    EXPECT_TRUE(ZC_Show_Camera(p, t, u, &w, &h, nullptr));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pos[i], p[i]) << i;
    EXPECT_EQ(2, w);
    EXPECT_EQ(1u, errors.size());
    if (!errors.empty()) {
      EXPECT_NE(std::string::npos, errors.errors()[0].messages[0].find("past what a float holds"));
    }
  }
}

TEST_F(Camera, ComputeCoordinatesMapsTheTargetToTheWindowCentrePixel) {
  ZC_Set_Camera_By_Volume("perspective", -1, 1, -1, 1);
  float target[3] = {0, 0, 0}, px[3], back[3];
  ASSERT_TRUE(ZC_Compute_Coordinates(".", "world", target, "local pixels", px));
  EXPECT_NEAR(px[0], 319.5f, 1e-3);  // 640 x 480 window
  EXPECT_NEAR(px[1], 239.5f, 1e-3);
  ASSERT_TRUE(ZC_Compute_Coordinates(".", "local pixels", px, "world", back));
  expectNear3(back, target);
  float m[16], q[3];
  ASSERT_TRUE(ZC_Compute_Transform(".", "local pixels", "world", m));
  ZC_Compute_Transformed_Points(1, px, m, q);
  expectNear3(q, target);
  EXPECT_FALSE(ZC_Compute_Coordinates(".", "screen", target, "world", back));
}
