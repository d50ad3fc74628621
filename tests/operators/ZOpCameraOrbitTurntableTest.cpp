// The turntable: drags turn about the up axis through the target or a Control-clicked centre, the
// wheel tilts ahead of the view's wheel zoom.
#include "operators/ZOpCameraOrbitTurntable.h"

#include <gtest/gtest.h>

#include <memory>

#include "ViewFixture.h"
#include "core/ZBaseView.h"
#include "utility/ZUtility.h"

namespace {

// Each test starts from a unit-sized scene and one operator that the fixture owns, although the
// view also holds it as its current operator. Input goes through the view with the mouse helpers,
// or straight to the operator where the return value matters. The expected camera is then computed
// separately by turnedAboutZ or a rotation matrix, and the undo depth and the message list are
// read as well.
class TurntableTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    ZC_Open_Segment_By_Key(view->GetModelKey());
    ZPoint a(-1, -1, -1), b(1, 1, 1);
    ZUtility::InsertBox(&a, &b);
    ZC_Close_Segment();
    // z up, looking along +y at the box.
    view->SetCamera(ZPoint(0, -6, 2), ZPoint(0, 0, 0), ZPoint(0, 0, 1), 3, 3, "perspective");
    op = std::make_unique<ZOpCameraOrbitTurntable>(view.get());
    view->SetCurrentOperator(op.get());
  }
  void TearDown() override {
    // The operator was built on the view, so it is released before the base fixture tears down.
    op.reset();
    OperatorTest::TearDown();
  }
  // p turned by degrees about the z axis through c, as the graphics system turns.
  static ZPoint turnedAboutZ(const ZPoint& p, const ZPoint& c, float degrees) {
    // The rotation matrix turns about the origin, so p is first taken relative to c and c is added
    // back afterwards. The coordinates pass as bare floats, which relies on x, y and z lying next
    // to each other in ZPoint.
    float r[16];
    ZC_Compute_Offaxis_Rotation(0, 0, 1, degrees, r);
    const ZPoint d = p - c;
    ZPoint out;
    ZC_Compute_Transformed_Points(1, &d.x, r, &out.x);
    return out + c;
  }
  static void expectNear(const ZPoint& a, const ZPoint& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
  }
  std::unique_ptr<ZOpCameraOrbitTurntable> op;
};

TEST_F(TurntableTest, DragTurnsAboutTheUpAxisThroughTheTarget) {
  const ZCamera before = camera();
  drag({{320, 240}, {352, 240}});  // +0.1 in window units
  // The turn is -250 degrees per window unit. The 32 pixels are 0.1 units, hence -25.
  const float degrees = -250 * (windowOf(352, 240).x - windowOf(320, 240).x);
  EXPECT_NEAR(-25, degrees, 0.05);
  const ZCamera after = camera();
  expectNear(turnedAboutZ(before.position, before.target, degrees), after.position);
  // Heights are zeroed because the eye sits 2 above the target: the angle between the full vectors
  // would be about 23.7 degrees, not 25.
  EXPECT_NEAR(-degrees, angleDegrees(ZPoint(before.position.x, before.position.y, 0),
                                     ZPoint(after.position.x, after.position.y, 0)), 1e-2);
  // Exact equality is meant: the target lies on the axis and must not pick up rounding from the
  // turn.
  EXPECT_TRUE(after.target == before.target);
  EXPECT_EQ(1, undoDepth());
  ASSERT_EQ(1u, sent("Z_SET_CAMERA").size());
  EXPECT_EQ('1', sent("Z_SET_CAMERA")[0].back());
  view->GetUndoManager()->Undo(1, false, true);
  EXPECT_TRUE(ZUtility::CamerasEqual(camera(), before));
}

