// Image panels as button bars: regions found through the selection-area image, the action's press
// and repeat calls on the test clock, dragging, closing from the action, and untrusted source images.
#include "markup/ZImagePanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "markup/ZImagePanelManagerObject.h"
#include "operators/ViewFixture.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// A 40 by 20 panel is built from three images of equal size: a normal look, a selected look and an
// area image whose red byte gives the region id of each pixel. A press looks up the id under the
// pointer. If that region is registered, the panel shows it from the selected image in its worker
// image and calls the action, and if not, the press starts a drag. The action logs its calls in a
// shared Calls record, and its answer decides whether the panel stays open. Panels given to the
// manager object are deleted by it on closing.
constexpr int kW = 40, kH = 20;

// An answer of 1 keeps the panel open, and a test sets 0 to make the action close it.
struct Calls {
  std::vector<std::pair<int, int>> seen;  // region id, state
  int answer = 1;
};

// The data pointer is the one given to SetImageAction, so it must point to a Calls for this cast
// to hold. State 0 marks the press and 1 a repeat.
int record(ZImageRegion* region, void* data, ZButtonState state) {
  auto* calls = static_cast<Calls*>(data);
  calls->seen.emplace_back(region->GetID(), state);
  return calls->answer;
}

class ImagePanelTest : public zvtest::OperatorTest {
 protected:
  // Normal image grey, selected image green; the left half is region 5, the right half id 7. They
  // lie in the panel's hidden "images" child, as pictures read from files do.
  void makeSources(long panel) {
    ZC_Open_Segment_By_Key(panel);
    ZC_Open_Segment("images");
    ZC_Set_Visibility("images = off");
    normal = image(kW, kH, [](int, int, unsigned char* p) { p[0] = p[1] = p[2] = 100, p[3] = 255; });
    selected = image(kW, kH, [](int, int, unsigned char* p) { p[0] = 0, p[1] = 200, p[2] = 0, p[3] = 255; });
    // The id sits in the red byte: columns 0 to 19 hold 5 and columns 20 to 39 hold 7.
    area = image(kW, kH, [](int x, int, unsigned char* p) { p[0] = x < kW / 2 ? 5 : 7, p[3] = 255; });
    ZC_Close_Segment();
    ZC_Close_Segment();
  }

  // The buffer has 4 bytes per pixel for either format, which is more than "rgb" needs. Pixel (x,
  // y) starts at (y * w + x) * 4, so column 5 of row 10 in a 40-wide image is at byte 1620.
  template <class F>
  static long image(int w, int h, F fill, const char* format = "rgba") {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) fill(x, y, &px[(static_cast<size_t>(y) * w + x) * 4]);
    return ZC_Insert_Image(0, 0, 0, format, w, h, px.data());
  }

  // A panel at the window centre, kept by the view's "imagepanel" object.
  ZImagePanel* makePanel() {
    auto* manager = new ZImagePanelManagerObject;
    view->GetZObjectManager()->AddZObject(manager);
    ZC_Open_Segment_By_Key(view->GetViewKey());
    auto* panel = new ZImagePanel(view.get(), -1, kW, kH, 0, 0, "bar");
    ZC_Close_Segment();
    manager->AddImagePanel(panel);
    // The source images live below the panel's own segment, so the panel must exist first, and
    // SetImages can only follow once their keys are known.
    makeSources(panel->GetPanelKey());
    panel->SetImages(normal, selected, area);
    // Only id 5 is registered. Id 7 stays in the area image without a region, which makes the
    // right half count as outside the regions.
    panel->AddImageRegion(5, "five");
    panel->SetImageAction(&record, &calls);
    return panel;
  }
  std::vector<unsigned char> worker(ZImagePanel* panel) {
    std::vector<unsigned char> px(kW * kH * 4);
    ZC_Show_Partial_Image(panel->GetWorkerImage(), 0, 0, kW, kH, px.data());
    return px;
  }
  ZImagePanelManagerObject* manager() {
    return static_cast<ZImagePanelManagerObject*>(view->GetZObjectManager()->GetZObject("imagepanel"));
  }
  float panelX(ZImagePanel* panel) {
    float m[16];
    ZC_Open_Segment_By_Key(panel->GetPanelKey());
    ZUtility::ShowModellingMatrix(m);
    ZC_Close_Segment();
    return m[12];
  }

  long normal = 0, selected = 0, area = 0;
  Calls calls;
};

