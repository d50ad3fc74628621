#include "zelvar/zc_system.h"
#include "zelvar/zcx.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

ZCX_Time_Source g_source = nullptr;

double monotonicSeconds() {
  // The epoch is the first call, so times stay small enough for a float to keep millisecond steps.
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

extern "C" {

void ZC_Show_Time(float* time) {
  if (!time) return;
  *time = static_cast<float>(g_source ? g_source() : monotonicSeconds());
}

void ZCX_Set_Time_Source(ZCX_Time_Source source) { g_source = source; }

}  // extern "C"
