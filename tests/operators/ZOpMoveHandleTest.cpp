// The handle-dragging operator through the events a host sends: picking objects, hovering and
// dragging handles under their constraints, undo and the object-manipulation listeners.
#include "operators/ZOpMoveHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ViewFixture.h"
#include "core/ZEventListener.h"
#include "core/ZObjectManager.h"
#include "core/ZUndoManager.h"
#include "io/ZIOUtilityZsf.h"
#include "operators/ZUtilityGeomHandle.h"
#include "support/TempDir.h"
#include "utility/ZUtility.h"

namespace {

// Counts the object moves it hears of.
class MoveCounter : public ZObjectManipulationListener {
 public:
  // Keys are kept in arrival order, repeats included, so a test can check both which object moved
  // and how many times it was reported.
  int ObjectMovedEvent(ZBaseView*, long key, ZPoint*) override {
    keys.push_back(key);
    return 0;
  }
  std::vector<long> keys;
};

class MoveHandleTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
    a = object("a", ZPoint(0, 0, 0), 0.5f);
    b = object("b", ZPoint(1.4f, 0, 0), 0.3f);
    view->GetEventManager()->RegisterHandler(&counter, ZObjectManipulationListenerType, 10);
  }
  void TearDown() override {
    // The counter is a member of the fixture, so it leaves the event manager while the view still
    // exists, before the base class tears down.
    view->GetEventManager()->UnRegisterHandler(&counter, ZObjectManipulationListenerType);
    OperatorTest::TearDown();
  }
  // A scene object holding a box of half size h about centre.
  long object(const char* name, ZPoint centre, float h) {
    // The model segment is opened first so that the named one is created beneath it; the two
    // closes at the end match these two opens.
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long key = ZC_Open_Segment(name);
    ZObjectManager::SetZObjectSegment(name);
    const ZPoint lo = centre - ZPoint(h, h, h), hi = centre + ZPoint(h, h, h);
    ZUtility::InsertBox(&lo, &hi);
    ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  // The window position where a handle's marker shows.
  ZPoint windowOfHandle(long handle) {
    // The base position is in the handle's own coordinates. Converting it along the key path from
    // the handle to the view takes in the matrices on the way, so the result is still right after
    // the object has moved.
    ZUtilityGeomHandle h;
    ZPoint p;
    h.ShowBasePosition(handle, p);
    std::vector<long> path(256);
    const int n = ZUtility::CalculateKeyPath(handle, view.get(), path.data(), 256);
    ZPoint w;
    ZC_Compute_Coordinates_By_Path(n, path.data(), "object", &p.x, "local window", &w.x);
    return ZPoint(w.x, w.y, 0);
  }
  // The first handle below key of the type whose constraint's second point lies along dir.
  long handleOf(long key, int type, ZPoint dir) {
    ZC_Open_Segment_By_Key(key);
    // Keys are gathered first and examined later, so that the handle calls below run with the
    // search ended and the segment closed.
    std::vector<long> keys;
    ZC_Begin_Contents_Search("...", "segments");
    char kind[64];
    ZC_KEY k;
    while (ZC_Find_Contents(kind, &k)) keys.push_back(k);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    ZUtilityGeomHandle h;
    for (long k2 : keys) {
      // IsGeomHandle has to give back the very key it was asked about; a segment for which it
      // names another key is passed over. GetP1 and GetP2 take no key and answer for the handle
      // just read by GetConstraintType, so that call must come before them.
      if (ZUtilityGeomHandle::IsGeomHandle(k2) != k2 || h.GetConstraintType(k2) != type) continue;
      const ZPoint d = h.GetP2() - h.GetP1();
      // With dir of length 1 this keeps directions within about 26 degrees of it, as the cosine
      // must exceed 0.9. For d = (0, 2, 0) and dir = (0, 1, 0) the test is 2 > 1.8. An opposite
      // direction gives a negative product, and a zero d fails as 0 > 0.
      if (d.x * dir.x + d.y * dir.y + d.z * dir.z > 0.9f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)) return k2;
    }
    return -1;
  }
  static bool hasBox(long key) {
    ZC_Open_Segment_By_Key(key);
    const bool box = ZUtility::SegmentExists("cpbox");
    ZC_Close_Segment();
    return box;
  }
  // m must have room for 16 floats; the translation is read from m[12] to m[14].
  static void matrixOf(long key, float* m) {
    ZC_Open_Segment_By_Key(key);
    ZUtility::ShowModellingMatrix(m);
    ZC_Close_Segment();
  }
  ZPoint windowOf(const ZPoint& world) {
    ZPoint w;
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Compute_Coordinates(".", "world", &world.x, "local window", &w.x);
    ZC_Close_Segment();
    return ZPoint(w.x, w.y, 0);
  }
  // This and the next three helpers call the operator's handlers directly, so that their return
  // values can be checked. Event code 1 goes with a press, 2 with a release and 10 with a move;
  // the last argument gives the buttons held, which is 0 for a release or a hover.
  int press(ZOpMoveHandle& op, ZPoint w) {
    ZEventInfo e = at(1, w.x, w.y, kLeft);
    return op.OnLButtonDown(e);
  }
  int drag(ZOpMoveHandle& op, ZPoint w) {
    ZEventInfo e = at(10, w.x, w.y, kLeft);
    return op.OnLButtonDownAndMove(e);
  }
  int release(ZOpMoveHandle& op, ZPoint w) {
    ZEventInfo e = at(2, w.x, w.y, 0);
    return op.OnLButtonUp(e);
  }
  int hover(ZOpMoveHandle& op, ZPoint w) {
    ZEventInfo e = at(10, w.x, w.y, 0);
    return op.OnNoButtonDownAndMove(e);
  }

  MoveCounter counter;
  long a = -1, b = -1;
};

