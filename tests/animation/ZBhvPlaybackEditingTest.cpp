// Playback control, authoring by name, keyframe editing, targets by stream index and collisions.
#include <string>
#include <vector>

#include "AnimationTest.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZKeyframe.h"
#include "core/ZEventListener.h"
#include "foundation/vlist.h"

namespace {

using zvanim::AnimationTest;

// Exercises the behavior manager as a host does: it authors keyframes by animation name, moves the
// clock, edits ticks and reads the results from keyframes or segment matrices. The rule behind
// most editing checks is that every interpolator of an animation holds one entry per timeline
// tick, so index i means the same tick in all of them. Position keyframes carry their own tick as
// x, which lets a test tell afterwards which keyframe was copied or moved. Later tests cover which
// segments a target path may create and the events a moving target sends.
class PlaybackEditingTest : public AnimationTest {
 protected:
  // All animations made here share the target "box". x equals the tick, so a keyframe found at
  // some index tells where it came from.
  ZBhvAnimation* withTicks(const char* name, std::initializer_list<int> ticks) {
    ZBhvAnimation* a = manager()->AddAnimation(name, "SPATH:MODEL/box", nullptr);
    for (int t : ticks) manager()->AddPositionKeyframe(name, t, ZPoint(float(t), 0, 0), true);
    return a;
  }
  static int count(vlist_s* list) { return static_cast<int>(vlist_count(list)); }
  // Every interpolator's list as long as the timeline.
  static void expectInStep(ZBhvAnimation* a) {
    const int n = a->GetTimeline()->GetTimelineArrayLength();
    vlist_s* list = a->GetInterpolatorList();
    vlist_reset_cursor(list);
    // The list keeps its own cursor, so it is reset before the walk and advanced on each pass;
    // without the advance the loop would look at the first interpolator forever.
    while (auto* i = static_cast<ZBhvInterpolator*>(vlist_peek_cursor(list))) {
      vlist_advance_cursor(list);
      EXPECT_EQ(i->GetArrayLength(), n) << i->GetType();
    }
  }
};

TEST_F(PlaybackEditingTest, NextKeyframeAcrossScheduledAnimations) {
  withTicks("a", {0, 10, 20});
  withTicks("b", {5, 30});
  manager()->ScheduleAllAnimations(true);
  // The ticks of both animations count together: 0, 5, 10, 20, 30. From 15 the next is 20 and the
  // previous 10.
  EXPECT_EQ(manager()->GetNextKeyframe(15, true), 20);
  EXPECT_EQ(manager()->GetNextKeyframe(15, false), 10);
  // With nothing further in the asked direction, the tick given comes back.
  EXPECT_EQ(manager()->GetNextKeyframe(30, true), 30);
  EXPECT_EQ(manager()->GetNextKeyframe(0, false), 0);
}

TEST_F(PlaybackEditingTest, ClockSettersAndActivation) {
  ZBhvAnimation* a = withTicks("door1", {0});
  ZBhvAnimation* b = withTicks("door2", {0});
  ZBhvAnimation* c = withTicks("lamp", {0});
  manager()->SetTicksPerSecond(20);
  manager()->SetTicksPerSecond(0);
  manager()->SetTicksPerSecond(-3);
  // Zero and negative rates are ignored, so the 20 set first stands.
  EXPECT_EQ(manager()->GetTicksPerSecond(), 20);

  manager()->ScheduleAllAnimations(true);
  EXPECT_EQ(manager()->GetLastTick(), 0);
  manager()->SetCurrentTickByPercentage(50);
  // The last tick is 0, so there is no length to take a percentage of: 50 percent gives tick 0.5,
  // and reading the percentage back gives 0 instead of a division by zero.
  EXPECT_FLOAT_EQ(manager()->GetCurrentTick(), 0.5f);
  EXPECT_FLOAT_EQ(manager()->GetCurrentTickByPercentage(), 0);
  manager()->SetCurrentTickByTime(3);  // start time 0, 20 ticks a second
  EXPECT_FLOAT_EQ(manager()->GetCurrentTick(), 60);

  // With true, "door" also matches names that merely contain it, door1 and door2 but not lamp;
  // with false the whole name must match.
  manager()->DeactivateAnimationByName("door", true);
  EXPECT_FALSE(a->GetDefaultActive());
  EXPECT_FALSE(b->GetDefaultActive());
  EXPECT_TRUE(c->GetDefaultActive());
  manager()->ActivateAnimationByName("door", false);  // no animation is called exactly "door"
  EXPECT_FALSE(a->GetDefaultActive());
  manager()->ActivateAnimationByName("door2", false);
  EXPECT_TRUE(b->GetDefaultActive());
  manager()->DeactivateAllAnimations();
  EXPECT_FALSE(c->GetDefaultActive());
  manager()->ActivateAllAnimations();
  EXPECT_TRUE(a->GetDefaultActive());
}

TEST_F(PlaybackEditingTest, RewindAndContinue) {
  makeView();
  withTicks("a", {0, 20});
  manager()->SetTicksPerSecond(10);
  manager()->ScheduleAllAnimations(true);
  manager()->SetCurrentTick(20);
  EXPECT_TRUE(manager()->IsAtFinalTick());
  manager()->Continue();  // at the end: rewinds first
  EXPECT_TRUE(manager()->IsPlaying());
  EXPECT_FLOAT_EQ(manager()->GetCurrentTick(), 0);
  float m[16];
  ASSERT_TRUE(matrixOf(segment(model.get(), "box"), m));
  // Rewinding also poses the scene: the box stands at tick 0's x, not at 20.
  EXPECT_FLOAT_EQ(m[12], 0);

  manager()->SetCurrentTick(5);
  manager()->Stop();
  // At 10 ticks a second these 10 clock units would be 100 ticks, so Continue has to move the
  // start time forward for tick 5 to hold.
  zvanim::clockValue() += 10;
  manager()->Continue();  // resumes at tick 5 whatever time has passed
  manager()->Tick(0, static_cast<float>(zvanim::clockValue()));
  EXPECT_NEAR(manager()->GetCurrentTick(), 5, 1e-3);
  manager()->Rewind();
  EXPECT_FALSE(manager()->IsPlaying());
  EXPECT_FLOAT_EQ(manager()->GetCurrentTick(), 0);
}

TEST_F(PlaybackEditingTest, AuthoringReplacesAtAnExistingTick) {
  withTicks("a", {});
  EXPECT_EQ(manager()->AddPositionKeyframe("missing", 0, ZPoint(), true), nullptr);
  manager()->AddPositionKeyframe("a", 10, ZPoint(1, 0, 0), true);
  // The last argument picks the keyframe class: false gives a curve keyframe, which takes the
  // place of the linear one at tick 10 and does not add a second entry.
  ZBhvInterpolator* in = manager()->AddPositionKeyframe("a", 10, ZPoint(2, 0, 0), false);
  ZBhvAnimation* a = manager()->FindAnimationByName("a");
  EXPECT_EQ(a->GetTimeline()->GetTimelineArrayLength(), 1);
  ASSERT_EQ(in->GetArrayLength(), 1);
  EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(in->GetAt(0))->m_cp.x, 2);
  EXPECT_NE(dynamic_cast<ZKeyframeChannelCurve*>(in->GetAt(0)), nullptr);
  // One interpolator per kind, the keyframes of every kind on the one timeline.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_STREQ(manager()->AddMatrixKeyframe("a", 10, identity)->GetType(), "Matrix");
  EXPECT_STREQ(manager()->AddQuatSquadKeyframe("a", 10, ZQuat(0, 0, 0, 1), true)->GetType(), "QuatRot");
  EXPECT_STREQ(manager()->AddScaleKeyframe("a", 10, ZPoint(1, 1, 1))->GetType(), "Scale");
  EXPECT_STREQ(manager()->AddAttributeSwitchKeyframe("a", 10, "SPATH:MODEL/style")->GetType(), "AttSwitch");
  // Position, matrix, rotation, scale and attribute switch.
  EXPECT_EQ(count(a->GetInterpolatorList()), 5);
  expectInStep(a);
}

