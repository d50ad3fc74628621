// Edge and vertex highlighting under Shift and Control, and the manipulator a click leaves on the
// highlighted edge.
#include "markup/ZEdgeVertexSelectionObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "operators/ViewFixture.h"
#include "operators/ZUtilityGeomHandle.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// The tests feed mouse events straight to the picker and read the results back from the scene
// graph. A move with Shift and Control held picks the geometry under the pointer and, on a shell,
// draws a highlight in the view's "edgevertex" segment. A click then turns the current highlight
// into a "cpbox" segment of handles inside the picked part, so a move has to come before the
// click. Handlers answer 999 when they take an event and 0 when they leave it.
class EdgeVertexTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    // A unit square at z = 0, a scene object of its own.
    const float points[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    // A face is its point count followed by that many point indices, so one square takes 5
    // numbers.
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Open_Segment_By_Key(model->GetModelKey());
    part = ZC_Open_Segment("part");
    ZObjectManager::SetZObjectSegment("part");
    shell = ZC_Insert_Shell(4, points, 5, faces);
    ZC_Close_Segment();
    // The line lies at y = 0.8, clear of the square's top edge at 0.5, so a pick there meets only
    // the polyline.
    ZC_Open_Segment("wire");
    const float line[] = {-0.9f, 0.8f, 0, 0.9f, 0.8f, 0};
    ZC_Insert_Polyline(2, line);
    ZC_Close_Segment();
    ZC_Close_Segment();
    picker = std::make_unique<ZEdgeVertexSelectionObject>(view.get());
  }
  // The picker was given a plain pointer to the view, so it is destroyed before the base fixture
  // is torn down.
  void TearDown() override {
    picker.reset();
    OperatorTest::TearDown();
  }
  // The world point is turned into whole pixels, cutting off the fraction, so test points should
  // keep some distance from the borders of what they aim at.
  int moveTo(const ZPoint& world, unsigned flags = kShift | kControl) {
    const ZPoint px = pixelOf(world);
    ZEventInfo e(view.get());
    e.SetPoint(10, static_cast<int>(px.x), static_cast<int>(px.y), flags);
    return picker->OnMouseMove(e);
  }
  // Kinds of geometry drawn in the highlight's own child (not the outline of the entity).
  std::vector<std::string> highlight(int* outlinePoints = nullptr) {
    std::vector<std::string> kinds;
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Open_Segment("edgevertex");
    ZC_Begin_Contents_Search("...", "polylines, markers, lines");
    char type[64];
    ZC_KEY k;
    while (ZC_Find_Contents(type, &k)) {
      kinds.push_back(type);
      if (std::string(type) == "polyline" && outlinePoints) ZC_Show_Polyline_Count(k, outlinePoints);
    }
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    ZC_Close_Segment();
    return kinds;
  }

  long part = -1, shell = -1;
  std::unique_ptr<ZEdgeVertexSelectionObject> picker;
};

TEST_F(EdgeVertexTest, AMoveOverAShellDrawsTheFaceOutlineTheVerticesAndTheEdge) {
  // The point is 0.05 from the edge x = 0.5 and at least 0.4 from the other three, so the nearest
  // edge is not in doubt.
  EXPECT_EQ(moveTo(ZPoint(0.45f, 0.1f, 0)), 999);
  ASSERT_TRUE(picker->IsHighlighted());
  EXPECT_EQ(picker->GetSegment(), part);
  int outline = 0;
  std::vector<std::string> kinds = highlight(&outline);
  // The order in which the search returns the items does not matter here, so the kinds are sorted
  // before comparing.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"line", "marker", "marker", "polyline"}));
  // The outline has the four corners and one more point that closes the loop.
  EXPECT_EQ(outline, 5);
  // The edge is the right one, x = 0.5.
  EXPECT_FLOAT_EQ(picker->GetEdgeStart()[0], 0.5f);
  EXPECT_FLOAT_EQ(picker->GetEdgeEnd()[0], 0.5f);
}

TEST_F(EdgeVertexTest, EmptySpaceClearsAndOtherItemsKeepThePreviousHighlight) {
  moveTo(ZPoint(0.45f, 0.1f, 0));
  ASSERT_EQ(highlight().size(), 4u);
  // The polyline: not a shell, the highlight stays.
  EXPECT_EQ(moveTo(ZPoint(0, 0.8f, 0)), 999);
  EXPECT_EQ(highlight().size(), 4u);
  // This point misses both the square and the line. The event is still taken, but the highlight
  // goes.
  EXPECT_EQ(moveTo(ZPoint(0.9f, -0.9f, 0)), 999);
  EXPECT_TRUE(highlight().empty());
  EXPECT_FALSE(picker->IsHighlighted());
  // Without the keys and without a highlight the move is not ours.
  EXPECT_EQ(moveTo(ZPoint(0.45f, 0.1f, 0), 0), 0);
  moveTo(ZPoint(0.45f, 0.1f, 0));
  // One key alone is not enough to keep the highlight. The move is taken this time because there
  // was something to clear, while the same move without a highlight answered 0.
  EXPECT_EQ(moveTo(ZPoint(0.45f, 0.1f, 0), kShift), 999);
  EXPECT_TRUE(highlight().empty());
}

