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

// The fixture adds nothing to AnimationTest. Tests that need the scene call makeView() first,
// because SCENE paths and the expected scene path both come from the view. The others work on the
// model and the manager alone.
class BehaviorManagerTest : public AnimationTest {};

TEST_F(BehaviorManagerTest, TargetStringsResolveAgainstModelAndScene) {
  makeView();
  char scene[1024];
  ZC_Show_Segment(view->GetSceneKey(), scene);
  char modelPath[1024];
  ZC_Show_Segment(model->GetModelKey(), modelPath);

  ZBhvTargetObject wheel(manager(), nullptr, "SPATH:MODEL/wheel");
  // MODEL stands for the full path of the model segment, so the expected text is that path with
  // "/wheel" appended.
  EXPECT_EQ(std::string(wheel.GetResolvedPath()), std::string(modelPath) + "/wheel");
  EXPECT_EQ(wheel.GetCameraType(), NoCamera);
  EXPECT_EQ(wheel.GetTargetKey(), segment(model.get(), "wheel"));

  ZBhvTargetObject position(manager(), nullptr, "SPATH:SCENE/POSITION");
  // The last word POSITION is read as a part of the camera and not as a segment. The resolved path
  // therefore stops at the scene, and the key is the scene's own.
  EXPECT_STREQ(position.GetResolvedPath(), scene);
  EXPECT_EQ(position.GetCameraType(), CameraPosition);
  EXPECT_EQ(position.GetTargetKey(), view->GetSceneKey());
  // Between camera targets the part decides: another segment with the same part POSITION still
  // counts as equal, while TARGET does not, even directly under the scene.
  EXPECT_TRUE(position.IsEqual("SPATH:SCENE/elsewhere/POSITION"));
  EXPECT_FALSE(position.IsEqual("SPATH:SCENE/TARGET"));

  // An ANIM target names an animation, so the resolved path is the bare name after the prefix and
  // there is no segment key, hence -1. The separate name "door" is what a TOB string is compared
  // with.
  ZBhvTargetObject anim(manager(), "door", "ANIM:wave");
  EXPECT_STREQ(anim.GetResolvedPath(), "wave");
  EXPECT_EQ(anim.GetTargetKey(), -1);
  EXPECT_TRUE(anim.IsEqual("TOB:door"));

  // The way back from a full path: the scene or model prefix is shortened to SCENE or MODEL again,
  // and the last argument decides whether the result is wrapped in quotes.
  EXPECT_EQ(ZBhvTargetObject::CreateTargetString("SPATH", scene, true), "\"SPATH:SCENE\"");
  EXPECT_EQ(ZBhvTargetObject::CreateTargetString("SPATH", (std::string(modelPath) + "/a/b").c_str(), false),
            "SPATH:MODEL/a/b");
}

// The lookup by string against its definition, the first target in list order whose IsEqual holds,
// through paths, camera parts and names, also after the list changed behind the manager's back.
TEST_F(BehaviorManagerTest, TargetLookupFindsTheFirstEqualTargetInListOrder) {
  makeView();
  char modelPath[1024];
  ZC_Show_Segment(model->GetModelKey(), modelPath);
  ZBhvBehaviorManager* m = manager();
  // The order matters. Only "ANIM:wave" starts with an A, so it alone is given the name door, and
  // it is in the list before "TOB:door" is asked for. Seven strings thus leave six targets.
  for (const char* made : {"ANIM:wave", "SPATH:MODEL/wheel", "SPATH:SCENE/POSITION", "TOB:door", "SSR:wheel",
                           "SPATH:MODEL/door", "SPATH:SCENE/a/TARGET"})
    m->CreateTargetObjectByPath(made[0] == 'A' ? "door" : nullptr, made);
  // The reference answer is a plain walk from the head of the list that uses only IsEqual, so it
  // shares no lookup code with FindTargetObjectByPath.
  const auto definition = [m](const std::string& s) {
    for (vlist_node_s* n = m->GetTargetObjectList()->first; n; n = n->next) {
      auto* t = static_cast<ZBhvTargetObject*>(n->item);
      if (t->IsEqual(s.c_str())) return t;
    }
    return static_cast<ZBhvTargetObject*>(nullptr);
  };
  // The strings mix hits with misses: a quoted full path, camera parts under other segments, names
  // with the TOB and TID prefixes, an empty string and names that no target has.
  const std::string lookups[] = {"SPATH:MODEL/wheel", "\"SPATH:" + std::string(modelPath) + "/wheel\"",
                                 "SPATH:SCENE/elsewhere/POSITION", "SPATH:SCENE/POSITIONFREE", "TOB:door",
                                 "TID:door", "ANIM:wave", "TOB:wave", "SSR:wheel", "SPATH:MODEL/none", "",
                                 "SPATH:SCENE/TARGET", "SPATH:MODEL/door/TARGET", "TOB:nobody"};
  const auto expectDefinition = [&](const char* when) {
    for (const std::string& s : lookups)
      EXPECT_EQ(m->FindTargetObjectByPath(s.c_str()), definition(s)) << when << s;
  };
  EXPECT_EQ(vlist_count(m->GetTargetObjectList()), 6);  // "TOB:door" is the target named door
  EXPECT_NE(m->FindTargetObjectByPath("SPATH:MODEL/wheel"), nullptr);
  expectDefinition("as made: ");

  // A target taken out of the list directly, and the list emptied: lookups follow.
  ZBhvTargetObject* wheel = m->FindTargetObjectByPath("SPATH:MODEL/wheel");
  // The test unlinks and deletes the target itself, without telling the manager. A lookup that
  // trusted a remembered pointer would now return a freed object.
  vlist_remove(m->GetTargetObjectList(), wheel);
  delete wheel;
  EXPECT_EQ(m->FindTargetObjectByPath("SPATH:MODEL/wheel"), nullptr);
  expectDefinition("after a removal: ");
  m->DeleteAllAnimations();
  EXPECT_EQ(m->FindTargetObjectByPath("ANIM:wave"), nullptr);
  // A target made after the list was emptied must be found as the very object that was returned,
  // so the lookup has to pick up new entries as well as drop old ones.
  ZBhvTargetObject* again = m->CreateTargetObjectByPath(nullptr, "SPATH:MODEL/wheel");
  EXPECT_EQ(m->FindTargetObjectByPath("SPATH:MODEL/wheel"), again);
}

