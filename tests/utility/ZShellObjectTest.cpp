// Read-only views onto a shell: faces, edges, regions and per-vertex values.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "support/GraphicsTest.h"
#include "utility/ZShellObject.h"
#include "zelvar/zc.h"

namespace {

class ShellObjectTest : public zvtest::GraphicsTest {
 protected:
  // Faces: the triangle (2, 5, 1), a quad (0, 1, 2, 3) with a hole (-3, 4, 5, 6), a triangle (3, 4, 5).
  long insert() {
    std::vector<float> points(3 * 7, 0.0f);
    for (int i = 0; i < 7; ++i) points[3 * i] = static_cast<float>(i);
    const int faces[] = {3, 2, 5, 1, 4, 0, 1, 2, 3, -3, 4, 5, 6, 3, 3, 4, 5};
    ZC_Open_Segment("/shells");
    const long key = ZC_Insert_Shell(7, points.data(), static_cast<int>(sizeof faces / sizeof *faces), faces);
    ZC_Close_Segment();
    return key;
  }
};

TEST_F(ShellObjectTest, FacesSkipHolesAndEdgesAreOrderedLowHigh) {
  ZShellObject shell(insert());
  EXPECT_EQ(17, shell.GetFlistLen());
  EXPECT_EQ(0, shell.GetFaceFlistIndex(0));
  EXPECT_EQ(4, shell.GetFaceFlistIndex(1));
  EXPECT_EQ(13, shell.GetFaceFlistIndex(2));  // the hole is no face of its own
  EXPECT_EQ(-1, shell.GetFaceFlistIndex(3));
  EXPECT_EQ(-1, shell.GetFaceFlistIndex(-1));

  const ZShellFace triangle(&shell, 0);
  ASSERT_EQ(3, triangle.GetEdgeCount());
  const struct {
    int edge, first, second;
  } cases[] = {{0, 2, 5}, {1, 1, 5}, {2, 1, 2}, {-1, 0, 0}, {3, 0, 0}, {100, 0, 0}};
  for (const auto& c : cases) {
    int a = -7, b = -7;
    triangle.GetEdge(c.edge, a, b);
    EXPECT_EQ(std::make_pair(c.first, c.second), std::make_pair(a, b)) << "edge " << c.edge;
  }
  // A face the list does not hold has no edges at all.
  EXPECT_EQ(0, ZShellFace(&shell, 9).GetPointCount());

  const ZShellObject copy(shell);
  EXPECT_EQ(shell.GetKey(), copy.GetKey());
  EXPECT_EQ(shell.GetFlistLen(), copy.GetFlistLen());
}

TEST_F(ShellObjectTest, RegionKeepsItsFacesAfterTheCall) {
  const long key = insert();
  const int regions[] = {4, 7, 4};
  ZC_MSet_Face_Regions(key, 0, 3, regions);
  ZShellObject shell(key);
  std::unique_ptr<ZShellRegion> region(shell.GetRegion(4));
  EXPECT_EQ((std::vector<int>{0, 2}), region->GetFaces());
  EXPECT_EQ(2, region->GetFaceCount());
  EXPECT_EQ(3, region->GetFace(1).GetPointCount());
  EXPECT_EQ(0, region->GetFace(2).GetPointCount());
  EXPECT_EQ(0, std::unique_ptr<ZShellRegion>(shell.GetRegion(99))->GetStoredFaceCount());
}

TEST(ShellEdge, StoresLowHighAndOrdersByFirstThenSecond) {
  const ZShellEdge e(7, 3);
  EXPECT_EQ(3, e.GetFirst());
  EXPECT_EQ(7, e.GetSecond());
  EXPECT_TRUE(ZShellEdge(3, 7) < ZShellEdge(3, 9));
  // (4, 0) itself is kept as (0, 4): the edge after (3, 9) is one whose lower end is 4.
  EXPECT_TRUE(ZShellEdge(3, 9) < ZShellEdge(4, 5));
  EXPECT_TRUE(ZShellEdge(4, 0) < ZShellEdge(3, 7));
  EXPECT_FALSE(ZShellEdge(4, 0) < ZShellEdge(0, 4));
  EXPECT_EQ(0, ZShellEdge().GetFirst());
}

TEST_F(ShellObjectTest, VertexDataFollowsTheNewVertexCount) {
  ZShellVertexData data;
  const float values[] = {1, 2, 3};
  data.SetFIndexData(3, values);
  EXPECT_EQ(3, data.GetFIndexDataSize());
  data.SetKey(insert());
  // The value count follows the new array, so a copy out stays inside it.
  EXPECT_EQ(7, data.GetVertexCount());
  EXPECT_EQ(7, data.GetFIndexDataSize());
  std::vector<float> out(7, -1.0f);
  data.GetFIndexData(out.data());
  EXPECT_EQ(std::vector<float>(7, 0.0f), out);
  EXPECT_STREQ("shell", data.GetType());
  data.SetKey(-1);
  EXPECT_EQ(-1, data.GetKey());
  EXPECT_EQ(0, data.GetFIndexDataSize());
  EXPECT_STREQ("", data.GetType());
}

}  // namespace
