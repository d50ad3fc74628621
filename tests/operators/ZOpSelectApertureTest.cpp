// The aperture: a click replaces the selection with what lies under the cursor, Control toggles,
// Shift adds; the include path and the reference of the clicked instance are kept.
#include "operators/ZOpSelectAperture.h"

#include <gtest/gtest.h>

#include <memory>

#include "SelectionFixture.h"

namespace {

class ApertureTest : public zvtest::SelectionOperatorTest {
 protected:
  void SetUp() override {
    SelectionOperatorTest::SetUp();
    op = std::make_unique<ZOpSelectAperture>(view.get());
    view->SetCurrentOperator(op.get());
  }
  void TearDown() override {
    // The view drops its pointer before the operator is destroyed, and the fixture that owns the
    // view is torn down last.
    view->SetCurrentOperator(nullptr);
    op.reset();
    SelectionOperatorTest::TearDown();
  }
  std::unique_ptr<ZOpSelectAperture> op;
};

TEST_F(ApertureTest, ClickReplacesTheSelectionAndEmptySpaceEmptiesIt) {
  const long left = addBox("left", -2, 0), right = addBox("right", 2, 0);
  // The boxes' front faces lie at z 0.5, so this is a point on the surface to be picked.
  clickAt(ZPoint(-2, 0, 0.5f));
  EXPECT_EQ(selected(), std::vector<long>{left});
  EXPECT_EQ(sent("Z_SELECT_ENTITY").size(), 1u);
  ASSERT_FALSE(signals.empty());
  // The last signal after a hit carries a null pointer.
  EXPECT_EQ(signals.back(), nullptr);

  messages.clear();
  signals.clear();
  clickAt(ZPoint(2, 0, 0.5f));
  EXPECT_EQ(selected(), std::vector<long>{right});
  EXPECT_EQ(sent("Z_DESELECT_ALL").size(), 1u);

  messages.clear();
  signals.clear();
  // Above and between the two boxes, so nothing lies under the cursor.
  clickAt(ZPoint(0, 2.5f, 0));
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(sent("Z_DESELECT_ALL").size(), 1u);
  EXPECT_TRUE(sent("Z_SELECT_ENTITY").empty());
  EXPECT_TRUE(signals.empty());  // nothing hit: no signal
}

TEST_F(ApertureTest, ControlTogglesAndShiftAdds) {
  const long left = addBox("left", -2, 0), right = addBox("right", 2, 0);
  clickAt(ZPoint(-2, 0, 0.5f));
  // Sorted on both sides, because only membership matters and not the order of selection.
  const std::vector<long> both = sortedKeys({left, right});
  clickAt(ZPoint(2, 0, 0.5f), kShift);
  EXPECT_EQ(sortedKeys(selected()), both);
  clickAt(ZPoint(2, 0, 0.5f), kShift);  // Shift never deselects an entity
  EXPECT_EQ(sortedKeys(selected()), both);
  // Cleared here so that the check for a deselect-all message covers only the Control click that
  // follows.
  messages.clear();
  clickAt(ZPoint(-2, 0, 0.5f), kControl);
  EXPECT_EQ(selected(), std::vector<long>{right});
  EXPECT_TRUE(sent("Z_DESELECT_ALL").empty());
  // The second Control click on the same box puts it back, which completes the toggle.
  clickAt(ZPoint(-2, 0, 0.5f), kControl);
  EXPECT_EQ(sortedKeys(selected()), both);
}

TEST_F(ApertureTest, IncludedTwiceSelectsTheClickedInstance) {
  // One box segment included by two segments moved apart.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  // The leading slash starts the path at the root, so the part lies outside the model and shows
  // only where it is included.
  const long library = ZC_Open_Segment("/include library/part");
  const ZPoint a(-0.5f, -0.5f, -0.5f), b(0.5f, 0.5f, 0.5f);
  ZUtility::InsertBox(&a, &b);
  ZC_Close_Segment();
  long includes[2];
  const float offsets[2] = {-2, 2};
  for (int i = 0; i < 2; ++i) {
    ZC_Open_Segment(i == 0 ? "a" : "b");
    ZC_Translate_Object(offsets[i], 0, 0);
    // This key names the include itself and differs between the two holders, while the included
    // segment is the same for both.
    includes[i] = ZC_Include_Segment_By_Key(library);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    clickAt(ZPoint(offsets[i], 0, 0.5f));
    // Both clicks select the same segment key, so only the include path can tell which instance
    // was hit.
    ASSERT_EQ(selected(), std::vector<long>{library});
    // Outermost first: the view's include of the model, then the clicked instance.
    const std::vector<long> path = includesOf(0);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path.back(), includes[i]);
  }
}

TEST_F(ApertureTest, ReferencedGeometrySelectsTheReference) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long library = ZC_Open_Segment("/include library/ref");
  const ZPoint a(-0.5f, -0.5f, -0.5f), b(0.5f, 0.5f, 0.5f);
  const long shell = ZUtility::InsertBox(&a, &b);
  ZC_Close_Segment();
  ZC_Open_Segment("holder");
  // The reference has a key of its own, different from the shell's, and the click must yield this
  // one.
  const long reference = ZC_Reference_Geometry_By_Key(shell);
  ZC_Close_Segment();
  ZC_Close_Segment();
  (void)library;
  // Entity level is needed for the click to select a piece of geometry and not the segment that
  // holds it.
  view->GetSelection()->SetAllowEntitySelection(true);
  clickAt(ZPoint(0, 0, 0.5f));
  EXPECT_EQ(selected(), std::vector<long>{reference});
}

TEST_F(ApertureTest, SubentityLevelSelectsOneFaceAndShiftDeselectsIt) {
  addBox("box", 0, 0);
  view->GetSelection()->SetAllowSubentitySelection(true);
  clickAt(ZPoint(0, 0, 0.5f));
  ASSERT_EQ(view->GetSelection()->GetSize(), 1);
  auto* item = dynamic_cast<ZSubentitySelItem*>(view->GetSelection()->GetSelectionItemAt(0));
  // The cast succeeds only for a subentity item, so a whole entity in the set would fail here.
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetFaceCount(), 1);
  // Shift takes the face away again, whereas at the default level it leaves a selected box
  // selected.
  clickAt(ZPoint(0, 0, 0.5f), kShift);
  EXPECT_EQ(view->GetSelection()->GetSize(), 0);
}

TEST_F(ApertureTest, RegionLevelSelectsAndTogglesTheHitRegion) {
  const long shell = regionShell(addBox("box", 0, 0));
  ZSelectionSet* set = view->GetSelection();
  set->SetAllowRegionSelection(true);
  clickAt(ZPoint(0, 0, 0.5f));
  ASSERT_EQ(set->GetSize(), 1);
  // A region is identified by shell, include path and region number together. The vector behind
  // data() lives until the call returns, even if includesOf hands back a temporary.
  EXPECT_TRUE(set->IsRegionSelected(shell, static_cast<int>(includesOf(0).size()), includesOf(0).data(), 1));
  clickAt(ZPoint(0, 0, 0.5f), kControl);
  EXPECT_EQ(set->GetSize(), 0);
}

TEST_F(ApertureTest, CloneAndName) {
  // Clone returns a raw pointer that the caller must delete, so it goes straight into a
  // unique_ptr.
  std::unique_ptr<ZBaseOperator> copy(op->Clone());
  EXPECT_STREQ(copy->GetName(), "ZOpSelectAperture");
  EXPECT_EQ(copy->GetView(), view.get());
}

}  // namespace
