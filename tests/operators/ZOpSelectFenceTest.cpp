// The fence selections: a polygon selects what it encloses and stays drawn until the next press; a
// polyline selects what it crosses; a one-point fence and a stray double click select nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "SelectionFixture.h"
#include "operators/ZOpSelectPolygon.h"
#include "operators/ZOpSelectPolyline.h"

namespace {

class FenceTest : public zvtest::SelectionOperatorTest {
 protected:
  void SetUp() override {
    SelectionOperatorTest::SetUp();
    // Four markers on a row, x = -3, -1, 1, 3.
    ZC_Open_Segment_By_Key(model->GetModelKey());
    for (int i = 0; i < 4; ++i) {
      ZC_Open_Segment(("m" + std::to_string(i)).c_str());
      ZC_Set_Visibility("markers = on");  // the view hides markers by default
      markers.push_back(ZC_Open_Segment("."));
      ZC_Close_Segment();
      ZC_Insert_Marker(-3.0f + 2.0f * i, 0, 0);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  void TearDown() override {
    view->SetCurrentOperator(nullptr);
    op.reset();
    SelectionOperatorTest::TearDown();
  }
  void use(ZBaseOperator* o) {
    op.reset(o);
    view->SetCurrentOperator(o);
  }
  // Clicks at every world point, then a double click at the last.
  void fence(const std::vector<ZPoint>& world, unsigned flags = 0) {
    for (const ZPoint& w : world) {
      const ZPoint p = pixelOf(w);
      click(int(p.x), int(p.y), flags);
    }
    const ZPoint last = pixelOf(world.back());
    dblclk(int(last.x), int(last.y), flags);
  }
  std::vector<long> sortedSelection() {
    std::vector<long> s = selected();
    std::sort(s.begin(), s.end());
    return s;
  }
  int polygonsInWindowspace() {
    ZC_Open_Segment_By_Key(view->GetWindowspaceKey());
    const int n = ZC_QShow_Existence(".", "polygons");
    ZC_Close_Segment();
    return n;
  }
  std::unique_ptr<ZBaseOperator> op;
  std::vector<long> markers;
};

TEST_F(FenceTest, PolygonSelectsWhatItEnclosesAndStaysDrawnUntilTheNextPress) {
  use(new ZOpSelectPolygon(view.get()));
  fence({ZPoint(-3.6f, -1, 0), ZPoint(0, -1, 0), ZPoint(0, 1, 0), ZPoint(-3.6f, 1, 0)});
  std::vector<long> left{markers[0], markers[1]};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(sortedSelection(), left);
  ASSERT_FALSE(signals.empty());
  EXPECT_EQ(signals.back(), nullptr);
  EXPECT_EQ(polygonsInWindowspace(), 1);
  // A stray double click after the fence selects nothing again.
  view->GetSelection()->DeSelectAll();
  const ZPoint p = pixelOf(ZPoint(-3, 0, 0));
  dblclk(int(p.x), int(p.y));
  EXPECT_TRUE(selected().empty());
  // The next press removes the old fence.
  press(int(p.x), int(p.y));
  EXPECT_EQ(polygonsInWindowspace(), 0);
}

TEST_F(FenceTest, PolylineSelectsWhatItCrossesAndOnePointNothing) {
  // A line crossing the two right boxes of three above the markers.
  addBox("left", -2, 2);
  const std::vector<long> right = sortedKeys({addBox("middle", 0.5f, 2), addBox("right", 2.5f, 2)});
  use(new ZOpSelectPolyline(view.get()));
  fence({ZPoint(-0.5f, 2, 0.5f), ZPoint(3.5f, 2, 0.5f)});
  EXPECT_EQ(sortedSelection(), right);

  signals.clear();
  fence({ZPoint(-3, 0, 0)});
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(signals, std::vector<void*>{nullptr});
}

TEST_F(FenceTest, ClonesAndNames) {
  ZOpSelectPolygon polygon(view.get());
  ZOpSelectPolyline polyline(view.get());
  std::unique_ptr<ZBaseOperator> a(polygon.Clone()), b(polyline.Clone());
  EXPECT_STREQ(a->GetName(), "ZOpSelectPolygon");
  EXPECT_STREQ(b->GetName(), "ZOpSelectPolyline");
}

}  // namespace
