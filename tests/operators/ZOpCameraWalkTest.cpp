// The walk operator: sizes from the scene, mouse and keyboard steps on the test clock, walls, floors,
// stairs and ledges, the undo steps of a walk, and an operator that outlives its view.
#include "operators/ZOpCameraWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ViewFixture.h"
#include "core/ZTManager.h"
#include "core/ZUndoManager.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

const unsigned kLeftShift = 0x800;

class WalkTest : public zvtest::OperatorTest {
 protected:
  void TearDown() override {
    walk.reset();
    zvtest::OperatorTest::TearDown();
  }

  void box(ZPoint low, ZPoint high) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZUtility::InsertBox(&low, &high);
    ZC_Close_Segment();
  }
  void place(ZPoint position, ZPoint target) {
    view->SetCamera(position, target, ZPoint(0, 1, 0), 2, 2, "perspective");
  }
  // A walk operator on the view as its current operator (the view deletes it).
  ZOpCameraWalk* start() {
    auto* op = new ZOpCameraWalk(view.get());
    view->SetCurrentOperator(op);
    return op;
  }
  // n steps 0.01 s apart, as the timer makes them.
  static void steps(ZOpCameraWalk* op, int n) {
    for (int i = 0; i < n; ++i) {
      clock() += 0.01;
      op->OnWalk(0, 0);
    }
  }
  // A left press at the window centre and a drag to (x, y) in window units, straight to the operator.
  void joystick(ZOpCameraWalk* op, float x, float y) {
    ZEventInfo down = at(1, 0, 0, kLeft);
    op->OnLButtonDown(down);
    ZEventInfo drag = at(10, x, y, kLeft);
    op->OnLButtonDownAndMove(drag);
  }
  void endJoystick(ZOpCameraWalk* op) {
    ZEventInfo up = at(2, 0, 0, 0);
    op->OnLButtonUp(up);
  }
  int shellsInTempbox(int* points = nullptr, int* faceLength = nullptr) {
    int count = 0;
    long key = -1;
    char type[64];
    ZC_Begin_Contents_Search("/tempbox", "shells");
    while (ZC_Find_Contents(type, &key)) {
      ++count;
      int p = 0, f = 0;
      ZC_Show_Shell_Size(key, &p, &f);
      if (points) *points = p;
      if (faceLength) *faceLength = f;
    }
    ZC_End_Contents_Search();
    return count;
  }
  static bool finite(const ZCamera& c) {
    return std::isfinite(c.position.x) && std::isfinite(c.position.y) && std::isfinite(c.position.z) &&
           std::isfinite(c.target.x) && std::isfinite(c.target.y) && std::isfinite(c.target.z);
  }

  std::unique_ptr<ZOpCameraWalk> walk;  // one the test keeps itself
};

TEST_F(WalkTest, SizesFollowTheLargestSideOfTheScene) {
  box(ZPoint(0, 0, 0), ZPoint(100, 20, 5));
  ZOpCameraWalk* op = start();
  EXPECT_FLOAT_EQ(100, op->GetSceneExtent());
  EXPECT_FLOAT_EQ(0.5f, op->GetStepHeightUp());
  EXPECT_FLOAT_EQ(10, op->GetStepHeightDown());
  EXPECT_FLOAT_EQ(100.0f / 700, op->GetCollisionSize());
  EXPECT_FLOAT_EQ(100.0f / 60, op->GetAvatarHeight());
  EXPECT_FLOAT_EQ(50, op->GetSpeed());
  EXPECT_STREQ("ZOpCameraWalk", op->GetName());
  std::unique_ptr<ZBaseOperator> clone(op->Clone());
  EXPECT_STREQ("ZOpCameraWalk", clone->GetName());
}

TEST_F(WalkTest, ASceneOfExtentZeroRefusesThePressWithoutAnUndoStep) {
  box(ZPoint(0.5f, 0.5f, 0.5f), ZPoint(0.5f, 0.5f, 0.5f));  // a single point
  ZOpCameraWalk* op = start();
  EXPECT_FLOAT_EQ(0, op->GetSceneExtent());
  ZEventInfo down = at(1, 0, 0, kLeft);
  EXPECT_EQ(-1, op->OnLButtonDown(down));
  EXPECT_FALSE(op->OperatorStarted());
  EXPECT_EQ(0, undoDepth());
  steps(op, 5);
  EXPECT_TRUE(finite(camera()));
}