TEST_F(MoveHandleTest, ClickingObjectsMovesTheManipulatorAlong) {
  ZOpMoveHandle op(view.get());
  // The point is on the front face of a, at z = 0.5, and away from its centre.
  const ZPoint onA = windowOf(ZPoint(0.3f, -0.3f, 0.5f));
  EXPECT_EQ(0, press(op, onA));
  // Picking an object just places the manipulator: the press returns 0 and starts no drag, whereas
  // a press on a handle returns 999 and does.
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_EQ(a, op.GetObjectKey());
  EXPECT_TRUE(hasBox(a));
  EXPECT_NE(-1, handleOf(a, ZUtilityGeomHandle::Ray, ZPoint(0, 1, 0)));
  EXPECT_EQ(1, release(op, onA));

  EXPECT_EQ(0, press(op, windowOf(ZPoint(1.4f, 0.2f, 0.3f))));
  EXPECT_EQ(b, op.GetObjectKey());
  EXPECT_FALSE(hasBox(a));
  EXPECT_EQ(-1, handleOf(a, ZUtilityGeomHandle::Ray, ZPoint(0, 1, 0)));
  EXPECT_TRUE(hasBox(b));
}

TEST_F(MoveHandleTest, HoverHighlightsTheHandleUnderTheCursor) {
  ZOpMoveHandle op(view.get());
  op.SetupObject(a);
  const long ray = handleOf(a, ZUtilityGeomHandle::Ray, ZPoint(0, 1, 0));
  ASSERT_NE(-1, ray);
  // The highlight shows in the matrix of this segment below the handle: a scale of 1.4 while
  // hovered and 1 otherwise. Its key is taken once so that both states can be read.
  ZC_Open_Segment_By_Key(ray);
  const long tempover = ZC_Create_Segment("zobjects/xxx/contents/geom/tempover");
  ZC_Close_Segment();
  float m[16];
  EXPECT_EQ(999, hover(op, windowOfHandle(ray)));
  EXPECT_EQ(ray, op.GetHandleKey());
  matrixOf(tempover, m);
  EXPECT_NEAR(1.4f, m[0], 1e-5);
  EXPECT_EQ(0, hover(op, ZPoint(0.6f, 0.6f, 0)));
  EXPECT_EQ(-1, op.GetHandleKey());
  matrixOf(tempover, m);
  EXPECT_NEAR(1, m[0], 1e-5);
}

