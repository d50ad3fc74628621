// Absolute windows: pixel placement from the view's edges, kept across a window resize, and the
// placement read back from the segment as a saved scene would hold it.
#include "utility/ZAbsoluteWindow.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "support/ModelTest.h"

namespace {

struct Edges {
  float left, right, bottom, top;
};

class AbsoluteWindowTest : public zvtest::ModelTest {
 protected:
  // 401 x 201 pixels: a pixel is 2/400 of the width and 2/200 of the height in window units.
  void SetUp() override {
    ModelTest::SetUp();
    makeView("aw", 401, 201)->Update();
  }
  // A subwindow segment in the view's own "ZAbsoluteWindows".
  long subwindow(const char* name) {
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Open_Segment("ZAbsoluteWindows");
    const long key = ZC_Open_Segment(name);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  static Edges edges(long key) {
    Edges e{0, 0, 0, 0};
    ZC_Open_Segment_By_Key(key);
    ZC_Show_Window(&e.left, &e.right, &e.bottom, &e.top);
    ZC_Close_Segment();
    return e;
  }
  static void expectEdges(const Edges& want, const Edges& got) {
    EXPECT_NEAR(want.left, got.left, 1e-4);
    EXPECT_NEAR(want.right, got.right, 1e-4);
    EXPECT_NEAR(want.bottom, got.bottom, 1e-4);
    EXPECT_NEAR(want.top, got.top, 1e-4);
  }
};

TEST_F(AbsoluteWindowTest, WindowsKeepTheirPixelsAcrossAResize) {
  const struct {
    const char* name;
    float x, y, w, h;
    AbsoluteWindowType xt, yt, wt, ht;
    Edges small, large;  // at 401 x 201 and at 801 x 401 pixels
  } cases[] = {
      // 40 px from the left, 20 down from the top, 100 x 50 pixels.
      {"topleft", 40, 20, 100, 50, 0, 2, 0, 2, {-0.8f, -0.3f, 0.3f, 0.8f}, {-0.9f, -0.65f, 0.65f, 0.9f}},
      // Left edge 110 px back from the right, 70 px up from the bottom, 100 x 50 pixels.
      {"bottomright", 110, 70, 100, 50, 1, 3, 0, 2, {0.45f, 0.95f, -0.8f, -0.3f}, {0.725f, 0.975f, -0.9f, -0.65f}},
      // Left edge in window units; the width in pixels from there.
      {"units", -0.5f, 0, 200, 100, 4, 2, 0, 2, {-0.5f, 0.5f, 0, 1}, {-0.5f, 0, 0.5f, 1}},
  };
  long keys[3];
  for (int i = 0; i < 3; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    keys[i] = subwindow(c.name);
    ZC_Open_Segment_By_Key(keys[i]);
    EXPECT_FALSE(ZAbsoluteWindow::SetWindow(view.get(), c.x, c.y, c.w, c.h, c.xt, c.yt, c.wt, c.ht, false));
    ZC_Close_Segment();
    expectEdges(c.small, edges(keys[i]));
  }
  ZCX_Register_Window(&window, 801, 401);
  view->Update();  // the resize raises signal 9, which places every absolute window again
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    expectEdges(cases[i].large, edges(keys[i]));
  }
}

TEST_F(AbsoluteWindowTest, ModelWindowsAreAdjustedToo) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("ZAbsoluteWindows");
  const long key = ZC_Open_Segment("legend");
  EXPECT_FALSE(ZAbsoluteWindow::SetWindow(view.get(), 40, 20, 100, 50, 0, 2, 0, 2, false));
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  expectEdges({-0.8f, -0.3f, 0.3f, 0.8f}, edges(key));
  ZCX_Register_Window(&window, 801, 401);
  view->Update();
  expectEdges({-0.9f, -0.65f, 0.65f, 0.9f}, edges(key));
}

TEST_F(AbsoluteWindowTest, WindowOffTheViewIsRejectedAndKeepsItsWindow) {
  const long key = subwindow("off");
  ZC_Open_Segment_By_Key(key);
  EXPECT_FALSE(ZAbsoluteWindow::SetWindow(view.get(), 40, 20, 100, 50, 0, 2, 0, 2, false));
  // Both edges beyond the right side of the view.
  EXPECT_TRUE(ZAbsoluteWindow::SetWindow(view.get(), 500, 20, 100, 50, 0, 2, 0, 2, false));
  // Upside down: the bottom above the top.
  EXPECT_TRUE(ZAbsoluteWindow::SetWindow(view.get(), 40, 20, 100, -50, 0, 2, 0, 2, false));
  ZC_Close_Segment();
  expectEdges({-0.8f, -0.3f, 0.3f, 0.8f}, edges(key));
}

