#pragma once
// A fixture with a model and an initialised view drawing into a host window of 400 x 200 pixels, on a
// fresh graphics system.
#include "support/ModelTest.h"

namespace zvtest {

class WindowViewTest : public ModelTest {
 protected:
  static constexpr int kWidth = 400, kHeight = 200;
  void SetUp() override {
    ModelTest::SetUp();
    makeView("window", kWidth, kHeight);
  }
};

}  // namespace zvtest