TEST_F(MoveHandleTest, DraggingARayHandleMovesAlongItAsOneUndoStep) {
  ZOpMoveHandle op(view.get());
  op.SetupObject(a);
  const long ray = handleOf(a, ZUtilityGeomHandle::Ray, ZPoint(0, 1, 0));
  const ZPoint start = windowOfHandle(ray);
  // With interactive shadows disallowed, a drag has to lower shadow mode 2 to 1 and the release
  // has to bring 2 back.
  view->SetAllowInteractiveShadows(false);
  view->SetShadowMode(2, true);
  EXPECT_EQ(999, press(op, start));
  EXPECT_TRUE(op.OperatorStarted());
  EXPECT_EQ(1, view->GetShadowMode());  // shadows wait for the end of the drag
  EXPECT_EQ(a, op.GetObjectKey());
  // Offsets count from the start point, not from the previous move, ending at (0.15, 0.3). The
  // sideways part is there to be dropped by the ray constraint, so x must stay near 0 below.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(999, drag(op, start + ZPoint(0.05f * i, 0.1f * i, 0)));
  // A release that ends a drag returns 3, against 1 after a mere pick. It falls on the last drag
  // point and reports no further move, which is why the counter holds three keys.
  EXPECT_EQ(3, release(op, start + ZPoint(0.15f, 0.3f, 0)));
  EXPECT_EQ(2, view->GetShadowMode());
  EXPECT_EQ((std::vector<long>{a, a, a}), counter.keys);
  float m[16];
  matrixOf(a, m);
  EXPECT_NEAR(0, m[12], 1e-4);
  EXPECT_GT(m[13], 0.3f);
  EXPECT_NEAR(0, m[14], 1e-4);
  EXPECT_EQ(1, undoDepth());
  view->GetUndoManager()->Undo(1, false, true);
  matrixOf(a, m);
  EXPECT_NEAR(0, m[13], 1e-6);
}

// Handles live in the segment tree as options: a model saved with its manipulator and read back is
// dragged like the one it was saved from.
TEST_F(MoveHandleTest, ManipulatorReadBackFromAFileDragsItsObject) {
  {
    // The operator is gone at the end of this block, yet the handles must remain in the model to
    // be written out.
    ZOpMoveHandle op(view.get());
    op.SetupObject(a);
  }
  ASSERT_NE(-1, handleOf(a, ZUtilityGeomHandle::Ray, ZPoint(0, 1, 0)));
  zvtest::TempDir dir;
  const std::string file = dir.file("handles.zsf");
  ZIOUtilityZsf zsf;
  ZOutputHandlerOptions out;
  ASSERT_EQ(OutputOK, zsf.FileOutputByKey(file.c_str(), model->GetModelKey(), &out));
  // Emptying the model ensures that what is found afterwards came from the file.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Flush_Contents(".", "everything");
  ZC_Close_Segment();
  ZInputHandlerOptions in;
  ASSERT_EQ(InputOK, zsf.FileInputByKey(file.c_str(), model->GetModelKey(), &in));
  ZC_Open_Segment_By_Key(model->GetModelKey());
  // The old key belonged to the flushed segment, so the object is looked up again by name.
  a = ZC_Open_Segment("a");
  ZC_Close_Segment();
  ZC_Close_Segment();

  const long ray = handleOf(a, ZUtilityGeomHandle::Ray, ZPoint(0, 1, 0));
  ASSERT_NE(-1, ray);
  // This operator gets no SetupObject call: it has to find the object from the pressed handle
  // alone.
  ZOpMoveHandle op(view.get());
  const ZPoint start = windowOfHandle(ray);
  EXPECT_EQ(999, press(op, start));
  EXPECT_EQ(a, op.GetObjectKey());
  EXPECT_EQ(999, drag(op, start + ZPoint(0.05f, 0.1f, 0)));
  EXPECT_EQ(3, release(op, start + ZPoint(0.05f, 0.1f, 0)));
  float m[16];
  matrixOf(a, m);
  EXPECT_NEAR(0, m[12], 1e-4);
  EXPECT_GT(m[13], 0.05f);
  EXPECT_NEAR(0, m[14], 1e-4);
}

