// The orbit, relative orbit, pan, zoom and manipulate operators driven through the view as a host
// drives them: one undo step and one message per drag, none per click.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ViewFixture.h"
#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "operators/ZOpCameraManipulate.h"
#include "operators/ZOpCameraOrbit.h"
#include "operators/ZOpCameraOrbitTurntable.h"
#include "operators/ZOpCameraPan.h"
#include "operators/ZOpCameraRelativeOrbit.h"
#include "operators/ZOpCameraZoom.h"
#include "operators/ZOpCameraZoomBox.h"
#include "support/RecordingErrorHandler.h"
#include "utility/ZUtility.h"

namespace {

class CameraOperatorTest : public zvtest::OperatorTest {
 protected:
  // The box reaches from -1 to 1 on each axis, around the origin that most of these cameras look
  // at.
  void addBox() {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZPoint a(-1, -1, -1), b(1, 1, 1);
    ZUtility::InsertBox(&a, &b);
    ZC_Close_Segment();
  }
  // Counts what is drawn in the view's bounding-box segment; 0 means that no box is shown.
  int boxGeometry() {
    ZC_Open_Segment_By_Key(view->GetBBoxGeometryKey());
    const int n = ZC_Show_Existence("geometry");
    ZC_Close_Segment();
    return n;
  }
};

TEST_F(CameraOperatorTest, OrbitClickIsNoCameraChange) {
  ZOpCameraOrbit orbit(view.get());
  view->SetCurrentOperator(&orbit);
  drag({{320, 240}, {400, 260}});  // an earlier camera move
  // The drag above leaves a last camera behind that a careless click could send again. Its undo
  // step and messages are dropped here, so the counts below belong to the clicks alone.
  view->GetUndoManager()->Flush();
  messages.clear();
  for (int i = 0; i < 2; ++i) {
    press(300, 200);
    ZEventInfo release(view.get());
    release.SetPoint(2, 300, 200, 0);
    // The release goes straight to the operator, not through the view, so that its return value
    // can be seen: 1 for a click without movement.
    EXPECT_EQ(1, orbit.OnLButtonUp(release));
    EXPECT_TRUE(orbit.GetSingleClick());
  }
  EXPECT_EQ(0, undoDepth());
  EXPECT_TRUE(messages.empty());
  // The operator is a local variable, so the view must let go of it before it is destroyed.
  view->SetCurrentOperator(nullptr);
}

TEST_F(CameraOperatorTest, OrbitDragIsOneUndoStepAndOneMessage) {
  ZOpCameraOrbit orbit(view.get());
  view->SetCurrentOperator(&orbit);
  const ZCamera before = camera();
  drag({{320, 240}, {360, 250}, {420, 270}});
  EXPECT_FALSE(orbit.GetSingleClick());
  EXPECT_EQ(1, undoDepth());
  // Several moves lead to one message, just as they lead to one undo step.
  ASSERT_EQ(1u, sent("Z_SET_CAMERA").size());
  EXPECT_EQ('1', sent("Z_SET_CAMERA")[0].back());
  view->GetUndoManager()->Undo(1, false, true);
  EXPECT_TRUE(sameCamera(before, camera()));
  view->SetCurrentOperator(nullptr);
}

// The operator draws each step itself; the host's update after it shows the same turned picture.
TEST_F(CameraOperatorTest, EachOrbitStepAndTheHostsUpdateAfterItShowTheTurnedCamera) {
  addBox();
  view->Update();
  // Copies the pixels, since the next update may draw over the window's own buffer. Without a
  // buffer the result is empty, and the first comparison for a changed picture then fails.
  auto shown = [&] {
    const unsigned char* px = ZCX_Window_Pixels(&window);
    return px ? std::vector<unsigned char>(px, px + size_t(kWidth) * kHeight * 4) : std::vector<unsigned char>();
  };
  ZOpCameraOrbit orbit(view.get());
  view->SetCurrentOperator(&orbit);
  press(320, 240);
  std::vector<unsigned char> last = shown();
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    move(320 + 30 * step, 240 + 10 * step, kLeft);
    const std::vector<unsigned char> turned = shown();
    EXPECT_NE(turned, last);
    // The step has already drawn its picture. A plain update must not change it, and neither must
    // a forced redraw of everything, which would bring out a camera that was drawn but not stored.
    view->Update();
    EXPECT_EQ(shown(), turned);
    ZC_Control_Update_By_Key(view->GetViewKey(), "redraw everything");
    view->Update();
    EXPECT_EQ(shown(), turned);
    last = turned;
  }
  release(410, 270);
  view->SetCurrentOperator(nullptr);
}

