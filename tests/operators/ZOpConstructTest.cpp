// The rubber-band bases: rectangle, polyline and NURBS curve, driven through the view as a host does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ViewFixture.h"
#include "core/ZBaseView.h"
#include "operators/ZOpConstructNurbsCurve.h"
#include "operators/ZOpConstructPolyline.h"
#include "operators/ZOpConstructRectangle.h"
#include "rendering/ZConstantFrameRate.h"
#include "utility/ZUtility.h"

namespace {

// Counts below a segment (and in it): "geometry", "marker", …
int countBelow(long key, const char* what) {
  ZC_Open_Segment_By_Key(key);
  const int n = ZC_QShow_Existence("...", what);
  ZC_Close_Segment();
  return n;
}

// Gives the setting made on the segment itself, or an empty string when there is none there. Only
// "color" and "visibility" are read; another attribute name gives an empty string even if it is
// set.
std::string localText(long key, const char* attribute) {
  char text[4096] = "";
  ZC_Open_Segment_By_Key(key);
  if (ZC_Show_Existence(attribute) > 0) {
    if (std::string(attribute) == "color") ZC_Show_Color(text);
    if (std::string(attribute) == "visibility") ZC_Show_Visibility(text);
  }
  ZC_Close_Segment();
  return text;
}

bool segmentBelow(long key, const char* name) {
  // The name is looked up relative to the open segment, so the owner is opened first.
  ZC_Open_Segment_By_Key(key);
  const bool there = ZUtility::SegmentExists(name);
  ZC_Close_Segment();
  return there;
}

// The fields subclasses read.
class Rectangle : public ZOpConstructRectangle {
 public:
  using ZOpConstructRectangle::ZOpConstructRectangle;
  bool ready() const { return m_bRectangleReady; }
  ZPoint first() const { return m_RectangleFirst; }
  ZPoint second() const { return m_RectangleSecond; }
};

class Polyline : public ZOpConstructPolyline {
 public:
  using ZOpConstructPolyline::ZOpConstructPolyline;
  int count() const { return m_PointCount; }
  const ZPoint* points() const { return m_pPoints; }
};

class Nurbs : public ZOpConstructNurbsCurve {
 public:
  using ZOpConstructNurbsCurve::ZOpConstructNurbsCurve;
  int count() const { return m_PointCount; }
  const ZPoint* points() const { return m_pPoints; }
};

// The rubber bands are drawn in the windowspace segment and the curve preview in a "curve" segment
// below the construction segment, so the tests look in both.
class ConstructTest : public zvtest::OperatorTest {
 protected:
  long windowspace() const { return view->GetWindowspaceKey(); }
  long construction() const { return view->GetConstructionKey(); }
  // The NURBS curves of the preview.
  int curves() { return segmentBelow(construction(), "curve") ? countBelow(construction(), "nurbs curve") : 0; }
};

TEST_F(ConstructTest, RectangleDragLeavesCornersAndNoRubberBand) {
  Rectangle op(view.get());
  view->SetCurrentOperator(&op);
  // Taken before the press, because the drag changes the visibility of this segment and the
  // release has to put it back.
  const std::string visibility = localText(windowspace(), "visibility");
  press(320, 240);
  move(352, 200, kLeft);
  EXPECT_EQ(1, countBelow(windowspace(), "marker"));  // the centre marker while dragging
  // A view may have no constant frame rate object; if it has one, the drag holds its temporary
  // block on increases and the release lifts it.
  EXPECT_TRUE(view->GetConstantFrameRateObject() == nullptr ||
              view->GetConstantFrameRateObject()->GetDisableIncreaseTemp());
  release(384, 180);
  EXPECT_TRUE(op.ready());
  EXPECT_TRUE(op.first() == windowOf(320, 240));
  // The second corner comes from the release at (384, 180), not from the last move at (352, 200).
  EXPECT_TRUE(op.second() == windowOf(384, 180));
  EXPECT_EQ(0, countBelow(windowspace(), "geometry"));
  EXPECT_EQ(visibility, localText(windowspace(), "visibility"));  // the drag's own setting is gone
  if (ZConstantFrameRate* rate = view->GetConstantFrameRateObject()) {
    EXPECT_FALSE(rate->GetDisableIncreaseTemp());
  }
  view->SetCurrentOperator(nullptr);
}

TEST_F(ConstructTest, RectangleClickReturnsTwoAndKeepsThePreviousRectangle) {
  Rectangle op(view.get());
  ZC_Open_Segment_By_Key(windowspace());
  ZC_Set_Color("lines=red");
  ZC_Close_Segment();
  const std::string red = localText(windowspace(), "color");

  // Calling the handlers directly shows their return codes, which the view would swallow; the
  // positions are window coordinates.
  ZEventInfo p = at(1, 0.1f, 0.1f, kLeft), m = at(10, 0.5f, 0.5f, kLeft), r = at(2, 0.5f, 0.5f, 0);
  op.OnLButtonDown(p);
  op.OnLButtonDownAndMove(m);
  EXPECT_EQ(3, op.OnLButtonUp(r));
  EXPECT_EQ(red, localText(windowspace(), "color"));

  // The host removes the colour; a later click must not bring the one saved earlier back.
  ZC_Open_Segment_By_Key(windowspace());
  ZC_UnSet_Color();
  ZC_Close_Segment();
  ZEventInfo c = at(1, -0.3f, 0.2f, kLeft), cr = at(2, -0.3f, 0.2f, 0);
  EXPECT_EQ(0, op.OnLButtonDown(c));
  // A release without a move between is a click: it gives 2 and clears the ready flag, but the
  // corners still hold 0.1 and 0.5 from the earlier drag.
  EXPECT_EQ(2, op.OnLButtonUp(cr));
  EXPECT_FALSE(op.ready());
  EXPECT_NEAR(0.1f, op.first().x, 1e-6);
  EXPECT_NEAR(0.5f, op.second().x, 1e-6);
  EXPECT_EQ("", localText(windowspace(), "color"));
  EXPECT_EQ(1, op.OnLButtonUp(cr));  // no press
}

TEST_F(ConstructTest, RectangleWithoutCentreMarkerDrawsNone) {
  ZC_Open_Segment_By_Key(windowspace());
  // With markers switched off beforehand, an operator that wants its centre marker seen has to
  // change this setting, which makes the difference between the two operators visible.
  ZC_Set_Visibility("markers=off");
  ZC_Close_Segment();
  const std::string visibility = localText(windowspace(), "visibility");
  // The last argument turns the centre marker off; the operator built below without it draws one.
  Rectangle op(view.get(), 0, 1, false);
  ZEventInfo p = at(1, 0.1f, 0.1f, kLeft), m = at(10, 0.5f, 0.5f, kLeft);
  op.OnLButtonDown(p);
  op.OnLButtonDownAndMove(m);
  EXPECT_EQ(0, countBelow(windowspace(), "marker"));
  EXPECT_EQ(1, countBelow(windowspace(), "geometry"));
  EXPECT_EQ(visibility, localText(windowspace(), "visibility"));  // no "markers = on"
  Rectangle marked(view.get());
  marked.OnLButtonDown(p);
  marked.OnLButtonDownAndMove(m);
  // The first operator is still in its drag and has drawn no marker, so this one belongs to the
  // second operator.
  EXPECT_EQ(1, countBelow(windowspace(), "marker"));
  EXPECT_NE(visibility, localText(windowspace(), "visibility"));
}

TEST_F(ConstructTest, RightReleaseEndsARectangleBegunWithTheLeftButton) {
  Rectangle op(view.get());
  view->SetCurrentOperator(&op);
  press(100, 100);
  move(200, 150, kLeft);
  // The button of the release does not have to match the press: the right one finishes the
  // rectangle and removes the rubber band too.
  release(200, 150, 0, Right);
  EXPECT_TRUE(op.ready());
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_EQ(0, countBelow(windowspace(), "geometry"));
  view->SetCurrentOperator(nullptr);
}

TEST_F(ConstructTest, PolylineClicksAndDoubleClick) {
  Polyline op(view.get());
  view->SetCurrentOperator(&op);
  click(320, 240);
  move(400, 240);
  EXPECT_TRUE(segmentBelow(windowspace(), "line"));
  click(400, 120);
  press(400, 120);  // the double click's press adds the last point
  dblclk(400, 120);
  release(400, 120);
  // Two clicks and the extra press make three points; the double click only ends the entry. The
  // last two points therefore coincide, and a caller gets that duplicate.
  ASSERT_EQ(3, op.count());
  EXPECT_TRUE(op.points()[0] == windowOf(320, 240));
  EXPECT_TRUE(op.points()[1] == windowOf(400, 120));
  EXPECT_TRUE(op.points()[2] == windowOf(400, 120));
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_EQ(0, countBelow(windowspace(), "geometry"));
  view->SetCurrentOperator(nullptr);
}

TEST_F(ConstructTest, PolylineDoubleClickAfterOneClickGivesOnePoint) {
  Polyline op(view.get());
  ZEventInfo p = at(1, 0.2f, 0.3f, kLeft), d = at(3, 0.2f, 0.3f, kLeft);
  EXPECT_EQ(1, op.OnLButtonDblClk(d));  // no entry yet
  op.OnLButtonDown(p);
  // The double click ends the entry without adding its own position, so the single press leaves a
  // single point.
  EXPECT_EQ(3, op.OnLButtonDblClk(d));
  ASSERT_EQ(1, op.count());
  EXPECT_NEAR(0.3f, op.points()[0].y, 1e-6);
}

TEST_F(ConstructTest, DeletingAPolylineMidEntryLeavesNoInk) {
  // Held by pointer so that the operator can be destroyed in the middle of its entry while the
  // view lives on.
  auto op = std::make_unique<Polyline>(view.get());
  ZEventInfo p1 = at(1, 0.2f, 0.3f, kLeft), p2 = at(1, -0.2f, 0.1f, kLeft), m = at(10, 0, 0, 0);
  op->OnLButtonDown(p1);
  op->OnLButtonDown(p2);
  op->OnMouseMove(m);
  // Without ink at this point the checks after the deletion would pass for nothing.
  ASSERT_GT(countBelow(windowspace(), "geometry"), 0);
  op.reset();
  EXPECT_EQ(0, countBelow(windowspace(), "geometry"));
  EXPECT_FALSE(segmentBelow(windowspace(), "line"));
}

TEST_F(ConstructTest, CopiedPolylinesOwnTheirPoints) {
  Polyline op(view.get());
  ZEventInfo p = at(1, 0.2f, 0.3f, kLeft), d = at(3, 0.2f, 0.3f, kLeft);
  op.OnLButtonDown(p);
  op.OnLButtonDblClk(d);
  {
    // The copies die at the end of this block, before the source is read again; an array shared
    // with them would already be freed by then.
    Polyline copy(op);
    ASSERT_EQ(1, copy.count());
    EXPECT_NE(op.points(), copy.points());
    Polyline assigned(view.get());
    assigned = copy;
    // Assigning to itself must not release the array before it is copied from.
    assigned = assigned;
    EXPECT_EQ(1, assigned.count());
    EXPECT_NE(copy.points(), assigned.points());
  }
  EXPECT_NEAR(0.2f, op.points()[0].x, 1e-6);  // the source's array survived the copies
  Nurbs curve(view.get());
  curve.OnLButtonDown(p);
  curve.OnLButtonDblClk(d);
  // The curve operator holds its own point array as well, so its copy needs the same separation.
  Nurbs curveCopy(curve);
  EXPECT_NE(curve.points(), curveCopy.points());
}

TEST_F(ConstructTest, NurbsCurvePreviewFollowsTheClicks) {
  Nurbs op(view.get());
  view->SetCurrentOperator(&op);
  click(160, 240);
  click(320, 120);
  move(400, 300);
  EXPECT_EQ(0, curves());  // two clicks: the rubber band only
  click(480, 240);
  // The third click is the first to give a curve; up to then there is only the rubber band.
  EXPECT_EQ(1, curves());
  EXPECT_EQ(3, op.count());
  move(560, 360);
  EXPECT_EQ(4, op.count());  // the pointer is the fourth control point
  move(580, 380);
  // A further move overwrites the pointer's point instead of adding one, so the count stays at
  // three clicks plus one.
  EXPECT_EQ(4, op.count());
  EXPECT_EQ(1, curves());

  // A middle click adds its point and ends the entry.
  ZEventInfo middle(view.get());
  // Passed straight to the handler so that its return code can be checked.
  middle.SetPoint(4, 600, 100, kMiddle);
  EXPECT_EQ(3, op.OnMButtonDown(middle));
  // The middle click takes the place of the pointer's point: three clicks and this one give 4, not
  // 5.
  EXPECT_EQ(4, op.count());
  EXPECT_TRUE(op.points()[3] == windowOf(600, 100));  // window coordinates again
  // The end of the entry has to clear both places, the curve below the construction segment and
  // the rubber band in the windowspace.
  EXPECT_FALSE(segmentBelow(construction(), "curve"));
  EXPECT_EQ(0, countBelow(windowspace(), "geometry"));
  EXPECT_FALSE(op.OperatorStarted());
  view->SetCurrentOperator(nullptr);
}

}  // namespace
