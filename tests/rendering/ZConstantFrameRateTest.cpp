// The constant-frame-rate controller on a view whose updates take as long as the test says: a
// callback on one segment moves an injected clock while it draws.
#include <gtest/gtest.h>

#include <vector>

#include "core/ZBaseView.h"
#include "rendering/ZConstantFrameRate.h"
#include "support/ModelTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "zelvar/zic.h"

namespace {

double g_now = 100;
double g_step = 0;  // seconds each draw of the slow segment takes
ZBaseView* g_view = nullptr;
std::vector<float> g_limits;  // the view's time limit at each draw of the slow segment

double fakeClock() {
  return g_now;
}

void slowSegment(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  g_limits.push_back(g_view ? g_view->GetMaximumUpdateTime() : -1);
  g_now += g_step;
  ZIC_Draw_Segment(r, info);
}

// The protected arithmetic, for the cases the measurements reach only slowly.
class Probe : public ZConstantFrameRate {
 public:
  using ZConstantFrameRate::AdjustDetail;
  using ZConstantFrameRate::AdjustListPointers;
  using ZConstantFrameRate::ChangeDetail;
  using ZConstantFrameRate::IsLowestDetail;
  using ZConstantFrameRate::ZConstantFrameRate;
};

class FrameRateTest : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    g_now = 100;
    g_step = 0;
    g_limits.clear();
    ZCX_Set_Time_Source(&fakeClock);
    ZC_Define_Callback_Name("test_slow_segment", reinterpret_cast<ZC_Void_Routine>(&slowSegment));
    const float p[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0};
    const int f[] = {3, 0, 1, 2};
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Open_Segment("slow");
    ZC_Insert_Shell(3, p, 4, f);
    ZC_Set_Callback("draw segment = test_slow_segment");
    ZC_Close_Segment();
    // The time limit is checked when the next segment starts.
    ZC_Open_Segment("after");
    ZC_Insert_Shell(3, p, 4, f);
    ZC_Close_Segment();
    ZC_Close_Segment();
    makeView("cfr", 32, 32);
    g_view = view.get();
    list[0] = new ZFrNoSimp(0, 2);
    list[1] = new ZFrExtent(0, 5);
    probe.reset(new Probe(view.get()));
  }
  void TearDown() override {
    probe.reset();
    delete list[0];
    delete list[1];
    g_view = nullptr;
    ZCX_Set_Time_Source(nullptr);
    ModelTest::TearDown();
  }
  // One measured update that takes `seconds`.
  void watch(double seconds) {
    g_step = seconds;
    probe->SetActivityType(3);
    probe->Watch();
  }

  ZConstFRSimpType* list[2] = {nullptr, nullptr};
  std::unique_ptr<Probe> probe;
};

TEST_F(FrameRateTest, ASlowFrameRaisesTheLevelAtTheNextWatch) {
  probe->Init(10, list, 2, 3);
  probe->SetDetailLevel(0, 1);
  probe->Start();
  ASSERT_TRUE(probe->GetActive());
  watch(0.19);  // full detail so far: nothing measured
  watch(0.19);  // 5 frames per second, pending
  EXPECT_EQ(1, probe->GetSimpLevel());
  watch(0.19);
  EXPECT_EQ(2, probe->GetSimpLevel());
  EXPECT_EQ(0, probe->GetSimpListIndex());
}

TEST_F(FrameRateTest, FastFramesRaiseDetailOnlyAfterTheWaitThreshold) {
  probe->SetDetailIncMode(2);
  probe->Init(10, list, 2, 3);
  probe->SetDetailLevel(1, 3);
  probe->Start();
  watch(1.0 / 12 - 0.0001);  // full detail was set by Start: not measured
  for (int i = 0; i < 11; ++i) {
    watch(1.0 / 12 - 0.0001);
    EXPECT_EQ(3, probe->GetSimpLevel()) << "after " << i << " fast measurements";
  }
  watch(1.0 / 12 - 0.0001);  // applies the 11th
  EXPECT_EQ(2, probe->GetSimpLevel());
  // After a raise the threshold drops by 4 (target 10), never below 5.
  EXPECT_EQ(6, probe->GetWaitThreshold());
}

TEST_F(FrameRateTest, AnInterruptedSlowUpdateGivesAMajorDecreaseAndOneRedraw) {
  probe->Init(10, list, 2, 3);
  probe->Start();
  watch(0.5);
  // Two draws of the slow segment: the interrupted one under the two-frame limit and the redraw.
  ASSERT_EQ(2u, g_limits.size());
  EXPECT_FLOAT_EQ(0.2f, g_limits[0]);
  EXPECT_EQ(0.0f, g_limits[1]);
  // Nine levels in all: a major decrease is one step.
  EXPECT_EQ(2, probe->GetDetailLevelNum());
}

