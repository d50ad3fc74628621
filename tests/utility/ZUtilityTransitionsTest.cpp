// Eased transitions on a test clock that advances 0.05 s per reading: nothing sleeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventListener.h"
#include "support/ModelTest.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

// Runs on from test to test without a reset, so only differences between readings mean anything.
double testClock = 0;
// Time moves only when it is read, so a loop that waits for a duration to pass ends after a fixed
// number of readings: 0.5 s takes about ten.
double nextTick() { return testClock += 0.05; }

// A view that counts its redraw requests.
class CountingView : public ZBaseView {
 public:
  using ZBaseView::ZBaseView;
  // Counts the request and still passes it on, so the view behaves as it would without the
  // counter.
  void Update() override {
    ++updates;
    ZBaseView::Update();
  }
  void ForceUpdate() override {
    ++forced;
    ZBaseView::ForceUpdate();
  }
  int updates = 0, forced = 0;
};

struct TransitionListener : ZUpdateListener {
  int changed = 0, finished = 0;
  int CameraChangedEvent(ZBaseView*) override { return ++changed, 0; }
  int SmoothTransitionFinishedEvent(ZBaseView*) override { return ++finished, 0; }
};

class TransitionTest : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The time source is a setting of the whole graphics system, not of this view, which is why
    // TearDown has to put it back.
    ZCX_Set_Time_Source(&nextTick);
    counting = new CountingView(model.get(), nullptr, "null", "ease");
    // The view pointer takes ownership; counting stays a plain second pointer to the same object
    // and must not be deleted.
    view.reset(counting);
    view->Init();
    view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
    view->GetEventManager()->RegisterHandler(&listener, ZUpdateListenerType, 1);
    // Requests made during set-up must not count towards the numbers the tests expect.
    counting->updates = counting->forced = 0;
  }
  void TearDown() override {
    // The listener is a member of the fixture, so the view must let go of it before both are
    // destroyed.
    view->GetEventManager()->UnRegisterHandler(&listener);
    ZCX_Set_Time_Source(nullptr);
    ModelTest::TearDown();
  }
  ZCamera camera() {
    ZCamera c;
    view->GetCamera(&c);
    return c;
  }
  // Makes a named segment with one line below the model and returns its key. Two segments are
  // opened, hence the two closes.
  long segment(const char* name) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long key = ZC_Open_Segment(name);
    ZC_Insert_Line(-1, -1, 0, 1, 1, 0);
    ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  // Reads the matrix by opening the segment, so no test needs to have it open.
  static std::vector<float> matrixOf(long key) {
    std::vector<float> m(16, 0.0f);
    ZC_Open_Segment_By_Key(key);
    ZUtility::ShowModellingMatrix(m.data());
    ZC_Close_Segment();
    return m;
  }
  static std::vector<float> rotationZ(float degrees) {
    std::vector<float> m(16);
    ZC_Compute_Rotation_Matrix(0, 0, degrees, m.data());
    return m;
  }
  // Walks the length of a, so b has to be at least as long.
  static void expectNear(const std::vector<float>& a, const std::vector<float>& b, float tolerance) {
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
  }

  CountingView* counting = nullptr;
  TransitionListener listener;
};

TEST(ZUtilityEase, EaseInEaseOutRunsFromZeroToOne) {
  // The three shares 0.49, 0.02 and 0.49 add up to 1 and are symmetric, so half the time gives
  // half the way.
  EXPECT_EQ(0.0f, ZUtility::EaseInEaseOut(0, 0.49f, 0.02f, 0.49f));
  EXPECT_NEAR(0.5f, ZUtility::EaseInEaseOut(0.5f, 0.49f, 0.02f, 0.49f), 1e-5);
  EXPECT_NEAR(1.0f, ZUtility::EaseInEaseOut(1, 0.49f, 0.02f, 0.49f), 1e-5);
  float previous = 0;
  for (int i = 0; i <= 1000; ++i) {
    const float e = ZUtility::EaseInEaseOut(i / 1000.0f, 0.49f, 0.02f, 0.49f);
    EXPECT_LE(e, 1.0f);
    // The small allowance lets float rounding pass while a real step backwards still fails.
    EXPECT_GE(e + 1e-6f, previous);
    previous = e;
  }
  // A clock reading can fall after the end of the transition, and the eased value must not
  // overshoot then.
  for (float t : {1.001f, 1.01f, 1.1f, 2.0f}) EXPECT_LE(ZUtility::EaseInEaseOut(t, 0.49f, 0.02f, 0.49f), 1.0f);
}

