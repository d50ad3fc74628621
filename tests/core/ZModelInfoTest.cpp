// Model statistics over shared subtrees: each instance counts, each shared segment is walked once.
#include "core/ZModelInfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/ZBaseModel.h"
#include "io/ZIOHandler.h"
#include "support/DeepScene.h"
#include "support/ModelTest.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"

namespace {

class ModelInfoTest : public zvtest::ModelTest {};

// Level 0 holds a polygon of five points and a line; each level above holds ten subsegments, each
// with a modelling matrix and an include of the level below; the model includes the top level.
// Nine levels make 10^9 instances of level 0.
TEST_F(ModelInfoTest, SharedSubtreesCountOncePerInstanceAndExactly) {
  const int levels = 9;
  ZC_Open_Segment("?Include Library/fan/l0");
  const float points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0.5f, 1.5f, 0, 0, 1, 0};
  ZC_Insert_Polygon(5, points);
  ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  for (int level = 1; level <= levels; ++level) {
    ZC_Open_Segment(("?Include Library/fan/l" + std::to_string(level)).c_str());
    for (int i = 0; i < 10; ++i) {
      ZC_Open_Segment(std::to_string(i).c_str());
      ZC_Translate_Object(float(i), 0, 0);
      ZC_Include_Segment(("?Include Library/fan/l" + std::to_string(level - 1)).c_str());
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Include_Segment(("?Include Library/fan/l" + std::to_string(levels)).c_str());
  ZC_Close_Segment();

  ZModelInfo* info = model->GetZModelInfo();
  const int perLevel = 1111111110;  // 10 + 100 + ... + 10^9
  EXPECT_EQ(info->GetTotalSegments(), perLevel);
  EXPECT_EQ(info->GetTotalMatrices(), perLevel);
  EXPECT_EQ(info->GetTotalIncludes(), perLevel + 1);
  EXPECT_EQ(info->GetTotalPolygon(), 1000000000);
  EXPECT_EQ(info->GetTotalLine(), 1000000000);
  EXPECT_EQ(info->GetTotalFaces(), 1000000000);
  // Five and three per instance pass the range of int: they stay at its top.
  EXPECT_EQ(info->GetTotalVertices(), INT_MAX);
  EXPECT_EQ(info->GetTotalTriangles(), INT_MAX);
  // The includers of the last segment entered, as a walk of every instance leaves it: level 0's.
  EXPECT_EQ(info->GetTotalIncluders(), 10);
  // Without following includes only the model's own items count.
  info->ComputeModelInfo(model->GetModelKey(), false);
  EXPECT_EQ(info->GetTotalIncludes(), 1);
  EXPECT_EQ(info->GetTotalPolygon(), 0);
}

// The Inventor form of the fan-out: three levels of ten USEs of the level below, one triangle at the
// bottom. (Deeper, the read leaves out the uses that would show more than a bounded scene.)
TEST_F(ModelInfoTest, InventorFanOutCountsEveryInstance) {
  std::string text =
      "#Inventor V2.1 ascii\nSeparator {\n DEF l0 Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0] }"
      " IndexedFaceSet { coordIndex [0, 1, 2, -1] } }\n";
  for (int level = 1; level <= 3; ++level) {
    text += " DEF l" + std::to_string(level) + " Separator {";
    for (int i = 0; i < 10; ++i) text += " USE l" + std::to_string(level - 1);
    text += " }\n";
  }
  text += "}\n";
  zvtest::TempDir dir;
  const std::string path = dir.path() + "/fan.iv";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  ASSERT_EQ(model->Read(path.c_str()), InputOK);
  ZModelInfo* info = model->GetZModelInfo();
  // Each level is drawn where it is defined, 1 + 10 + 100 + 1000 triangles, and its definition counts
  // once more in the model's include segment, where the read moved the definitions.
  const int instances = 2 * 1111;
  EXPECT_EQ(info->GetTotalShell(), instances);
  EXPECT_EQ(info->GetTotalFaces(), instances);
  EXPECT_EQ(info->GetTotalTriangles(), instances);
}

// Trees of any depth with nothing shared are counted whole, with no limit: each segment's count is
// exact. (2,000 nested subsegments or 900 chained includes overflowed the stack.)
TEST_F(ModelInfoTest, TreesOfAnyDepthAreCountedWhole) {
  ZModelInfo nested(zvtest::DeepNestedSegments(100000, "/deep nested"));
  nested.ComputeModelInfo();
  EXPECT_EQ(100000, nested.GetTotalSegments());
  EXPECT_EQ(100000, nested.GetTotalShell());
  EXPECT_EQ(99999, nested.GetTotalMatrices());
  EXPECT_EQ(1200000, nested.GetTotalTriangles());

  ZModelInfo chain(zvtest::DeepIncludeChain(10000, "/include library/deep chain"));
  chain.ComputeModelInfo();
  EXPECT_EQ(10000, chain.GetTotalShell());
  EXPECT_EQ(9999, chain.GetTotalIncludes());
  EXPECT_EQ(0, chain.GetTotalSegments());
  EXPECT_EQ(120000, chain.GetTotalTriangles());
}

}  // namespace
