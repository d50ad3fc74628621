/*
 * Checks conversions of points between object, world, camera, window and pixel spaces, first on
 * contexts built in memory and last through the ZC calls on a segment tree. The parameterised
 * tests carry a point through pairs of spaces and compare each conversion with the matrix for the
 * same pair. The plain tests pin down handedness, the fitting of the field to the window and the
 * refusals, with values worked out by hand. Pixel spaces need a context with its driver flag set.
 */
#include "math/spaces.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelvar;

namespace {

const Space kAll[] = {Space::Object,      Space::World,       Space::Viewpoint,   Space::Projection,
                      Space::LocalWindow, Space::OuterWindow, Space::LocalPixels, Space::OuterPixels};

// Unequal scales, an off-axis eye and a tilted up vector keep the axes distinct, so a swapped axis
// or a lost offset changes the results. The scale factors must stay non-zero, or object space
// could not be reached from world.
SpaceContext makeContext(Projection p, bool rightHanded, bool subwindow) {
  SpaceContext ctx;
  ctx.objectToWorld = rotationMatrix(10, 20, 30) * scaleMatrix(2, 1, 0.5) * translationMatrix(1, 2, 3);
  ctx.camera.position = {3, 4, -10};
  ctx.camera.target = {0.5, 0.25, 1};
  ctx.camera.up = {0, 1, 0.2};
  ctx.camera.width = 4;
  ctx.camera.height = 3;
  ctx.camera.projection = p;
  ctx.camera.obliqueA = 20;
  ctx.camera.obliqueB = -10;
  ctx.rightHanded = rightHanded;
  ctx.pixelWidth = 640;
  ctx.pixelHeight = 480;
  ctx.hasDriver = true;
  // Spans -0.5 to 1 across and -1 to 0.25 up, so its centre differs from the outer window's in
  // both directions.
  if (subwindow) ctx.windows.push_back({-0.5, 1, -1, 0.25});
  return ctx;
}

struct Case {
  Projection projection;
  bool rightHanded;
  bool subwindow;
};

class SpacesRoundTrip : public ::testing::TestWithParam<Case> {};

}  // namespace

// The world point is first carried into the source space, so each of the 64 pairs starts from the
// same place in the scene. Going on to the target space and back to world exposes any step whose
// inverse does not match it.
TEST_P(SpacesRoundTrip, EveryPairConvertsBackAndAgreesWithTheMatrix) {
  SpaceContext ctx = makeContext(GetParam().projection, GetParam().rightHanded, GetParam().subwindow);
  const Vec3 world{0.7, -0.4, 2.5};
  for (Space from : kAll) {
    Vec3 p;
    ASSERT_TRUE(convertPoint(ctx, Space::World, world, from, p));
    for (Space to : kAll) {
      Vec3 q, back, viaMatrix;
      ASSERT_TRUE(convertPoint(ctx, from, p, to, q));
      ASSERT_TRUE(convertPoint(ctx, to, q, Space::World, back));
      EXPECT_NEAR(back.x, world.x, 1e-4);
      EXPECT_NEAR(back.y, world.y, 1e-4);
      EXPECT_NEAR(back.z, world.z, 1e-4);
      Matrix m;
      ASSERT_TRUE(spaceTransform(ctx, from, to, m));
      viaMatrix = transformPoint(m, p);
      // The tolerance grows with the size of the result: for pixels near (319, 239, 0) it is about
      // 5.6e-4, for window values near 1 a few millionths.
      double tol = 1e-6 * (1 + std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z));
      EXPECT_NEAR(viaMatrix.x, q.x, tol);
      EXPECT_NEAR(viaMatrix.y, q.y, tol);
      EXPECT_NEAR(viaMatrix.z, q.z, tol);
    }
  }
}

