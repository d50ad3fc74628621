// The area selection: a window dragged either way selects exactly what lies inside it, raising
// signal 3 once for the batch; a click picks at most the nearest item; the rubber band of a
// hidden-line view has no grey face.
#include "operators/ZOpSelectArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "SelectionFixture.h"

namespace {

class AreaTest : public zvtest::SelectionOperatorTest {
 protected:
  void SetUp() override {
    SelectionOperatorTest::SetUp();
    op = std::make_unique<ZOpSelectArea>(view.get());
    view->SetCurrentOperator(op.get());
    // Five boxes on a row, x = -3 ... 3.
    for (int i = 0; i < 5; ++i) boxes.push_back(addBox(("b" + std::to_string(i)).c_str(), -3.0f + 1.5f * i, 0));
  }
  void TearDown() override {
    // The view keeps a plain pointer to the operator, so it must let go before op is destroyed.
    // The base teardown comes last because op was built on the fixture's view.
    view->SetCurrentOperator(nullptr);
    op.reset();
    SelectionOperatorTest::TearDown();
  }
  void dragWorld(const ZPoint& from, const ZPoint& to, unsigned flags = 0) {
    const ZPoint a = pixelOf(from), b = pixelOf(to);
    drag({{int(a.x), int(a.y)}, {int((a.x + b.x) / 2), int((a.y + b.y) / 2)}, {int(b.x), int(b.y)}}, flags);
  }
  std::vector<long> sortedSelection() {
    std::vector<long> s = selected();
    std::sort(s.begin(), s.end());
    return s;
  }
  std::unique_ptr<ZOpSelectArea> op;
  std::vector<long> boxes;
};

TEST_F(AreaTest, WindowEitherWaySelectsExactlyWhatIsInside) {
  std::vector<long> middle(boxes.begin() + 1, boxes.begin() + 4);
  std::sort(middle.begin(), middle.end());
  // The same window is dragged from top left to bottom right, back the other way, and from bottom
  // left to top right. The boxes at x = -3 and 3 stay outside in each case.
  const struct {
    ZPoint from, to;
  } cases[] = {{ZPoint(-2.2f, 1, 0), ZPoint(2.2f, -1, 0)}, {ZPoint(2.2f, -1, 0), ZPoint(-2.2f, 1, 0)},
               {ZPoint(-2.2f, -1, 0), ZPoint(2.2f, 1, 0)}};
  for (const auto& c : cases) {
    signals.clear();
    dragWorld(c.from, c.to);
    EXPECT_EQ(sortedSelection(), middle);
    ASSERT_EQ(signals.size(), 2u);  // once for the batch with the set, once with null data
    EXPECT_EQ(signals[0], view->GetSelection());
    EXPECT_EQ(signals[1], nullptr);
  }
}

TEST_F(AreaTest, ClickSelectsAtMostTheNearestAndReplacesOrAdds) {
  const ZPoint p = pixelOf(ZPoint(-3, 0, 0.5f));
  click(int(p.x), int(p.y));
  EXPECT_EQ(selected(), std::vector<long>{boxes[0]});
  const ZPoint q = pixelOf(ZPoint(3, 0, 0.5f));
  // With kControl the second box joins the first. The later click on empty space has no flag, so
  // it replaces the set with nothing.
  click(int(q.x), int(q.y), kControl);
  EXPECT_EQ(sortedSelection(), sortedKeys({boxes[0], boxes[4]}));
  signals.clear();
  click(int(q.x), 5);  // empty space: the set is emptied, signal 3 still raised
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(signals, std::vector<void*>{nullptr});
}

TEST_F(AreaTest, SubentityLevelSelectsTheFacesInside) {
  view->GetSelection()->SetAllowSubentitySelection(true);
  dragWorld(ZPoint(-2.2f, 1, 0), ZPoint(-0.8f, -1, 0));
  ASSERT_EQ(view->GetSelection()->GetSize(), 1);
  auto* item = dynamic_cast<ZSubentitySelItem*>(view->GetSelection()->GetSelectionItemAt(0));
  ASSERT_NE(item, nullptr);
  long owner = -1;
  // The item's key names geometry inside the box, not the box segment, so the box is found as the
  // owner of that key.
  ZC_Show_Owner_By_Key(item->GetKey(), &owner);
  EXPECT_EQ(owner, boxes[1]);
  EXPECT_GT(item->GetFaceCount(), 0);
}

TEST_F(AreaTest, RegionLevelSelectsTheRegionsOfTheHitFaces) {
  const long shell = regionShell(boxes[1]);
  ZSelectionSet* set = view->GetSelection();
  set->SetAllowRegionSelection(true);
  dragWorld(ZPoint(-2.2f, 1, 0), ZPoint(-0.8f, -1, 0));
  ASSERT_EQ(set->GetSize(), 1);
  EXPECT_TRUE(set->IsRegionSelected(shell, static_cast<int>(includesOf(0).size()), includesOf(0).data(), 1));
}

TEST_F(AreaTest, RubberBandFaceOnlyOutsideHiddenLineModes) {
  // The transparent box is switched on for both modes, so the render mode alone decides: mode 8
  // must show the face and mode 4 must not.
  view->SetTransparentSelectionBoxMode(true);
  for (int mode : {8, 4}) {
    SCOPED_TRACE(mode);
    view->SetRenderMode(mode, false);
    const ZPoint a = pixelOf(ZPoint(-2.2f, 1, 0));
    press(int(a.x), int(a.y));
    // The visibility is read between press and release, while the drag is still going on. If the
    // segment sets none, the text stays empty and counts as no face.
    char visibility[4096] = "";
    ZC_Open_Segment_By_Key(view->GetWindowspaceKey());
    if (ZC_Show_Existence("visibility") > 0) ZC_Show_Visibility(visibility);
    ZC_Close_Segment();
    EXPECT_EQ(std::string(visibility).find("faces=on") != std::string::npos, mode == 8) << visibility;
    release(int(a.x) + 30, int(a.y) + 30);
  }
}

}  // namespace
