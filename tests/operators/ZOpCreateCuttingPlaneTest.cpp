// The cutting-plane creator: a plane facing the viewer, its grid, and the drag that follows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SelectionFixture.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "operators/ZOpCreateCuttingPlane.h"

namespace {

// Adds lookups of plane segments and their contents to the selection fixture. The one test follows
// an operator from press through drag to release, then lets a clone add a second plane.
class CreateCuttingPlaneTest : public zvtest::SelectionOperatorTest {
 protected:
  // The path "." keeps the search at the top level, so a plane counts once and the grid segment
  // inside it is not listed.
  std::vector<long> planeSegments() {
    std::vector<long> keys;
    char type[64];
    long key;
    ZC_Open_Segment_By_Key(view->GetCuttingPlanesKey());
    ZC_Begin_Contents_Search(".", "segments");
    while (ZC_Find_Contents(type, &key)) keys.push_back(key);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return keys;
  }
  // Gives the key when exactly one item matches and -1 for none or several, so the callers' check
  // against -1 also catches a duplicate.
  static long only(long segment, const char* path, const char* filter) {
    long key = -1, found = -1;
    char type[64];
    int count = 0;
    ZC_Open_Segment_By_Key(segment);
    ZC_Begin_Contents_Search(path, filter);
    while (ZC_Find_Contents(type, &key)) found = key, ++count;
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return count == 1 ? found : -1;
  }
};

TEST_F(CreateCuttingPlaneTest, EmptySceneGetsATwoByTwoPlaneThatTheDragMoves) {
  ZOpCreateCuttingPlane op(view.get());
  view->SetCurrentOperator(&op);
  press(320, 240);
  const std::vector<long> planes = planeSegments();
  ASSERT_EQ(1u, planes.size());
  EXPECT_EQ(1, view->GetSelection()->GetSize());
  EXPECT_TRUE(view->GetSelection()->IsSelected(planes[0]));

  // Facing the viewer on the z axis, through the origin.
  const long plane = only(planes[0], ".", "cutting planes");
  ASSERT_NE(-1, plane);
  float a, b, c, d;
  ZC_Show_Cutting_Plane(plane, &a, &b, &c, &d);
  EXPECT_NEAR(0, a, 1e-5);
  EXPECT_NEAR(0, b, 1e-5);
  // The sign is left open: a plane facing the viewer may be stored with the normal (0, 0, 1) or
  // (0, 0, -1).
  EXPECT_NEAR(1, std::fabs(c), 1e-5);
  EXPECT_NEAR(0, d, 1e-4);
  const long grid = only(planes[0], "cutting grids", "grids");
  ASSERT_NE(-1, grid);
  char type[64];
  ZPoint origin, ref1, ref2;
  int n1 = 0, n2 = 0;
  ZC_Show_Grid(grid, type, &origin.x, &ref1.x, &ref2.x, &n1, &n2);
  EXPECT_EQ(10, n1);
  EXPECT_EQ(10, n2);
  // Ten cells each way over the 2 x 2 square.
  EXPECT_NEAR(2, 10 * length(ref1 - origin), 1e-4);
  EXPECT_NEAR(2, 10 * length(ref2 - origin), 1e-4);
  // The deviations are summed, so the result is near 0 only with |x| = 1, |y| = 1 and z = 0;
  // whichever corner the grid starts from passes.
  EXPECT_NEAR(0, std::fabs(std::fabs(origin.x) - 1) + std::fabs(std::fabs(origin.y) - 1) + std::fabs(origin.z), 1e-4);
  char visibility[256] = "";
  ZC_Open_Segment_By_Key(planes[0]);
  ZC_Open_Segment("cutting grids");
  ZC_Show_Visibility(visibility);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_NE(std::string::npos, std::string(visibility).find("cutting planes=off"));

  move(340, 240, kLeft);
  move(360, 230, kLeft);
  float m[16];
  ASSERT_EQ(1, ZC_Show_Modelling_Matrix_By_Key(planes[0], m));
  // The plane went where the pointer went: 40 pixels across, 10 up.
  const ZPoint moved = pixelOf(ZPoint(m[12], m[13], m[14])) - pixelOf(ZPoint(0, 0, 0));
  // From (320, 240) to (360, 230); pixel rows count downwards, so 10 up reads as -10.
  EXPECT_NEAR(40, moved.x, 1);
  EXPECT_NEAR(-10, moved.y, 1);
  // Two moves share a single undo entry, which is there before the release.
  EXPECT_EQ(1, undoDepth());
  release(360, 230);
  EXPECT_EQ(0, view->GetSelection()->GetSize());
  view->SetCurrentOperator(nullptr);

  // The next press adds a plane of its own; the planes outlive the operator.
  ZEventInfo e = at(1, 0, 0, kLeft), up = at(2, 0, 0, 0);
  {
    // The clone is driven directly, not through the view, and is destroyed before the planes are
    // counted.
    std::unique_ptr<ZBaseOperator> clone(op.Clone());
    EXPECT_EQ(0, clone->OnLButtonDown(e));
    EXPECT_EQ(3, clone->OnLButtonUp(up));
  }
  EXPECT_EQ(2u, planeSegments().size());
}

}  // namespace
