/*
 * Checks that ZC_Show_Time reports what an installed time source returns, and that with a null
 * source its readings are non-negative and do not go backwards.
 */
#include <gtest/gtest.h>

#include "zelvar/zc_system.h"
#include "zelvar/zcx.h"

namespace {

double fixedClock() { return 42.5; }

TEST(ZCShowTime, ReadsTheInstalledSourceAndFallsBackToTheMonotonicClock) {
  ZCX_Set_Time_Source(fixedClock);
  float t = 0;
  ZC_Show_Time(&t);
  EXPECT_FLOAT_EQ(t, 42.5f);

  ZCX_Set_Time_Source(nullptr);
  float a = -1, b = -1;
  ZC_Show_Time(&a);
  ZC_Show_Time(&b);
  EXPECT_GE(a, 0.0f);
  EXPECT_GE(b, a);
  ZC_Show_Time(nullptr);  // a null output is ignored
}

}  // namespace
