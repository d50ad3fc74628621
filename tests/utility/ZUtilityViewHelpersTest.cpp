// Helpers that work through a view's window and camera, the include unwinding of picks, and the
// 16-bit extension of file names.
#include <gtest/gtest.h>

#include <memory>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "support/WindowViewTest.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

void ExpectNear(const ZPoint& a, const ZPoint& b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A view of 400 x 200 pixels looking down -z from z = 10 onto the origin, orthographic.
class ZUtilityView : public zvtest::WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    const float pos[] = {0, 0, 10}, tgt[] = {0, 0, 0}, up[] = {0, 1, 0};
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Set_Camera(pos, tgt, up, 8, 4, "orthographic");
    ZC_Close_Segment();
  }
  ZPoint Target() {
    ZPoint t;
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Show_Camera_Target(&t.x);
    ZC_Close_Segment();
    return t;
  }
};

TEST_F(ZUtilityView, ReadjustTargetMovesTheTargetToTheDepthOfTheCentralGeometry) {
  ZUtility::ReadjustTarget(view.get());  // nothing to hit: the target stays
  ExpectNear(ZPoint(0, 0, 0), Target());

  ZC_Open_Segment_By_Key(model->GetModelKey());
  const float square[] = {-1, -1, 3, 1, -1, 3, 1, 1, 3, -1, 1, 3};
  ZC_Insert_Polygon(4, square);
  ZC_Close_Segment();
  ZUtility::ReadjustTarget(view.get());
  ExpectNear(ZPoint(0, 0, 3), Target());
}

TEST_F(ZUtilityView, WindowPixelConversions) {
  ZPoint corner(0, 0, 0);
  ZUtility::ConvertLocalPixelsToLocalWindow(view.get(), &corner);  // in place
  EXPECT_NEAR(-1, corner.x, 0.01f);
  EXPECT_NEAR(1, corner.y, 0.01f);
  const ZPoint middle(200, 100, 0);
  ZPoint out;
  ZUtility::ConvertLocalPixelsToLocalWindow(view.get(), &middle, &out);
  EXPECT_NEAR(0, out.x, 0.01f);
  EXPECT_NEAR(0, out.y, 0.01f);
  EXPECT_FLOAT_EQ(200, middle.x);

  // An image of 100 x 50 pixels touching the lower or upper right corner: its centre lies half an
  // image in from the corner.
  const struct {
    ZWindowCorner corner;
    float x, y;
  } cases[] = {{ZWindowCornerLowerRight, 0.75f, -0.75f}, {ZWindowCornerUpperRight, 0.75f, 0.75f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corner);
    float x = 9, y = 9;
    ZUtility::CalculateCornerImagePosition(view.get(), 100, 50, c.corner, &x, &y);
    EXPECT_NEAR(c.x, x, 0.01f);
    EXPECT_NEAR(c.y, y, 0.01f);
    // the corner's number places the image alike
    float nx = 9, ny = 9;
    ZUtility::CalculateCornerImagePosition(view.get(), 100, 50, static_cast<int>(c.corner), &nx, &ny);
    EXPECT_EQ(x, nx);
    EXPECT_EQ(y, ny);
  }
}

TEST_F(ZUtilityView, AdjustPositionToPlaneTakesTheReferenceDepth) {
  ZPoint point(1, 0.5f, -4);
  ZUtility::AdjustPositionToPlane(view.get(), point, ZPoint(-2, 1, 2));
  ExpectNear(ZPoint(1, 0.5f, 2), point);

  ZC_Open_Segment_By_Key(view->GetSceneKey());
  const float pos[] = {0, 0, 10}, tgt[] = {0, 0, 0}, up[] = {0, 1, 0};
  ZC_Set_Camera(pos, tgt, up, 8, 4, "perspective");
  ZC_Close_Segment();
  // Under perspective the point slides along its line of sight.
  point = ZPoint(1, 0, 0);
  ZUtility::AdjustPositionToPlane(view.get(), point, ZPoint(0, 0, 5));
  ExpectNear(ZPoint(0.5f, 0, 5), point);
}