TEST_F(ImagePanelTest, APressOnARegionCallsTheActionThenRepeatsWhileHeld) {
  ZImagePanel* panel = makePanel();
  // The panel is centred and 40 wide, so 10 pixels left of the middle is about column 10, inside
  // region 5.
  press(kWidth / 2 - 10, kHeight / 2);
  ASSERT_EQ(calls.seen, (std::vector<std::pair<int, int>>{{5, 0}}));
  EXPECT_TRUE(panel->IsPressed());
  // The pressed region shows from the selected image.
  EXPECT_EQ(worker(panel)[(10 * kW + 5) * 4 + 1], 200);
  // Column 35 belongs to id 7 and must keep the normal grey, so only the pressed region changes.
  EXPECT_EQ(worker(panel)[(10 * kW + 35) * 4 + 1], 100);
  tick(0.2);
  // The press itself is the first entry, so at least three repeats must arrive in the 0.2 seconds.
  ASSERT_GE(calls.seen.size(), 4u);
  for (size_t i = 1; i < calls.seen.size(); ++i) EXPECT_EQ(calls.seen[i], (std::pair<int, int>{5, 1}));
  release(kWidth / 2 - 10, kHeight / 2);
  const size_t after = calls.seen.size();
  tick(0.05);
  // Release has to stop the repeat timer, or the tick would add more calls.
  EXPECT_EQ(calls.seen.size(), after);
  EXPECT_EQ(worker(panel)[(10 * kW + 5) * 4 + 1], 100);
}

TEST_F(ImagePanelTest, APressOutsideThePanelLeavesEverythingAlone) {
  ZImagePanel* panel = makePanel();
  press(20, 20);
  EXPECT_TRUE(calls.seen.empty());
  EXPECT_FALSE(panel->IsPressed());
}

TEST_F(ImagePanelTest, APressOutsideTheRegionsTintsAndDragsThePanel) {
  ZImagePanel* panel = makePanel();
  const float before = panelX(panel);
  // Ten pixels right of the middle is about column 30, where the id is 7 and no region is
  // registered.
  press(kWidth / 2 + 10, kHeight / 2);
  EXPECT_TRUE(calls.seen.empty());
  {
    ZC_Open_Segment_By_Key(panel->GetPanelKey());
    EXPECT_TRUE(ZC_Show_Existence("rendering options=(image tint)"));
    ZC_Close_Segment();
  }
  move(kWidth / 2 + 74, kHeight / 2, kLeft);
  // The pointer went from 10 to 74 pixels right of the middle. The panel must move by that same
  // distance in window units, not jump to the pointer.
  EXPECT_NEAR(panelX(panel) - before, windowOf(74, 0).x - windowOf(10, 0).x, 1e-4f);
  release(kWidth / 2 + 74, kHeight / 2);
  ZC_Open_Segment_By_Key(panel->GetPanelKey());
  EXPECT_FALSE(ZC_Show_Existence("rendering options=(image tint)"));
  ZC_Close_Segment();
}

TEST_F(ImagePanelTest, AnActionAnsweringZeroClosesAndDeletesThePanel) {
  ZImagePanel* panel = makePanel();
  // The key is saved now because the panel is freed during the press and cannot be asked
  // afterwards.
  const long key = panel->GetPanelKey();
  calls.answer = 0;
  clockStep() = 0.1;
  press(kWidth / 2 - 10, kHeight / 2);
  EXPECT_EQ(manager()->GetImagePanelByName("bar"), nullptr);
  EXPECT_FALSE(ZUtility::IsSegmentKey(key));
  // Later events reach no freed panel (sanitizers).
  release(kWidth / 2 - 10, kHeight / 2);
  tick(0.05);
  EXPECT_EQ(calls.seen.size(), 1u);
}

