/*
 * Checks how shells are sorted into grid cells and how the mapper links an original shell to the
 * merged shells and regions made from it. Tests place quads at known positions under one segment,
 * subdivide into a target segment, then count the shells on both sides. The model-level tests let
 * the call choose the cell counts itself and expect an already gridded model to stay as it is. Of
 * the three flags ending a SubdivideShells call, the second empties the source and the third
 * merges the faces of a cell.
 */
#include "utility/ShellToRegionMapper.h"
#include "utility/ZUtility.h"

#include "support/GraphicsTest.h"
#include "support/ModelTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A unit quad in the z = 0 plane with its lower-left corner at (x, y), normals +z.
long InsertQuad(float x, float y) {
  const float p[] = {x, y, 0, x + 1, y, 0, x + 1, y + 1, 0, x, y + 1, 0};
  const int f[] = {4, 0, 1, 2, 3};
  const long key = ZC_Insert_Shell(4, p, 5, f);
  const float n[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  ZC_MSet_Vertex_Normals(key, 0, 4, n);
  return key;
}

std::vector<long> shellsBelow(long segment) {
  std::vector<long> keys;
  char type[64];
  ZC_KEY key = -1;
  ZC_Open_Segment_By_Key(segment);
  ZC_Begin_Contents_Search("...", "shells");
  while (ZC_Find_Contents(type, &key)) keys.push_back(key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return keys;
}

class ZUtilityGrid : public zvtest::GraphicsTest {};

TEST_F(ZUtilityGrid, MergedCellsMapBothWays) {
  const long source = ZC_Open_Segment("/src");
  const long left = InsertQuad(0, 0);
  const long right = InsertQuad(3, 0);
  ZC_Close_Segment();
  const long target = ZC_Create_Segment("/grid");
  ShellToRegionMapper mapper;
  // The quads span x from 0 to 4, so the two cells are 2 wide and the centres 0.5 and 3.5 land in
  // cells 0 and 1.
  ZUtility::SubdivideShells(source, source, target, 2, 1, 1, &mapper, false, true, true);
  EXPECT_EQ(shellsBelow(source).size(), 0u);
  const std::vector<long> cells = shellsBelow(target);
  ASSERT_EQ(cells.size(), 2u);
  long* merged = nullptr;
  int region = -1;
  ASSERT_EQ(mapper.GetRegionsFromOriginalShell(right, &merged, &region), 1);
  EXPECT_EQ(region, 1);
  // Region numbers run on across the cells: the right quad is region 1 although it is alone in its
  // shell, and asking that shell for region 0 gives -1.
  EXPECT_EQ(mapper.GetOriginalShell(merged[0], 1), right);
  EXPECT_EQ(mapper.GetOriginalShell(merged[0], 0), -1);
  // The array belongs to the caller, so it is freed before the pointer is reused.
  delete[] merged;
  ASSERT_EQ(mapper.GetRegionsFromOriginalShell(left, &merged, &region), 1);
  EXPECT_EQ(region, 0);
  int faceRegion = -1;
  ZC_Open_Geometry(merged[0]);
  ZC_Open_Face(0);
  ZC_Show_Region(&faceRegion);
  ZC_Close_Face();
  ZC_Close_Geometry();
  EXPECT_EQ(faceRegion, 0);
  delete[] merged;
}

TEST_F(ZUtilityGrid, FacesSpreadOverCellsAndTheMaximumIsTheLastCell) {
  // Three quads along x in a box from 0 to 3: centres 0.5, 1.5 and on the maximum edge 3 for a
  // degenerate sliver at x = 3.
  const long source = ZC_Open_Segment("/src");
  const float p[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 3, 0, 0, 3, 1, 0, 3, 0.5f, 0};
  const int f[] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7, 3, 8, 9, 10};
  const long shell = ZC_Insert_Shell(11, p, 14, f);
  ZC_Close_Segment();
  const long target = ZC_Create_Segment("/grid");
  ShellToRegionMapper mapper;
  // Cells are 1 wide, so 0.5 and 1.5 fall in cells 0 and 1. The sliver at 3 would compute to cell
  // 3, one past the end, and has to be held to cell 2.
  ZUtility::SubdivideShells(source, source, target, 3, 1, 1, &mapper, false, false, true);
  long* merged = nullptr;
  int region = -1;
  EXPECT_EQ(mapper.GetRegionsFromOriginalShell(shell, &merged, &region), 3);
  delete[] merged;
  EXPECT_EQ(shellsBelow(target).size(), 3u);
  EXPECT_EQ(shellsBelow(source).size(), 1u);
}

TEST_F(ZUtilityGrid, WithoutMergeShellsMoveWholeAndEmptyCellsLeaveNothing) {
  const long source = ZC_Open_Segment("/src");
  InsertQuad(0, 0);
  InsertQuad(0.2f, 0);
  InsertQuad(9, 0);
  ZC_Close_Segment();
  const long target = ZC_Create_Segment("/grid");
  // The box runs from 0 to 10, giving cells 2 wide. The first two quads share cell 0 and the third
  // goes to cell 4, hence two segments but three shells.
  ZUtility::SubdivideShells(source, source, target, 5, 1, 1, nullptr, false, true, false);
  EXPECT_EQ(ZC_QShow_Existence("/grid", "segments"), 2);
  EXPECT_EQ(shellsBelow(target).size(), 3u);
  EXPECT_EQ(shellsBelow(source).size(), 0u);
}

TEST_F(ZUtilityGrid, NormalsTurnWithTheOwnersMatrix) {
  const long source = ZC_Open_Segment("/src");
  ZC_Rotate_Object(90, 0, 0);  // +z turns to -y or +y
  InsertQuad(0, 0);
  ZC_Close_Segment();
  const long target = ZC_Create_Segment("/grid");
  ZUtility::SubdivideShells(source, source, target, 1, 1, 1, nullptr, false, true, true);
  const std::vector<long> cells = shellsBelow(target);
  ASSERT_EQ(cells.size(), 1u);
  float n[3] = {0, 0, 0};
  ZC_MShow_Vertex_Normals(cells[0], 0, 1, n);
  // The direction of the turn is left open, so only the size of y is checked; a normal copied
  // without the matrix would still have z = 1.
  EXPECT_NEAR(std::fabs(n[1]), 1, 1e-5);
  EXPECT_NEAR(n[2], 0, 1e-5);
}

TEST_F(ZUtilityGrid, MirrorOfATreeTwiceKeepsTheFirstMirror) {
  const long top = ZC_Open_Segment("/top");
  ZC_Open_Segment("a");
  const long shell = InsertQuad(0, 0);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ShellToRegionMapper mapper;
  mapper.MapSegmentTree(top);
  EXPECT_EQ(ZC_QShow_Existence("/top/original/a", "self"), 1);
  // A shell is represented in the mirror by a segment whose user value is the shell's key.
  const long placeholder = mapper.GetSegmentMapping(shell);
  ASSERT_NE(placeholder, -1);
  long value = 0;
  ZC_Open_Segment_By_Key(placeholder);
  ZC_Show_User_Value(&value);
  ZC_Close_Segment();
  EXPECT_EQ(value, shell);
  // Mirroring again must not mirror the mirror: top keeps two children and copy keeps one.
  mapper.MapSegmentTree(top);
  EXPECT_EQ(ZC_QShow_Existence("/top", "segments"), 2);
  EXPECT_EQ(ZC_QShow_Existence("/top/copy", "segments"), 1);
  EXPECT_EQ(ZC_QShow_Existence("/top/original/a", "self"), 1);
}

class ZUtilityModelGrid : public zvtest::ModelTest {
 protected:
  // A box of quads (10 × 40 × depth) in a child of the model: quads on its floor and top.
  void InsertPart(const char* name, float depth) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Open_Segment(name);
    ZC_Set_Color_By_Value("faces", "rgb", 1, 0, 0);
    for (int y = 0; y < 40; y += 2)
      for (int x = 0; x < 10; x += 2) {
        // Heights alternate like a chessboard, so the box gets its full depth: (0, 0) is raised,
        // (2, 0) lies at 0.
        const float z = (x + y) % 4 == 0 ? depth : 0;
        const float p[] = {float(x), float(y), z, float(x + 2), float(y), z, float(x + 2), float(y + 2), z, float(x), float(y + 2), z};
        const int f[] = {4, 0, 1, 2, 3};
        ZC_Insert_Shell(4, p, 5, f);
      }
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
};

TEST_F(ZUtilityModelGrid, CellsFollowTheProportionsAndASecondCallKeepsTheFirst) {
  InsertPart("part", 5);
  ZBaseView* view = makeView("grid");
  ShellToRegionMapper mapper;
  ZUtility::OptimizeModelByGrid(view, &mapper);
  const long model = view->GetModelKey();
  char path[4096] = "";
  ZC_Show_Segment(model, path);
  const std::string put = std::string(path) + "/putinhere";
  EXPECT_EQ(ZC_QShow_Existence((std::string(path) + "/part").c_str(), "self"), 0);
  ASSERT_EQ(ZC_QShow_Existence(put.c_str(), "segments"), 1);
  const long putKey = ZC_Create_Segment(put.c_str());
  const size_t first = shellsBelow(putKey).size();
  // The counts fit cells as wide as the smallest extent: 10 / 5 = 2, 40 / 5 = 8 and 5 / 5 = 1,
  // with one merged shell in each.
  EXPECT_EQ(first, 2u * 8u);  // 2 × 8 × 1 cells, every cell holding faces
  for (const long shell : shellsBelow(putKey)) {
    int pc = 0, fl = 0;
    ZC_Show_Shell_Size(shell, &pc, &fl);
    std::vector<float> all(3 * pc);
    std::vector<int> faces(fl);
    ZC_Show_Shell(shell, &pc, all.data(), &fl, faces.data());
    for (float v : all) ASSERT_FALSE(std::isnan(v));
  }
  ZUtility::OptimizeModelByGrid(view, &mapper);
  EXPECT_EQ(shellsBelow(putKey).size(), first);
}

TEST_F(ZUtilityModelGrid, APlanarModelGetsCellsWithoutNaN) {
  InsertPart("flat", 0);
  ZBaseView* view = makeView("grid");
  ZUtility::OptimizeModelByGrid(view, nullptr);
  char path[4096] = "";
  ZC_Show_Segment(view->GetModelKey(), path);
  const long putKey = ZC_Create_Segment((std::string(path) + "/putinhere").c_str());
  // With no depth, the counts fit the smallest non-zero extent, 10, as cell size: 10 / 10 = 1 and
  // 40 / 10 = 4, and the flat axis still gets one cell.
  EXPECT_EQ(shellsBelow(putKey).size(), 4u);  // 1 × 4 × 1
}

}  // namespace