TEST_F(PlaybackEditingTest, EditingKeepsEveryListAsLongAsTheTimeline) {
  ZBhvAnimation* a = withTicks("a", {0, 10, 20});
  manager()->AddScaleKeyframe("a", 0, ZPoint(1, 1, 1));
  manager()->AddScaleKeyframe("a", 10, ZPoint(2, 2, 2));
  manager()->AddScaleKeyframe("a", 20, ZPoint(3, 3, 3));
  ZBhvInterpolator* pos = a->GetInterpolator();

  a->DeleteKeyframe(10);
  EXPECT_EQ(a->GetTimeline()->GetTimelineArrayLength(), 2);
  // Ticks are now 0 and 20, so index 1 must have moved on to x = 20.
  EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(1))->m_cp.x, 20);
  // There is no keyframe at 15, so nothing is deleted.
  a->DeleteKeyframe(15);
  expectInStep(a);

  a->DuplicateNextOrPrevious(30, true);  // past the end: copies the last keyframe
  a->DuplicateNextOrPrevious(-5, false);  // before the start: copies the first
  // The ticks are now -5, 0, 5, 20, 30. Index 0 copied x = 0, and indices 2 and 4 both hold x =
  // 20.
  a->DuplicateNextOrPrevious(5, true);
  expectInStep(a);
  EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(0))->m_cp.x, 0);
  EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(2))->m_cp.x, 20);  // tick 5 copies tick 20's
  EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(4))->m_cp.x, 20);

  a->Duplicate(7, 0);
  a->Duplicate(7, 30);  // an existing tick is replaced
  a->Duplicate(8, 99);  // no keyframe at 99: nothing
  expectInStep(a);
  // Of the ticks -5, 0, 5, 7, 20, 30, tick 7 has index 3. The second Duplicate overwrote its x = 0
  // with the x = 20 held at tick 30.
  EXPECT_EQ(a->GetTimeline()->CheckKeyframe(7), 3);
  EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(3))->m_cp.x, 20);

  a->AdjustKeyframe(20, 5, true, false);
  // Keyframes after the adjusted one move along: 20 becomes 25 and 30 becomes 35. Were 20 moved
  // alone, the last tick would still be 30.
  EXPECT_EQ(a->GetTimeline()->GetLastTick(), 35);

  ZBhvAnimation* instance = a->CreateInstance();
  EXPECT_EQ(instance->GetInstancedAnimation(), a);
  // An instance has no timeline of its own, so Animate has nothing to run and returns false. The
  // test deletes the instance itself, and the original stays usable.
  EXPECT_EQ(instance->GetTimeline(), nullptr);
  EXPECT_FALSE(instance->Animate(5));
  delete instance;

  bool hasPos = false, hasRot = false, hasScale = false;
  ZPoint p(-1, -1, -1), s;
  ZQuat q;
  a->Evaluate(-100, hasPos, p, hasRot, q, hasScale, s);
  // Tick -100 lies before the first keyframe at -5, so no position is reported. At tick 0 both
  // position and scale are, while the rotation flag stays false because the animation has no
  // rotation interpolator.
  EXPECT_FALSE(hasPos);
  a->Evaluate(0, hasPos, p, hasRot, q, hasScale, s);
  EXPECT_TRUE(hasPos);
  EXPECT_TRUE(hasScale);
  EXPECT_FALSE(hasRot);
}

