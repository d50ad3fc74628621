// Picking under the cursor and selecting what was picked in the view's selection set.
#include <gtest/gtest.h>

#include "core/ZObjectManager.h"
#include "support/ViewScene.h"
#include "utility/ZUtility.h"

namespace {

// Adds a count of selection signals to the scene. The callback is a plain static function, so the
// test object travels as its user data and is cast back inside.
class PickTest : public zvtest::ViewSceneTest {
 protected:
  static bool countSelect(int, void* data, void* self) {
    auto* test = static_cast<PickTest*>(self);
    EXPECT_EQ(test->set, data);
    ++test->selects;
    return true;
  }
  int selects = 0;
};

TEST_F(PickTest, SelectingThenDeselectingAShellRecoloursItsSegmentAndBack) {
  const long shell = square("parts/a");
  const long link = view->GetIncludeLinkKey();
  const std::vector<float> before = faceColor({shell, link});
  // The highlight must differ from the shell's own colour, or the colour comparisons below would
  // prove nothing.
  ASSERT_NE(highlight(), before);

  view->SetSignalNotify(3, &PickTest::countSelect, this);

  EXPECT_EQ(shell, ZUtility::SelectUnderCursor(view.get(), 0, 0, true, false));
  EXPECT_EQ(1, set->GetSize());
  EXPECT_EQ(1, selects);
  EXPECT_TRUE(set->IsSelected(segment("parts/a")));  // picked at segment level
  EXPECT_EQ(highlight(), faceColor({shell, link}));

  // A second pick of a selected thing does not select it again.
  EXPECT_EQ(shell, ZUtility::SelectUnderCursor(view.get(), 0, 0, true, false));
  EXPECT_EQ(1, set->GetSize());
  EXPECT_EQ(1, selects);

  EXPECT_EQ(shell, ZUtility::SelectUnderCursor(view.get(), 0, 0, true, true));
  EXPECT_EQ(0, set->GetSize());
  EXPECT_EQ(before, faceColor({shell, link}));
}

TEST_F(PickTest, AMissReturnsMinusOneAndChangesNothing) {
  const long shell = square("parts/a");
  // Something is selected first, so that a miss has a selection and a highlight it could wrongly
  // disturb.
  ZUtility::SelectUnderCursor(view.get(), 0, 0, true, false);
  for (bool smart : {false, true}) {
    for (bool deselect : {false, true}) {
      const long hit = smart ? ZUtility::SmartSelectUnderCursor(view.get(), 0.9f, 0.9f, true, deselect)
                             : ZUtility::SelectUnderCursor(view.get(), 0.9f, 0.9f, true, deselect);
      EXPECT_EQ(-1, hit);
      EXPECT_EQ(1, set->GetSize());
    }
  }
  EXPECT_EQ(highlight(), faceColor({shell, view->GetIncludeLinkKey()}));
  EXPECT_EQ(0, view->GetViewSelectionLevel());  // the level taken for the pick is put back
}

TEST_F(PickTest, ReturnsTheOwnKeyOfTheHitWhenAReferenceIsSelected) {
  ZC_Open_Segment("/include library/shapes");
  const float points[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
  const int faces[] = {4, 0, 1, 2, 3};
  const long shell = ZC_Insert_Shell(4, points, 5, faces);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(segment("parts/shown"));
  // The view shows the shell only through this reference. The pick answers with the shell's own
  // key, while the selection set records the reference's key.
  const long reference = ZC_Reference_Geometry_By_Key(shell);
  ZC_Close_Segment();
  // At entity level the reference itself is selected; at segment level it would be the segment
  // that holds it.
  set->SetSelectionLevel(SelectLevelEntity);

  EXPECT_EQ(shell, ZUtility::SelectUnderCursor(view.get(), 0, 0, true, false));
  EXPECT_NE(nullptr, set->GetSelectionItem(reference));
  EXPECT_FALSE(set->IsSelected(shell));
  EXPECT_EQ(shell, ZUtility::SelectUnderCursor(view.get(), 0, 0, true, true));
  EXPECT_EQ(0, set->GetSize());
}

TEST_F(PickTest, SmartSelectRecordsTheIncludePathAndHighlightsOnlyThatInstance) {
  ZC_Open_Segment("/include library/part");
  // Opening "." opens the current segment a second time to obtain its key, which is why two closes
  // follow.
  const long part = ZC_Open_Segment(".");
  ZC_Close_Segment();
  ZC_Close_Segment();
  const long shell = [&] {
    ZC_Open_Segment_By_Key(part);
    const float points[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    const long key = ZC_Insert_Shell(4, points, 5, faces);
    ZC_Close_Segment();
    return key;
  }();
  const long a = segment("a");
  const long b = segment("b");
  // The part is shown twice, through a and through b. With b moved away, a pick at the centre can
  // only reach the part by way of a.
  const long viaA = include(a, part);
  const long viaB = include(b, part);
  ZC_Open_Segment_By_Key(b);
  ZC_Translate_Object(3, 0, 0);  // off the window
  ZC_Close_Segment();
  const long link = view->GetIncludeLinkKey();

  EXPECT_EQ(shell, ZUtility::SmartSelectUnderCursor(view.get(), 0, 0, true, false));
  EXPECT_EQ((std::vector<long>{link, viaA}), includesOf(part));
  // Key paths for colours run from the shell outwards, while the selection's include list runs
  // from the view's link inwards.
  EXPECT_EQ(highlight(), faceColor({shell, viaA, link}));
  EXPECT_NE(highlight(), faceColor({shell, viaB, link}));
  // The highlight hangs on a condition set on segment a, which holds the picked include. The
  // instance under b therefore keeps its colour, and deselecting has to take the condition away
  // again.
  EXPECT_NE(std::string::npos, conditionsOf(a).find("quen_select_"));
  // The temporary vector lives until the end of the full expression, so the pointer is valid for
  // the whole call.
  EXPECT_TRUE(set->IsSelected(part, 2, std::vector<long>{link, viaA}.data()));
  EXPECT_FALSE(set->IsSelected(part, 2, std::vector<long>{link, viaB}.data()));

  EXPECT_EQ(shell, ZUtility::SmartSelectUnderCursor(view.get(), 0, 0, true, true));
  EXPECT_EQ(0, set->GetSize());
  EXPECT_EQ(std::string::npos, conditionsOf(a).find("quen_select_"));
  EXPECT_NE(highlight(), faceColor({shell, viaA, link}));
}

TEST_F(PickTest, SmartSelectPassesOverNotes) {
  // This count is static and outlives the test, so it is raised for the segment marked below and
  // lowered again at the end.
  ++ZObjectManager::object_segment_count;
  ZC_Open_Segment_By_Key(segment("note"));
  ZC_Set_User_Options("zobject = Annotation, zobject_type = ZUtilityAnnotation");
  ZC_Close_Segment();
  // The square goes into the segment just marked as a note, so the pick at the centre lands on
  // note geometry.
  const long shell = square("note");

  EXPECT_EQ(-1, ZUtility::SmartSelectUnderCursor(view.get(), 0, 0, true, false));
  EXPECT_EQ(0, set->GetSize());
  // The plain pick does not know notes.
  EXPECT_EQ(shell, ZUtility::SelectUnderCursor(view.get(), 0, 0, false, false));
  --ZObjectManager::object_segment_count;
}

TEST_F(PickTest, PickingWithoutSelectionSetOnlyAnswers) {
  const long shell = square("parts/a");
  // The set is detached from the view before it is deleted, so the view holds no pointer to freed
  // memory, and the fixture's own pointer is then cleared for the same reason.
  view->SetSelection(nullptr);
  delete set;
  set = nullptr;
  EXPECT_EQ(shell, ZUtility::SelectUnderCursor(view.get(), 0, 0, true, false));
  EXPECT_EQ(shell, ZUtility::SmartSelectUnderCursor(view.get(), 0, 0, true, false));
}

}  // namespace
