// Snapping points to the grid's nodes, through the view ray and on the lattice itself.
#include "markup/ZSnapGrid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "operators/ViewFixture.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// The using declaration makes snap_to_grid public, so the lattice arithmetic can be tested without
// a camera or a view ray.
class OpenGrid : public ZSnapGrid {
 public:
  using ZSnapGrid::ZSnapGrid;
  using ZSnapGrid::snap_to_grid;
};

class SnapGridTest : public zvtest::OperatorTest {};

// Compares each coordinate with a small tolerance.
void expectPoint(const ZPoint& p, float x, float y, float z) {
  EXPECT_NEAR(p.x, x, 1e-5f);
  EXPECT_NEAR(p.y, y, 1e-5f);
  EXPECT_NEAR(p.z, z, 1e-5f);
}

TEST_F(SnapGridTest, SnapsToTheNearestNodeOfTheUnboundedLattice) {
  // Create is not called. snap_to_grid gets origin and reference points as arguments.
  OpenGrid grid(view.get());
  struct Case {
    ZPoint in, r1, r2, out;
  };
  // A half rounds up, so 0.5 gives 1. With a step of 2, 2.9 is 1.45 steps and goes to 2, while 0.9
  // is 0.45 steps and goes to 0.
  const Case cases[] = {
      {ZPoint(0.4f, 0, 2.6f), ZPoint(1, 0, 0), ZPoint(0, 0, 1), ZPoint(0, 0, 3)},
      {ZPoint(0.5f, 0, 0.5f), ZPoint(1, 0, 0), ZPoint(0, 0, 1), ZPoint(1, 0, 1)},
      {ZPoint(2.9f, 0, 0.9f), ZPoint(2, 0, 0), ZPoint(0, 0, 2), ZPoint(2, 0, 0)},
      {ZPoint(-40.6f, 0, 99.2f), ZPoint(1, 0, 0), ZPoint(0, 0, 1), ZPoint(-41, 0, 99)},
  };
  for (const Case& c : cases) {
    ZPoint p = c.in;
    EXPECT_TRUE(grid.snap_to_grid(p, ZPoint(0, 0, 0), c.r1, c.r2));
    expectPoint(p, c.out.x, c.out.y, c.out.z);
  }
}

TEST_F(SnapGridTest, AZeroLengthReferenceLeavesThatDirectionUnsnapped) {
  OpenGrid grid(view.get());
  ZPoint p(0.4f, 0.3f, 2.6f);
  // With no length in the first direction there is nothing to divide by, so x stays 0.4 while z
  // goes from 2.6 to 3.
  grid.snap_to_grid(p, ZPoint(0, 0, 0), ZPoint(0, 0, 0), ZPoint(0, 0, 1));
  expectPoint(p, 0.4f, 0.3f, 3);
  ZPoint q(0.4f, 0.3f, 2.6f);
  grid.snap_to_grid(q, ZPoint(0, 0, 0), ZPoint(0, 0, 0), ZPoint(0, 0, 0));
  expectPoint(q, 0.4f, 0.3f, 2.6f);
}

// The grid lies in the plane y = -1; the camera looks from (0, 0, 5) at the origin.
TEST_F(SnapGridTest, WorldPointsFollowTheViewRayOrFallBackToTheNormal) {
  ZSnapGrid grid(view.get());
  ASSERT_TRUE(grid.Create(ZPoint(0, -1, 0), ZPoint(1, -1, 0), ZPoint(0, -1, 1), 10, 10));
  ZPoint hit(1.2f, -0.5f, 0);
  // The ray from (0, 0, 5) through this point meets y = -1 at (2.4, -1, -5), which snaps to (2,
  // -1, -5).
  EXPECT_TRUE(grid.GetSnappedWorldPos(hit));
  expectPoint(hit, 2, -1, -5);
  // The ray from the eye through this point runs parallel to the plane.
  ZPoint parallel(0.4f, 0, 2.6f);
  // The point drops along the normal to (0.4, -1, 2.6) and then snaps.
  EXPECT_TRUE(grid.GetSnappedWorldPos(parallel));
  expectPoint(parallel, 0, -1, 3);
}

TEST_F(SnapGridTest, GridSegmentAndOnTopReadBackAndTheSegmentGoesWithTheObject) {
  long segment = -1;
  {
    ZSnapGrid grid(view.get());
    grid.Create(ZPoint(0, 0, 0), ZPoint(1, 0, 0), ZPoint(0, 0, 1), 4, 4);
    segment = grid.GetGridSegment();
    char type[64] = "";
    ZC_Show_Key_Type(grid.GetGridGeometry(), type);
    EXPECT_STREQ(type, "grid");
    EXPECT_FALSE(grid.GetOnTop());
    grid.SetOnTop(true);
    EXPECT_TRUE(grid.GetOnTop());
    grid.SetOnTop(false);
    EXPECT_FALSE(grid.GetOnTop());
  }
  // The key outlives the grid object, whose destruction must have removed the segment.
  EXPECT_FALSE(ZUtility::IsSegmentKey(segment));
  ZSnapGrid never(view.get());
  ZPoint p(0.3f, 0, 0);
  // Without Create there is no plane, so snapping reports failure.
  EXPECT_FALSE(never.GetSnappedWorldPos(p));
}

}  // namespace
