// The camera-manipulate operator: which sub-operator a button and its modifiers reach, and the
// camera moves that its orbit, pan and zoom make.
#include "operators/ZOpCameraManipulate.h"

#include <gtest/gtest.h>

#include "ViewFixture.h"
#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZEventListener.h"
#include "core/ZSelectionSet.h"
#include "core/ZTManager.h"
#include "core/ZUndoManager.h"
#include "operators/ZOpCameraOrbit.h"
#include "operators/ZOpCameraPan.h"
#include "operators/ZOpCameraRelativeOrbit.h"
#include "operators/ZOpCameraZoom.h"
#include "operators/ZUtilityGeomHandle.h"
#include "utility/ZUtility.h"

namespace {

// One button bit and the modifier bits are or-ed into a single flags word, so a left drag with
// shift is 0x14.
const unsigned kLeft = 0x10, kMiddle = 0x20, kRight = 0x40, kControl = 0x2, kShift = 0x4;

using ManipulateTest = zvtest::OperatorTest;

TEST_F(ManipulateTest, LeftDragOrbitsTheCameraAboutItsTarget) {
  ZOpCameraManipulate op(view.get());
  ZEventInfo press = at(1, 0, 0, kLeft);
  EXPECT_EQ(0, op.OnLButtonDown(press));
  ZEventInfo start = at(10, 0, 0, kLeft);
  op.OnMouseMove(start);  // the first move starts the orbit at the press point
  EXPECT_TRUE(op.GetOrbitOperator()->OperatorStarted());
  const ZCamera before = camera();

  // Half the window to the right: the trackball turns about the screen's vertical axis by
  // acos(0) x 90 x 0.5 degrees, with nothing about x and no roll.
  ZEventInfo move = at(10, 0.5f, 0, kLeft);
  EXPECT_EQ(0, op.OnMouseMove(move));
  auto* orbit = static_cast<ZOpCameraOrbit*>(op.GetOrbitOperator());
  // 1.5707964 is acos(0) and 45 is 90 x 0.5, which gives about 70.69 degrees. The sign is dropped
  // below, so this test does not fix the direction of the turn.
  const float expected = 1.5707964f * 45.0f;
  EXPECT_NEAR(expected, std::fabs(orbit->GetOrbitAngleY()), 1e-3);
  EXPECT_FLOAT_EQ(0, orbit->GetOrbitAngleX());
  EXPECT_FLOAT_EQ(0, orbit->GetRollAngle());

  const ZCamera after = camera();
  // The target is the origin, so the angle between the two position vectors is the angle of the
  // orbit itself.
  EXPECT_NEAR(expected, angleDegrees(before.position, after.position), 0.01);
  EXPECT_NEAR(5, length(after.position), 1e-4);  // the distance to the target stays
  EXPECT_NEAR(0, after.position.y, 1e-4);        // a turn about the vertical axis
  EXPECT_TRUE(after.target == before.target);
  EXPECT_EQ(26, view->GetViewMode());  // a free orientation while orbiting

  ZEventInfo release = at(2, 0.5f, 0, 0);
  EXPECT_EQ(0, op.OnLButtonUp(release));
  EXPECT_FALSE(op.OperatorStarted());
}

TEST_F(ManipulateTest, PressesAreIgnoredWhileAnAnimationMovesTheCamera) {
  // A small box far off the camera's axis, so that fitting would move the camera.
  ZC_Open_Segment_By_Key(view->GetModelKey());
  ZC_Insert_Marker(30, 30, 0);
  ZC_Insert_Marker(31, 31, 1);
  ZC_Close_Segment();
  ZBhvBehaviorManager* manager = view->GetModel()->GetBhvBehaviorManager();
  manager->Play();
  // Playing is not enough to block input; the manager must also have been told that the camera was
  // updated. The end of this test starts an orbit with Play alone.
  manager->CameraUpdated();
  const ZCamera before = camera();
  for (ZBaseOperator* op : {static_cast<ZBaseOperator*>(new ZOpCameraOrbit(view.get())),
                            static_cast<ZBaseOperator*>(new ZOpCameraPan(view.get())),
                            static_cast<ZBaseOperator*>(new ZOpCameraZoom(view.get())),
                            static_cast<ZBaseOperator*>(new ZOpCameraRelativeOrbit(view.get()))}) {
    ZEventInfo press = at(1, 0, 0, kLeft);
    // A blocked press returns 0, just as an accepted one does, so only OperatorStarted tells the
    // two apart.
    EXPECT_EQ(0, op->OnLButtonDown(press)) << op->GetName();
    EXPECT_FALSE(op->OperatorStarted()) << op->GetName();
    delete op;
  }
  // Fitting is held back by the same condition as the presses. The same call after Stop does move
  // the camera, which shows that the first one was blocked and not merely without effect.
  view->FitWorld();
  EXPECT_TRUE(ZUtility::CamerasEqual(camera(), before));
  manager->Stop();
  view->FitWorld();
  EXPECT_FALSE(ZUtility::CamerasEqual(camera(), before));
  // Playing alone, with the camera left alone by the animations, blocks nothing.
  manager->Play();
  ZOpCameraOrbit orbit(view.get());
  ZEventInfo press = at(1, 0, 0, kLeft);
  orbit.OnLButtonDown(press);
  EXPECT_TRUE(orbit.OperatorStarted());
  manager->Stop();
}

TEST_F(ManipulateTest, ButtonsAndModifiersChooseTheSubOperator) {
  // Shift wins over control when both are held: left+shift+control pans. The middle button is the
  // odd row: the relative orbit runs, yet the manipulate operator's own OperatorStarted stays
  // false, so a caller can't rely on it for that drag.
  struct Case {
    const char* name;
    unsigned button;
    unsigned modifiers;
    const char* started;  // the sub-operator running during the drag
    bool reportsStarted;  // OperatorStarted of the manipulate during the drag
  } cases[] = {
      {"left", kLeft, 0, "ZOpCameraOrbit", true},          {"left+shift", kLeft, kShift, "ZOpCameraPan", true},
      {"left+control", kLeft, kControl, "ZOpCameraZoom", true},
      {"left+shift+control", kLeft, kShift | kControl, "ZOpCameraPan", true},
      {"middle", kMiddle, 0, "ZOpCameraRelativeOrbit", false}, {"right", kRight, 0, "ZOpCameraPan", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZOpCameraManipulate op(view.get());
    const unsigned flags = c.button | c.modifiers;
    // The first argument is the kind of event: 1, 4 and 7 are the left, middle and right press, 10
    // is a move and 2 the left release.
    ZEventInfo press = at(c.button == kLeft ? 1 : c.button == kMiddle ? 4 : 7, 0.1f, 0.1f, flags);
    if (c.button == kLeft) op.OnLButtonDown(press);
    if (c.button == kMiddle) op.OnMButtonDown(press);
    if (c.button == kRight) op.OnRButtonDown(press);
    ZEventInfo m1 = at(10, 0.1f, 0.1f, flags), m2 = at(10, 0.3f, 0.2f, flags);
    // The first move, still at the press point, is what starts a sub-operator on a left drag; the
    // second one drags. Sending both lets one loop serve each button.
    op.OnMouseMove(m1);
    op.OnMouseMove(m2);
    // All four are compared, so a second sub-operator running beside the expected one fails the
    // case too.
    for (ZBaseOperator* sub : {op.GetOrbitOperator(), op.GetPanOperator(), op.GetZoomOperator(),
                               op.GetRelativeOrbitOperator()})
      EXPECT_EQ(std::string(sub->GetName()) == c.started, sub->OperatorStarted()) << sub->GetName();
    EXPECT_EQ(c.reportsStarted, op.OperatorStarted());
  }
}

TEST_F(ManipulateTest, ShiftPressedHalfwayEndsTheOrbitAndPansFromThere) {
  ZOpCameraManipulate op(view.get());
  ZEventInfo press = at(1, 0, 0, kLeft), m1 = at(10, 0, 0, kLeft), m2 = at(10, 0.2f, 0, kLeft);
  op.OnLButtonDown(press);
  op.OnMouseMove(m1);
  op.OnMouseMove(m2);
  ASSERT_TRUE(op.GetOrbitOperator()->OperatorStarted());
  // The flags change in the middle of a drag, with no release and no new press. This one move has
  // to end the orbit and start the pan, or two operators would work on the camera at once.
  ZEventInfo shifted = at(10, 0.3f, 0, kLeft | kShift);
  op.OnMouseMove(shifted);
  EXPECT_FALSE(op.GetOrbitOperator()->OperatorStarted());
  EXPECT_TRUE(op.GetPanOperator()->OperatorStarted());
  EXPECT_FALSE(op.GetZoomOperator()->OperatorStarted());
}

TEST_F(ManipulateTest, ZoomDollyIsMeasuredFromThePress) {
  ZOpCameraZoom zoom(view.get());
  ZEventInfo press = at(1, 0, 0, kLeft);
  zoom.OnLButtonDown(press);
  // The distance is 5 x (1 - dy), with dy counted from the press: 0.5 gives 2.5, -1 gives 10 and
  // 0.25 gives 3.75. If a step scaled the result of the step before it, the second would give 2.5
  // x 2 = 5 instead of 10.
  const struct {
    float dy, distance;
  } steps[] = {{0.5f, 2.5f}, {-1.0f, 10.0f}, {0.25f, 3.75f}};
  for (const auto& s : steps) {
    ZEventInfo move = at(10, 0, s.dy, kLeft);
    EXPECT_EQ(0, zoom.OnLButtonDownAndMove(move));
    EXPECT_NEAR(s.distance, length(camera().position - camera().target), 1e-4) << s.dy;
  }
  ZEventInfo release = at(2, 0, 0.25f, 0);
  // The release that ends the interaction returns 3, and one that finds none returns 1.
  EXPECT_EQ(3, zoom.OnLButtonUp(release));
  EXPECT_EQ(1, zoom.OnLButtonUp(release));  // no interaction any more
}

TEST_F(ManipulateTest, PanKeepsTheGrabbedPointUnderThePointer) {
  ZOpCameraPan pan(view.get());
  const ZCamera before = camera();
  ZEventInfo press = at(1, 0.2f, 0.2f, kLeft);
  pan.OnLButtonDown(press);
  // Taken before the pan, so it is the world point seen at (0.2, 0.2) through the camera of the
  // press.
  const ZPoint grabbed = press.GetMouseWorldPos();
  ZEventInfo away = at(10, -0.3f, 0.1f, kLeft);
  pan.OnLButtonDownAndMove(away);
  EXPECT_TRUE(camera().position != before.position);
  // Where the pointer is now, the grabbed world point is.
  ZEventInfo check = at(10, -0.3f, 0.1f, kLeft);
  // The check event is made after the pan, so its world position is worked out through the moved
  // camera. It must match the grabbed point although the pointer is now at (-0.3, 0.1).
  EXPECT_NEAR(grabbed.x, check.GetMouseWorldPos().x, 1e-3);
  EXPECT_NEAR(grabbed.y, check.GetMouseWorldPos().y, 1e-3);
  // Back at the press point: the camera of the press.
  ZEventInfo back = at(10, 0.2f, 0.2f, kLeft);
  pan.OnLButtonDownAndMove(back);
  // The comparison is exact. That holds when each move starts from the camera of the press; adding
  // up small offsets could miss by rounding.
  EXPECT_TRUE(camera().position == before.position);
  EXPECT_TRUE(camera().target == before.target);
}

TEST_F(ManipulateTest, EachDragRecordsOneCameraUndoStep) {
  ZOpCameraManipulate op(view.get());
  // Each drag has two moves, so a step recorded per move would give more than two in the end.
  for (int drag = 0; drag < 2; ++drag) {
    ZEventInfo press = at(1, 0, 0, kLeft), m1 = at(10, 0, 0, kLeft), m2 = at(10, 0.3f, 0.1f, kLeft);
    ZEventInfo release = at(2, 0.3f, 0.1f, 0);
    op.OnLButtonDown(press);
    op.OnMouseMove(m1);
    op.OnMouseMove(m2);
    op.OnLButtonUp(release);
  }
  // Undoing both steps gives back the first camera.
  EXPECT_EQ(2, view->GetUndoManager()->Undo(5, true));
  view->GetUndoManager()->Undo(2, false, true);
  EXPECT_TRUE(camera().position == ZPoint(0, 0, 5));
}

TEST_F(ManipulateTest, ClickWithoutClickHandlingStartsNothing) {
  // Click handling is the last constructor argument, left at its default here; ClickTest below
  // passes true for it.
  ZOpCameraManipulate op(view.get());
  ZEventInfo press = at(1, 0, 0, kLeft), release = at(2, 0, 0, 0);
  op.OnLButtonDown(press);
  EXPECT_EQ(0, op.OnLButtonUp(release));
  EXPECT_TRUE(op.GetLButtonDown());  // cleared by the first step of the next drag
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_TRUE(camera().position == ZPoint(0, 0, 5));
  // The caller owns the clone.
  std::unique_ptr<ZBaseOperator> clone(op.Clone());
  EXPECT_STREQ("ZOpCameraManipulate", clone->GetName());
}

}  // namespace

namespace {

using zvtest::CountingSelection;

// Drives the manipulate operator with click handling on, against a clock that the test moves by
// hand. A single click takes effect only when a timer runs out, so the tests click, wait for a
// chosen time and then read how often the selection was cleared.
class ClickTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    selection = new CountingSelection(view.get());
    view->SetSelection(selection);
    op = std::make_unique<ZOpCameraManipulate>(view.get(), 0, 1, nullptr, nullptr, nullptr, nullptr, true);
  }
  // The order matters: the operator goes while its view still exists, and the view lets go of the
  // selection before it is deleted.
  void TearDown() override {
    op.reset();
    view->SetSelection(nullptr);
    delete selection;
    OperatorTest::TearDown();
  }
  // Press and release share one position with no move between them, which makes this a click and
  // not a drag. The modifiers are set on both events, the button bit only on the press.
  void click(unsigned flags) {
    ZEventInfo press = at(1, 0.1f, 0.1f, kLeft | flags), release = at(2, 0.1f, 0.1f, flags);
    op->OnLButtonDown(press);
    op->OnLButtonUp(release);
  }
  // Moves the graphics system's clock on and lets the timers run.
  void wait(double seconds) {
    // Advances in steps of 0.01 s with a tick after each, so a timer that falls due during the
    // wait fires close to its time and not just once at the end.
    for (double end = clock() + seconds; clock() < end;) {
      clock() += 0.01;
      ZTManager::GetCurrentZTManager()->Tick(static_cast<float>(clock()));
    }
  }
  CountingSelection* selection = nullptr;
  std::unique_ptr<ZOpCameraManipulate> op;
};

