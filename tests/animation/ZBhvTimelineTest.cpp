// Timelines turn a manager tick into a keyframe interval and fraction; keyframe ticks stay ordered.
#include <gtest/gtest.h>

#include <vector>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvTimeline.h"

namespace {

// Tests timelines both attached to an animation and standing alone. The evaluation table needs the
// animation because the loop setting lives there, while the editing tests use bare timelines. The
// helper copies the tick array out, so an edit is judged by the whole list of ticks.
std::vector<int> ticksOf(ZBhvTimeline& t) {
  return std::vector<int>(t.GetTimelineArray(), t.GetTimelineArray() + t.GetTimelineArrayLength());
}

TEST(ZBhvTimeline, EvaluateGivesIntervalAndFraction) {
  // Past the last tick without a loop, index is the tick count and fraction 1: 21 over {0, 10, 20}
  // gives 3. With the loop, 25 is 5 ticks into the second pass, half of interval 0, but 20 still
  // ends the first pass.
  struct Case {
    std::vector<int> ticks;
    float start;
    int loop;
    float t;
    bool inside;
    int index;
    float fraction;
  } cases[] = {
      {{0, 10, 20}, 0, 0, 5, true, 0, 0.5f},   {{0, 10, 20}, 0, 0, 10, true, 0, 1},
      {{0, 10, 20}, 0, 0, 0, true, 0, 0},      {{0, 10, 20}, 0, 0, 20, true, 1, 1},
      {{0, 10, 20}, 0, 0, 21, true, 3, 1},     {{0, 10, 20}, 0, 0, -1, false, 0, 0},
      {{0, 10, 20}, 100, 0, 105, true, 0, 0.5f}, {{0, 10, 20}, 0, 1, 25, true, 0, 0.5f},
      {{0, 10, 20}, 0, 1, 40, true, 0, 0},     {{0, 10, 20}, 0, 1, 20, true, 1, 1},
      {{0, 10, 20}, 0, 1, 1e12f, true, 0, 0},  {{10}, 0, 0, 10, false, 0, 0},
      {{10}, 0, 0, 11, true, 1, 1},            {{}, 0, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    ZBhvAnimation animation("a", nullptr);
    animation.SetLoop(c.loop);
    auto* t = new ZBhvTimeline(&animation);
    animation.SetTimeline(t);
    t->SetTimeline(c.ticks.data(), static_cast<int>(c.ticks.size()));
    t->SetStartTick(c.start);
    int index = 0;
    float fraction = 0;
    ASSERT_EQ(t->Evaluate(c.t, index, fraction), c.inside) << "t " << c.t;
    // A false return promises nothing about the outputs, so the zeros in those rows go unchecked.
    if (!c.inside) continue;
    EXPECT_EQ(index, c.index) << "t " << c.t;
    EXPECT_FLOAT_EQ(fraction, c.fraction) << "t " << c.t;
  }
}

TEST(ZBhvTimeline, AddingAndAdjustingKeepTicksInStep) {
  const int base[] = {0, 10, 20};
  ZBhvTimeline t;
  t.SetTimeline(base, 3);
  bool existed = false;
  EXPECT_EQ(t.AddKeyframe(10, existed), 1);
  EXPECT_TRUE(existed);
  EXPECT_EQ(ticksOf(t), (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(t.AddKeyframe(15, existed), 2);
  EXPECT_FALSE(existed);
  // Without the flag a tick already there is doubled, not reused.
  EXPECT_EQ(t.AddKeyframe(10), 1);
  EXPECT_EQ(ticksOf(t), (std::vector<int>{0, 10, 10, 15, 20}));

  const int four[] = {0, 10, 20, 30};
  ZBhvTimeline r;
  r.SetTimeline(four, 4);
  // Every gap from tick 10 on grows by 5, so the shifts add up: 5, 10, 15.
  r.AdjustRelative(10, 5);
  EXPECT_EQ(ticksOf(r), (std::vector<int>{0, 15, 30, 45}));
  r.SetTimeline(four, 4);
  r.Adjust(10, 5, false);
  EXPECT_EQ(ticksOf(r), (std::vector<int>{0, 15, 20, 30}));
  r.SetTimeline(four, 4);
  // The flag carries later ticks along by the same 5; without it only tick 10 moves.
  r.Adjust(10, 5, true);
  EXPECT_EQ(ticksOf(r), (std::vector<int>{0, 15, 25, 35}));

  int index = -1;
  EXPECT_TRUE(t.GetTimelineInterval(20, index));
  EXPECT_EQ(index, 4);
  EXPECT_FALSE(t.GetTimelineInterval(25, index));
}

TEST(ZBhvTimeline, EqualTicksGiveAFiniteFraction) {
  ZBhvTimeline t;
  const int ticks[2] = {10, 10};
  t.SetTimeline(ticks, 2);
  int index = -1;
  float fraction = -1;
  // The interval has no length, so elapsed over length would be 0 / 0.
  ASSERT_TRUE(t.Evaluate(10, index, fraction));
  EXPECT_EQ(index, 0);
  EXPECT_FLOAT_EQ(fraction, 1);
}

}  // namespace
