/*
 * Checks the operator that sets a clicked piece of geometry spinning and puts it back after one
 * timed run. A click leads from a pixel to a segment, which gets a user index as tag, a temporary
 * box segment and a spinner that FindSpinner returns for its key. The fixture's clock and the
 * timer manager's Tick then drive the spin, so no test waits in real time. The tests look at the
 * segment's matrix, tag and box before, during and after the run, which is over within 10.5
 * seconds. Other cases end a spin early by a second click, by deleting the segment or by
 * destroying the view.
 */
#include "operators/ZTCObjectRotate.h"

#include <cstring>
#include <memory>

#include "ViewFixture.h"
#include "core/ZBaseView.h"
#include "utility/ZUtility.h"

namespace {

class ZTCObjectRotateTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    op = new ZTCObjectRotate(view.get());
    view->SetOperator(op);
  }
  void TearDown() override {
    // One test destroys the view itself and sets op to null, so the view may be gone here, and
    // deleting the null op does nothing. Otherwise the view must drop op before it is deleted.
    if (view) view->SetOperator(nullptr);
    delete op;
    OperatorTest::TearDown();
  }
  // A box of side 1 at x in a segment of the model, with a modelling matrix when moved.
  long insertBox(const char* name, float x, bool moved) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long key = ZC_Open_Segment(name);
    // A moved box has a matrix of its own that the spin must restore. A plain one has none, so
    // restoring it means leaving no matrix behind.
    if (moved) ZC_Translate_Object(0, 0.25f, 0);
    const ZPoint a(x - 0.5f, -0.5f, -0.5f), b(x + 0.5f, 0.5f, 0.5f);
    ZUtility::InsertBox(&a, &b);
    ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  void clickOn(const ZPoint& world) {
    const ZPoint p = pixelOf(world);
    click(int(p.x + 0.5f), int(p.y + 0.5f));
  }
  // The timers run at every half second: a periodic client that skips is called once per run.
  void run(double seconds) {
    // The last step is cut to end exactly on time: run(6.5) makes 13 ticks. The small margin keeps
    // a rounding remainder from adding another tick.
    for (double end = clock() + seconds; clock() < end - 1e-9;) {
      clock() = std::fmin(end, clock() + 0.5);
      ZTManager::GetCurrentZTManager()->Tick(static_cast<float>(clock()));
    }
  }
  static bool tagged(long segment) {
    long value = 0;
    ZC_Open_Segment_By_Key(segment);
    const bool found = ZC_Show_One_User_Index(ZTCObjectRotate::kTag, &value);
    ZC_Close_Segment();
    return found;
  }
  static bool boxed(long segment) {
    ZC_Open_Segment_By_Key(segment);
    const bool found = ZC_QShow_Existence("ztcor_temp", "self") > 0;
    ZC_Close_Segment();
    return found;
  }
  struct Matrix {
    int status = 0;
    float m[16] = {};
    // The bytes are compared, so a spin must put back exactly the same matrix and not one that is
    // merely close. The status tells a segment without a matrix from one that holds an identity.
    bool operator==(const Matrix& o) const { return status == o.status && std::memcmp(m, o.m, sizeof m) == 0; }
  };
  static Matrix matrixOf(long key) {
    Matrix m;
    m.status = ZC_Show_Modelling_Matrix_By_Key(key, m.m);
    return m;
  }

  ZTCObjectRotate* op = nullptr;
};