TEST_F(ClickTest, SingleClickEmptiesTheSelectionOnceTheDoubleClickTimeHasPassed) {
  // The callback below captures nothing, so it can only reach a static variable. A static keeps
  // its value between runs in one process, hence the reset.
  static int messages;
  messages = 0;
  view->SetEmitMessageFunction(
      [](const char* text, unsigned int, void*) { messages += std::string(text) == "Z_DESELECT_ALL"; }, nullptr);
  wait(0.05);
  click(0);
  // The waits lie on both sides of the double-click time: 0.15 s after the click nothing may have
  // happened, and 0.25 s after it the selection must be empty.
  wait(0.15);
  EXPECT_EQ(0, selection->cleared);  // a second click may still come
  wait(0.1);
  EXPECT_EQ(1, selection->cleared);
  EXPECT_EQ(1, messages);
  EXPECT_FALSE(op->GetLButtonDown());
  // The timer must not fire again, so the counts stay at one long after the click.
  wait(0.5);
  EXPECT_EQ(1, selection->cleared);
  EXPECT_EQ(1, messages);
}

TEST_F(ClickTest, ShiftClickKeepsTheSelectionButEndsTheClick) {
  wait(0.05);
  click(kShift);
  wait(0.3);
  EXPECT_EQ(0, selection->cleared);
  // Shift only spares the selection. The pending click still has to run out and reset the button
  // state, or the operator would go on as if the button were held.
  EXPECT_FALSE(op->GetLButtonDown());
}