TEST_F(TransitionTest, CameraTransitionEndsExactlyOnTheNewCamera) {
  ZUtility::SmoothTransition(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, ZPoint(10, 0, 0),
                             ZPoint(1, 1, 0), ZPoint(0, 0, 1), 2, 3, view.get());
  const ZCamera c = camera();
  // Compared exactly: the last camera has to be the one asked for, not an interpolated one with
  // rounding left in it.
  EXPECT_TRUE(c.position == ZPoint(10, 0, 0));
  EXPECT_TRUE(c.target == ZPoint(1, 1, 0));
  EXPECT_TRUE(c.up_vector == ZPoint(0, 0, 1));
  EXPECT_EQ(2, c.field_width);
  EXPECT_EQ(3, c.field_height);
  EXPECT_EQ(1, listener.finished);
  // Frames in between, each announced and forced; the end is one update.
  EXPECT_GT(counting->forced, 1);
  EXPECT_EQ(counting->forced, listener.changed);
  EXPECT_EQ(1, counting->updates);

  // Between equal cameras: one update, no end to announce.
  listener = TransitionListener();
  counting->updates = counting->forced = 0;
  ZUtility::SmoothTransition(c.position, c.target, c.up_vector, 2, 3, c.position, c.target, c.up_vector, 2, 3,
                             view.get());
  EXPECT_EQ(1, counting->updates);
  EXPECT_EQ(0, counting->forced);
  EXPECT_EQ(0, listener.finished);
}

TEST_F(TransitionTest, HiddenLineAndZeroDurationSetTheCameraAtOnce) {
  view->SetRenderMode(4, false);
  ZUtility::SmoothTransition(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, ZPoint(0, 0, 5),
                             ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, view.get());
  EXPECT_TRUE(camera().position == ZPoint(0, 0, 5));
  EXPECT_EQ(1, listener.changed);
  EXPECT_EQ(1, counting->updates);
  EXPECT_EQ(0, counting->forced);
  EXPECT_EQ(0, listener.finished);

  // In this render mode the duration alone decides: neither zero nor a negative one may draw
  // frames in between.
  view->SetRenderMode(8, false);
  for (float duration : {0.0f, -1.0f}) {
    counting->updates = counting->forced = 0;
    view->SetSmoothTransitionDuration(duration);
    ZUtility::SmoothTransition(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, ZPoint(0, 0, 7),
                               ZPoint(0, 0, 0), ZPoint(0, 1, 0), 3, 3, view.get());
    EXPECT_TRUE(camera().position == ZPoint(0, 0, 7));
    EXPECT_EQ(0, counting->forced);
  }
}

TEST_F(TransitionTest, FieldOnlyTransitionMovesStraight) {
  // Same direction and up: the position moves on its line, no frame turns the camera.
  ZUtility::SmoothTransition(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, ZPoint(0, 0, 20),
                             ZPoint(0, 0, 0), ZPoint(0, 1, 0), 8, 8, view.get());
  EXPECT_TRUE(camera().position == ZPoint(0, 0, 20));
  EXPECT_TRUE(camera().up_vector == ZPoint(0, 1, 0));
}

