// The manager's targets and its clock: resolving target strings, playing to the end, moving the clock.
#include "AnimationTest.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZBhvUtility.h"
#include "core/ZEventListener.h"
#include "core/ZTManager.h"
#include "foundation/vlist.h"

namespace {

using zvanim::AnimationTest;
using zvanim::clockValue;

class BehaviorManagerTest : public AnimationTest {};

TEST_F(BehaviorManagerTest, TargetStringsResolveAgainstModelAndScene) {
  makeView();
  char scene[1024];
  ZC_Show_Segment(view->GetSceneKey(), scene);
  char modelPath[1024];
  ZC_Show_Segment(model->GetModelKey(), modelPath);

  ZBhvTargetObject wheel(manager(), nullptr, "SPATH:MODEL/wheel");
  EXPECT_EQ(std::string(wheel.GetResolvedPath()), std::string(modelPath) + "/wheel");
  EXPECT_EQ(wheel.GetCameraType(), NoCamera);
  EXPECT_EQ(wheel.GetTargetKey(), segment(model.get(), "wheel"));

  ZBhvTargetObject position(manager(), nullptr, "SPATH:SCENE/POSITION");
  EXPECT_STREQ(position.GetResolvedPath(), scene);
  EXPECT_EQ(position.GetCameraType(), CameraPosition);
  EXPECT_EQ(position.GetTargetKey(), view->GetSceneKey());
  EXPECT_TRUE(position.IsEqual("SPATH:SCENE/elsewhere/POSITION"));
  EXPECT_FALSE(position.IsEqual("SPATH:SCENE/TARGET"));

  ZBhvTargetObject anim(manager(), "door", "ANIM:wave");
  EXPECT_STREQ(anim.GetResolvedPath(), "wave");
  EXPECT_EQ(anim.GetTargetKey(), -1);
  EXPECT_TRUE(anim.IsEqual("TOB:door"));

  EXPECT_EQ(ZBhvTargetObject::CreateTargetString("SPATH", scene, true), "\"SPATH:SCENE\"");
  EXPECT_EQ(ZBhvTargetObject::CreateTargetString("SPATH", (std::string(modelPath) + "/a/b").c_str(), false),
            "SPATH:MODEL/a/b");
}

class FinishedCounter : public ZAnimationListener {
 public:
  int AnimationFinishedEvent(ZBhvAnimation*) override {
    ++finished;
    return 1;
  }
  int finished = 0;
};

TEST_F(BehaviorManagerTest, PlayingStopsAfterTheLastTickWithOneFinishedEvent) {
  makeView();
  FinishedCounter counter;
  model->GetEventManager()->RegisterHandler(&counter, ZAnimationListener::GetType(), 5);
  ZBhvAnimation* a = ZBhvUtility::AddAnimation(model.get(), "0", "SPATH:MODEL/wheel", nullptr);
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ZBhvUtility::AddMatrixKeyframe(model.get(), a, 0, m);
  ZBhvUtility::AddMatrixKeyframe(model.get(), a, 20, m);

  manager()->SetTicksPerSecond(100);
  manager()->Play();
  EXPECT_TRUE(manager()->IsPlaying());
  EXPECT_EQ(manager()->GetLastTick(), 20);
  for (int i = 0; i < 100 && manager()->IsPlaying(); ++i) {
    clockValue() += 0.013;  // steps past tick 20 rather than onto it
    ZTManager::GetCurrentZTManager()->Tick(static_cast<float>(clockValue()));
  }
  EXPECT_FALSE(manager()->IsPlaying());
  EXPECT_GE(manager()->GetCurrentTick(), 20);
  EXPECT_EQ(counter.finished, 1);
  model->GetEventManager()->UnRegisterHandler(&counter, ZAnimationListener::GetType());
}

TEST_F(BehaviorManagerTest, SettingTheTickWhilePlayingContinuesFromTheNewTick) {
  ZBhvAnimation* a = ZBhvUtility::AddAnimation(model.get(), "0", "SPATH:MODEL/wheel", nullptr);
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ZBhvUtility::AddMatrixKeyframe(model.get(), a, 0, m);
  ZBhvUtility::AddMatrixKeyframe(model.get(), a, 100, m);
  const float start = static_cast<float>(clockValue());
  manager()->Play();
  manager()->SetCurrentTick(15);
  manager()->SetCurrentTick(10);
  manager()->Tick(0, start + 0.25f);
  EXPECT_NEAR(manager()->GetCurrentTick(), 12.5f, 1e-3);
  manager()->Stop();
  EXPECT_FALSE(manager()->IsPlaying());
}

TEST_F(BehaviorManagerTest, FreeNamesFollowTheLargestNumber) {
  EXPECT_EQ(manager()->GetFreeName(), 0);
  for (const char* name : {"3", "7", "door"}) ZBhvUtility::AddAnimation(model.get(), name, nullptr, nullptr);
  EXPECT_EQ(manager()->GetFreeName(), 8);
  manager()->DeleteAllAnimations();
  EXPECT_FALSE(manager()->HasAnimations());
}

}  // namespace