TEST_F(MoveHandleTest, RotationTurnsByTheWholeSweepWhateverItsSteps) {
  // The same sweep of 0.25 is made in one move and then in five of 0.05. Both must turn the object
  // by 90 degrees, so neither lost nor doubly counted steps go unnoticed.
  for (int steps : {1, 5}) {
    ZC_Open_Segment_By_Key(a);
    // Without this the second pass would start from the quarter turn left by the first.
    ZC_UnSet_Modelling_Matrix();
    ZC_Close_Segment();
    ZOpMoveHandle op(view.get());
    op.SetupObject(a);
    const long turn = handleOf(a, ZUtilityGeomHandle::RotationVector, ZPoint(0, 1, 0));
    const ZPoint start = windowOfHandle(turn);
    EXPECT_EQ(999, press(op, start));
    for (int i = 1; i <= steps; ++i) drag(op, start + ZPoint(0.25f * i / steps, 0, 0));
    release(op, start + ZPoint(0.25f, 0, 0));
    float m[16];
    matrixOf(a, m);
    const ZPoint x(1, 0, 0);
    ZPoint turned;
    // The x axis has to come out at a right angle to itself with y still 0, which shows that the
    // turn was about the y axis.
    ZC_Compute_Transformed_Points(1, &x.x, m, &turned.x);
    EXPECT_NEAR(90, angleDegrees(x, turned), 1e-2) << steps;
    EXPECT_NEAR(0, turned.y, 1e-5) << steps;
    // Handles outlast their operator, so they are removed before the next pass sets up its own.
    ZUtilityGeomHandle::ClearAllHandles(view.get());
  }
}

TEST_F(MoveHandleTest, ViewShowsHandlesOnlyWithAHandleOperator) {
  EXPECT_EQ(0, view->SetupHandlesEvent(view.get(), a, false));
  EXPECT_FALSE(hasBox(a));
  ZOpMoveHandle op(view.get());
  view->SetHandleOperator(&op);
  EXPECT_EQ(999, view->SetupHandlesEvent(view.get(), a, false));
  EXPECT_TRUE(hasBox(a));
  EXPECT_NE(-1, handleOf(a, ZUtilityGeomHandle::RotationVector, ZPoint(0, 0, 1)));
  EXPECT_EQ(-1, handleOf(a, ZUtilityGeomHandle::Scaling, ZPoint(0, 0, 1)));  // the flag asks for no scaling
  // The operator is a local object, so the view must let go of it before it is destroyed.
  view->SetHandleOperator(nullptr);
}

TEST_F(MoveHandleTest, OnOffHandleDeletesItsObject) {
  ZOpMoveHandle op(view.get());
  ZUtilityGeomHandle h;
  // The handle is inserted with b open, which makes b the object it belongs to.
  ZC_Open_Segment_By_Key(b);
  const long off = h.Insert(ZPoint(1.4f, 0.3f, 0.3f), false, 1);
  ZC_Close_Segment();
  h.ConstrainToOnOff(off, view.get());
  // The press alone deletes the object; no release is needed.
  EXPECT_EQ(999, press(op, windowOfHandle(off)));
  EXPECT_FALSE(ZUtility::IsSegmentKey(b));
  // Both keys return to -1, since the segments they named went with b, and no drag is left
  // running.
  EXPECT_EQ(-1, op.GetHandleKey());
  EXPECT_EQ(-1, op.GetObjectKey());
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_EQ(0, undoDepth());
}

}  // namespace