TEST_P(SpacesRoundTrip, TargetProjectsToTheWindowCentreOnTheTargetPlane) {
  SpaceContext ctx = makeContext(GetParam().projection, GetParam().rightHanded, GetParam().subwindow);
  Vec3 w, px;
  ASSERT_TRUE(convertPoint(ctx, Space::World, ctx.camera.target, Space::LocalWindow, w));
  EXPECT_NEAR(w.x, 0, 1e-9);
  EXPECT_NEAR(w.y, 0, 1e-9);
  EXPECT_NEAR(w.z, 0, 1e-9);
  ASSERT_TRUE(convertPoint(ctx, Space::World, ctx.camera.target, Space::LocalPixels, px));
  // Pixel coordinates count from 0 at the first pixel's centre, so a width of 640 has its middle
  // at 319.5, not 320.
  EXPECT_NEAR(px.x, (ctx.localPixelWidth() - 1) / 2, 1e-6);
  EXPECT_NEAR(px.y, (ctx.localPixelHeight() - 1) / 2, 1e-6);
}

// A selection, not the full product: perspective, orthographic and stretched each run with both
// hands and with and without a sub-window, the oblique projections once each.
INSTANTIATE_TEST_SUITE_P(
    Cameras, SpacesRoundTrip,
    ::testing::Values(Case{Projection::Perspective, false, false}, Case{Projection::Perspective, true, false},
                      Case{Projection::Orthographic, false, false}, Case{Projection::Orthographic, true, true},
                      Case{Projection::Stretched, false, true}, Case{Projection::Stretched, true, false},
                      Case{Projection::Perspective, false, true}, Case{Projection::ObliquePerspective, true, true},
                      Case{Projection::ObliqueOrthographic, false, false}));

TEST(Spaces, ViewpointFrameAndOnScreenHandedness) {
  SpaceContext ctx;
  ctx.camera = ViewCamera{};  // at (0, 0, -5) looking at the origin, up +y
  ctx.hasDriver = true;
  // A square window leaves the 2-wide field as it is, so world x = 1 falls exactly on the window's
  // edge.
  ctx.pixelWidth = ctx.pixelHeight = 101;
  Vec3 v, w, wr;
  // A point on the target plane has viewpoint z = distance.
  ASSERT_TRUE(convertPoint(ctx, Space::World, {0, 0, 0}, Space::Viewpoint, v));
  EXPECT_NEAR(v.z, 5, 1e-12);
  // Left-handed: +x world shows on the right; right-handed: on the left.
  ASSERT_TRUE(convertPoint(ctx, Space::World, {1, 0, 0}, Space::LocalWindow, w));
  ctx.rightHanded = true;
  ASSERT_TRUE(convertPoint(ctx, Space::World, {1, 0, 0}, Space::LocalWindow, wr));
  EXPECT_NEAR(w.x, 1, 1e-12);  // half the 2-wide field
  EXPECT_NEAR(wr.x, -1, 1e-12);
  // Window z 0 is the target plane in perspective too, so pixel picks land on it.
  ctx.camera.projection = Projection::Perspective;
  Vec3 onPlane;
  ASSERT_TRUE(convertPoint(ctx, Space::LocalPixels, {10, 20, 0}, Space::Viewpoint, onPlane));
  EXPECT_NEAR(onPlane.z, 5, 1e-9);
}

// The point (1, 1, 0) is divided by half the effective field: 1 / 2 = 0.5 across and 1 / 1 = 1 up.
TEST(Spaces, FieldFillsTheShorterDirectionUnlessStretched) {
  SpaceContext ctx;
  ctx.hasDriver = true;
  ctx.pixelWidth = 200;
  ctx.pixelHeight = 100;  // a = 2, square field 2 x 2 → effective 4 x 2
  Vec3 w;
  ASSERT_TRUE(convertPoint(ctx, Space::World, {1, 1, 0}, Space::LocalWindow, w));
  EXPECT_NEAR(w.x, 0.5, 1e-12);
  EXPECT_NEAR(w.y, 1, 1e-12);
  // Stretched keeps the 2 x 2 field whatever the window's shape, so x becomes 1 / 1 = 1.
  ctx.camera.projection = Projection::Stretched;
  ASSERT_TRUE(convertPoint(ctx, Space::World, {1, 1, 0}, Space::LocalWindow, w));
  EXPECT_NEAR(w.x, 1, 1e-12);
}