TEST_F(ImagePanelTest, WithoutAManagerThePanelClosesButStays) {
  ZC_Open_Segment_By_Key(view->GetViewKey());
  // No manager is registered, so the test keeps ownership. Closing may only hide the panel, since
  // deleting it would free it a second time here.
  std::unique_ptr<ZImagePanel> panel(new ZImagePanel(view.get(), -1, kW, kH, 0, 0, "alone"));
  ZC_Close_Segment();
  makeSources(panel->GetPanelKey());
  panel->SetImages(normal, selected, area);
  panel->AddImageRegion(5, "five");
  panel->SetImageAction(&record, &calls);
  calls.answer = 0;
  clockStep() = 0.1;
  press(kWidth / 2 - 10, kHeight / 2);
  EXPECT_FALSE(panel->IsPressed());
  ZC_Open_Segment_By_Key(panel->GetPanelKey());
  char visibility[256] = "";
  ZC_Show_One_Visibility("images", visibility);
  ZC_Close_Segment();
  EXPECT_STREQ(visibility, "off");
}

TEST_F(ImagePanelTest, UnfitSourceImagesLeaveTheWorkerImageAlone) {
  ZImagePanel* panel = makePanel();
  const std::vector<unsigned char> composed = worker(panel);
  ZC_Open_Segment_By_Key(panel->GetPanelKey());
  ZC_Open_Segment("images");
  // One column too narrow is enough to make an image unfit.
  const long small = image(kW - 1, kH, [](int, int, unsigned char* p) { p[0] = 1, p[3] = 255; });
  const long rgb = image(kW, kH, [](int, int, unsigned char* p) { p[0] = 1; }, "rgb");
  ZC_Close_Segment();
  ZC_Close_Segment();
  struct Case {
    long n, s, a;
  };
  // Each case spoils just one of the three images, by size, by format or by a key of 0. The
  // composed picture must stay the same byte for byte.
  for (const Case& c : {Case{small, selected, area}, Case{normal, small, area}, Case{normal, selected, small},
                        Case{rgb, selected, area}, Case{0, selected, area}, Case{normal, selected, 0}}) {
    panel->SetImages(c.n, c.s, c.a);
    EXPECT_EQ(worker(panel), composed);
  }
  // A region test against an unfit area image finds nothing.
  press(kWidth / 2 - 10, kHeight / 2);
  // The last case passed 0 as the area image, so the press that reaches region 5 in other tests
  // finds no region.
  EXPECT_TRUE(calls.seen.empty());
}

TEST_F(ImagePanelTest, ManagerFindsAndDeletesPanelsByName) {
  auto* m = new ZImagePanelManagerObject;
  view->GetZObjectManager()->AddZObject(m);
  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZImagePanel* a = new ZImagePanel(view.get(), -1, 4, 4, 0, 0, "x");
  ZImagePanel* b = new ZImagePanel(view.get(), -1, 4, 4, 0, 0, "x");
  ZImagePanel* c = new ZImagePanel(view.get(), -1, 4, 4, 0, 0, "y");
  ZC_Close_Segment();
  for (ZImagePanel* p : {a, b, c}) m->AddImagePanel(p);
  // Two panels share the name "x", and the one added first is found.
  EXPECT_EQ(m->GetImagePanelByName("x"), a);
  ZImagePanel* out = nullptr;
  // With false the panel is only taken off the list and handed back through the pointer, so the
  // caller has to delete it.
  EXPECT_TRUE(m->DeleteImagePanel("x", false, &out));
  EXPECT_EQ(out, a);
  delete a;
  EXPECT_EQ(m->GetImagePanelByName("x"), b);
  EXPECT_TRUE(m->DeleteImagePanel("x", true, nullptr));
  EXPECT_FALSE(m->DeleteImagePanel("x", true, nullptr));
  EXPECT_TRUE(m->DeleteImagePanel(c, false));
  // The panel was already removed, so this call answers false and does not delete it, even though
  // deletion is asked for. The delete below is therefore the only one.
  EXPECT_FALSE(m->DeleteImagePanel(c, true));
  delete c;
}

}  // namespace
