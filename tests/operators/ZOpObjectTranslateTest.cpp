// Object drags: selected segments follow the pointer at their own depths, one undo step per drag,
// peers told at the release; the view's slow effects are off only while needed; a double click
// goes back to the oldest recorded placement.
#include "operators/ZOpObjectTranslate.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "SelectionFixture.h"
#include "core/ZSelectionItem.h"

namespace {

using Matrix = std::array<float, 16>;

class TranslateTest : public zvtest::SelectionOperatorTest {
 protected:
  void SetUp() override {
    SelectionOperatorTest::SetUp();
    op = std::make_unique<ZOpObjectTranslate>(view.get());
    view->SetCurrentOperator(op.get());
  }
  void TearDown() override {
    view->SetCurrentOperator(nullptr);
    op.reset();
    SelectionOperatorTest::TearDown();
  }
  void select(long key) { view->GetSelection()->Select(key, 0, nullptr, false); }
  // Reads the segment's own matrix only, without those of the segments above it.
  static Matrix matrixOf(long segment) {
    Matrix m;
    ZC_Open_Segment_By_Key(segment);
    ZUtility::ShowModellingMatrix(m.data());
    ZC_Close_Segment();
    return m;
  }
  // The centre of a selected segment's box in a space along its full path.
  ZPoint centreIn(long segment, const char* space) {
    // The segment must be selected: the key path comes from its selection item, and the result is
    // used unchecked. The full path is needed because pixels depend on the view's camera as well
    // as on the segment's matrices.
    ZSelectionItem* item = view->GetSelection()->GetSelectionItem(segment);
    ZPoint lo, hi, out;
    ZC_Open_Segment_By_Key(segment);
    ZC_Compute_Circumcuboid(".", &lo.x, &hi.x);
    ZC_Close_Segment();
    const ZPoint c((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    ZC_Compute_Coordinates_By_Path(item->GetFullPathCount(view.get()), item->GetFullPathKeys(view.get()), "object",
                                   &c.x, space, &out.x);
    return out;
  }
  std::unique_ptr<ZOpObjectTranslate> op;
};

TEST_F(TranslateTest, SelectedSegmentsFollowThePointerAtTheirOwnDepthsAsOneUndoStep) {
  view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 8, 6, "perspective");
  // The camera stands at z 10, so the first two centres are 9 and 14 units away. To cover the same
  // pixels, the far box needs a world step about 1.56 times that of the near one.
  const long near = addBox("near", -2, 0, 1), far = addBox("far", 0, 1, -4), turned = addBox("turned", 0, 0, 0, 0.25f);
  ZC_Open_Segment_By_Key(turned);
  // Turned and scaled, this segment goes astray if a world step is applied as if it were in its
  // own axes.
  ZC_Rotate_Object(0, 0, 90);
  ZC_Scale_Object(2, 2, 2);
  ZC_Translate_Object(2, -1, 0);
  ZC_Close_Segment();
  for (long k : {near, far, turned}) select(k);
  const Matrix before[3] = {matrixOf(near), matrixOf(far), matrixOf(turned)};
  const ZPoint start[3] = {centreIn(near, "local pixels"), centreIn(far, "local pixels"), centreIn(turned, "local pixels")};
  messages.clear();

  drag({{300, 200}, {320, 210}, {345, 230}});
  const long keys[3] = {near, far, turned};
  for (int i = 0; i < 3; ++i) {
    const ZPoint now = centreIn(keys[i], "local pixels");
    // From (300, 200) to (345, 230) is 45 pixels right and 30 down, and each centre must have
    // moved by that much on the screen, give or take one pixel.
    EXPECT_NEAR(now.x - start[i].x, 45, 1) << i;
    EXPECT_NEAR(now.y - start[i].y, 30, 1) << i;
  }
  // Three messages for three segments, although the drag has more than one step: nothing is sent
  // for the moves in between.
  EXPECT_EQ(sent("Z_SET_MODELLING_MATRIX").size(), 3u);
  EXPECT_EQ(undoDepth(), 1);
  auto* item = dynamic_cast<ZUndoItemMatrix*>(view->GetUndoManager()->Peek());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetCount(), 3);