TEST_F(TurntableTest, ControlClickOnTheBoxSetsTheCentre) {
  const ZPoint onBox(0.5f, -1, 0.3f);
  const ZPoint pixel = pixelOf(onBox);
  const ZCamera before = camera();
  // Adding 0.5 before the cast rounds to the nearest pixel. The picked point can therefore miss
  // onBox slightly in x, which has the looser tolerance, while y stays on the flat face at -1.
  press(int(pixel.x + 0.5f), int(pixel.y + 0.5f), kControl);
  release(int(pixel.x + 0.5f), int(pixel.y + 0.5f), kControl);
  EXPECT_TRUE(ZUtility::CamerasEqual(camera(), before));
  EXPECT_EQ(0, undoDepth());
  ASSERT_TRUE(op->GetCenterSet());
  const ZPoint centre = op->GetCenter();
  EXPECT_NEAR(-1, centre.y, 1e-3);
  EXPECT_NEAR(0.5f, centre.x, 0.02);

  // A click on empty space keeps it.
  press(5, 5, kControl);
  EXPECT_TRUE(op->GetCenter() == centre);

  const ZPoint shown = pixelOf(centre);
  drag({{320, 240}, {336, 240}, {360, 240}});
  const ZCamera after = camera();
  // Only the first and last points count: 40 pixels are 0.125 units, so -31.25 degrees, and the
  // stop at 336 must add nothing.
  const float degrees = -250 * (windowOf(360, 240).x - windowOf(320, 240).x);
  expectNear(turnedAboutZ(before.position, centre, degrees), after.position);
  // With a centre away from the target, the target has to swing round along with the eye.
  expectNear(turnedAboutZ(before.target, centre, degrees), after.target);
  const ZPoint still = pixelOf(centre);  // a turn about the centre leaves it where it shows
  EXPECT_NEAR(shown.x, still.x, 1);
  EXPECT_NEAR(shown.y, still.y, 1);

  op->UnSetCenter();
  const ZCamera unset = camera();
  drag({{320, 240}, {352, 240}});
  // Without a centre the axis runs through the target again, so the target stays exactly where it
  // was.
  EXPECT_TRUE(camera().target == unset.target);
}

TEST_F(TurntableTest, WheelTiltsBeforeTheViewZooms) {
  const ZCamera before = camera();
  wheel(320, 240, 120);
  const ZCamera after = camera();
  // An unchanged field shows that the operator took the notch before the view could zoom with it.
  EXPECT_EQ(before.field_width, after.field_width);  // no wheel zoom
  const ZPoint from = before.position - before.target, to = after.position - after.target;
  EXPECT_NEAR(12 * view->GetMouseWheelSensitivity(), angleDegrees(from, to), 1e-2);
  EXPECT_NEAR(length(from), length(to), 1e-3);
  // +12 degrees about the screen's horizontal axis: -x in this left-handed world.
  float r[16];
  ZC_Compute_Offaxis_Rotation(-1, 0, 0, 12 * view->GetMouseWheelSensitivity(), r);
  ZPoint expected;
  ZC_Compute_Transformed_Points(1, &from.x, r, &expected.x);
  expectNear(expected, to);
  EXPECT_EQ(0, undoDepth());
  EXPECT_TRUE(messages.empty());

  // Doubled sensitivity, the other way.
  view->SetMouseWheelSensitivity(2);
  ZEventInfo down(view.get());
  down.SetPoint(11, 320, 240, 0);
  down.SetMouseWheelDelta(-120);
  EXPECT_EQ(999, op->OnMouseWheel(down));
  // The angle is measured from the camera left by the first notch, so it covers this call alone:
  // 12 degrees times a sensitivity of 2.
  EXPECT_NEAR(24, angleDegrees(to, camera().position - camera().target), 1e-2);
}

TEST_F(TurntableTest, WheelDuringADragTurnsNothing) {
  press(320, 240);
  const ZCamera before = camera();
  wheel(320, 240, 120);
  ZEventInfo e(view.get());
  e.SetPoint(11, 320, 240, kLeft);
  e.SetMouseWheelDelta(120);
  // The operator still answers 999 while a button is down, so the notch counts as handled although
  // nothing turns.
  EXPECT_EQ(999, op->OnMouseWheel(e));
  EXPECT_TRUE(ZUtility::CamerasEqual(camera(), before));
  release(320, 240);
  EXPECT_EQ(0, undoDepth());  // a click
  EXPECT_TRUE(messages.empty());
}

TEST_F(TurntableTest, RegistersAheadOfTheView) {
  EXPECT_EQ(10010, op->GetRequestedPriority());
  // Clone hands over a new operator that the caller must delete. It has to ask for the same
  // priority as its source.
  std::unique_ptr<ZBaseOperator> clone(op->Clone());
  EXPECT_STREQ("ZOpCameraOrbitTurntable", clone->GetName());
  EXPECT_EQ(10010, clone->GetRequestedPriority());
  EXPECT_FALSE(op->GetLightFollowsCamera());
}

}  // namespace