// Hears which segments are asked to show handles.
class HandleListener : public ZObjectManipulationListener {
 public:
  int SetupHandlesEvent(ZBaseView*, long key, bool) override {
    keys.push_back(key);
    return 0;
  }
  std::vector<long> keys;
};

TEST_F(ClickTest, DoubleClickOnAnObjectAsksForItsHandles) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long object = ZC_Open_Segment("object");
  // The box is centred on the camera's target, so the clicks at (0.1, 0.1) land on it.
  ZPoint a(-0.5f, -0.5f, -0.5f), b(0.5f, 0.5f, 0.5f);
  ZUtility::InsertBox(&a, &b);
  ZC_Close_Segment();
  ZC_Close_Segment();
  HandleListener listener;
  view->GetEventManager()->RegisterHandler(&listener, ZObjectManipulationListenerType, 10);

  wait(0.05);
  click(0);
  // Short enough for the second click to count as a double click.
  wait(0.1);
  click(0);  // on the box in the middle of the window
  EXPECT_EQ((std::vector<long>{object}), listener.keys);
  // The double click acts at once, without waiting for the timer: it empties the selection and
  // also asks for handles.
  EXPECT_EQ(1, selection->cleared);

  // On empty space: the selection is emptied, no handles are asked for.
  wait(0.5);
  // (0.9, 0.9) lies outside the box. The half second before it lets the last double click run out,
  // so the two presses below form a pair of their own.
  ZEventInfo press = at(1, 0.9f, 0.9f, kLeft), release = at(2, 0.9f, 0.9f, 0);
  for (int i = 0; i < 2; ++i) {
    op->OnLButtonDown(press);
    op->OnLButtonUp(release);
  }
  EXPECT_EQ(1u, listener.keys.size());
  EXPECT_EQ(2, selection->cleared);
  // The listener is a local variable, so it must leave the event manager before the test returns
  // and destroys it.
  view->GetEventManager()->UnRegisterHandler(&listener, ZObjectManipulationListenerType);
}

