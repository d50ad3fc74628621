// The quad tree of screen rectangles and the overlapped-text filter.
#include "rendering/ZImHideOverlappedText.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "core/ZBaseView.h"
#include "markup/ZUtilityAnnotation.h"
#include "rendering/ZQuadTree.h"
#include "support/DrawRecorder.h"
#include "support/WindowViewTest.h"
#include "zelvar/zc.h"

namespace {

using zvtest::DrawRecorder;

static_assert(!std::is_copy_constructible<ZQuadTreeNode>::value, "nodes own their children");
static_assert(!std::is_copy_assignable<ZQuadTree>::value, "trees own their nodes");

TEST(QuadTree, InsertionResults) {
  ZQuadTree tree;
  EXPECT_EQ(ZQuadtreeNoItem, tree.Insert(nullptr));
  ZQuadTreeItem outside(-2, -2, 0, 0, nullptr);
  EXPECT_EQ(ZQuadtreeOutside, tree.Insert(&outside));

  ZQuadTree refusing(0, 0, 100, 100, 0, false, true);
  // The touching item shares just the corner (20, 20) with a, and that alone counts as an overlap.
  // The last item begins at x = 21, one unit past a's right edge, so it goes in although its y
  // range lies beside a's.
  ZQuadTreeItem a(10, 10, 20, 20, nullptr), touching(20, 20, 30, 30, nullptr), apart(21, 10, 30, 19, nullptr);
  EXPECT_EQ(ZQuadtreeInserted, refusing.Insert(&a));
  EXPECT_EQ(ZQuadtreeOverlaps, refusing.Insert(&touching));
  EXPECT_EQ(ZQuadtreeInserted, refusing.Insert(&apart));

  ZQuadTree deep(-1, -1, 1, 1, 2, true, false);
  // The corner item fits the quadrant from 0 to 1 and then that quadrant's quarter from 0.5 to 1,
  // so it sinks two levels. The crossing item spans x = 0, no child can hold it whole, and it
  // stays at the root.
  ZQuadTreeItem corner(0.6f, 0.6f, 0.9f, 0.9f, nullptr), crossing(-0.1f, 0.2f, 0.1f, 0.3f, nullptr);
  EXPECT_EQ(ZQuadtreeInserted, deep.Insert(&corner));
  EXPECT_EQ(ZQuadtreeInserted, deep.Insert(&crossing));
  ASSERT_NE(nullptr, deep.GetChild(0));
  ASSERT_NE(nullptr, deep.GetChild(0)->GetChild(0));
  ASSERT_NE(nullptr, deep.GetChild(0)->GetChild(0)->GetItems());
  EXPECT_EQ(&corner, deep.GetChild(0)->GetChild(0)->GetItems()->front());
  ASSERT_NE(nullptr, deep.GetItems());
  EXPECT_EQ(&crossing, deep.GetItems()->front());
}

class TextFilterTest : public zvtest::WindowViewTest {
 protected:
  int DrawnTexts() {
    // The recorder has to exist before the update to see its draw calls, and a fresh one per call
    // limits the count to one redraw.
    DrawRecorder rec;
    view->ForceUpdate();
    return static_cast<int>(rec.calls("ZIC_Draw_Text").size());
  }
  void AddText(float x, float y, float z, const char* text) {
    ZC_Open_Segment_By_Key(view->GetModelKey());
    ZC_Insert_Text(x, y, z, text);
    ZC_Close_Segment();
  }
};

TEST_F(TextFilterTest, OverlappingLabelsAreHiddenButNotesAreNot) {
  AddText(0, 0, 0.5f, "label");
  // The labels share x and y and differ in z alone, so they compete for one place on the screen.
  AddText(0, 0, -0.5f, "label");
  AddText(0, 0, 0, "");
  EXPECT_EQ(0, DrawnTexts());  // drawn as usual, not through the filter
  view->SetHideOverlappedText(true);
  EXPECT_TRUE(ZImHideOverlappedText::IsFilterOn());
  EXPECT_EQ(1, DrawnTexts());

  ZUtilityAnnotation note;
  // The note sits on the labels' own point, yet the count rises by one, because its text is exempt
  // from the filter.
  note.Insert(ZPoint(0, 0, 0), ZPoint(0, 0, 0), view->GetModelKey(), view.get(), -1, 1, false, nullptr, 0);
  EXPECT_EQ(2, DrawnTexts());
  view->SetHideOverlappedText(false);
  EXPECT_FALSE(ZImHideOverlappedText::IsFilterOn());
  EXPECT_EQ(0, DrawnTexts());
}

}  // namespace
