// The zoom box: a dragged rectangle over a shell zooms onto it in one undo step and one message; a
// click, a right click after a box and empty space change nothing.
#include "operators/ZOpCameraZoomBox.h"

#include <gtest/gtest.h>

#include <memory>

#include "ViewFixture.h"
#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "utility/ZUtility.h"

namespace {

// Drags boxes over a square in the plane z = 0, which is also the camera's target plane, so
// onPlane can say beforehand which world point and width a box should give. Some tests send pixels
// through the view; others call the operator directly with window coordinates to read its return
// codes. Nearly every test then compares camera, undo depth and messages, because a refused zoom
// must leave all three alone.
class ZoomBoxTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    insertSquare();
    view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
    // Without a transition the new camera is in place as soon as the release returns, so the tests
    // can read it at once.
    view->SetSmoothTransition(false);
    op = std::make_unique<ZOpCameraZoomBox>(view.get());
    view->SetCurrentOperator(op.get());
  }
  void TearDown() override {
    op.reset();
    OperatorTest::TearDown();
  }
  // The scene's own heuristics and selectability texts, "-" for none.
  std::string sceneSettings() {
    // A dash marks a setting the segment does not hold itself, so a setting that was added or
    // removed changes the text as much as one that was altered.
    char h[4096] = "-", s[4096] = "-";
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    if (ZC_Show_Existence("heuristics") > 0) ZC_Show_Heuristics(h);
    if (ZC_Show_Existence("selectability") > 0) ZC_Show_Selectability(s);
    ZC_Close_Segment();
    return std::string(h) + " | " + s;
  }
  // The world point of a pixel on the plane z = 0 (the target plane of this camera).
  ZPoint onPlane(int x, int y) {
    ZEventInfo e(view.get());
    e.SetPoint(10, x, y, 0);
    return e.GetMouseWorldPos();
  }
  std::unique_ptr<ZOpCameraZoomBox> op;
};

TEST_F(ZoomBoxTest, BoxOverTheShellLooksAtItsCentreAndFitsTheField) {
  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth" : "direct");
    view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
    // The second pass counts undo steps and messages from zero again.
    view->GetUndoManager()->Flush();
    messages.clear();
    view->SetSmoothTransition(smooth);
    clockStep() = smooth ? 0.05 : 0;  // the transition runs on the test clock
    const ZCamera before = camera();
    // The box runs from (320, 240) to (448, 160), so its middle is (384, 200). Centre and width
    // are taken before the drag, because the zoom changes which world point a pixel shows.
    const ZPoint centre = onPlane(384, 200);
    // The box is 128 pixels wide and 80 high; its width, measured on the target plane, is what the
    // new field must equal.
    const float width = length(onPlane(448, 200) - onPlane(320, 200));
    drag({{320, 240}, {400, 200}, {448, 160}});
    clockStep() = 0;
    const ZCamera after = camera();
    EXPECT_NEAR(centre.x, after.target.x, 1e-3);
    EXPECT_NEAR(centre.y, after.target.y, 1e-3);
    EXPECT_NEAR(0, after.target.z, 1e-3);
    const ZPoint shown = pixelOf(after.target);
    EXPECT_NEAR(320, shown.x, 1);
    EXPECT_NEAR(240, shown.y, 1);
    EXPECT_NEAR(width, after.field_width, 1e-3);
    EXPECT_EQ(1, undoDepth());
    ASSERT_EQ(1u, sent("Z_SET_CAMERA").size());
    // The last character of the message follows the smooth setting.
    EXPECT_EQ(smooth ? '1' : '0', sent("Z_SET_CAMERA")[0].back());
    view->GetUndoManager()->Undo(1, false, true);
    EXPECT_TRUE(ZUtility::CamerasEqual(camera(), before));
  }
}

TEST_F(ZoomBoxTest, EmptySpaceKeepsTheCameraAndTheSceneSettings) {
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  // The scene gets settings of its own, so that a zoom which changed them for its selection and
  // did not restore them would be noticed.
  ZC_Set_Heuristics("related selection limit = 5");
  ZC_Set_Selectability("markers=off");
  ZC_Close_Segment();
  const std::string settings = sceneSettings();
  const ZCamera before = camera();
  ZEventInfo p = at(1, 0.8f, 0.8f, kLeft), m = at(10, 0.95f, 0.95f, kLeft), r = at(2, 0.95f, 0.95f, 0);
  op->OnLButtonDown(p);
  op->OnLButtonDownAndMove(m);
  // A box that finds nothing returns 3, whereas the box without height and the release during an
  // animation return 0.
  EXPECT_EQ(3, op->OnLButtonUp(r));
  EXPECT_TRUE(sameCamera(camera(), before));
  EXPECT_EQ(settings, sceneSettings());
  EXPECT_EQ(0, undoDepth());
  EXPECT_TRUE(messages.empty());
}