TEST_F(CameraOperatorTest, OrbitDragMovesTheFrontToTheRightInBothHandednesses) {
  for (int handedness : {0, 1}) {
    SCOPED_TRACE(handedness ? "right-handed" : "left-handed");
    view->SetHandedness(handedness, false);
    // Set again in each pass, so both handednesses start from the same camera.
    view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, "perspective");
    ZOpCameraOrbit orbit(view.get());
    view->SetCurrentOperator(&orbit);
    const ZPoint front(0, 0, 1);  // between the target and the camera
    const ZPoint from = pixelOf(front);
    drag({{320, 240}, {340, 240}, {360, 240}});
    const ZPoint to = pixelOf(front);
    // A drag of 40 pixels to the right must carry the near point right by more than 5 pixels and
    // keep it on its row. A turn with the wrong sign in one handedness would carry it left.
    EXPECT_GT(to.x, from.x + 5);
    EXPECT_NEAR(from.y, to.y, 1);
    view->SetCurrentOperator(nullptr);
  }
}

TEST_F(CameraOperatorTest, OrbitShowsTheBoundingBoxOnlyDuringTheDrag) {
  addBox();
  ZOpCameraOrbit orbit(view.get());
  orbit.SetSceneBoundingBoxVis(true);
  view->SetCurrentOperator(&orbit);
  press(320, 240);
  // The box is there from the press on, before any movement.
  EXPECT_GT(boxGeometry(), 0);
  move(340, 250, kLeft);
  EXPECT_GT(boxGeometry(), 0);
  release(340, 250);
  EXPECT_EQ(0, boxGeometry());
  view->SetCurrentOperator(nullptr);
}

TEST_F(CameraOperatorTest, RelativeOrbitKeepsThePickedPointAtItsPixel) {
  addBox();
  view->SetCamera(ZPoint(2, 3, 6), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
  ZOpCameraRelativeOrbit orbit(view.get());
  view->SetCurrentOperator(&orbit);
  press(350, 220);
  // The press picks the centre from the scene. Projected back, it must fall on the pressed pixel,
  // or the turn would be about some other point.
  const ZPoint centre = orbit.GetCenter();
  const ZPoint pressed = pixelOf(centre);
  EXPECT_NEAR(350, pressed.x, 1);
  EXPECT_NEAR(220, pressed.y, 1);
  const ZCamera before = camera();
  for (int step = 1; step <= 4; ++step) {
    move(350 + 20 * step, 220 + 7 * step, kLeft);
    // Position, target and up vector turn together about the centre, so the centre keeps its place
    // relative to the camera and therefore its pixel.
    const ZPoint shown = pixelOf(centre);
    EXPECT_NEAR(pressed.x, shown.x, 1) << step;
    EXPECT_NEAR(pressed.y, shown.y, 1) << step;
  }
  release(430, 248);
  // A camera that never moved would pass the pixel checks above, so the change is checked on its
  // own.
  EXPECT_FALSE(ZUtility::CamerasEqual(camera(), before));
  EXPECT_EQ(1, undoDepth());
  view->SetCurrentOperator(nullptr);
}

TEST_F(CameraOperatorTest, OrthographicZoomScalesTheFieldUpToTheLimit) {
  const struct {
    float dy, factor;
  } cases[] = {{0.5f, 0.5f}, {0.99f, 0.01f}, {-1, 2}};
  // The factor is 1 - dy, so a field of 2 becomes 1, 0.02 and 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dy);
    view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, "orthographic");
    // Far below the smallest field here, 0.02, so the limit plays no part in these cases.
    view->SetZoomLimit(1e-6f);
    ZOpCameraZoom zoom(view.get());
    // The downward drag starts at 0.5 and ends at -0.5, which keeps both ends well inside the
    // window.
    const float y0 = c.dy < 0 ? 0.5f : 0;
    ZEventInfo p = at(1, 0, y0, kLeft), m = at(10, 0, y0 + c.dy, kLeft);
    zoom.OnLButtonDown(p);
    zoom.OnLButtonDownAndMove(m);
    EXPECT_NEAR(2 * c.factor, camera().field_width, 1e-5);
    EXPECT_NEAR(2 * c.factor, camera().field_height, 1e-5);
  }
  // At the limit zooming in is refused, zooming out still works.
  view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, "orthographic");
  // The field is exactly 2 wide, so the camera already stands at the limit.
  view->SetZoomLimit(2);
  ZOpCameraZoom zoom(view.get());
  view->SetCurrentOperator(&zoom);
  const ZCamera before = camera();
  // Pixel rows count downwards: going from 240 to 120 is a drag upwards and would zoom in, while
  // 360 below zooms out.
  drag({{320, 240}, {320, 120}});
  EXPECT_TRUE(sameCamera(before, camera()));
  drag({{320, 240}, {320, 360}});
  const float dy = windowOf(320, 360).y - windowOf(320, 240).y;  // about -0.5
  // With dy at about -0.5 the factor is 1.5: the field grows to about 3, and the distance, which
  // is scaled along with it, to about 7.5.
  EXPECT_NEAR(2 * (1 - dy), camera().field_width, 1e-5);
  EXPECT_NEAR(5 * (1 - dy), length(camera().position - camera().target), 1e-4);
  view->SetCurrentOperator(nullptr);
}

