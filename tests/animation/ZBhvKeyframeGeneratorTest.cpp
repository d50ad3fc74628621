// Snapshots of a model's segments become matrix keyframes, and playing them back restores the matrices.
#include <cstring>

#include "AnimationTest.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvKeyframeGenerator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZKeyframe.h"
#include "foundation/vlist.h"

namespace {

using zvanim::AnimationTest;

// Drives a model's MakeAnimationSnapshot repeatedly and inspects the matrix animations this leaves
// in the behavior manager. Each call counts as one tick, starting at 0, and a segment gains a
// keyframe only at ticks where its matrix differs from the one seen before. The recorded
// animations are then scheduled and executed like authored ones, which writes the stored matrices
// back to the segments. The first test checks what is recorded, the second what is played, the
// third what happens when the host deletes animations between snapshots.
class KeyframeGeneratorTest : public AnimationTest {};

TEST_F(KeyframeGeneratorTest, MovedSegmentGetsKeyframesAtTheTicksItChanged) {
  const long wheel = segment(model.get(), "wheel");
  const long still = segment(model.get(), "still");
  segment(model.get(), "plain");  // no matrix: never recorded
  translate(wheel, 0, 0, 0);
  translate(still, 5, 5, 5);
  model->MakeAnimationSnapshot(0);  // tick 0: first sight
  translate(wheel, 1, 0, 0);
  model->MakeAnimationSnapshot(0);  // tick 1
  model->MakeAnimationSnapshot(0);  // tick 2: nothing changed
  translate(wheel, 3, 0, 0);
  model->MakeAnimationSnapshot(0);  // tick 3

  vlist_s* list = manager()->GetAnimationList();
  // "still" has a matrix but never changes, so a first sight alone makes no animation; one entry
  // is left, the wheel's.
  ASSERT_EQ(vlist_count(list), 1);
  auto* a = static_cast<ZBhvAnimation*>(vlist_peek_first(list));
  EXPECT_STREQ(a->GetName(), "0");
  ASSERT_NE(a->GetTarget(), nullptr);
  EXPECT_EQ(a->GetTarget()->GetTargetKey(), wheel);
  ZBhvTimeline* t = a->GetTimeline();
  ASSERT_EQ(t->GetTimelineArrayLength(), 3);
  EXPECT_EQ(t->GetTimelineArray()[0], 0);
  EXPECT_EQ(t->GetTimelineArray()[1], 1);
  EXPECT_EQ(t->GetTimelineArray()[2], 3);
  auto* in = a->GetInterpolator();
  ASSERT_STREQ(in->GetType(), "Matrix");
  ASSERT_EQ(in->GetArrayLength(), 3);
  const float xs[3] = {0, 1, 3};
  // Element 12 holds the x translation.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(static_cast<ZKeyframeMatrix*>(in->GetAt(i))->m_matrix[12], xs[i]);
}

TEST_F(KeyframeGeneratorTest, PlayingBackRestoresTheRecordedMatrices) {
  const long wheel = segment(model.get(), "wheel");
  translate(wheel, 0, 0, 0);
  model->MakeAnimationSnapshot(0);
  translate(wheel, 2, 0, 0);
  model->MakeAnimationSnapshot(0);
  translate(wheel, 4, 0, 0);
  model->MakeAnimationSnapshot(0);
  // A place no keyframe holds, so the checks below pass only if playback writes the matrix.
  translate(wheel, 9, 9, 9);  // where the host left it

  struct Case {
    float tick;
    float x;
  } cases[] = {{0.5f, 0}, {1.5f, 2}, {5.0f, 4}};
  // Matrices are held, not blended: tick 0.5 still shows keyframe 0, 1.5 shows keyframe 1 (x = 2),
  // and 5 lies past the end and keeps the last, x = 4.
  for (const Case& c : cases) {
    manager()->ScheduleAllAnimations(true);
    manager()->ExecuteAnimations(c.tick, -1);
    float m[16];
    ASSERT_TRUE(matrixOf(wheel, m));
    EXPECT_FLOAT_EQ(m[12], c.x) << "tick " << c.tick;
    EXPECT_FLOAT_EQ(m[13], 0) << "tick " << c.tick;
  }
}

TEST_F(KeyframeGeneratorTest, AnimationsDeletedByTheHostAreMadeAgain) {
  const long wheel = segment(model.get(), "wheel");
  translate(wheel, 0, 0, 0);
  model->MakeAnimationSnapshot(0);
  translate(wheel, 1, 0, 0);
  model->MakeAnimationSnapshot(0);
  manager()->DeleteAllAnimations();
  translate(wheel, 2, 0, 0);
  model->MakeAnimationSnapshot(0);
  ASSERT_EQ(vlist_count(manager()->GetAnimationList()), 1);
  auto* a = static_cast<ZBhvAnimation*>(vlist_peek_first(manager()->GetAnimationList()));
  EXPECT_EQ(a->GetTimeline()->GetTimelineArrayLength(), 2);
  // The tick count goes on across the deletion: the third snapshot is still tick 2.
  EXPECT_EQ(a->GetTimeline()->GetLastTick(), 2);
}

TEST(ZBhvKeyframeGenerator, CompareMatricesIsExact) {
  float a[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float b[16];
  std::memcpy(b, a, sizeof a);
  EXPECT_TRUE(ZBhvKeyframeGenerator::CompareMatrices(a, b));
  b[14] = 0.000001f;
  EXPECT_FALSE(ZBhvKeyframeGenerator::CompareMatrices(a, b));
  // A missing matrix counts as different.
  EXPECT_FALSE(ZBhvKeyframeGenerator::CompareMatrices(a, nullptr));
}

}  // namespace