TEST_F(ClickTest, DoubleClickOnAnObjectWithHandlesTakesThemAway) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("object");
  ZPoint a(-0.5f, -0.5f, -0.5f), b(0.5f, 0.5f, 0.5f);
  ZUtility::InsertBox(&a, &b);
  // The handle sits in a cpbox segment inside the object. That is what makes this double click
  // remove handles where the previous test asked for them.
  const long box = ZC_Open_Segment("cpbox");
  ZUtilityGeomHandle h;
  const long handle = h.Insert(ZPoint(-0.5f, -0.5f, 0.5f), false, 2);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  HandleListener listener;
  view->GetEventManager()->RegisterHandler(&listener, ZObjectManipulationListenerType, 10);
  // Switched on here so that the check below can see the double click switch it off.
  view->SetDynamicHighlighting(true);

  wait(0.05);
  click(0);
  wait(0.1);
  click(0);
  EXPECT_TRUE(listener.keys.empty());
  // The whole cpbox segment is deleted, and the handle goes with it.
  EXPECT_EQ(0, ZC_Show_Existence_By_Key(box, "self"));
  EXPECT_EQ(0, ZC_Show_Existence_By_Key(handle, "self"));
  EXPECT_FALSE(view->GetDynamicHighlighting());
  view->GetEventManager()->UnRegisterHandler(&listener, ZObjectManipulationListenerType);
}