TEST_F(WalkTest, TheJoystickWalksByOffsetSpeedAndTime) {
  // A scene of extent 100 (speed 50) off to the side: no floor below, no wall ahead.
  box(ZPoint(200, -10, -50), ZPoint(300, -5, -45));
  struct Case {
    unsigned modifiers;
    float perStep;
  } cases[] = {{0, 0.25f}, {kControl, 0.025f}, {kLeftShift, 2.75f}};
  for (const Case& c : cases) {
    place(ZPoint(0, 0, 5), ZPoint(0, 0, 0));
    ZOpCameraWalk* op = start();
    key(16, c.modifiers);  // the modifiers come from the view's key state
    steps(op, 1);
    joystick(op, 0, 0.5f);
    const float z0 = camera().position.z;
    for (int i = 0; i < 4; ++i) {  // steps 0.005 s apart each count 0.01 s
      clock() += 0.005;
      op->OnWalk(0, 0);
    }
    EXPECT_NEAR(z0 - 4 * c.perStep, camera().position.z, 1e-4) << c.modifiers;
    EXPECT_FLOAT_EQ(0, camera().position.x);
    endJoystick(op);
    delete op;
  }
}

TEST_F(WalkTest, TinyOffsetsMoveNothingAndAReleaseEndsTheWalkWithOneUndoStep) {
  box(ZPoint(200, -10, -50), ZPoint(300, -5, -45));
  ZOpCameraWalk* op = start();
  steps(op, 1);
  const ZCamera atPress = camera();
  joystick(op, 4e-5f, 4e-5f);
  steps(op, 3);
  EXPECT_TRUE(sameCamera(atPress, camera()));

  ZEventInfo drag = at(10, 0, 0.5f, kLeft);
  op->OnLButtonDownAndMove(drag);
  steps(op, 10);
  EXPECT_LT(camera().position.z, atPress.position.z - 1);
  messages.clear();
  endJoystick(op);
  EXPECT_EQ(1u, sent("Z_SET_CAMERA").size());
  EXPECT_EQ(1, undoDepth());
  view->GetUndoManager()->Undo(1);
  EXPECT_TRUE(camera().position == atPress.position);

  // A middle release tells the peer twice.
  ZEventInfo down = at(4, 0, 0, kMiddle), up = at(5, 0, 0, 0);
  op->OnMButtonDown(down);
  messages.clear();
  EXPECT_EQ(3, op->OnMButtonUp(up));
  EXPECT_EQ(2u, sent("Z_SET_CAMERA").size());
}

TEST_F(WalkTest, AWallStopsTheWalkUntilTheUserStepsAside) {
  box(ZPoint(-10, -10, -1), ZPoint(10, 10, 0));  // extent 20: speed 10, 0.05 per step at offset 0.5
  place(ZPoint(0, 0, 1), ZPoint(0, 0, 0));
  ZOpCameraWalk* op = start();
  steps(op, 1);
  joystick(op, 0, 0.5f);
  steps(op, 40);
  const ZCamera stopped = camera();
  EXPECT_GT(stopped.position.z, 0);
  EXPECT_LT(stopped.position.z, 0.05f);
  EXPECT_TRUE(op->GetForwardBlocked());
  steps(op, 5);
  EXPECT_FLOAT_EQ(stopped.position.z, camera().position.z);
  int points = 0, faceLength = 0;
  EXPECT_EQ(1, shellsInTempbox(&points, &faceLength));
  EXPECT_EQ(8, points);
  EXPECT_EQ(30, faceLength);  // six quadrilaterals
  endJoystick(op);
  steps(op, 5);  // idle at the wall
  EXPECT_TRUE(finite(camera()));
  EXPECT_FLOAT_EQ(stopped.position.z, camera().position.z);

  // A sideways drag frees the way forward.
  ZEventInfo down = at(4, 0, 0, kMiddle), side = at(10, 0.3f, 0, kMiddle), up = at(5, 0.3f, 0, 0);
  op->OnMButtonDown(down);
  op->OnMButtonDownAndMove(side);
  steps(op, 1);
  EXPECT_FALSE(op->GetForwardBlocked());
  op->OnMButtonUp(up);
}

TEST_F(WalkTest, WithoutCollisionTheWalkPassesThroughTheWall) {
  box(ZPoint(-10, -10, -1), ZPoint(10, 10, 0));
  place(ZPoint(0, 0, 1), ZPoint(0, 0, 0));
  ZOpCameraWalk* op = start();
  op->SetCollision(false);
  steps(op, 1);
  joystick(op, 0, 0.5f);
  steps(op, 50);
  EXPECT_LT(camera().position.z, -1);
  EXPECT_FALSE(op->GetForwardBlocked());
}

TEST_F(WalkTest, ACameraThatHasNotMovedStaysPutAgainstAWall) {
  // The collision box at rest already touches the wall: a swept test without a move must not back
  // off along an undefined direction.
  box(ZPoint(-10, -10, -1), ZPoint(10, 10, 0));
  place(ZPoint(0, 0, 0.005f), ZPoint(0, 0, -5));
  ZOpCameraWalk* op = start();
  op->SetKeyboardWalk(true);
  const ZCamera before = camera();
  steps(op, 10);
  EXPECT_TRUE(finite(camera()));
  EXPECT_TRUE(camera().position == before.position);
}