TEST_F(CameraOperatorTest, PanAndZoomClicksSendNothingAndRecordNothing) {
  ZOpCameraPan pan(view.get());
  ZOpCameraZoom zoom(view.get());
  for (ZBaseOperator* op : {static_cast<ZBaseOperator*>(&pan), static_cast<ZBaseOperator*>(&zoom)}) {
    SCOPED_TRACE(op->GetName());
    view->SetCurrentOperator(op);
    drag({{320, 240}, {360, 280}});  // a move first, so that a click could repeat its camera
    // From here on only the click can add an undo step or a message.
    view->GetUndoManager()->Flush();
    messages.clear();
    press(300, 200);
    release(300, 200);
    EXPECT_EQ(0, undoDepth());
    EXPECT_TRUE(messages.empty());
    drag({{320, 240}, {330, 260}, {340, 200}});
    EXPECT_EQ(1, undoDepth());
    EXPECT_EQ(1u, sent("Z_SET_CAMERA").size());
    view->SetCurrentOperator(nullptr);
  }
}

TEST_F(CameraOperatorTest, ADragRightAfterAClickLeavesTheNextClickSingle) {
  auto* selection = new zvtest::CountingSelection(view.get());
  view->SetSelection(selection);
  auto op = std::make_unique<ZOpCameraManipulate>(view.get(), 0, 1, nullptr, nullptr, nullptr, nullptr, true);
  view->SetCurrentOperator(op.get());
  tick(0.05);
  press(100, 100);
  release(100, 100);
  tick(0.05);
  drag({{100, 100}, {140, 120}, {180, 130}});  // begun within 0.2 s of the click
  // Far longer than the double-click time, so only a click still remembered from before the drag
  // could pair up with the next one.
  tick(1.0);
  // Drops messages from the first click and the drag, so the count below is about the last click
  // alone.
  messages.clear();
  press(100, 100);
  release(100, 100);
  tick(0.3);
  EXPECT_EQ(1u, sent("Z_DESELECT_ALL").size());  // a single click, not the second half of a double
  op.reset();
  view->SetSelection(nullptr);
  delete selection;
}

