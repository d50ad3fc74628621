// The behaviour module's walks over a model's includes, on a chain thousands of levels deep.
#include "animation/ZBhvUtility.h"

#include <gtest/gtest.h>

#include <string>

#include "support/DeepScene.h"
#include "support/GraphicsTest.h"
#include "zelvar/zc.h"

namespace {

class BhvDeepScene : public zvtest::GraphicsTest {};

// Every segment of a chain of 10,000 includes has its attributes cleared, the deepest too. (The walk
// recursed once an include and overflowed the stack.)
TEST_F(BhvDeepScene, AttributesAreClearedThroughAChainOfIncludesOfAnyDepth) {
  const int levels = 10000;
  const ZC_KEY first = zvtest::DeepIncludeChain(levels, "/include library/deep");
  for (int i : {0, levels - 1}) {
    ZC_Open_Segment(("/include library/deep/D" + std::to_string(i) + "/s").c_str());
    ZC_Set_Visibility("faces = off");
    ZC_Close_Segment();
  }
  ZBhvUtility::ClearAllAttributes(first);
  for (int i : {0, levels - 1}) {
    ZC_Open_Segment(("/include library/deep/D" + std::to_string(i) + "/s").c_str());
    EXPECT_FALSE(ZC_Show_Existence("visibility")) << i;
    ZC_Close_Segment();
  }
}

}  // namespace
