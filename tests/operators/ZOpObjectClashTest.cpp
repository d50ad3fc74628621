// Clash testing: a dragged box shows what it hits in a selection of the operator's own, with cut
// curves on request, and leaves everything selectable and balanced after the release.
#include "operators/ZOpObjectClash.h"

#include <gtest/gtest.h>

#include <memory>

#include "SelectionFixture.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zcx.h"

namespace {

// Opens the operator's protected clash set and mode to the tests and changes no behaviour.
class Clash : public ZOpObjectClash {
 public:
  using ZOpObjectClash::ZOpObjectClash;
  ZSelectionSet* clashSet() const { return m_pClashSelection; }
  int mode() const { return m_SelectMode; }
};

class ClashTest : public zvtest::SelectionOperatorTest {
 protected:
  void SetUp() override {
    SelectionOperatorTest::SetUp();
    op = std::make_unique<Clash>(view.get());
    view->SetCurrentOperator(op.get());
    a = addBox("a", -2, 0);
    b = addBox("b", 0, 0);
  }
  void TearDown() override {
    view->SetCurrentOperator(nullptr);
    op.reset();
    SelectionOperatorTest::TearDown();
  }
  std::pair<int, int> pixel(const ZPoint& world) {
    const ZPoint p = pixelOf(world);
    return {static_cast<int>(p.x + 0.5f), static_cast<int>(p.y + 0.5f)};
  }
  // A setting on the segment itself counts as off whatever its value is. After a release this
  // therefore proves that the setting was removed, not merely switched back on.
  bool selectable(long segment) {
    ZC_Open_Segment_By_Key(segment);
    const bool off = ZC_Show_Existence("selectability") > 0;
    ZC_Close_Segment();
    return !off;
  }
  int polylines() {
    int n = 0;
    char type[64];
    long key = -1;
    ZC_Open_Segment_By_Key(view->GetIntersectPolylinesKey());
    ZC_Begin_Contents_Search(".", "polylines");
    while (ZC_Find_Contents(type, &key)) ++n;
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return n;
  }
  // A clash item may lie below the segment asked about, so each item's key is followed up through
  // its owners, with the loop header overwriting key, until it meets the segment or becomes -1.
  bool clashHolds(long segment) {
    ZSelectionSet* set = op->clashSet();
    for (int i = 0; i < set->GetSize(); ++i) {
      long key = set->GetSelectionItemAt(i)->GetKey();
      for (; key != -1 && key != segment; ZC_Show_Owner_By_Key(key, &key)) {
      }
      if (key == segment) return true;
    }
    return false;
  }
  std::unique_ptr<Clash> op;
  long a = -1, b = -1;
};

TEST_F(ClashTest, ABoxDraggedIntoAnotherHighlightsItInTheClashSetOnly) {
  view->GetSelection()->Select(a, 0, nullptr, false);
  // The drag takes the centre of a from 2 units away from b's to 0.6 units, that is from clear of
  // b to overlapping it.
  const auto from = pixel(ZPoint(-2, 0, 0)), to = pixel(ZPoint(-0.6f, 0, 0));
  press(from.first, from.second);
  EXPECT_EQ(op->clashSet()->GetSize(), 0);  // touching nothing
  EXPECT_FALSE(selectable(a));
  move(to.first, to.second, kLeft);
  EXPECT_TRUE(clashHolds(b));
  EXPECT_FALSE(clashHolds(a));
  // The hit on b must not leak into the view's own selection, which still holds just the dragged
  // box.
  EXPECT_EQ(selected(), std::vector<long>{a});
  release(to.first, to.second);
  EXPECT_TRUE(selectable(a));
  EXPECT_EQ(op->clashSet()->GetSize(), 0);
  EXPECT_EQ(undoDepth(), 1);
}

TEST_F(ClashTest, CutCurvesAreDrawnOnRequestAndGoneAfterTheRelease) {
  view->GetSelection()->Select(a, 0, nullptr, false);
  // Cut curves are asked for before the press, so the moves of the drag that follows draw them.
  key('p');
  const auto from = pixel(ZPoint(-2, 0, 0)), to = pixel(ZPoint(-0.6f, 0, 0));
  press(from.first, from.second);
  move(to.first, to.second, kLeft);
  EXPECT_GT(polylines(), 0);
  release(to.first, to.second);
  EXPECT_EQ(polylines(), 0);
}

TEST_F(ClashTest, KeysChooseTheModeAndCapitalsGoToTheBase) {
  struct Case {
    unsigned key;
    int mode;
  };
  // The capital W comes right after 's', which set mode 3. If it were taken for 'w' the mode would
  // become 1, so staying at 3 shows that it was passed on.
  for (const Case c : {Case{'w', 1}, Case{'d', 2}, Case{'e', 4}, Case{'s', 3}, Case{'W', 3}}) {
    key(c.key);
    EXPECT_EQ(op->mode(), c.mode) << char(c.key);
  }
  ZEventInfo capital(view.get());
  capital.SetKey(15, 'W', 1, 0);
  EXPECT_EQ(op->OnKeyDown(capital), 1);
  // Each test mode finds the box the drag ends in.
  for (unsigned k : {'w', 'd', 's'}) {
    key(k);
    view->GetSelection()->Select(a, 0, nullptr, false);
    const auto from = pixel(ZPoint(-2, 0, 0)), to = pixel(ZPoint(-0.6f, 0, 0));
    press(from.first, from.second);
    move(to.first, to.second, kLeft);
    EXPECT_TRUE(clashHolds(b)) << char(k);
    release(to.first, to.second);
    // Undoing the drag puts a back at its starting place, so the next mode also begins clear of b.
    view->GetUndoManager()->Undo(1, false, true);
  }
}

TEST_F(ClashTest, AClickRecordsNoUndoStepAndAStrayReleaseLeavesTheBracketBalanced) {
  view->GetSelection()->Select(a, 0, nullptr, false);
  const auto at = pixel(ZPoint(-2, 0, 0));
  press(at.first, at.second);
  // The press opens one shell selection bracket and the release closes it. An unmatched one would
  // stay open for whatever runs next.
  EXPECT_EQ(ZCX_Shell_Selection_Depth(), 1);
  release(at.first, at.second);
  EXPECT_EQ(ZCX_Shell_Selection_Depth(), 0);
  EXPECT_EQ(undoDepth(), 0);
  // Someone else's bracket survives a release this operator did not press for.
  ZC_Begin_Shell_Selection();
  // The local pair named at hides the fixture's method, hence the explicit this.
  ZEventInfo up = this->at(2, 0, 0, 0);
  EXPECT_EQ(op->OnLButtonUp(up), 3);
  EXPECT_EQ(ZCX_Shell_Selection_Depth(), 1);
  ZC_End_Shell_Selection();
  EXPECT_TRUE(selectable(a));
}

TEST_F(ClashTest, CutCurvesBeyondTheBuffersAreCutAndReported) {
  // 4000 small upright triangles, each crossing the plane of a flat quad in a curve of its own.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long comb = ZC_Open_Segment("comb");
  std::vector<float> points;
  std::vector<int> faces;
  for (int i = 0; i < 4000; ++i) {
    // The triangles start 0.0015 apart and are 0.001 wide, so gaps keep their curves from joining.
    // The last starts at -3.5 + 0.0015 * 3999 = 2.4985, still inside the quad's -4 to 4, and z
    // runs from -0.1 to 0.1 through the quad's plane at 0.
    const float x = -3.5f + 0.0015f * i;
    const float tri[9] = {x, 2, -0.1f, x + 0.001f, 2, -0.1f, x, 2.001f, 0.1f};
    points.insert(points.end(), tri, tri + 9);
    // Each face is its corner count followed by its point indices, so a triangle takes four
    // entries. The last index is 11999 of 12000 points.
    faces.insert(faces.end(), {3, 3 * i, 3 * i + 1, 3 * i + 2});
  }
  // The third argument is the length of the face list, 16000 here, not the number of faces.
  ZC_Insert_Shell(4000 * 3, points.data(), static_cast<int>(faces.size()), faces.data());
  ZC_Close_Segment();
  ZC_Open_Segment("floor");
  const float quad[12] = {-4, -3, 0, 4, -3, 0, 4, 3, 0, -4, 3, 0};
  const int quadFaces[5] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, quad, 5, quadFaces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  view->GetSelection()->Select(comb, 0, nullptr, false);
  key('p');
  // Recording starts just before the drag, so errors from building the scene would not count.
  zvtest::RecordingErrorHandler errors;
  const auto at = pixel(ZPoint(-0.5f, 2, 0));
  press(at.first, at.second);
  // Clashes are looked for on a move. One pixel is enough for that and leaves the triangles
  // crossing the quad.
  move(at.first, at.second + 1, kLeft);
  const int drawn = polylines();
  // The three checks belong together: some curves are drawn, no more than the limit, and the loss
  // is reported instead of passing silently.
  EXPECT_GT(drawn, 0);
  EXPECT_LE(drawn, ZOpObjectClash::kMaxPolylines);
  EXPECT_FALSE(errors.errors().empty());
  release(at.first, at.second + 1);
}

TEST_F(ClashTest, ADoubleClickOnAnUnselectedBoxLeavesItSelectable) {
  // Press, release, double click, release is the order in which a window system delivers a double
  // click.
  const auto at = pixel(ZPoint(-2, 0, 0));
  press(at.first, at.second);
  release(at.first, at.second);
  dblclk(at.first, at.second);
  release(at.first, at.second);
  EXPECT_TRUE(selectable(a));
  EXPECT_EQ(ZCX_Shell_Selection_Depth(), 0);
  press(at.first, at.second);  // a double click in the middle of a drag ends it the same way
  dblclk(at.first, at.second);
  EXPECT_TRUE(selectable(a));
  EXPECT_EQ(ZCX_Shell_Selection_Depth(), 0);
}

TEST_F(ClashTest, GrabbingDropsTextOnceAndListsBothSegments) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  // The text is inserted straight into the model's segment, so it is bare geometry with no segment
  // of its own to move.
  const long text = ZC_Insert_Text(3, 2, 0, "note");
  ZC_Close_Segment();
  std::vector<void*> deselected;
  // The comma expression stores the signal's data pointer and then returns true, so the vector's
  // size counts the notifications.
  view->SetSignalNotify(
      4, [](int, void* data, void* user) { return static_cast<std::vector<void*>*>(user)->push_back(data), true; },
      &deselected);
  ZSelectionSet* set = view->GetSelection();
  set->SetSelectionLevel(SelectLevelEntity);
  set->Select(a, 0, nullptr, false);
  // The text is selected between the two boxes, so dropping it while walking the set must not make
  // the walk skip b.
  set->Select(text, 0, nullptr, false);
  set->Select(b, 0, nullptr, false);
  ASSERT_EQ(set->GetSize(), 3);
  const auto from = pixel(ZPoint(-2, 0, 0));
  press(from.first, from.second);
  EXPECT_EQ(deselected.size(), 1u);
  EXPECT_EQ(sortedKeys(selected()), sortedKeys({a, b}));
  EXPECT_FALSE(selectable(a));
  EXPECT_FALSE(selectable(b));
  move(from.first + 10, from.second, kLeft);
  release(from.first + 10, from.second);
  EXPECT_TRUE(selectable(a) && selectable(b));
  auto* item = dynamic_cast<ZUndoItemMatrix*>(view->GetUndoManager()->Peek());
  ASSERT_NE(item, nullptr);
  // One undo step holds the matrices of both segments; the dropped text has no entry.
  EXPECT_EQ(item->GetCount(), 2);
}

}  // namespace