TEST_F(ZoomBoxTest, ClicksAfterABoxChangeNothing) {
  drag({{320, 240}, {400, 200}, {448, 160}});
  const ZCamera zoomed = camera();
  // Drops the message of the box itself; its undo step stays, which is why the depth below is 1
  // and not 0.
  messages.clear();
  // A right click: its release reaches the zoom through the rectangle's right release.
  press(200, 100, 0, Right);
  release(200, 100, 0, Right);
  // A left click.
  press(100, 300);
  release(100, 300);
  // The clicks must not zoom again with the rectangle left from the earlier drag.
  EXPECT_TRUE(ZUtility::CamerasEqual(camera(), zoomed));
  EXPECT_EQ(1, undoDepth());
  EXPECT_TRUE(messages.empty());
  ZEventInfo r = at(2, 0.3f, 0.3f, 0);
  EXPECT_EQ(1, op->OnRButtonUp(r));
}

TEST_F(ZoomBoxTest, RightReleaseEndsALeftBox) {
  const ZCamera before = camera();
  press(320, 240);
  move(448, 160, kLeft);
  // The button released differs from the one that began the box, yet the zoom must still happen,
  // with its one undo step.
  release(448, 160, 0, Right);
  EXPECT_FALSE(ZUtility::CamerasEqual(camera(), before));
  EXPECT_EQ(1, undoDepth());
}

TEST_F(ZoomBoxTest, TinyBoxesAndAnimationsZoomNothing) {
  const ZCamera before = camera();
  ZEventInfo p = at(1, 0.1f, 0.1f, kLeft), m = at(10, 0.4f, 0.1f, kLeft), r = at(2, 0.4f, 0.1f, 0);
  op->OnLButtonDown(p);
  op->OnLButtonDownAndMove(m);
  // Press and release share y = 0.1, so the box is 0.3 wide but has no height to zoom onto.
  EXPECT_EQ(0, op->OnLButtonUp(r));  // no height
  ZBhvBehaviorManager* manager = model->GetBhvBehaviorManager();
  manager->Play();
  // The second release arrives while the behavior manager is playing and has been told of a camera
  // update; the operator must then leave the camera alone.
  manager->CameraUpdated();
  ZEventInfo r2 = at(2, 0.5f, 0.5f, 0);
  op->OnLButtonDown(p);
  EXPECT_EQ(0, op->OnLButtonUp(r2));
  manager->Stop();
  EXPECT_TRUE(ZUtility::CamerasEqual(camera(), before));
  ZC_Open_Segment_By_Key(view->GetWindowspaceKey());
  // The search covers the segments below as well: a refused zoom must still remove the rectangle
  // it drew in window space.
  EXPECT_EQ(0, ZC_QShow_Existence("...", "geometry"));
  ZC_Close_Segment();
}

TEST_F(ZoomBoxTest, DoubleClickRetargetsWithoutAnUndoStep) {
  const ZCamera before = camera();
  // Taken before the double click, since the new target changes what this pixel shows.
  const ZPoint there = onPlane(400, 300);
  ZEventInfo d(view.get());
  d.SetPoint(3, 400, 300, kLeft);
  EXPECT_EQ(1, op->OnLButtonDblClk(d));
  // Only the target moves, so the camera swings towards the point instead of sliding over to it.
  EXPECT_TRUE(camera().position == before.position);
  EXPECT_NEAR(there.x, camera().target.x, 1e-3);
  EXPECT_NEAR(there.y, camera().target.y, 1e-3);
  // The peer is told of the new camera, but there is no step to undo.
  EXPECT_EQ(0, undoDepth());
  ASSERT_EQ(1u, sent("Z_SET_CAMERA").size());
  EXPECT_EQ('0', sent("Z_SET_CAMERA")[0].back());
}

}  // namespace