TEST_F(ZTCObjectRotateTest, SpinEndsWhereItBeganAndCleansUp) {
  const long moved = insertBox("moved", -1.2f, true), plain = insertBox("plain", 1.2f, false);
  const Matrix movedBefore = matrixOf(moved), plainBefore = matrixOf(plain);
  clickOn(ZPoint(-1.2f, 0.25f, 0.5f));
  clickOn(ZPoint(1.2f, 0, 0.5f));
  for (long s : {moved, plain}) {
    EXPECT_TRUE(tagged(s));
    EXPECT_TRUE(boxed(s));
    ASSERT_NE(ZTCObjectRotate::FindSpinner(s), nullptr);
  }
  // Two spins run side by side. After 4 seconds both boxes are turned, and after 10.5 seconds in
  // all both are back.
  run(4);
  EXPECT_FALSE(matrixOf(moved) == movedBefore);
  EXPECT_FALSE(matrixOf(plain) == plainBefore);
  run(6.5);
  EXPECT_TRUE(matrixOf(moved) == movedBefore);
  EXPECT_TRUE(matrixOf(plain) == plainBefore);
  EXPECT_EQ(plainBefore.status, 0);
  for (long s : {moved, plain}) {
    EXPECT_FALSE(tagged(s));
    EXPECT_FALSE(boxed(s));
    EXPECT_EQ(ZTCObjectRotate::FindSpinner(s), nullptr);
  }
  // A click on empty space spins nothing.
  click(5, 5);
  EXPECT_EQ(ZTCObjectRotate::FindSpinner(moved), nullptr);
}

TEST_F(ZTCObjectRotateTest, ClickStopsASpinAndTheNextStartsAnew) {
  const long box = insertBox("box", 0, false);
  clickOn(ZPoint(0, 0, 0.5f));
  run(3);
  ASSERT_NE(ZTCObjectRotate::FindSpinner(box), nullptr);
  clickOn(ZPoint(0, 0, 0.5f));
  EXPECT_EQ(ZTCObjectRotate::FindSpinner(box), nullptr);
  EXPECT_FALSE(tagged(box));
  EXPECT_FALSE(boxed(box));
  const Matrix stopped = matrixOf(box);
  EXPECT_EQ(stopped.status, 1);  // left at its angle
  // Further ticks must not turn the box once its spin was stopped.
  run(1);
  EXPECT_TRUE(matrixOf(box) == stopped);

  // The box's middle is its centre of rotation, so it is still under the pointer.
  clickOn(ZPoint(0, 0, 0.5f));
  ASSERT_NE(ZTCObjectRotate::FindSpinner(box), nullptr);
  EXPECT_TRUE(tagged(box));
  run(10.5);
  EXPECT_EQ(ZTCObjectRotate::FindSpinner(box), nullptr);
  // The second spin returns to the matrix it started from, which is the angle where the first one
  // stopped, not the unturned box.
  EXPECT_TRUE(matrixOf(box) == stopped);
}

TEST_F(ZTCObjectRotateTest, OneItemOfSeveralSpinsInItsOwnSegment) {
  const long pair = insertBox("pair", -1.2f, false);
  ZC_Open_Segment_By_Key(pair);
  const ZPoint a(0.7f, -0.5f, -0.5f), b(1.7f, 0.5f, 0.5f);
  // The segment now holds two boxes, so turning its own matrix would turn both. The clicked one
  // must move into a new segment directly below pair, and its key stays valid.
  const long right = ZUtility::InsertBox(&a, &b);
  ZC_Close_Segment();
  clickOn(ZPoint(1.2f, 0, 0.5f));
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(right, &owner);
  EXPECT_NE(owner, pair);
  ZC_KEY ownerOwner = -1;
  ZC_Show_Owner_By_Key(owner, &ownerOwner);
  EXPECT_EQ(ownerOwner, pair);
  EXPECT_NE(ZTCObjectRotate::FindSpinner(owner), nullptr);
  EXPECT_FALSE(tagged(pair));
  run(10.5);
  // The variable is reused for the box's present owner: the box stays in its new segment after the
  // spin has ended.
  ZC_Show_Owner_By_Key(right, &ownerOwner);
  EXPECT_EQ(ownerOwner, owner);
  EXPECT_FALSE(tagged(owner));
  EXPECT_EQ(matrixOf(pair).status, 0);
}

