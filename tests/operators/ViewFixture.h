#pragma once
// A model and an initialised view on a fresh graphics system, with the clock driven by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/ZEventInfo.h"
#include "support/ModelTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zvtest {

class OperatorTest : public ModelTest {
 protected:
  void SetUp() override {
    clock() = 1.0;
    ZCX_Set_Time_Source(&readClock);
    ModelTest::SetUp();
    makeView("ops");
    // Camera on +z looking at the origin, y up.
    view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, "perspective");
  }
  void TearDown() override {
    ModelTest::TearDown();
    ZCX_Set_Time_Source(nullptr);
  }
  static double& clock() {
    static double t = 0;
    return t;
  }
  static double readClock() { return clock(); }

  // An event at a window position (the other spaces follow through the view's scene).
  ZEventInfo at(int type, float x, float y, unsigned flags) {
    ZEventInfo e(view.get());
    e.SetWindowPos(type, ZPoint(x, y, 0), flags);
    return e;
  }
  ZCamera camera() {
    ZCamera c;
    view->GetCamera(&c);
    return c;
  }
  static float length(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
  static float angleDegrees(const ZPoint& a, const ZPoint& b) {
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (length(a) * length(b));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
  }
};

}  // namespace zvtest