TEST_F(CameraOperatorTest, PressesWaitWhileAnAnimationMovesTheCamera) {
  ZBhvBehaviorManager* manager = model->GetBhvBehaviorManager();
  // Makers rather than operators, because each case below needs a fresh one that carries no state
  // from the case before.
  const std::function<ZBaseOperator*()> makers[] = {
      [&] { return new ZOpCameraOrbit(view.get()); },       [&] { return new ZOpCameraOrbitTurntable(view.get()); },
      [&] { return new ZOpCameraPan(view.get()); },         [&] { return new ZOpCameraZoom(view.get()); },
      [&] { return new ZOpCameraManipulate(view.get()); }, [&] { return new ZOpCameraRelativeOrbit(view.get()); },
  };
  // Started, or for the manipulate operator waiting for the first drag step.
  auto engaged = [](ZBaseOperator* op) {
    // A press only arms the manipulate operator; its sub-operator starts with the first move, so
    // OperatorStarted would still be false here.
    if (auto* m = dynamic_cast<ZOpCameraManipulate*>(op)) return m->GetLButtonDown();
    return op->OperatorStarted();
  };
  for (const auto& make : makers) {
    std::unique_ptr<ZBaseOperator> op(make());
    SCOPED_TRACE(op->GetName());
    // Only both conditions together block a press: an animation is playing and it has updated the
    // camera.
    const struct {
      bool playing, cameraUpdated, blocked;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
      // Clears what the previous row set. The second row would otherwise still see the camera
      // update of the first and be blocked.
      manager->Stop();
      if (c.playing) manager->Play();
      if (c.cameraUpdated) manager->CameraUpdated();
      std::unique_ptr<ZBaseOperator> fresh(make());
      const ZCamera before = camera();
      ZEventInfo p = at(1, 0.1f, 0.1f, kLeft), m = at(10, 0.3f, 0.2f, kLeft);
      EXPECT_EQ(0, fresh->OnLButtonDown(p));
      EXPECT_EQ(!c.blocked, engaged(fresh.get())) << c.playing << c.cameraUpdated;
      if (c.blocked) {
        // A move after a refused press must find nothing to continue.
        fresh->OnMouseMove(m);
        EXPECT_TRUE(sameCamera(before, camera()));
      }
    }
    manager->Stop();
  }
}

TEST_F(CameraOperatorTest, DegenerateCamerasStayFinite) {
  addBox();
  const struct {
    const char* name;
    ZPoint position, target, up;
    float width;
  } cameras[] = {
      {"position on the target", ZPoint(0, 0, 0), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2},
      {"no field", ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 0},
      {"up along the line of sight", ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 0, 1), 2},
  };
  const std::function<ZBaseOperator*()> makers[] = {
      [&] { return new ZOpCameraOrbit(view.get()); },  [&] { return new ZOpCameraRelativeOrbit(view.get()); },
      [&] { return new ZOpCameraOrbitTurntable(view.get()); }, [&] { return new ZOpCameraPan(view.get()); },
      [&] { return new ZOpCameraZoom(view.get()); },   [&] { return new ZOpCameraZoomBox(view.get()); },
      [&] { return new ZOpCameraManipulate(view.get()); },
  };
  zvtest::RecordingErrorHandler errors;  // refused cameras are reported, not fatal
  for (const auto& c : cameras) {
    for (const auto& make : makers) {
      std::unique_ptr<ZBaseOperator> op(make());
      SCOPED_TRACE(std::string(c.name) + " / " + op->GetName());
      ZC_Open_Segment_By_Key(view->GetSceneKey());
      // Written straight into the scene segment, so the operators meet the degenerate values as
      // they are stored.
      ZC_Set_Camera(&c.position.x, &c.target.x, &c.up.x, c.width, c.width, "perspective");
      ZC_Close_Segment();
      view->SetCurrentOperator(op.get());
      // The drag, the wheel and the double click run one after another on the same camera, so a
      // bad value from one step would be carried into the next.
      drag({{320, 240}, {360, 200}, {200, 400}});
      wheel(300, 200, 120);
      dblclk(330, 250);
      release(330, 250);
      const ZCamera now = camera();
      // Checks all eleven numbers of the camera, since a division by a zero distance or field may
      // show up in only one of them.
      for (float f : {now.position.x, now.position.y, now.position.z, now.target.x, now.target.y, now.target.z,
                      now.up_vector.x, now.up_vector.y, now.up_vector.z, now.field_width, now.field_height})
        EXPECT_TRUE(std::isfinite(f));
      view->SetCurrentOperator(nullptr);
    }
  }
}

}  // namespace
