/*
 * Gives animation tests a model, an optional view and a clock the test sets by hand. The fake
 * clock starts at 1.0 and is installed before the base fixture's SetUp, then removed after its
 * TearDown, so whatever the base does in either runs on test time. The static segment helpers open
 * by key, do their work and close again, so the open segment is the same after a call as before
 * it.
 */
#pragma once
// A model with a view on a fresh graphics system and a clock the test drives.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "support/ModelTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zvanim {

// The static lives inside an inline function, so the test files that include this share one clock
// value.
inline double& clockValue() {
  static double t = 0;
  return t;
}
inline double fakeClock() { return clockValue(); }

class AnimationTest : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    clockValue() = 1.0;
    ZCX_Set_Time_Source(&fakeClock);
    ModelTest::SetUp();
  }
  void TearDown() override {
    ModelTest::TearDown();
    ZCX_Set_Time_Source(nullptr);
  }
  void makeView() { ModelTest::makeView("anim"); }
  ZBhvBehaviorManager* manager() { return model->GetBhvBehaviorManager(); }
  static std::string document(ZBaseModel* m) {
    ZUtilityXMLGenerator generator;
    m->GetBhvBehaviorManager()->Serialize(&generator);
    generator.Finalize();
    return generator.GetBuffer();
  }
  // Opening by name makes the segment when it is missing, so a second call with the same name
  // gives the same key.
  static long segment(ZBaseModel* m, const char* name) {
    ZC_Open_Segment_By_Key(m->GetModelKey());
    const long key = ZC_Open_Segment(name);
    ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  static void translate(long key, float x, float y, float z) {
    ZC_Open_Segment_By_Key(key);
    float m[16];
    ZC_Compute_Translation_Matrix(x, y, z, m);
    ZC_Set_Modelling_Matrix(m);
    ZC_Close_Segment();
  }
  static bool matrixOf(long key, float* m) {
    ZC_Open_Segment_By_Key(key);
    const bool has = ZC_Show_Modelling_Matrix(m);
    ZC_Close_Segment();
    return has;
  }
};

}  // namespace zvanim
