// The library side of the walk bound: header-only over the graphics system's ZCX calls.
#include "foundation/detail/ZSceneWalk.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/SharedChain.h"
#include "zelvar/zc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

class ZSceneWalk : public zvtest::GraphicsTest {};

// The library's wrapper: a walk of the chain that charges as it goes stops at the bound, and a walk
// whose result is per segment sees each segment once.
TEST_F(ZSceneWalk, AWalkStopsAtTheBoundAndSeesEachSegmentOnce) {
  const ZC_KEY start = zvtest::SharedChain(30).front();
  zvtest::RecordingErrorHandler errors;
  zv_detail::ZWalkBudget budget(start, "OBJ export");
  zv_detail::ZSegmentsSeen seen;
  long cubes = 0, segments = 0;
  std::function<void(ZC_KEY)> walk = [&](ZC_KEY seg) {
    if (!budget.Segment()) return;
    if (seen.First(seg)) ++segments;
    ZC_Open_Segment_By_Key(seg);
    ZC_Begin_Contents_Search(".", "includes, shells");
    std::vector<std::pair<std::string, ZC_KEY>> found;
    char type[64];
    ZC_KEY key = 0;
    while (ZC_Find_Contents(type, &key)) found.emplace_back(type, key);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    for (const auto& [t, k] : found) {
      if (budget.Exhausted()) return;
      if (t == "include") {
        char path[1024];
        walk(ZC_Show_Include_Segment(k, path));
      } else if (budget.Geometry(k)) {
        ++cubes;
      }
    }
  };
  walk(start);
  EXPECT_TRUE(budget.Exhausted());
  EXPECT_EQ(segments, 31);
  EXPECT_GT(cubes, 0);
  EXPECT_LT(cubes, 1L << 22);
  EXPECT_EQ(errors.size(), 1u);
  zv_detail::ZWalkBudget none(-424242, "nothing");
  EXPECT_TRUE(none.Exhausted());
}

}  // namespace