  view->GetUndoManager()->Undo(1, false, true);
  EXPECT_EQ(matrixOf(near), before[0]);
  EXPECT_EQ(matrixOf(far), before[1]);
  EXPECT_EQ(matrixOf(turned), before[2]);
}

TEST_F(TranslateTest, ShiftDragPushesSidewaysMotionIntoDepthForAMovedSegment) {
  // Orthographic, 8 units over 640 pixels: 40 pixels are half a unit.
  const long box = addBox("box", 0, 0);
  ZC_Open_Segment_By_Key(box);
  ZC_Translate_Object(1, 1, 0);  // the path's translation must not leak into the step
  ZC_Close_Segment();
  select(box);
  const ZPoint p = pixelOf(ZPoint(1, 1, 0));
  const int x = static_cast<int>(p.x + 0.5f), y = static_cast<int>(p.y + 0.5f);
  const ZPoint a = centreIn(box, "world");
  drag({{x, y}, {x + 40, y}}, kShift);
  const ZPoint b = centreIn(box, "world");
  EXPECT_NEAR(b.x - a.x, 0, 1e-3);
  EXPECT_NEAR(b.y - a.y, 0, 1e-3);
  EXPECT_NEAR(b.z - a.z, -0.5f, 0.02f);
  drag({{x, y}, {x - 40, y - 40}}, kShift);  // left goes away too; up stays up
  // Pixel y grows downwards, so 40 pixels up raise y by 0.5, while the 40 pixels to the left again
  // become -0.5 in z.
  const ZPoint c = centreIn(box, "world");
  EXPECT_NEAR(c.x - b.x, 0, 1e-3);
  EXPECT_NEAR(c.y - b.y, 0.5f, 0.02f);
  EXPECT_NEAR(c.z - b.z, -0.5f, 0.02f);
}

TEST_F(TranslateTest, ADragOverNothingRecordsNoUndoStep) {
  addBox("box", 0, 0);
  ZEventInfo down = at(1, 0.9f, 0.9f, kLeft), step = at(10, 0.5f, 0.5f, kLeft), up = at(2, 0.5f, 0.5f, 0);
  // The handlers are called directly so that their return values can be checked: 0 for the press
  // and the move, 3 for the release.
  EXPECT_EQ(op->OnLButtonDown(down), 0);
  EXPECT_EQ(op->OnLButtonDownAndMove(step), 0);
  EXPECT_EQ(op->OnLButtonUp(up), 3);
  EXPECT_EQ(undoDepth(), 0);
  EXPECT_EQ(view->GetSelection()->GetSize(), 0);
}

TEST_F(TranslateTest, AGridOfACuttingPlaneMovesItsOwner) {
  const long plane = addBox("plane", 5, 5);
  ZC_Open_Segment_By_Key(plane);
  const long grids = ZC_Open_Segment("cutting grids");
  const ZPoint a(-0.5f, -0.5f, 0), b(0.5f, 0.5f, 0.1f);
  ZUtility::InsertBox(&a, &b);
  ZC_Close_Segment();
  ZC_Close_Segment();
  select(grids);
  drag({{320, 240}, {360, 240}});
  const float pixelsPerUnit = pixelOf(ZPoint(1, 0, 0)).x - pixelOf(ZPoint(0, 0, 0)).x;
  // Element 12 is the x translation. At 80 pixels per unit, the 40 pixels of the drag become 0.5
  // units on the plane's segment.
  EXPECT_NEAR(matrixOf(plane)[12] * pixelsPerUnit, 40, 1);
  float own[16];
  EXPECT_EQ(ZC_Show_Modelling_Matrix_By_Key(grids, own), 0);  // the grid itself never moves
}

TEST_F(TranslateTest, ShadowsAndCutGeometryAreOffOnlyDuringTheDrag) {
  const long box = addBox("box", 0, 0);
  select(box);
  view->SetAllowInteractiveShadows(false);
  view->SetShadowMode(3);
  press(320, 240);
  move(330, 240, kLeft);
  // The mode is read in the middle of the drag, after a move; once the button is up, the mode set
  // before the press has to be back.
  EXPECT_EQ(view->GetShadowMode(), 1);
  release(330, 240);
  EXPECT_EQ(view->GetShadowMode(), 3);
}

TEST_F(TranslateTest, HiddenLineIsDrawnFastWhileTheOperatorLivesAndListedSegmentsSprite) {
  // The fixture's operator has to go first, because a living one already holds the view's render
  // mode. Mode 4 must be set with none around, so that it is the mode to return to.
  view->SetCurrentOperator(nullptr);
  op.reset();
  view->SetRenderMode(4, false);
  view->SetSpritingMode(true);
  const long a = addBox("a", -2, 0), b = addBox("b", 2, 0);
  select(a);
  // Returns the segment's "quick moves" value, or an empty string when it has none set.
  auto sprites = [](long segment) {
    ZC_Open_Segment_By_Key(segment);
    char value[256] = "";
    const bool on = ZUtility::ShowOneHeuristic("quick moves", value, sizeof value);
    ZC_Close_Segment();
    return on ? std::string(value) : std::string();
  };
  {
    ZOpObjectTranslate translate(view.get());
    EXPECT_EQ(view->GetRenderMode(), 6);
    // Already selected before the operator existed, so the constructor itself has to mark it.
    EXPECT_EQ(sprites(a), "spriting");
    EXPECT_EQ(sprites(b), "");
    // b joins before a leaves, so the set is not empty in between and both changes must reach the
    // operator.
    view->GetSelection()->Select(b, 0, nullptr, false);
    view->GetSelection()->DeSelect(a, false);
    EXPECT_EQ(sprites(a), "");
    EXPECT_EQ(sprites(b), "spriting");
    // A copy registers on its own: once it is gone the original still follows the selection.
    std::unique_ptr<ZOpObjectTranslate> copy(new ZOpObjectTranslate(translate));
    copy.reset();
    view->GetSelection()->Select(a, 0, nullptr, false);
    EXPECT_EQ(sprites(a), "spriting");
    EXPECT_EQ(sprites(b), "spriting");
  }
  // The end of the block destroyed the operator, which has to give back the render mode and clear
  // the marks on what is still selected.
  EXPECT_EQ(view->GetRenderMode(), 4);
  EXPECT_EQ(sprites(b), "");
}

TEST_F(TranslateTest, DoubleClickEasesBackToTheOldestPlacementAsOneUndoStep) {
  const long a = addBox("a", -2, 0), b = addBox("b", 2, 0);
  ZC_Open_Segment_By_Key(b);
  // b starts with a translation of its own, so going back to the oldest placement is not the same
  // as clearing the matrix.
  ZC_Translate_Object(0, 1, 0);
  ZC_Close_Segment();
  select(a);
  select(b);
  const Matrix oldest[2] = {matrixOf(a), matrixOf(b)};
  drag({{320, 240}, {340, 240}});
  drag({{320, 240}, {320, 280}});
  const Matrix moved[2] = {matrixOf(a), matrixOf(b)};
  // The way back is eased over time, so the fixture's clock is made to advance for the double
  // click alone.
  clockStep() = 0.05;
  dblclk(320, 240);
  clockStep() = 0;
  // Two drags and the double click, whose whole animation counts as one step.
  EXPECT_EQ(undoDepth(), 3);
  for (int i = 0; i < 16; ++i) {
    // The eased end is compared with a small tolerance, while the undo further down must restore
    // the moved matrices exactly.
    EXPECT_NEAR(matrixOf(a)[i], oldest[0][i], 1e-5) << i;
    EXPECT_NEAR(matrixOf(b)[i], oldest[1][i], 1e-5) << i;
  }
  view->GetUndoManager()->Undo(1, false, true);
  EXPECT_EQ(matrixOf(a), moved[0]);
  EXPECT_EQ(matrixOf(b), moved[1]);
}

}  // namespace