TEST_F(AbsoluteWindowTest, PositionTestIncludesTheBorder) {
  const long key = subwindow("hit");
  ZC_Open_Segment_By_Key(key);
  ZAbsoluteWindow::SetWindow(view.get(), 40, 20, 100, 50, 0, 2, 0, 2, false);
  EXPECT_TRUE(ZAbsoluteWindow::IsPositionInWindow(view.get(), -0.8f, 0.3f));
  EXPECT_TRUE(ZAbsoluteWindow::IsPositionInWindow(view.get(), -0.55f, 0.55f));
  EXPECT_FALSE(ZAbsoluteWindow::IsPositionInWindow(view.get(), -0.81f, 0.5f));
  float ox = 0, oy = 0;
  EXPECT_TRUE(ZAbsoluteWindow::CalculateOuterWindowPos(view.get(), 0, 0, ox, oy));
  EXPECT_NEAR(-0.8f, ox, 1e-4);
  EXPECT_NEAR(0.3f, oy, 1e-4);
  ZC_Close_Segment();
  // A plain segment is no absolute window.
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  EXPECT_FALSE(ZAbsoluteWindow::IsPositionInWindow(view.get(), 0, 0));
  ZC_Close_Segment();
}

TEST_F(AbsoluteWindowTest, BackgroundIsOneBoxRenewedWithEachPlacement) {
  const long key = subwindow("shadowed");
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(key, &owner);
  auto shells = [&] {
    int n = 0;
    ZC_Open_Segment_By_Key(owner);
    ZC_Begin_Contents_Search(".", "shells");
    char type[64];
    ZC_KEY k;
    while (ZC_Find_Contents(type, &k)) ++n;
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return n;
  };
  ZC_Open_Segment_By_Key(key);
  EXPECT_FALSE(ZAbsoluteWindow::SetWindow(view.get(), 40, 20, 100, 50, 0, 2, 0, 2, true));
  ZC_Close_Segment();
  EXPECT_EQ(1, shells());
  ZCX_Register_Window(&window, 801, 401);
  view->Update();
  EXPECT_EQ(1, shells());
}

// Placements as a saved scene holds them: numbers read in the "C" locale, anything else refused.
TEST_F(AbsoluteWindowTest, StoredPlacementIsCheckedBeforeUse) {
  const struct {
    const char* options;
    bool rejected;
  } cases[] = {
      {"aw_xpos = 40.000000, aw_ypos = 20.000000, aw_width = 100.000000, aw_height = 50.000000, aw_xpost = 0,"
       "aw_ypost = 2, aw_widtht = 0, aw_heightt = 2, showbg = 0",
       false},
      {"aw_xpos = 40$5, aw_ypos = 20, aw_width = 100, aw_height = 50, aw_xpost = 0,aw_ypost = 2, aw_widtht = 0, "
       "aw_heightt = 2",
       true},
      {"aw_xpos = nan, aw_ypos = 20, aw_width = 100, aw_height = 50, aw_xpost = 0,aw_ypost = 2, aw_widtht = 0, "
       "aw_heightt = 2",
       true},
      {"aw_xpos = 40, aw_ypos = 20, aw_width = 1e400, aw_height = 50, aw_xpost = 0,aw_ypost = 2, aw_widtht = 0, "
       "aw_heightt = 2",
       true},
      {"aw_xpos = 40, aw_ypos = 20, aw_width = 100, aw_height = 50, aw_xpost = 9,aw_ypost = 2, aw_widtht = 0, "
       "aw_heightt = 2",
       true},
      {"aw_xpos = 40, aw_ypos = 20, aw_width = 100, aw_height = 50, aw_xpost = 0x7f001234,aw_ypost = 2, "
       "aw_widtht = 0, aw_heightt = 2",
       true},
      {"aw_xpos = 40", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const long key = subwindow("stored");
    ZC_Open_Segment_By_Key(key);
    ZC_UnSet_User_Options();
    ZC_Set_Window(-0.1f, 0.1f, -0.1f, 0.1f);
    ZC_Set_User_Options(c.options);
    ZC_Close_Segment();
    ZAbsoluteWindow w(view.get(), key);
    EXPECT_EQ(c.rejected, w.Adjust());
    if (c.rejected) expectEdges({-0.1f, 0.1f, -0.1f, 0.1f}, edges(key));
    else expectEdges({-0.8f, -0.3f, 0.3f, 0.8f}, edges(key));
  }
  view->Update();  // a resize pass over the bad placements changes nothing and does not fail
}

}  // namespace