TEST_F(ZTCObjectRotateTest, ATagFromAFileIsNotFollowed) {
  const long box = insertBox("box", 0, false);
  ZC_Open_Segment_By_Key(box);
  // The index holds a value that no spinner wrote. The click must start a new spin and overwrite
  // the tag with the address of the real spinner.
  ZC_Set_User_Index(ZTCObjectRotate::kTag, 0x41414140);
  ZC_Close_Segment();
  clickOn(ZPoint(0, 0, 0.5f));
  ZTCObjectRotate* spinner = ZTCObjectRotate::FindSpinner(box);
  ASSERT_NE(spinner, nullptr);
  long value = 0;
  ZC_Open_Segment_By_Key(box);
  ZC_Show_One_User_Index(ZTCObjectRotate::kTag, &value);
  ZC_Close_Segment();
  EXPECT_EQ(value, reinterpret_cast<long>(spinner));
  run(10.5);
  EXPECT_FALSE(tagged(box));
}

// About (1, 1, 1) in the default left-handed scene, about (-1, 1, -1) in a right-handed one.
TEST_F(ZTCObjectRotateTest, TheAxisFollowsTheHandedness) {
  ASSERT_EQ(view->GetHandedness(), 0);
  const long box = insertBox("box", 1.2f, false);
  for (float axisXZ : {1.0f, -1.0f}) {
    if (axisXZ < 0) {
      ZC_Open_Segment_By_Key(view->GetSceneKey());
      ZC_Set_Handedness("right");
      ZC_Close_Segment();
    }
    clickOn(ZPoint(1.2f, 0, 0.5f));
    run(2);
    ZTCObjectRotate* spinner = ZTCObjectRotate::FindSpinner(box);
    ASSERT_NE(spinner, nullptr);
    // The expected matrix is built in a scratch segment: the box's centre goes to the origin,
    // turns about the axis by the spinner's own angle and goes back. Taking that angle keeps the
    // test free of the spin's speed.
    ZC_Open_Segment("/expected");
    ZC_UnSet_Modelling_Matrix();
    ZC_Translate_Object(-1.2f, 0, 0);
    ZC_Rotate_Object_Offaxis(axisXZ, 1, axisXZ, spinner->GetAngle());
    ZC_Translate_Object(1.2f, 0, 0);
    float expected[16];
    ZC_Show_Modelling_Matrix(expected);
    ZC_Close_Segment();
    const Matrix got = matrixOf(box);
    ASSERT_EQ(got.status, 1);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], expected[i], 1e-5f) << axisXZ << " at " << i;
    // With the 2 seconds before, this passes the end of the spin, so the next handedness starts
    // with a box that has no matrix.
    run(10);
    ASSERT_EQ(matrixOf(box).status, 0);
  }
  ZC_Delete_Segment("/expected");
}

TEST_F(ZTCObjectRotateTest, ADeletedSegmentEndsItsSpin) {
  const long box = insertBox("box", 0, false);
  clickOn(ZPoint(0, 0, 0.5f));
  ASSERT_NE(ZTCObjectRotate::FindSpinner(box), nullptr);
  // The segment vanishes while its spin is running, and the next ticks must end the spin although
  // its key is gone.
  ZC_Delete_By_Key(box);
  run(1);
  EXPECT_EQ(ZTCObjectRotate::FindSpinner(box), nullptr);
}

TEST_F(ZTCObjectRotateTest, DestroyingTheViewEndsEverySpin) {
  const long left = insertBox("left", -1.2f, false), right = insertBox("right", 1.2f, false);
  clickOn(ZPoint(-1.2f, 0, 0.5f));
  clickOn(ZPoint(1.2f, 0, 0.5f));
  run(2);
  ASSERT_NE(ZTCObjectRotate::FindSpinner(left), nullptr);
  op = nullptr;  // the view deletes its operator
  view.reset();
  for (long s : {left, right}) {
    EXPECT_EQ(ZTCObjectRotate::FindSpinner(s), nullptr);
    EXPECT_FALSE(tagged(s));
    EXPECT_FALSE(boxed(s));
  }
  // These ticks would reach any timer client that had stayed registered after the view was
  // destroyed.
  run(10);
}

}  // namespace