TEST_F(EdgeVertexTest, AShellChangedBehindThePickIsNotReadOutOfRange) {
  moveTo(ZPoint(0.45f, 0.1f, 0));
  // The face list now names points the shell does not have.
  const float points[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
  // The shell has points 0 to 3, so 7 and 9 lie outside its point array. The picker has to check
  // indices before it reads coordinates with them.
  const int faces[] = {4, 0, 1, 7, 9};
  ZC_Open_Segment_By_Key(part);
  ZC_Flush_Contents(".", "geometry");
  ZC_Insert_Shell(4, points, 5, faces);
  ZC_Close_Segment();
  EXPECT_EQ(moveTo(ZPoint(0.45f, 0.1f, 0)), 999);
  EXPECT_FALSE(picker->IsHighlighted());
}

TEST_F(EdgeVertexTest, AClickPutsAManipulatorTurningAboutTheEdgeAtItsMiddle) {
  moveTo(ZPoint(0.45f, 0.1f, 0));
  ZEventInfo e(view.get());
  const ZPoint px = pixelOf(ZPoint(0.45f, 0.1f, 0));
  e.SetPoint(1, static_cast<int>(px.x), static_cast<int>(px.y), kShift | kControl | kLeft);
  // The press is left to others even with both keys held. The manipulator is made on release.
  EXPECT_EQ(picker->OnLButtonDown(e), 0);
  e.SetPoint(2, static_cast<int>(px.x), static_cast<int>(px.y), kShift | kControl);
  EXPECT_EQ(picker->OnLButtonUp(e), 999);
  EXPECT_FALSE(picker->IsHighlighted());
  EXPECT_TRUE(highlight().empty());
  ZC_Open_Segment_By_Key(part);
  ASSERT_TRUE(ZUtility::SegmentExists("cpbox"));
  const long cpbox = ZC_Open_Segment("cpbox");
  ZC_Close_Segment();
  ZC_Close_Segment();
  float x, y, z;
  ASSERT_TRUE(ZUtility::GetScaleIndependentGeomPosition(cpbox, x, y, z));
  // The edge runs from (0.5, -0.5) to (0.5, 0.5), so its middle is (0.5, 0).
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0);
  // One handle turns about the edge's direction (y).
  std::vector<long> keys;
  ZC_Open_Segment_By_Key(cpbox);
  ZC_Begin_Contents_Search("...", "segments");
  char type[64];
  ZC_KEY k;
  while (ZC_Find_Contents(type, &k)) keys.push_back(k);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  int turning = 0, moving = 0;
  for (long key : keys) {
    ZC_Open_Segment_By_Key(key);
    // Only segments that carry this option are handles. The other segments below the box are
    // skipped.
    const bool handle = ZUtility::ShowOneUserOption("Z_HANDLE_C_TYPE");
    ZC_Close_Segment();
    if (!handle) continue;
    ZUtilityGeomHandle h;
    // This call also loads the handle's data into h, so GetP1 and GetP2 below belong to this key
    // and must come after it.
    const int t = h.GetConstraintType(key);
    if (t == ZUtilityGeomHandle::RotationVector) {
      ++turning;
      const ZPoint d = h.GetP2() - h.GetP1();
      // The axis may point either way along the edge, so only the size of its y part is checked.
      EXPECT_NEAR(std::fabs(d.y), 1, 1e-5f);
      EXPECT_NEAR(d.x, 0, 1e-5f);
    }
    if (t == ZUtilityGeomHandle::Ray) ++moving;
  }
  EXPECT_EQ(turning, 1);
  EXPECT_EQ(moving, 3);
}

TEST_F(EdgeVertexTest, AClickWithoutTheKeysIsNotOurs) {
  // A highlight is present on purpose, so the missing keys are the only reason for the click to be
  // ignored.
  moveTo(ZPoint(0.45f, 0.1f, 0));
  ZEventInfo e(view.get());
  e.SetPoint(1, 10, 10, kLeft);
  EXPECT_EQ(picker->OnLButtonDown(e), 0);
  e.SetPoint(2, 10, 10, 0);
  EXPECT_EQ(picker->OnLButtonUp(e), 0);
  ZC_Open_Segment_By_Key(part);
  EXPECT_FALSE(ZUtility::SegmentExists("cpbox"));
  ZC_Close_Segment();
}

}  // namespace