// A new tick before its source shifts the source in the timeline only; the interpolators copy before
// their own insertion.
TEST_F(PlaybackEditingTest, DuplicateBeforeItsSourceCopiesTheSource) {
  struct Case {
    std::vector<int> ticks;
    int newTick, fromTick, index;
  };
  // In the first case tick 5 enters at index 1 and pushes the source, tick 20, from index 2 to 3.
  // The second case adds a tick 30, so that a copy taken one index too far would show x = 30
  // rather than run off the end. The last case inserts after its source, which then keeps its
  // index.
  for (const Case& c : {Case{{0, 10, 20}, 5, 20, 1}, Case{{0, 10, 20, 30}, 5, 20, 1}, Case{{10, 20}, 0, 20, 0},
                        Case{{0, 10, 20}, 15, 10, 2}}) {
    // Each case reuses the name "a", so the animation of the case before must go first.
    manager()->DeleteAllAnimations();
    ZBhvAnimation* a = withTicks("a", {});
    for (int t : c.ticks) manager()->AddPositionKeyframe("a", t, ZPoint(float(t), 0, 0), true);
    ZBhvInterpolator* pos = a->GetInterpolator();
    a->Duplicate(c.newTick, c.fromTick);
    SCOPED_TRACE(c.newTick);
    expectInStep(a);
    EXPECT_EQ(a->GetTimeline()->CheckKeyframe(c.newTick), c.index);
    ASSERT_NE(pos->GetAt(c.index), nullptr);
    EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(c.index))->m_cp.x, float(c.fromTick));
    // every other keyframe still sits at its own tick
    for (int i = 0; i < pos->GetArrayLength(); ++i) {
      if (i == c.index) continue;
      EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(i))->m_cp.x,
                      float(a->GetTimeline()->GetTimelineArray()[i]));
    }
  }
}