TEST_F(FrameRateTest, DetailArithmetic) {
  probe->Init(10, list, 2, 3);
  EXPECT_EQ(9, probe->GetTotalDetailLevelNum());
  // Below 3 frames per second: one level for being slow and five more (from (0, 2) to (1, 5)).
  probe->SetDetailLevel(0, 1);
  probe->AdjustDetail(2);
  EXPECT_EQ(1, probe->GetSimpListIndex());
  EXPECT_EQ(5, probe->GetSimpLevel());
  EXPECT_EQ(9, probe->GetDetailLevelNum());
  // A measured 150 counts as 99: too fast, but no change before the wait threshold.
  probe->AdjustDetail(150);
  EXPECT_EQ(9, probe->GetDetailLevelNum());

  struct Step {
    int index, level, delta, wantIndex, wantLevel;
  };
  const Step steps[] = {
      {0, 2, 1, 1, 1},   // crossing into the next type costs no step
      {0, 0, 4, 1, 2},   //
      {1, 4, 10, 1, 5},  // stops at the last type's maximum
      {1, 1, -2, 0, 1},  // back into the previous type from its maximum
      {0, 1, -5, 0, 0},  // stops at the first type's minimum
      {1, 3, 0, 1, 3},
  };
  for (const Step& s : steps) {
    int level = s.level, index = s.index;
    probe->ChangeDetail(s.delta, &level, &index);
    EXPECT_EQ(s.wantIndex, index) << s.index << "," << s.level << " by " << s.delta;
    EXPECT_EQ(s.wantLevel, level) << s.index << "," << s.level << " by " << s.delta;
  }
  int level = 3, index = 0;
  probe->AdjustListPointers(level, index);
  EXPECT_EQ(1, index);
  EXPECT_EQ(0, level);
  level = -1, index = 5;  // past the end: the last type, then one type back
  probe->AdjustListPointers(level, index);
  EXPECT_EQ(0, index);
  EXPECT_EQ(2, level);
  probe->SetDetailLevel(1, 5);
  EXPECT_TRUE(probe->IsLowestDetail());
}

TEST_F(FrameRateTest, DefaultListByDriverAndTheExtentStart) {
  probe->Init(10, nullptr, 0, 3);
  ZConstFRSimpType** types = nullptr;
  int length = 0;
  ASSERT_TRUE(probe->GetMode(&types, nullptr, &length));
  ASSERT_EQ(4, length);
  const ConstFRType want[] = {FrNoSimp, FrLodClamp, FrWireframe, FrSolidBBox};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(want[i], types[i]->GetType()) << i;
  EXPECT_EQ(1, probe->GetSimpListIndex());
  EXPECT_EQ(1, probe->GetSimpLevel());
  // From (0, 1) one step lands on the clamp type at level 1.
  int level = 1, index = 0;
  probe->ChangeDetail(1, &level, &index);
  EXPECT_EQ(1, index);
  EXPECT_EQ(1, level);
  probe->Shutdown();  // deletes the default list

  probe->Init(10, list, 2, 3);
  probe->AdjustDefaultDetailLevelToModel();
  EXPECT_EQ(1, probe->GetSimpListIndex());
  EXPECT_EQ(1, probe->GetSimpLevel());
  EXPECT_FALSE(probe->GetFullDetail());
}

TEST_F(FrameRateTest, RefusedStarts) {
  for (int length : {0, -1}) {
    probe->Init(10, list, length, 3);
    EXPECT_FALSE(probe->GetMode(nullptr, nullptr, nullptr)) << length;
    probe->Start();
    EXPECT_FALSE(probe->GetActive()) << length;
    probe->Watch();  // nothing to draw with: no crash
  }
  probe->Init(10, list, 2, 3);
  view->SetRenderMode(4, false);
  probe->Start();
  EXPECT_FALSE(probe->GetActive());
}

TEST_F(FrameRateTest, AnIdleViewRegainsFullDetailInTimedPasses) {
  probe->Init(10, list, 2, 3);
  probe->SetDetailLevel(1, 2);
  probe->Start();
  watch(0.01);
  EXPECT_FALSE(probe->GetFullDetail());
  g_limits.clear();
  g_now += 1;    // idle for a second
  g_step = 0.6;  // too slow for either pass
  ZConstantFrameRate::Tick(0, 0, probe.get());
  ZConstantFrameRate::Tick(0, 0, probe.get());
  g_step = 0;
  ZConstantFrameRate::Tick(0, 0, probe.get());
  ASSERT_EQ(3u, g_limits.size());
  EXPECT_FLOAT_EQ(0.35f, g_limits[0]);
  EXPECT_FLOAT_EQ(0.15f, g_limits[1]);
  EXPECT_FLOAT_EQ(0.15f, g_limits[2]);
  EXPECT_TRUE(probe->GetFullDetail());
  // Restored: idle ticks draw nothing more until the next measured update.
  ZConstantFrameRate::Tick(0, 0, probe.get());
  EXPECT_EQ(3u, g_limits.size());
  // During the second after a delay stamp, ticks change nothing.
  probe->InitiateDelay();
  ZConstantFrameRate::Tick(0, 0, probe.get());
  probe->SetActivityType(3);
  g_now += 0.5;
  ZConstantFrameRate::Tick(0, 0, probe.get());
  EXPECT_EQ(3, probe->GetActivityType());
  probe->Stop();
}

}  // namespace