TEST_F(TransitionTest, MatrixTransitions) {
  const long a = segment("a"), b = segment("b");
  // From no matrix (the identity) to a turn and a shift.
  std::vector<float> target = rotationZ(90);
  // Adds the shift of 3 to the turn of 90 degrees.
  target[12] = 3;
  ZUtility::SmoothMatrixTransition(view.get(), a, target.data());
  EXPECT_EQ(target, matrixOf(a));
  EXPECT_GT(counting->forced, 2);

  // A target without scale is set at once.
  counting->forced = 0;
  // The upper three rows are all zero, so the axes have no length and no turn can be taken from
  // them to interpolate.
  std::vector<float> flat(16, 0.0f);
  flat[15] = 1;
  ZUtility::SmoothMatrixTransition(view.get(), b, flat.data());
  EXPECT_EQ(flat, matrixOf(b));
  EXPECT_EQ(1, counting->forced);

  // Several segments and the camera together; a deleted key is passed over.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long gone = ZC_Open_Segment("gone");
  ZC_Close_Segment();
  ZC_Close_Segment();
  // The key stays in the variable after its segment has gone, which gives the list below a key
  // that leads nowhere.
  ZC_Delete_By_Key(gone);
  const std::vector<float> one = rotationZ(-30), two = rotationZ(45);
  std::vector<float> both(one);
  both.insert(both.end(), two.begin(), two.end());
  // The array needs 16 numbers for each key, 48 in all, in the order of the keys. The third matrix
  // only fills the place of the deleted one.
  both.insert(both.end(), two.begin(), two.end());
  const long keys[] = {a, b, gone};
  ZCamera goal;
  goal.position = ZPoint(5, 5, 5);
  goal.up_vector = ZPoint(0, 0, 1);
  goal.field_width = goal.field_height = 3;
  std::strcpy(goal.projection, "perspective");
  // Assigning a fresh value clears the counters in place, so the address registered with the view
  // stays valid.
  listener = TransitionListener();
  ZUtility::MultiSmoothTransitions(view.get(), 3, keys, both.data(), &goal);
  EXPECT_EQ(one, matrixOf(a));
  EXPECT_EQ(two, matrixOf(b));
  EXPECT_TRUE(camera().position == ZPoint(5, 5, 5));
  EXPECT_GT(listener.changed, 1);
  // Unlike the camera transition above, the combined one announces its changes but no end.
  EXPECT_EQ(0, listener.finished);
}

TEST_F(TransitionTest, QuaternionStepsTakeTheShortWay) {
  const long a = segment("a"), b = segment("b");
  ZC_Open_Segment_By_Key(b);
  ZC_Rotate_Object(0, 0, 90);
  ZC_Close_Segment();
  // Segments by path; a missing one is not made by asking.
  char path[4096] = "";
  ZC_Show_Segment(a, path);
  ZUtility::SmoothQuaternionTransition(view.get(), path, "nowhere/to/be/found", 10);
  char other[4096] = "";
  ZC_Show_Segment(b, other);
  ZUtility::SmoothQuaternionTransition(view.get(), path, other, 10);
  expectNear(rotationZ(45), matrixOf(a), 1e-4);  // ten of twenty steps: half way
  // Step 20 of 20 gives the other segment's own turn, wherever the step before left this one.
  ZUtility::SmoothQuaternionTransition(view.get(), path, other, 20);
  expectNear(rotationZ(90), matrixOf(a), 1e-4);

  // Turns of -119 and -121 degrees about z come out of their matrices as a quaternion and a
  // near copy of its negation: without the sign choice the half-way step would turn the long way.
  ZC_Open_Segment_By_Key(a);
  // The segment still holds its turn of 90 degrees, and without clearing it the new rotation would
  // be added to that.
  ZC_UnSet_Modelling_Matrix();
  ZC_Rotate_Object(0, 0, -119);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(b);
  ZC_UnSet_Modelling_Matrix();
  ZC_Rotate_Object(0, 0, -121);
  ZC_Close_Segment();
  ZUtility::SmoothQuaternionTransition(view.get(), path, other, 10);
  // Half way between -119 and -121 is -120 degrees; the long way round would have passed through
  // 60.
  expectNear(rotationZ(-120), matrixOf(a), 1e-3);
}

TEST_F(TransitionTest, SuppressedAnimation) {
  const long a = segment("a");
  EXPECT_TRUE(ZUtility::GetAllowAnimation(a));
  ZC_Open_Segment_By_Key(model->GetModelKey());
  // Acts on the open segment, here the model. The segment a lies below it and inherits the
  // setting, while the scene segment does not.
  ZUtility::SuppressAnimation();
  ZC_Close_Segment();
  EXPECT_FALSE(ZUtility::GetAllowAnimation(a));  // inherited
  EXPECT_TRUE(ZUtility::GetAllowAnimation(view->GetSceneKey()));
}

}  // namespace