// A floor slab whose top is at y = 100, far outside the window's -1..1 range; extent 200.
class FloorTest : public WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    box(ZPoint(-100, 99, -100), ZPoint(100, 100, 100));
    place(ZPoint(0, 110, 25), ZPoint(0, 110, 0));
  }
  float eye() { return camera().position.y - 100; }
};

TEST_F(FloorTest, TheEyeSettlesAtAvatarHeightAboveTheFloor) {
  ZOpCameraWalk* op = start();
  steps(op, 1);
  EXPECT_NEAR(200.0f / 60, eye(), 1e-4);
  EXPECT_TRUE(op->GetOnFloor());
}

TEST_F(FloorTest, AStairTooHighIsRefusedAndClimbedWithLeftShift) {
  box(ZPoint(-100, 100, -100), ZPoint(100, 102, 20.5f));  // 2 high, step height up is 1
  ZOpCameraWalk* op = start();
  op->SetKeyboardWalk(true);
  steps(op, 1);
  key('w');
  steps(op, 10);  // 1 per step: the stair's edge is 4.5 away
  EXPECT_NEAR(200.0f / 60, eye(), 1e-3);
  EXPECT_GT(camera().position.z, 20.5f);
  EXPECT_TRUE(op->GetForwardBlocked());

  key('w', kLeftShift);
  steps(op, 3);
  key('w');
  steps(op, 2);
  EXPECT_NEAR(2 + 200.0f / 60, eye(), 1e-3);
  EXPECT_LT(camera().position.z, 20.5f);
}

TEST_F(FloorTest, ALedgeTooDeepIsRefusedAndNoFloorKeepsTheHeight) {
  // Beyond z = 0 the floor lies 30 lower (step height down is 20); beyond the lower floor, nothing.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Flush_Contents(".", "everything");
  ZC_Close_Segment();
  box(ZPoint(-100, 99, -0.5f), ZPoint(100, 100, 100));
  box(ZPoint(-100, 69, -10), ZPoint(100, 70, -0.5f));
  box(ZPoint(-100, 0, -100), ZPoint(-99, 1, -99));  // keeps the extent at 200
  ZOpCameraWalk* op = start();
  op->SetKeyboardWalk(true);
  steps(op, 1);
  key('w');
  steps(op, 30);
  EXPECT_NEAR(200.0f / 60, eye(), 1e-3);
  EXPECT_GE(camera().position.z, -0.5f);
  EXPECT_TRUE(op->GetForwardBlocked());

  key('w', kLeftShift);  // over the edge and the lower floor, then on into the void
  steps(op, 15);
  key('w');
  steps(op, 3);
  EXPECT_LT(camera().position.z, -10);
  EXPECT_FALSE(op->GetOnFloor());
  EXPECT_NEAR(200.0f / 60, eye(), 1e-3);
}

TEST_F(WalkTest, KeysWalkStrafeAndRecordOneUndoStepPerRest) {
  box(ZPoint(200, -10, -50), ZPoint(300, -5, -45));  // speed 50: 0.5 per step
  ZOpCameraWalk* op = start();
  op->SetKeyboardWalk(true);
  steps(op, 1);
  for (unsigned code : {unsigned('w'), 38u}) {
    const int rest = undoDepth();
    const float z0 = camera().position.z;
    key(code);
    steps(op, 2);
    key(code, 0, false);
    EXPECT_NEAR(z0 - 1, camera().position.z, 1e-4) << code;
    EXPECT_EQ(rest, undoDepth()) << "no undo step while a key is held";
    steps(op, 2);
    EXPECT_EQ(rest + 1, undoDepth()) << "one undo step when the keys rest";
  }

  // 'a' moves the camera left: what lies ahead moves right in the picture, whatever the handedness.
  for (int handedness : {1, 0}) {
    view->SetHandedness(handedness, false);
    const ZPoint ahead(0, 0, camera().position.z - 10);
    for (unsigned code : {unsigned('a'), unsigned('d')}) {
      const float x0 = pixelOf(ahead).x;
      key(code);
      steps(op, 2);
      key(code, 0, false);
      steps(op, 1);
      const float moved = pixelOf(ahead).x - x0;
      EXPECT_GT(code == 'a' ? moved : -moved, 1) << handedness << " " << char(code);
    }
  }
}

