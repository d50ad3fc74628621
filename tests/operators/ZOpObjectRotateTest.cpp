// The trackball turns the one selected segment about its centre, shows its box only while the
// button is down and records one undo step per drag.
#include "operators/ZOpObjectRotate.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "SelectionFixture.h"

namespace {

using Matrix = std::array<float, 16>;

class RotateTest : public zvtest::SelectionOperatorTest {
 protected:
  void SetUp() override {
    SelectionOperatorTest::SetUp();
    op = std::make_unique<ZOpObjectRotate>(view.get());
    view->SetCurrentOperator(op.get());
  }
  void TearDown() override {
    view->SetCurrentOperator(nullptr);
    op.reset();
    SelectionOperatorTest::TearDown();
  }
  // The operator's box is looked for as a "bbox" subsegment directly below the segment.
  static bool hasBox(long segment) {
    ZC_Open_Segment_By_Key(segment);
    const bool box = ZC_QShow_Existence("bbox", "self") > 0;
    ZC_Close_Segment();
    return box;
  }
  // Where the segment's object point lands in world coordinates.
  static ZPoint worldOf(long segment, const ZPoint& p) {
    // Points are row vectors, so the translation sits in elements 12 to 14. Only the segment's own
    // matrix is applied, which gives world coordinates as long as nothing above it moves it.
    const Matrix m = matrixOf(segment);
    return ZPoint(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                  p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
  }
  std::pair<int, int> pixel(const ZPoint& world) {
    const ZPoint p = pixelOf(world);
    return {static_cast<int>(p.x + 0.5f), static_cast<int>(p.y + 0.5f)};
  }
  std::unique_ptr<ZOpObjectRotate> op;
};

TEST_F(RotateTest, TrackballIsTheSphereInsideItsRadiusAndTheSilhouetteBeyond) {
  const long box = addBox("box", 1, 0);
  view->GetSelection()->Select(box, 0, nullptr, false);
  const auto centre = pixel(ZPoint(1, 0, 0));
  press(centre.first, centre.second);
  EXPECT_NEAR(op->GetFirstPoint().x, 0, 0.01f);
  EXPECT_NEAR(op->GetFirstPoint().y, 0, 0.01f);
  // z can be held tighter than x and y: near the pole of the unit sphere an offset of 0.01 changes
  // z by only about 0.00005.
  EXPECT_NEAR(op->GetFirstPoint().z, -1, 1e-3f);
  EXPECT_TRUE(hasBox(box));
  release(centre.first, centre.second);
  EXPECT_FALSE(hasBox(box));

  press(5, 5);  // far outside the radius (at most half the field)
  // Beyond the radius the point is pulled onto the circle where the sphere meets the plane z = 0,
  // so its length is still 1.
  const ZPoint far = op->GetFirstPoint();
  EXPECT_EQ(far.z, 0);
  EXPECT_NEAR(length(far), 1, 1e-5f);
  release(5, 5);
}

TEST_F(RotateTest, ADragTurnsAboutTheCentreAsOneUndoStep) {
  const long box = addBox("box", 1, 0.5f);
  ZC_Open_Segment_By_Key(box);
  ZC_Scale_Object(1.5f, 1.5f, 1.5f);  // the turn happens inside the segment's own matrix
  ZC_Close_Segment();
  view->GetSelection()->Select(box, 0, nullptr, false);
  const Matrix before = matrixOf(box);
  const ZPoint centre(1, 0.5f, 0), corner(1.5f, 1, 0.5f);
  // Both points are in the segment's object coordinates. The scale takes the centre (1, 0.5, 0) to
  // (1.5, 0.75, 0) in the world, so a turn about the unscaled centre would show as a shift.
  const ZPoint centreBefore = worldOf(box, centre), cornerBefore = worldOf(box, corner);
  const auto at = pixel(centreBefore);
  drag({{at.first, at.second}, {at.first + 30, at.second}, {at.first + 60, at.second + 10}});
  EXPECT_FALSE(hasBox(box));
  const ZPoint centreAfter = worldOf(box, centre), cornerAfter = worldOf(box, corner);
  EXPECT_NEAR(length(centreAfter - centreBefore), 0, 1e-4f);
  EXPECT_GT(angleDegrees(cornerAfter - centreAfter, cornerBefore - centreBefore), 10);
  // A fixed centre and an unchanged distance to the corner mean a pure turn, with the scale of 1.5
  // kept.
  EXPECT_NEAR(length(cornerAfter - centreAfter), length(cornerBefore - centreBefore), 1e-4f);
  EXPECT_EQ(undoDepth(), 1);
  view->GetUndoManager()->Undo(1, false, true);
  // The comparison is exact: undo has to put back the stored matrix, since turning backwards would
  // leave rounding errors.
  EXPECT_EQ(matrixOf(box), before);
}

TEST_F(RotateTest, TwoSelectedSegmentsStayPut) {
  const long a = addBox("a", -1, 0), b = addBox("b", 1, 0);
  view->GetSelection()->Select(a, 0, nullptr, false);
  view->GetSelection()->Select(b, 0, nullptr, false);
  drag({{320, 240}, {360, 250}});
  // addBox places its box through the geometry, not the matrix, so the two start out equal.
  // Turning each about its own centre, or just one of them, would make them differ.
  EXPECT_EQ(matrixOf(a), matrixOf(b));
  EXPECT_EQ(undoDepth(), 0);
  EXPECT_FALSE(hasBox(a) || hasBox(b));
}

}  // namespace
