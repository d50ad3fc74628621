// The walk panel: shown from three pictures on disk, pressed through the view's events, its regions
// stepping the walk on the test clock, closed by "quit" and by an operator that outlives its view.
#include "operators/ZOpCameraWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "markup/ZImagePanel.h"
#include "markup/ZImagePanelManagerObject.h"
#include "support/TempDir.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// Eleven bands of 24 pixels cover 264 of the 274 columns, and the last ten belong to no region.
constexpr int kW = 274, kH = 130, kBand = 24;

// Drives the panel as a user would: the fixture writes three small pictures to a temporary
// directory, show() loads them from there, and pressRegion() turns a region id into a host pixel
// and presses it. The test clock stands still except where a helper sets clockStep, because the
// panel's opening and closing zooms need time to pass. Each helper sets the step back to zero, so
// that the tests decide how much time a walk gets.
class WalkPanelTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const ZPoint low(-5, -1, -5), high(5, 0, 5);
    ZUtility::InsertBox(&low, &high);
    ZC_Close_Segment();
    view->SetCamera(ZPoint(0, 1, 3), ZPoint(0, 1, 0), ZPoint(0, 1, 0), 2, 2, "perspective");
    walk = std::make_unique<ZOpCameraWalk>(view.get());
    // Without collision and floor snapping, the camera moves only as the pressed region asks.
    // Snapping would otherwise pull the eye back to avatar height in the test that sinks and
    // rises.
    walk->SetCollision(false);
    walk->SetSnapToFloor(false);
    // The pictures: grey, green when selected, and bands of 24 pixels whose red is the region id.
    writePicture("walk-normal.zmf", [](int, int, unsigned char* p) { p[0] = p[1] = p[2] = 90, p[3] = 255; });
    writePicture("walk-selected.zmf", [](int, int, unsigned char* p) { p[1] = 200, p[3] = 255; });
    // Column 37 gets red 1 and column 245 gets red 10, the "quit" region. Region 0 has red 0 just
    // like the unused strip at the right, so only alpha tells the two apart.
    writePicture("walk-selectionarea.zmf", [](int x, int, unsigned char* p) {
      if (x < 11 * kBand) p[0] = static_cast<unsigned char>(x / kBand), p[3] = 255;
    });
  }
  void TearDown() override {
    clockStep() = 0.1;  // the operator closes its panel with the zoom
    walk.reset();
    OperatorTest::TearDown();
  }
  template <class F>
  void writePicture(const char* name, F fill) {
    // The buffer starts at zero, so a fill function sets only the channels it needs.
    std::vector<unsigned char> px(static_cast<size_t>(kW) * kH * 4, 0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) fill(x, y, &px[(static_cast<size_t>(y) * kW + x) * 4]);
    ZC_Open_Segment("/pictures");
    // All pictures pass through the same segment; without the flush, each file would also hold the
    // images written before it.
    ZC_Flush_Contents(".", "everything");
    ZC_Insert_Image(0, 0, 0, "rgba", kW, kH, px.data());
    ZC_Close_Segment();
    // A failed assertion leaves only this helper, not the test that is running.
    ASSERT_TRUE(ZC_Write_Metafile("/pictures", dir.file(name).c_str(), ""));
  }
  // Shows the panel with the zoom run on a clock that moves.
  void show(const char* directory) {
    clockStep() = 0.1;
    walk->ShowNavigationWindow(directory);
    clockStep() = 0;
  }
  // Looked up on each call and possibly null, since a view that has shown no panel may have no
  // manager.
  ZImagePanelManagerObject* manager() {
    return dynamic_cast<ZImagePanelManagerObject*>(view->GetZObjectManager()->GetZObject("imagepanel"));
  }
  // The host pixel over region id, in the panel at the bottom-right corner.
  static int bandX(int id) { return kWidth - 1 - kW / 2 - kW / 2 + id * kBand + kBand / 2; }
  static int bandY() { return kHeight - 1 - kH / 2; }
  void pressRegion(int id) {
    clockStep() = 0.1;  // "quit" plays the closing zoom
    press(bandX(id), bandY());
    clockStep() = 0;
  }

  zvtest::TempDir dir;
  std::unique_ptr<ZOpCameraWalk> walk;
};