TEST_F(ClickTest, TwoQuickClicksAreOneDoubleClick) {
  wait(0.05);
  click(0);
  wait(0.1);
  click(0);
  // Checked before any waiting: the second click itself empties the selection, and it must also
  // cancel the timer of the first.
  EXPECT_EQ(1, selection->cleared);
  wait(0.5);
  EXPECT_EQ(1, selection->cleared);  // no single click replayed afterwards
}

}  // namespace

namespace {

using RelativeOrbitTest = zvtest::OperatorTest;

TEST_F(RelativeOrbitTest, TurnsTheCameraAboutItsCentre) {
  ZOpCameraRelativeOrbit orbit(view.get());
  // The centre is away from the target at the origin, so position and target both have to move. An
  // orbit about the target would leave the target where it is.
  const ZPoint centre(1, 0.5f, 0);
  orbit.SetCenter(centre);
  const ZCamera before = camera();
  ZEventInfo press = at(1, 0.1f, 0.1f, kLeft), move = at(10, 0.4f, -0.1f, kLeft);
  EXPECT_EQ(0, orbit.OnLButtonDown(press));
  EXPECT_EQ(0, orbit.OnLButtonDownAndMove(move));
  const ZCamera after = camera();
  EXPECT_TRUE(after.position != before.position);
  // A rigid turn about the centre: distances to it and between the camera's points stay.
  EXPECT_NEAR(length(before.position - centre), length(after.position - centre), 1e-3);
  EXPECT_NEAR(length(before.target - centre), length(after.target - centre), 1e-3);
  // Distances to the centre alone would allow position and target to turn by different amounts;
  // this one ties them together.
  EXPECT_NEAR(length(before.position - before.target), length(after.position - after.target), 1e-3);
  EXPECT_NEAR(1, length(after.up_vector), 1e-3);
  EXPECT_TRUE(orbit.GetCenter() == centre);  // a set centre is kept
}

}  // namespace

namespace {

// Tells when it goes.
class TracedManipulate : public ZOpCameraManipulate {
 public:
  TracedManipulate(ZBaseView* view, bool* gone) : ZOpCameraManipulate(view), m_gone(gone) {}
  ~TracedManipulate() override { *m_gone = true; }

 private:
  // Not owned, and written in the destructor, so the flag must outlive the operator. The test
  // resets the view while both flags are still in scope.
  bool* m_gone;
};

using AxisOperatorTest = zvtest::OperatorTest;

TEST_F(AxisOperatorTest, ViewOwnsItsAxisManipulateOperator) {
  bool firstGone = false, secondGone = false;
  auto* first = new TracedManipulate(view.get(), &firstGone);
  view->SetAxisManipulateOperator(first);
  // Without a check for the same pointer, the view would delete the operator that it is about to
  // keep.
  view->SetAxisManipulateOperator(first);  // the same one again stays
  EXPECT_FALSE(firstGone);
  view->SetAxisManipulateOperator(new TracedManipulate(view.get(), &secondGone));
  EXPECT_TRUE(firstGone);  // replaced: deleted
  view.reset();
  EXPECT_TRUE(secondGone);  // deleted with the view
}

}  // namespace