TEST_F(PlaybackEditingTest, TargetsFromDocumentsCreateOnlyInsideTheModelAndScene) {
  makeView();
  // Paths that would need new segments outside the model and scene are refused: the key stays -1
  // and, as the existence checks show, no part of the path is left behind.
  ZBhvTargetObject outside(manager(), nullptr, "SPATH:/driver/image/x/../y");
  EXPECT_EQ(outside.GetTargetKey(), -1);
  EXPECT_FALSE(ZC_QShow_Existence("/driver/image/y", "self"));
  ZBhvTargetObject library(manager(), nullptr, "SPATH:/include library/other/a");
  EXPECT_EQ(library.GetTargetKey(), -1);
  EXPECT_FALSE(ZC_QShow_Existence("/include library/other", "self"));
  // An existing segment elsewhere may still be named.
  const long existing = ZC_Create_Segment("/include library/shared");
  ZBhvTargetObject shared(manager(), nullptr, "SPATH:/include library/shared");
  EXPECT_EQ(shared.GetTargetKey(), existing);
  ZBhvTargetObject inside(manager(), nullptr, "SPATH:MODEL/new/part");
  EXPECT_NE(inside.GetTargetKey(), -1);

  ZBhvTargetObject byIndex(manager(), nullptr, "TID:3");
  // No segment carries stream index 3, so the lookup fails without creating anything.
  EXPECT_EQ(byIndex.GetTargetKey(), -1);
  view.reset();
  // The view is already gone, so the manager must drop it before the next index lookup.
  manager()->SetActiveView(nullptr);
  ZBhvTargetObject noView(manager(), nullptr, "TID:0");
  EXPECT_EQ(noView.GetTargetKey(), -1);
}

class CollisionCounter : public ZAnimationListener {
 public:
  // Counts hits and misses apart, so a test can tell which of the two events one execution sent.
  int ObjectCollisionEvent(ZBhvTargetObject*) override {
    ++hits;
    return 1;
  }
  int ObjectNoCollisionEvent(ZBhvTargetObject*) override {
    ++misses;
    return 1;
  }
  int hits = 0, misses = 0;
};

void insertBox(long key, float x) {
  // Eight corners of a box two units wide, centred on x. The face list has six quads, each led by
  // its corner count 4, which makes 6 * 5 = 30 entries.
  const float p[24] = {x - 1, -1, -1, x + 1, -1, -1, x + 1, 1, -1, x - 1, 1, -1,
                       x - 1, -1, 1,  x + 1, -1, 1,  x + 1, 1, 1,  x - 1, 1, 1};
  const int f[30] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 2, 3, 7, 6, 4, 0, 3, 7, 4, 4, 1, 2, 6, 5};
  ZC_Open_Segment_By_Key(key);
  ZC_Insert_Shell(8, p, 30, f);
  ZC_Close_Segment();
}

TEST_F(PlaybackEditingTest, MovingTargetSendsCollisionEvents) {
  makeView();
  CollisionCounter counter;
  model->GetEventManager()->RegisterHandler(&counter, ZAnimationListener::GetType(), 5);
  insertBox(segment(model.get(), "wall"), 0);
  const long mover = segment(model.get(), "mover");
  insertBox(mover, 0);
  ZBhvAnimation* a = manager()->AddAnimation("move", "SPATH:MODEL/mover", nullptr);
  a->GetTarget()->SetCollision(true);
  manager()->AddPositionKeyframe("move", 0, ZPoint(1, 0, 0), true);
  manager()->AddPositionKeyframe("move", 10, ZPoint(10, 0, 0), true);
  manager()->ScheduleAllAnimations(true);
  // At tick 0 the mover is shifted by 1 and spans x 0 to 2, overlapping the wall's -1 to 1. At
  // tick 10 it spans 9 to 11 and touches nothing.
  manager()->ExecuteAnimations(0, -1);
  EXPECT_EQ(counter.hits, 1);
  EXPECT_EQ(counter.misses, 0);
  manager()->ExecuteAnimations(10, -1);
  EXPECT_EQ(counter.misses, 1);
  // The target went back where it stands.
  char path[4096];
  ZC_Show_Segment(mover, path);
  char modelPath[4096];
  ZC_Show_Segment(model->GetModelKey(), modelPath);
  EXPECT_EQ(std::string(path), std::string(modelPath) + "/mover");
  manager()->Stop();
  // The counter lives on the stack, so it has to leave the event manager before the test returns.
  model->GetEventManager()->UnRegisterHandler(&counter, ZAnimationListener::GetType());
}

}  // namespace