TEST_F(WalkPanelTest, ShowingTwiceGivesOnePanel) {
  show(dir.path().c_str());
  ASSERT_TRUE(walk->GetPanelShown());
  ASSERT_NE(manager(), nullptr);
  show(dir.path().c_str());
  ZImagePanel* first = nullptr;
  // Takes the panel out and hands it back through first. If the second show had added another of
  // that name, the next lookup would find it.
  ASSERT_TRUE(manager()->DeleteImagePanel("Walk Panel", false, &first));
  EXPECT_EQ(manager()->GetImagePanelByName("Walk Panel"), nullptr);
  // Put back so that closing the panel in TearDown finds it in its place.
  manager()->AddImagePanel(first);
}

TEST_F(WalkPanelTest, AMissingNormalPictureLeavesThePanelHidden) {
  show((dir.path() + "/nowhere").c_str());
  EXPECT_FALSE(walk->GetPanelShown());
  EXPECT_TRUE(manager() == nullptr || manager()->GetImagePanelByName("Walk Panel") == nullptr);
}

TEST_F(WalkPanelTest, ForwardReleasedBeforeTheFirstRepeatDoesNotMove) {
  show(dir.path().c_str());
  const ZCamera before = camera();
  // No tick runs between press and release, so the forward region gets no repeat and must not step
  // on the press itself.
  pressRegion(1);
  release(bandX(1), bandY());
  const ZCamera after = camera();
  EXPECT_NEAR(after.position.z, before.position.z, 1e-5f);
  EXPECT_NEAR(after.position.x, before.position.x, 1e-5f);
}

TEST_F(WalkPanelTest, LeftArrowTurnsOneDegreeAtOnce) {
  show(dir.path().c_str());
  const ZCamera before = camera();
  pressRegion(0);
  // Read before the release, so the whole degree must come from the press.
  const ZCamera after = camera();
  release(bandX(0), bandY());
  EXPECT_NEAR(angleDegrees(before.target - before.position, after.target - after.position), 1, 0.01f);
}

TEST_F(WalkPanelTest, UpArrowSinksAndDownArrowRisesBySpeedTimesTime) {
  struct Case {
    const char* region;
    float sign;
  };
  for (const Case& c : {Case{"up_arrow", -1}, Case{"down_arrow", 1}}) {
    SCOPED_TRACE(c.region);
    walk->OnButtonWalk(c.region, 0);
    // The height is read after the first call, so only the second call's 0.02 s counts. A speed of
    // 5, for example, would give 0.1.
    const float y0 = camera().position.y;
    clock() += 0.02;
    walk->OnButtonWalk(c.region, 1);
    EXPECT_NEAR(camera().position.y - y0, c.sign * walk->GetSpeed() * 0.02f, 1e-3f);
  }
}

TEST_F(WalkPanelTest, APressOnAWalkRegionRecordsOneUndoStep) {
  show(dir.path().c_str());
  // Counted after the panel is up, so that only the walk can add to it.
  const int depth = undoDepth();
  pressRegion(1);
  tick(0.1);
  release(bandX(1), bandY());
  // Time passes after the release too, so a late second undo step would show in the count.
  tick(0.1);
  EXPECT_LT(camera().position.z, 3.0f);
  EXPECT_EQ(undoDepth(), depth + 1);
}

TEST_F(WalkPanelTest, QuitHidesThePanelAndItShowsAgain) {
  show(dir.path().c_str());
  pressRegion(10);
  EXPECT_FALSE(walk->GetPanelShown());
  EXPECT_EQ(manager()->GetImagePanelByName("Walk Panel"), nullptr);
  show(dir.path().c_str());
  EXPECT_TRUE(walk->GetPanelShown());
  EXPECT_NE(manager()->GetImagePanelByName("Walk Panel"), nullptr);
  // This closes the panel without pressRegion, so the test must let the clock run itself.
  clockStep() = 0.1;
  walk->RemoveNavigationWindow();
  clockStep() = 0;
  EXPECT_FALSE(walk->GetPanelShown());
  EXPECT_EQ(manager()->GetImagePanelByName("Walk Panel"), nullptr);
}

TEST_F(WalkPanelTest, AWalkOperatorOutlivingItsViewTouchesNothingFreed) {
  show(dir.path().c_str());
  // The view goes first, with its panel still shown, the reverse of the order in TearDown. The
  // test passes if neither destruction fails; the later reset in TearDown then finds an empty
  // pointer.
  view.reset();
  walk.reset();
  SUCCEED();
}

}  // namespace