TEST_F(WalkTest, DragTiltsTheWheelChangesSpeedAndSpaceLevels) {
  box(ZPoint(200, -10, -50), ZPoint(300, -5, -45));
  ZOpCameraWalk* op = start();
  op->SetKeyboardWalk(true);
  steps(op, 1);
  ZEventInfo down = at(1, 0, 0, kLeft), drag = at(10, 0, 0.3f, kLeft);
  op->OnLButtonDown(down);
  op->OnLButtonDownAndMove(drag);
  EXPECT_NEAR(30, op->GetPitch(), 1e-3);
  steps(op, 1);
  const ZCamera tilted = camera();
  EXPECT_NEAR(30, angleDegrees(tilted.target - tilted.position, ZPoint(0, 0, -1)), 1e-2);
  EXPECT_GT(tilted.target.y, tilted.position.y);
  for (float y : {0.6f, 0.9f, 1.2f}) {
    ZEventInfo more = at(10, 0, y, kLeft);
    op->OnLButtonDownAndMove(more);
  }
  EXPECT_FLOAT_EQ(89, op->GetPitch());
  endJoystick(op);

  op->SetKeyboardWalk(false);
  const float speed = op->GetSpeed(), pitch = op->GetPitch();
  ZEventInfo notch = at(11, 0, 0, kShift);
  notch.SetMouseWheelDelta(120);
  EXPECT_EQ(999, op->OnMouseWheel(notch));
  EXPECT_FLOAT_EQ(speed * 1.2f, op->GetSpeed());
  EXPECT_FLOAT_EQ(pitch, op->GetPitch());
  ZEventInfo plain = at(11, 0, 0, 0);
  plain.SetMouseWheelDelta(-120);
  op->OnMouseWheel(plain);
  EXPECT_FLOAT_EQ(pitch - 5 * view->GetMouseWheelSensitivity(), op->GetPitch());

  key(' ');
  EXPECT_FLOAT_EQ(0, op->GetPitch());
  steps(op, 1);
  EXPECT_NEAR(camera().target.y, camera().position.y, 1e-4);
}

TEST_F(WalkTest, AKeyboardTurnOfMoreThanTwentyDegreesFreesABlockedWay) {
  box(ZPoint(-10, -10, -1), ZPoint(10, 10, 0));  // speed 10: 0.1 per step
  place(ZPoint(0, 0, 1), ZPoint(0, 0, 0));
  ZOpCameraWalk* op = start();
  op->SetKeyboardWalk(true);
  steps(op, 1);
  key('w');
  steps(op, 20);
  ASSERT_TRUE(op->GetForwardBlocked());
  ZEventInfo down = at(1, 0, 0, kLeft), small = at(10, 0.1f, 0, kLeft);
  op->OnLButtonDown(down);
  op->OnLButtonDownAndMove(small);  // 15 degrees
  steps(op, 1);
  EXPECT_TRUE(op->GetForwardBlocked());
  ZEventInfo more = at(10, 0.2f, 0, kLeft);
  op->OnLButtonDownAndMove(more);  // another 15
  steps(op, 2);
  EXPECT_FALSE(op->GetForwardBlocked());
  endJoystick(op);
}

TEST_F(WalkTest, EachViewStepsFromItsOwnPreviousCamera) {
  box(ZPoint(-10, -10, -1), ZPoint(10, 10, 0));
  auto second = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "second", nullptr);
  second->Init();
  second->SetCamera(ZPoint(0, 5, 30), ZPoint(0, 5, 20), ZPoint(0, 1, 0), 2, 2, "perspective");
  auto* other = new ZOpCameraWalk(second.get());
  second->SetCurrentOperator(other);
  ZOpCameraWalk* op = start();
  auto both = [&](int n) {
    for (int i = 0; i < n; ++i) {
      clock() += 0.01;
      op->OnWalk(0, 0);
      other->OnWalk(0, 0);
    }
  };
  both(2);
  joystick(op, 0, 0);  // walking, standing still
  both(2);
  const ZPoint before = camera().position;
  // The host puts the camera so near the wall that the box around it touches it: the next step takes
  // it back to where this view was (the collision box's half size is 20/700/2).
  place(ZPoint(0, 0, 0.011f), ZPoint(0, 0, -5));
  both(2);
  ZCamera secondCamera;
  second->GetCamera(&secondCamera);
  EXPECT_TRUE(camera().position == before);
  EXPECT_FALSE(camera().position == secondCamera.position);
  endJoystick(op);
  second.reset();
}

TEST_F(WalkTest, AnOperatorTheHostKeepsOutlivesItsView) {
  box(ZPoint(-10, -10, -1), ZPoint(10, 10, 0));
  walk = std::make_unique<ZOpCameraWalk>(view.get());
  walk->SetKeyboardWalk(true);
  key('w');
  tick(0.1);  // the step timer walks
  EXPECT_LT(camera().position.z, 5);
  view.reset();
  EXPECT_EQ(nullptr, walk->GetView());
  tick(0.1);  // the timer no longer steps it
  walk.reset();
}

}  // namespace
