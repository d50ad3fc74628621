// Recording a view's camera on its update ticks, and playing the recording back.
#include <cmath>

#include "AnimationTest.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZBhvUtility.h"
#include "animation/ZKeyframe.h"
#include "foundation/vlist.h"

namespace {

using zvanim::AnimationTest;
using zvanim::clockValue;

struct Camera {
  float position[3], target[3], up[3];
};

// Gives the test a switch for m_bRecordMode, so that recording can be turned on without going
// through the view's user interface.
class RecordingView : public ZBaseView {
 public:
  using ZBaseView::ZBaseView;
  void SetRecording(bool on) { m_bRecordMode = on; }
};

// Each test sets a camera on the scene segment, has it turned into keyframes, and then looks at
// the resulting animations or plays them back and reads the camera again.
class CameraKeyframeTest : public AnimationTest {
 protected:
  // The base SetUp has to run first, because the view is built on its model. The view pointer owns
  // the new object, and recording is a second, non-owning pointer to it with the derived type.
  void SetUp() override {
    AnimationTest::SetUp();
    recording = new RecordingView(model.get(), nullptr, "image", "anim");
    view.reset(recording);
    view->Init();
  }
  void setCamera(const Camera& c, const char* projection = "perspective") {
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Set_Camera(c.position, c.target, c.up, 2, 2, projection);
    ZC_Close_Segment();
  }
  void expectCamera(const Camera& c, const char* what) {
    float p[3], t[3], u[3], w, h;
    char projection[64];
    ZC_KEY scene = view->GetSceneKey();
    // The camera is read as it applies along the key path, here the scene alone. Field and
    // projection are fetched because the call returns them, but only the three vectors are
    // compared.
    ZC_PShow_Net_Camera(1, &scene, p, t, u, &w, &h, projection);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(p[i], c.position[i], 1e-3) << what;
      EXPECT_NEAR(t[i], c.target[i], 1e-3) << what;
      EXPECT_NEAR(u[i], c.up[i], 1e-3) << what;
    }
  }
  RecordingView* recording = nullptr;
};

// The up vector is perpendicular to the line of sight in all three. In the last one the sight runs
// along (0, -4, -4), and its product with the up vector is 0. The cameras can therefore be
// compared directly after playback.
const Camera kCameras[3] = {
    {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}},
    {{10, 0, 0}, {0, 0, 0}, {0, 1, 0}},
    {{0, 5, 5}, {0, 1, 1}, {0, 0.70710678f, -0.70710678f}},
};

TEST_F(CameraKeyframeTest, RecordModeAddsKeyframesOnUpdateTicksAndPlaybackRestoresThem) {
  recording->SetRecording(true);
  clockValue() = 1.0;
  ZBaseView::UpdateTick(0, 0, view.get());  // sets the time of the last keyframe
  // Drops whatever the first update recorded, so the three keyframes below start from an empty
  // list at tick 0.
  manager()->DeleteAllAnimations();
  manager()->SetCurrentTick(0);
  // At 100 ticks a second the keyframes fall at the sums of the steps before them: 0, then 0.5 s
  // or 50, then 0.75 s or 75. The last step of 0.25 s shows in no keyframe.
  const double steps[3] = {0.5, 0.25, 0.25};
  for (int i = 0; i < 3; ++i) {
    setCamera(kCameras[i]);
    clockValue() += steps[i];
    ZBaseView::UpdateTick(0, 0, view.get());
  }
  EXPECT_EQ(manager()->GetTicksPerSecond(), 100);
  vlist_s* list = manager()->GetAnimationList();
  ASSERT_EQ(vlist_count(list), 3);
  // One camera becomes three animations in this order: rotation, position, and the field as a
  // scale. The tests below rely on it when they take items 1 and 2.
  const char* types[3] = {"QuatRot", "Pos", "Scale"};
  for (int i = 0; i < 3; ++i) {
    auto* a = static_cast<ZBhvAnimation*>(vlist_nth_item(list, i));
    EXPECT_STREQ(a->GetInterpolator()->GetType(), types[i]);
    EXPECT_EQ(a->GetTarget()->GetCameraType(), CameraPosition);
    ZBhvTimeline* t = a->GetTimeline();
    ASSERT_EQ(t->GetTimelineArrayLength(), 3);
    EXPECT_EQ(t->GetTimelineArray()[1], 50);
    EXPECT_EQ(t->GetTimelineArray()[2], 75);
    EXPECT_EQ(a->GetInterpolator()->GetArrayLength(), 3);
  }

  // Moves the camera away from all the recorded ones, so that a match after playback cannot be
  // left over from recording.
  setCamera({{1, 2, 3}, {4, 5, 6}, {0, 0, 1}});
  const float ticks[3] = {0, 50, 75};
  // Going backwards makes each check need a real change of the camera, and the animations are
  // scheduled again before each jump to an earlier tick.
  for (int i = 2; i >= 0; --i) {
    manager()->ScheduleAllAnimations(true);
    manager()->ExecuteAnimations(ticks[i], -1);
    expectCamera(kCameras[i], types[0]);
    EXPECT_TRUE(manager()->GetCameraUpdated());
  }
}

TEST_F(CameraKeyframeTest, CallsAtOneTickReplaceTheirKeyframes) {
  setCamera(kCameras[0]);
  ZBhvUtility::MakeCameraKeyframe(view.get(), 0, false);
  setCamera(kCameras[1]);
  ZBhvUtility::MakeCameraKeyframe(view.get(), 0, false);
  vlist_s* list = manager()->GetAnimationList();
  ASSERT_EQ(vlist_count(list), 3);
  auto* position = static_cast<ZBhvAnimation*>(vlist_nth_item(list, 1));
  EXPECT_EQ(position->GetTimeline()->GetTimelineArrayLength(), 1);
  ASSERT_EQ(position->GetInterpolator()->GetArrayLength(), 1);
  // The x of 10 comes from the second camera, so the later call replaced the keyframe at tick 0
  // and did not add one beside it.
  EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(position->GetInterpolator()->GetAt(0))->m_cp.x, 10);
}

TEST_F(CameraKeyframeTest, TargetModeRecordsTargetsAndOrthographicFields) {
  // Position and target differ in each coordinate, so the y of 2 checked below can only come from
  // the target.
  setCamera({{0, 0, 10}, {1, 2, 3}, {0, 1, 0}}, "orthographic");
  ZBhvUtility::MakeCameraKeyframe(view.get(), 10, true);
  EXPECT_FLOAT_EQ(manager()->GetCurrentTick(), 10);
  vlist_s* list = manager()->GetAnimationList();
  auto* position = static_cast<ZBhvAnimation*>(vlist_nth_item(list, 1));
  auto* field = static_cast<ZBhvAnimation*>(vlist_nth_item(list, 2));
  const std::string path = position->GetTarget()->GetPath();
  // "/TARGET" is seven characters long, which is why the path is cut at its size less 7.
  EXPECT_EQ(path.substr(path.size() - 7), "/TARGET");
  EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(position->GetInterpolator()->GetAt(0))->m_cp.y, 2);
  const ZPoint f = static_cast<ZKeyframeChannel*>(field->GetInterpolator()->GetAt(0))->m_cp;
  // The width and height of 2 that setCamera passes are kept in x and y of the scale keyframe.
  EXPECT_FLOAT_EQ(f.x, 2);
  EXPECT_FLOAT_EQ(f.y, 2);
}

}  // namespace
