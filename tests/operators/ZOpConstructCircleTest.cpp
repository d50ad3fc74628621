// The circle construction: its red preview in the screen plane and the radius it leaves.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "ViewFixture.h"
#include "core/ZBaseView.h"
#include "operators/ZOpConstructCircle.h"

namespace {

// Drives the circle operator through press, drag and release and checks the return codes, the
// preview in the construction segment and the radius that remains. The derived class only makes
// the radius readable, and the fixture builds events from pixels and opens a segment just long
// enough to query it. Two tests call the handlers directly to see their results; the last sends
// the drag through the view, so the operator is made current first and taken out before it goes
// out of scope.
class Circle : public ZOpConstructCircle {
 public:
  using ZOpConstructCircle::ZOpConstructCircle;
  float radius() const { return m_Radius; }
};

class ConstructCircleTest : public zvtest::OperatorTest {
 protected:
  long construction() const { return view->GetConstructionKey(); }
  int geometry() {
    ZC_Open_Segment_By_Key(construction());
    const int n = ZC_QShow_Existence("...", "geometry");
    ZC_Close_Segment();
    return n;
  }
  // The colour settings, in order.
  static std::set<std::string> colorOf(long key) {
    char text[4096] = "";
    ZC_Open_Segment_By_Key(key);
    if (ZC_Show_Existence("color") > 0) ZC_Show_Color(text);
    ZC_Close_Segment();
    std::set<std::string> parts;
    std::stringstream in(text);
    // A set makes the comparison independent of the order in which the settings are listed.
    for (std::string part; std::getline(in, part, ',');) parts.insert(part);
    return parts;
  }
  std::set<std::string> color() { return colorOf(construction()); }
  // "geometry = red" as the graphics system shows it.
  static std::set<std::string> red() {
    // The expected colour is written to a scratch segment and read back, so both sides of the
    // comparison carry the system's own spelling.
    const long scratch = ZC_Open_Segment("/red");
    ZC_Set_Color("geometry = red");
    ZC_Close_Segment();
    return colorOf(scratch);
  }
  ZEventInfo pixel(int type, int x, int y, unsigned flags) {
    ZEventInfo e(view.get());
    e.SetPoint(type, x, y, flags);
    return e;
  }
};

TEST_F(ConstructCircleTest, DragShowsARedCircleThroughThePointerAndReleaseLeavesTheRadius) {
  Circle op(view.get());
  ZEventInfo down = pixel(1, 320, 240, kLeft), drag = pixel(10, 400, 240, kLeft), up = pixel(2, 420, 240, 0);
  EXPECT_EQ(0, op.OnLButtonDown(down));
  EXPECT_EQ(0, op.OnLButtonDownAndMove(drag));

  // One circle, in the screen plane, its first point where the pointer is (a horizontal drag).
  long key = -1;
  char type[64] = "";
  ZC_Open_Segment_By_Key(construction());
  ZC_Begin_Contents_Search(".", "geometry");
  ASSERT_TRUE(ZC_Find_Contents(type, &key));
  EXPECT_STREQ("circle", type);
  EXPECT_FALSE(ZC_Find_Contents(type, &key));
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  ZPoint p[3];
  // Each point is filled through the address of its x, which needs x, y and z to lie one after the
  // other in ZPoint.
  ZC_Show_Circle(key, &p[0].x, &p[1].x, &p[2].x);
  const ZPoint at = drag.GetMouseWorldPos();
  EXPECT_NEAR(at.x, p[0].x, 1e-4);
  EXPECT_NEAR(at.y, p[0].y, 1e-4);
  EXPECT_NEAR(at.z, p[0].z, 1e-4);
  for (const ZPoint& q : p) EXPECT_NEAR(p[0].z, q.z, 1e-4);  // the camera looks along z
  EXPECT_EQ(red(), color());

  EXPECT_EQ(3, op.OnLButtonUp(up));
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_EQ(0, geometry());
  EXPECT_EQ(red(), color());  // the colour stays
  // The radius is measured at the release: 100 pixels from the press (420 - 320), not the 80 of
  // the last drag.
  const ZPoint d = up.GetMouseViewpointPos() - down.GetMouseViewpointPos();
  EXPECT_NEAR(length(d), op.radius(), 1e-5);
  EXPECT_GT(op.radius(), 0.0f);
}

TEST_F(ConstructCircleTest, PointerOnTheCentreGivesTwo) {
  Circle op(view.get());
  ZEventInfo down = pixel(1, 100, 100, kLeft), on = pixel(10, 100, 100, kLeft), up = pixel(2, 100, 100, 0);
  EXPECT_EQ(1, op.OnLButtonDownAndMove(on));  // no press
  EXPECT_EQ(1, op.OnLButtonUp(up));
  op.OnLButtonDown(down);
  EXPECT_EQ(2, op.OnLButtonDownAndMove(on));
  EXPECT_EQ(0, geometry());
  // Centre and pointer coincide, so the release gives 2 instead of 3 but still ends the entry.
  EXPECT_EQ(2, op.OnLButtonUp(up));
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_EQ(0.0f, op.radius());
}

TEST_F(ConstructCircleTest, InjectedDragThroughTheView) {
  Circle op(view.get());
  view->SetCurrentOperator(&op);
  drag({{200, 200}, {260, 220}, {300, 240}});
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_GT(op.radius(), 0.0f);
  EXPECT_EQ(0, geometry());
  view->SetCurrentOperator(nullptr);
  std::unique_ptr<ZBaseOperator> clone(op.Clone());
  EXPECT_STREQ("ZOpConstructCircle", clone->GetName());
}

}  // namespace