// A document of many animations, each on a target of its own: every animation gets its own target.
TEST_F(BehaviorManagerTest, DocumentWithManyTargetsGivesEachAnimationItsOwn) {
  // The targets run from p0 to p2999, all different, so no animation may share one.
  const int count = 3000;
  std::string text = "<Animdef>";
  for (int i = 0; i < count; ++i)
    text += "<Animation Name=\"" + std::to_string(i) + "\" Target=\"SPATH:MODEL/p" + std::to_string(i) +
            "\"><Timeline>0 10</Timeline>"
            "<PosInterpolator Name=\"p\">[0 0 0] [1 0 0]</PosInterpolator></Animation>";
  ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(model.get(), (text + "</Animdef>").c_str()));
  ZBhvBehaviorManager* m = manager();
  // A count equal to the number of animations shows that no target was made twice and none was
  // shared.
  EXPECT_EQ(vlist_count(m->GetTargetObjectList()), count);
  // Every seventh animation is checked, 0, 7, 14 up to 2996, which samples the whole range with
  // 429 lookups by name.
  for (int i = 0; i < count; i += 7) {
    const std::string name = std::to_string(i);
    ZBhvAnimation* a = m->FindAnimationByName(name.c_str());
    ASSERT_NE(a, nullptr);
    const std::string target = "SPATH:MODEL/p" + name;
    // The pointers are compared, not the paths, so a second target with the same string would fail
    // here.
    EXPECT_EQ(a->GetTarget(), m->FindTargetObjectByPath(target.c_str())) << i;
    EXPECT_EQ(a->GetTarget()->GetTargetKey(), segment(model.get(), ("p" + name).c_str())) << i;
  }
}

// Counts the finished events, so that a test can tell one event from none or from one per tick.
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
  // The counter lives on the stack, so it has to be unregistered before the test returns.
  // Otherwise the event manager would be left with a handler that no longer exists.
  model->GetEventManager()->RegisterHandler(&counter, ZAnimationListener::GetType(), 5);
  ZBhvAnimation* a = ZBhvUtility::AddAnimation(model.get(), "0", "SPATH:MODEL/wheel", nullptr);
  // An identity matrix in both keyframes: nothing needs to move, as only the last tick, 20,
  // matters here.
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ZBhvUtility::AddMatrixKeyframe(model.get(), a, 0, m);
  ZBhvUtility::AddMatrixKeyframe(model.get(), a, 20, m);

  manager()->SetTicksPerSecond(100);
  manager()->Play();
  EXPECT_TRUE(manager()->IsPlaying());
  EXPECT_EQ(manager()->GetLastTick(), 20);
  // At 100 ticks a second a step of 0.013 s is 1.3 ticks. Fifteen steps reach 19.5 and the
  // sixteenth 20.8, so the limit of 100 only keeps a clock that never stops from hanging the test.
  for (int i = 0; i < 100 && manager()->IsPlaying(); ++i) {
    clockValue() += 0.013;  // steps past tick 20 rather than onto it
    // The time goes in through ZTManager and not through the manager's own Tick, so the test also
    // covers the link between the two.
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
  // The start time is read before Play, so that the later Tick can be given a time exactly 0.25 s
  // after it.
  const float start = static_cast<float>(clockValue());
  manager()->Play();
  // The tick is set twice, the second time backwards, so playing has to continue from the last
  // value set and not from the largest.
  manager()->SetCurrentTick(15);
  manager()->SetCurrentTick(10);
  manager()->Tick(0, start + 0.25f);
  // A quarter of a second adds 2.5 ticks, which is 10 ticks a second, so 10 becomes 12.5.
  // Continuing from 15 would give 17.5, and from 0 only 2.5.
  EXPECT_NEAR(manager()->GetCurrentTick(), 12.5f, 1e-3);
  manager()->Stop();
  EXPECT_FALSE(manager()->IsPlaying());
}

TEST_F(BehaviorManagerTest, FreeNamesFollowTheLargestNumber) {
  EXPECT_EQ(manager()->GetFreeName(), 0);
  for (const char* name : {"3", "7", "door"}) ZBhvUtility::AddAnimation(model.get(), name, nullptr, nullptr);
  // The largest number in use is 7, so the free name is 8. The gaps below 7 are not filled, and
  // "door" is no number and does not count.
  EXPECT_EQ(manager()->GetFreeName(), 8);
  manager()->DeleteAllAnimations();
  EXPECT_FALSE(manager()->HasAnimations());
}

}  // namespace
