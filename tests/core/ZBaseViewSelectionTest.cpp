// The view's selection operations: highlighting under the cursor, handles on a double click,
// fitting and focusing on the selection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/ZBaseOperator.h"
#include "core/ZEventInfo.h"
#include "core/ZEventListener.h"
#include "support/DecimalCommaLocale.h"
#include "support/ViewScene.h"

namespace {

// Hovers over, selects and double-clicks simple shells in an image view, then checks the
// highlight, the camera, the driver options and the handles that result. The view is a subclass
// that counts forced updates, so a test can also see that nothing was updated twice. The fixture
// puts this view in place of the one its base made and gives it a fresh selection set before a
// test adds geometry.
class CountingView : public ZBaseView {
 public:
  using ZBaseView::ZBaseView;
  void ForceUpdate() override {
    ++forced;
    ZBaseView::ForceUpdate();
  }
  int forced = 0;
};

class ViewSelectionTest : public zvtest::ViewSceneTest {
 protected:
  // The old view goes before the new one is built, so the two do not share the window. The view
  // pointer owns the new object and counting is only a typed way to reach it. The include link
  // belongs to the new view and is therefore read last.
  void SetUp() override {
    ViewSceneTest::SetUp();
    view.reset();
    counting = new CountingView(model.get(), nullptr, "image", "pick", &window);
    view.reset(counting);
    view->Init();
    set = new ZSelectionSet(view.get());
    set->Init();
    view->SetSelection(set);
    link = view->GetIncludeLinkKey();
  }
  void camera(ZPoint position, ZPoint target, ZPoint up) {
    view->SetCamera(position, target, up, 2, 2, "perspective");
  }
  CountingView* counting = nullptr;
  long link = -1;
};

float distance(const ZPoint& a, const ZPoint& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(ViewSelectionTest, HoveringTheSameFaceTwiceHighlightsOnceAndUpdatesOnce) {
  const long shell = square("hover");
  view->SetDynamicHighlighting(true);
  ZSelectionSet* hover = view->GetHighlightSelection();
  view->DoDynamicHighlighting(ZPoint(0, 0, 0));
  ASSERT_EQ(1, hover->GetSize());
  // A count of exactly 1 also shows that neither Init nor switching highlighting on forced an
  // update.
  EXPECT_EQ(1, counting->forced);
  // A move of 0.01 stays on the same face, so neither the selection nor the update count may
  // change.
  view->DoDynamicHighlighting(ZPoint(0.01f, 0, 0));
  EXPECT_EQ(1, hover->GetSize());
  EXPECT_EQ(1, counting->forced);
  (void)shell;
  // Off the model the highlight goes, once.
  view->DoDynamicHighlighting(ZPoint(0.95f, 0.95f, 0));
  EXPECT_EQ(0, hover->GetSize());
  EXPECT_EQ(2, counting->forced);
  view->DoDynamicHighlighting(ZPoint(0.95f, 0.95f, 0));
  EXPECT_EQ(2, counting->forced);
  view->SetDynamicHighlighting(false);
}

TEST_F(ViewSelectionTest, HoveringAShellWithRegionsSelectsTheRegion) {
  const long shell = square("regions");
  const int region = 3;
  ZC_MSet_Face_Regions(shell, 0, 1, &region);
  view->SetDynamicHighlighting(true);
  ZSelectionSet* hover = view->GetHighlightSelection();
  // The level is set on the hover selection, which is separate from the set the fixture installed
  // on the view.
  hover->SetSelectionLevel(SelectLevelRegion);
  view->DoDynamicHighlighting(ZPoint(0, 0, 0));
  ASSERT_EQ(1, hover->GetSize());
  auto* item = dynamic_cast<ZRegionSelItem*>(hover->GetSelectionItemAt(0));
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(3, item->GetRegion());
  view->DoDynamicHighlighting(ZPoint(0, 0, 0));
  EXPECT_EQ(1, counting->forced);
  view->SetDynamicHighlighting(false);
  EXPECT_EQ(0, hover->GetSize());
}

TEST_F(ViewSelectionTest, FitAlongTheShellNormalKeepsThePlainDistanceAndTurnsUp) {
  const long shell = square("fit");
  set->SetAllowEntitySelection(true);
  set->Select(shell, 1, &link, false);
  camera(ZPoint(0, 5, 0), ZPoint(0, 0, 0), ZPoint(0, 0, 1));
  view->FitSelection(-1, false);
  ZCamera plain;
  view->GetCamera(&plain);
  const float plainDistance = distance(plain.position, plain.target);

  // The first fit moved the camera, so it is put back; only then can the two distances be
  // compared.
  camera(ZPoint(0, 5, 0), ZPoint(0, 0, 0), ZPoint(0, 0, 1));
  view->FitSelection(-1, true);
  ZCamera fitted;
  view->GetCamera(&fitted);
  EXPECT_NEAR(plainDistance, distance(fitted.position, fitted.target), 1e-3f);
  EXPECT_NEAR(0, fitted.position.x - fitted.target.x, 1e-3f);
  EXPECT_NEAR(0, fitted.position.y - fitted.target.y, 1e-3f);
  EXPECT_GT(fitted.position.z - fitted.target.z, 0);
  // The line of sight turned from +y to +z about x, and the up vector with it.
  EXPECT_NEAR(0, fitted.up_vector.x, 1e-3f);
  // The quarter turn about x that takes +y to +z takes +z to -y, so the up vector (0, 0, 1)
  // becomes (0, -1, 0).
  EXPECT_NEAR(-1, fitted.up_vector.y, 1e-3f);
  EXPECT_NEAR(0, fitted.up_vector.z, 1e-3f);
}

TEST_F(ViewSelectionTest, FocusFromInsideTheSelectionWritesANegativeNearInTheCLocale) {
  const long shell = square("focus");
  set->SetAllowEntitySelection(true);
  set->Select(shell, 1, &link, false);
  // The camera stands only 0.1 from the target side of the square, within the selection's extent,
  // which makes the near limit negative.
  camera(ZPoint(0, 0, 0.1f), ZPoint(0, 0, -1), ZPoint(0, 1, 0));
  // Active before the call, so a number formatted through the locale would get a decimal comma and
  // be torn apart by the option list, which separates its entries with commas.
  zvtest::DecimalCommaLocale comma;
  view->FocusOnSelection(true);
  EXPECT_TRUE(view->GetFocusOnSelection());
  char options[4096] = "";
  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZC_Show_Driver_Options(options);
  ZC_Close_Segment();
  const std::string text = options;
  const size_t nearAt = text.find("near=-");
  ASSERT_NE(std::string::npos, nearAt) << text;
  // The number runs to the next separator and has a point, not a comma, for its decimals.
  const std::string value = text.substr(nearAt + 5, text.find(',', nearAt) - nearAt - 5);
  EXPECT_NE(std::string::npos, value.find('.')) << text;
  EXPECT_EQ(0u, value.find("-0."));
  view->FocusOnSelection(false);
  EXPECT_FALSE(view->GetFocusOnSelection());
}

TEST_F(ViewSelectionTest, DoubleClickAsksForHandlesOfWhatLiesUnderTheCursor) {
  struct Handles : ZObjectManipulationListener {
    // Starts at -2, which is neither a segment key nor the -1 the view passes when it wants no
    // handles.
    long asked = -2;
    int SetupHandlesEvent(ZBaseView*, long key, bool) override {
      asked = key;
      return 0;
    }
  } handles;
  view->GetEventManager()->RegisterHandler(&handles, ZObjectManipulationListenerType, 5);
  const long shell = square("handles");
  ZBaseOperator op(view.get());
  view->SetCurrentOperator(&op);
  ZEventInfo e(view.get());
  e.SetPoint(3, 32, 32, 0);
  EXPECT_EQ(0, view->OnLButtonDblClk(e));  // handles on double click are off
  view->SetDisplayHandlesOnDblClk(true);
  EXPECT_EQ(999, view->OnLButtonDblClk(e));
  EXPECT_EQ(owner(shell), handles.asked);

  // With a handle box shown, a second double click takes the handles away and asks for none.
  ZC_Open_Segment_By_Key(owner(shell));
  // Builds by hand what the view recognises as shown handles: a "cpbox" segment below the owner,
  // with an unnamed child marked as a handle.
  const long box = ZC_Open_Segment("cpbox");
  const long handle = ZC_Open_Segment("");
  ZC_Set_User_Options("GeomHandle = true");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  // The listener is now called with -1, and the box and its handle are deleted while the shell in
  // the same owner survives.
  EXPECT_EQ(999, view->OnLButtonDblClk(e));
  EXPECT_EQ(-1, handles.asked);
  EXPECT_EQ(0, ZC_Show_Existence_By_Key(box, "self"));
  EXPECT_EQ(0, ZC_Show_Existence_By_Key(handle, "self"));
  EXPECT_EQ(1, ZC_Show_Existence_By_Key(shell, "self"));
  // The operator and the listener are locals that die before the fixture's view, so the view has
  // to let go of both first.
  view->SetCurrentOperator(nullptr);
  view->GetEventManager()->UnRegisterHandler(&handles);
}

}  // namespace