// The camera's own arithmetic against the graphics system's round trip through projection space.
TEST_F(ZUtilityView, AdjustPositionToPlaneAgreesWithTheProjectionSpace) {
  const struct {
    const char* projection;
    ZPoint position, target, up, point, reference;
  } cases[] = {
      {"perspective", {3, 4, 10}, {0, 1, -2}, {0, 1, 0}, {1, -2, 0.5f}, {2, 2, -5}},
      {"p", {-6, 2, 1}, {0, 0, 0}, {0, 0, 1}, {1, 1, 1}, {-1, 3, 2}},
      {"perspective", {0, 0, 10}, {0, 0, 0}, {0, 1, 0}, {1, 2, 12}, {0, 0, 4}},  // behind the eye
      {"orthographic", {5, 5, 5}, {0, 0, 0}, {0, 0, 1}, {1, -1, 0}, {3, 3, 2}},
      {"stretched", {0, 10, 0}, {0, 0, 0}, {0, 0, 1}, {2, 7, 1}, {0, -3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.projection);
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Set_Camera(&c.position.x, &c.target.x, &c.up.x, 4, 4, c.projection);
    ZPoint p, r, expected;
    ZC_Compute_Coordinates(".", "world", &c.point.x, "projection", &p.x);
    ZC_Compute_Coordinates(".", "world", &c.reference.x, "projection", &r.x);
    p.z = r.z;
    ZC_Compute_Coordinates(".", "projection", &p.x, "world", &expected.x);
    ZC_Close_Segment();
    ZPoint point = c.point;
    ZUtility::AdjustPositionToPlane(view.get(), point, c.reference);
    ExpectNear(expected, point, 1e-3f);
  }
}

TEST_F(ZUtilityView, CentroidIsTheWorldCentreOfTheSegment) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long part = ZC_Open_Segment("part");
  ZC_Translate_Object(10, 0, 0);
  ZC_Insert_Line(0, 0, 0, 2, 4, 6);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ExpectNear(ZPoint(11, 2, 3), ZUtility::GetCentroid(part));
}

TEST(ZUtilityUnwind, PickThroughAnIncludeEndsAtTheSegmentHoldingTheItem) {
  ZC_Reset_System();
  ZC_Open_Segment("/lib/part/sub");
  const long line = ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  const long part = ZC_Create_Segment("/lib/part");
  const long sub = ZC_Create_Segment("/lib/part/sub");
  ZC_Open_Segment("/scene");
  const long include = ZC_Include_Segment("/lib/part");
  ZC_Close_Segment();
  const long scene = ZC_Create_Segment("/scene");

  const long picked[] = {line, sub, part, include, scene};
  long key = -1;
  EXPECT_EQ(sub, ZUtility::UnwindIncludes(key, picked, 5));
  EXPECT_EQ(sub, key);
  const long segmentPick[] = {sub, part, include, scene};
  EXPECT_EQ(sub, ZUtility::UnwindIncludes(key, segmentPick, 4));
  // Without an include the pick is the answer.
  const long direct[] = {line, sub, part};
  EXPECT_EQ(line, ZUtility::UnwindIncludes(key, direct, 3));
  ZC_Reset_System();
}

TEST(ZUtilityTexts, SixteenBitExtensionsFollowTheWideForm) {
  const unsigned short model[] = {'M', 'o', 'd', 'e', 'l', '.', 'Z', 'S', 'F', 0};
  const unsigned short readme[] = {'R', 'E', 'A', 'D', 'M', 'E', 0};
  // "a." followed by x and a character beyond 16 bits (two units).
  const unsigned short wide[] = {'a', '.', 'x', 0xD83D, 0xDE00, 0};
  unsigned short out[16];
  EXPECT_EQ(3, ZUtility::FindFileNameExtension(model, out, 16));
  EXPECT_EQ((std::basic_string<unsigned short>{'z', 's', 'f'}), out);
  EXPECT_EQ(6, ZUtility::FindFileNameExtension(readme, out, -1));
  EXPECT_EQ((std::basic_string<unsigned short>(readme)), out);
  EXPECT_EQ(3, ZUtility::FindFileNameExtension(wide, out, 16));
  // Room for two units: the pair is not split.
  EXPECT_EQ(1, ZUtility::FindFileNameExtension(wide, out, 3));
  EXPECT_EQ((std::basic_string<unsigned short>{'x'}), out);
  EXPECT_EQ(0, ZUtility::FindFileNameExtension(static_cast<const unsigned short*>(nullptr), out, 16));
  EXPECT_EQ(0, out[0]);
}

}  // namespace