TEST(Spaces, PixelSpacesNeedADriverAndSpaceNamesAreChecked) {
  SpaceContext ctx;
  Vec3 out;
  // Without a driver there is no pixel size to scale by, while window coordinates are still
  // defined.
  EXPECT_FALSE(convertPoint(ctx, Space::World, {0, 0, 0}, Space::LocalPixels, out));
  EXPECT_TRUE(convertPoint(ctx, Space::World, {0, 0, 0}, Space::OuterWindow, out));
  Space s;
  // Case and repeated blanks in a space name do not matter.
  EXPECT_TRUE(parseSpace("Local  Window", s));
  EXPECT_EQ(s, Space::LocalWindow);
  EXPECT_FALSE(parseSpace("screen", s));
  EXPECT_FALSE(parseSpace(nullptr, s));
  // A flat modelling matrix has no object space to go back to.
  ctx.objectToWorld = scaleMatrix(1, 0, 1);
  EXPECT_FALSE(convertPoint(ctx, Space::World, {0, 0, 0}, Space::Object, out));
}

#include "zelvar/zc.h"

TEST(CoordinateCalls, SubwindowAndKeyPathConversionsRoundTrip) {
  // The segment tree is shared by the whole process, so the test empties it before and after.
  ZC_Reset_System();
  ZC_KEY view = ZC_Open_Segment("/driver/image/view");
  ZC_Set_Camera_By_Volume("orthographic", -1, 1, -1, 1);
  ZC_KEY sub = ZC_Open_Segment("sub");
  ZC_Set_Window(0, 1, 0, 1);  // the upper right quarter
  ZC_Set_Camera_By_Volume("perspective", -2, 2, -2, 2);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_KEY part = ZC_Open_Segment("/lib/part");
  // Moves object x = -0.5 to world 0, the sub-window camera's target, which is why the part's
  // origin point below lands at 0.5 in the outer window.
  ZC_Translate_Object(0.5f, 0, 0);
  ZC_Close_Segment();
  ZC_Open_Segment("/driver/image/view/sub");
  ZC_KEY inc = ZC_Include_Segment("/lib/part");
  ZC_Close_Segment();

  // The sub-window's camera target lands at its centre, the middle of the upper right quarter.
  float target[3] = {0, 0, 0}, outer[3], px[3], back[3];
  ASSERT_TRUE(ZC_Compute_Coordinates("/driver/image/view/sub", "world", target, "outer window", outer));
  EXPECT_NEAR(outer[0], 0.5f, 1e-5);
  EXPECT_NEAR(outer[1], 0.5f, 1e-5);
  ASSERT_TRUE(ZC_Compute_Coordinates("/driver/image/view/sub", "world", target, "outer pixels", px));
  // Window x 0.5 is (0.5 + 1) / 2 = 0.75 of the way across pixels 0 to 639. Pixel y runs
  // downwards, so window y 0.5 gives (1 - 0.5) / 2 = 0.25 of 479.
  EXPECT_NEAR(px[0], 0.75f * 639, 1e-3);
  EXPECT_NEAR(px[1], 0.25f * 479, 1e-3);
  // Object space of the included part: its matrix counts, along the key path.
  ZC_KEY path[] = {part, inc, sub, view, -1};
  float origin[3] = {-0.5f, 0, 0}, win[3];
  ASSERT_TRUE(ZC_Compute_Coordinates_By_Path(5, path, "object", origin, "outer window", win));
  EXPECT_NEAR(win[0], 0.5f, 1e-5);
  ASSERT_TRUE(ZC_Compute_Coordinates_By_Path(5, path, "outer window", win, "object", back));
  EXPECT_NEAR(back[0], -0.5f, 1e-5);
  float m[16], q[3];
  ASSERT_TRUE(ZC_Compute_Transform_By_Path(5, path, "object", "outer pixels", m));
  ZC_Compute_Transformed_Points(1, origin, m, q);
  EXPECT_NEAR(q[0], 0.75f * 639, 1e-2);
  // A key that names nothing, or pixels without a driver: false, nothing written.
  ZC_KEY badPath[] = {424242, -1};
  // A marker value: still finding 7 after both refused calls shows that the output was left alone.
  back[0] = 7;
  EXPECT_FALSE(ZC_Compute_Coordinates_By_Path(2, badPath, "object", origin, "world", back));
  EXPECT_FALSE(ZC_Compute_Coordinates("/lib/part", "world", target, "local pixels", back));
  EXPECT_EQ(back[0], 7);
  ZC_Reset_System();
}
