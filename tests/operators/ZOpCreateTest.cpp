// The creation operators: shapes and solids constructed in the view land in the model segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "core/ZBaseView.h"
#include "operators/ZOpCreateCircle.h"
#include "operators/ZOpCreateCone.h"
#include "operators/ZOpCreateCuboid.h"
#include "operators/ZOpCreateCylinder.h"
#include "operators/ZOpCreateNurbsCurve.h"
#include "operators/ZOpCreatePolyline.h"
#include "operators/ZOpCreateRectangle.h"
#include "operators/ZOpCreateSphere.h"
#include "utility/ZUtility.h"
#include "utility/ZUtilityGeometryCreation.h"

namespace {

// The faces are one flat list in which each face gives its number of corners and then their point
// indices, so a quad takes five entries.
struct Shell {
  std::vector<ZPoint> points;
  std::vector<int> faces;
};

// Asks for the sizes first, then fills arrays of that size. An empty shell passes null for the
// points, because points[0] of an empty vector must not be touched.
Shell readShell(long key) {
  Shell s;
  int count = 0, length = 0;
  ZC_Show_Shell_Size(key, &count, &length);
  s.points.resize(size_t(count));
  s.faces.resize(size_t(length));
  ZC_Show_Shell(key, &count, count ? &s.points[0].x : nullptr, &length, s.faces.data());
  return s;
}

class CreateTest : public zvtest::OperatorTest {
 protected:
  long modelKey() const { return model->GetModelKey(); }
  // The model segment scaled by 2 and moved by (1, 0, 0): object units are half the world's.
  void placeModel() {
    ZC_Open_Segment_By_Key(modelKey());
    // Scaling comes before the move, so the shift itself is not doubled: world = 2 x object + (1,
    // 0, 0).
    ZC_Scale_Object(2, 2, 2);
    ZC_Translate_Object(1, 0, 0);
    ZC_Close_Segment();
  }
  // Undoes placeModel in reverse order, first the shift and then the scale: world (3, 4, 0) gives
  // object (1, 2, 0).
  static ZPoint placedInModel(const ZPoint& world) { return (world - ZPoint(1, 0, 0)) * 0.5f; }

  // Keys of one kind below the model's child (all of the model for an empty name).
  std::vector<long> below(const char* child, const char* filter) {
    std::vector<long> keys;
    ZC_Open_Segment_By_Key(modelKey());
    const std::string path = *child ? std::string(child) + "/..." : "...";
    // A child that does not exist gives an empty list, so callers can ask for it before an
    // operator has made it.
    if (*child == '\0' || ZUtility::SegmentExists(child)) {
      char type[64];
      long key;
      ZC_Begin_Contents_Search(path.c_str(), filter);
      while (ZC_Find_Contents(type, &key)) keys.push_back(key);
      ZC_End_Contents_Search();
    }
    ZC_Close_Segment();
    return keys;
  }
  // Builds an event without sending it, both to call an operator directly and to work out expected
  // positions. The types used here are 1 for press, 2 for release, 3 for double click and 10 for
  // move.
  ZEventInfo pixel(int type, int x, int y, unsigned flags = 0) {
    ZEventInfo e(view.get());
    e.SetPoint(type, x, y, flags);
    return e;
  }
  static void expectNear(const ZPoint& a, const ZPoint& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
  }
};

TEST_F(CreateTest, ConeDraggedDownInsertsOneShellOfNegativeHeightInObjectUnits) {
  placeModel();
  ZOpCreateCone op(view.get());
  view->SetCurrentOperator(&op);
  // The drag sets the radius from the press to (370, 240). The move without a button then sets the
  // height, and the next press finishes the cone.
  drag({{320, 240}, {350, 240}, {370, 240}});
  move(370, 300);
  press(370, 300);
  release(370, 300);
  view->SetCurrentOperator(nullptr);

  const std::vector<long> shells = below("cones", "shells");
  ASSERT_EQ(1u, shells.size());
  // The whole model holds the same single shell, so nothing was left in another segment.
  EXPECT_EQ(shells, below("", "shells"));
  const Shell cone = readShell(shells[0]);
  float radius = 0, apex = 0;
  for (const ZPoint& p : cone.points) {
    // The axis runs along y, so the largest distance from it is the base radius and the lowest y
    // is the apex. Starting the apex at 0 works because this cone points down.
    radius = std::max(radius, std::hypot(p.x, p.z));
    apex = std::min(apex, p.y);
  }
  // The drag's radius and height are viewpoint units; the model's scale halves them.
  const float dragged = length(pixel(2, 370, 240).GetMouseViewpointPos() - pixel(1, 320, 240).GetMouseViewpointPos());
  // The pointer ends 60 pixels below the press, and y grows upwards in viewpoint units, so the
  // height is negative.
  const float height = pixel(10, 370, 300).GetMouseViewpointPos().y - pixel(1, 320, 240).GetMouseViewpointPos().y;
  ASSERT_LT(height, 0.0f);
  EXPECT_NEAR(dragged / 2, radius, 1e-4);
  EXPECT_NEAR(height / 2, apex, 1e-4);
}

TEST_F(CreateTest, ClickWithoutDragInsertsNothing) {
  std::unique_ptr<ZBaseOperator> ops[] = {std::make_unique<ZOpCreateRectangle>(view.get()),
                                          std::make_unique<ZOpCreateCircle>(view.get())};
  for (auto& op : ops) {
    SCOPED_TRACE(op->GetName());
    ZEventInfo down = pixel(1, 200, 200, kLeft), up = pixel(2, 200, 200);
    op->OnLButtonDown(down);
    // A press and release on the same pixel return 2. The second release has no press before it
    // and returns 3, which sets the two cases apart.
    EXPECT_EQ(2, op->OnLButtonUp(up));
    EXPECT_EQ(3, op->OnLButtonUp(up));  // no press
    EXPECT_TRUE(below("", "geometry").empty());
  }
}

TEST_F(CreateTest, RectangleAndCircleLandInTheModelInObjectCoordinates) {
  placeModel();
  // The last drag step is at (380, 200) but the release is at (380, 260), so the checks below also
  // show that the release position counts.
  ZEventInfo down = pixel(1, 300, 200, kLeft), drag = pixel(10, 380, 200, kLeft), up = pixel(2, 380, 260);
  ZOpCreateRectangle rectangle(view.get());
  rectangle.OnLButtonDown(down);
  rectangle.OnLButtonDownAndMove(drag);
  EXPECT_EQ(3, rectangle.OnLButtonUp(up));
  const std::vector<long> polygons = below("ZOpCreateRectangle", "polygons");
  ASSERT_EQ(1u, polygons.size());
  ZPoint corners[4];
  int count = 4;
  ZC_Show_Polygon(polygons[0], &count, &corners[0].x);
  ASSERT_EQ(4, count);
  // Corners 0 and 2 are diagonally opposite: the press and the release.
  expectNear(placedInModel(down.GetMouseWorldPos()), corners[0], 1e-4f);
  expectNear(placedInModel(up.GetMouseWorldPos()), corners[2], 1e-4f);

  ZOpCreateCircle circle(view.get());
  circle.OnLButtonDown(down);
  circle.OnLButtonDownAndMove(drag);
  EXPECT_EQ(3, circle.OnLButtonUp(up));
  // The segment searched here has a name that differs from the operator's class name.
  const std::vector<long> circles = below("ZOpConstructCircle", "circles");
  ASSERT_EQ(1u, circles.size());
  ZPoint centre, normal;
  float radius = 0;
  ASSERT_TRUE(ZC_Show_Circle_By_Radius(circles[0], &centre.x, &radius, &normal.x));
  expectNear(placedInModel(down.GetMouseWorldPos()), centre, 1e-4f);
  EXPECT_NEAR(length(up.GetMouseViewpointPos() - down.GetMouseViewpointPos()), radius, 1e-5);
  EXPECT_NEAR(1.0f, std::fabs(normal.z), 1e-5);  // facing the camera on the z axis
}

TEST_F(CreateTest, PolylineInsertsTheClickedPointsInObjectCoordinates) {
  placeModel();
  ZOpCreatePolyline op(view.get());
  // The handler takes a non-const reference, which cannot bind to a temporary; the dereferenced
  // pointer gives it an object that lives until the call is over.
  EXPECT_EQ(3, op.OnLButtonDblClk(*std::make_unique<ZEventInfo>(pixel(3, 1, 1, kLeft))));  // no entry
  const int clicks[3][2] = {{100, 100}, {300, 120}, {320, 400}};
  for (const auto& c : clicks) {
    ZEventInfo e = pixel(1, c[0], c[1], kLeft);
    op.OnLButtonDown(e);
  }
  ZEventInfo dbl = pixel(3, 320, 400, kLeft);
  EXPECT_EQ(3, op.OnLButtonDblClk(dbl));
  const std::vector<long> lines = below("ZOpCreatePolyline", "polylines");
  ASSERT_EQ(1u, lines.size());
  ZPoint points[3];
  int count = 3;
  ZC_Show_Polyline(lines[0], &count, &points[0].x);
  // Three clicks and a double click on the last of them give three points; the double click adds
  // none.
  ASSERT_EQ(3, count);
  for (int i = 0; i < 3; ++i)
    expectNear(placedInModel(pixel(1, clicks[i][0], clicks[i][1]).GetMouseWorldPos()), points[i], 1e-3f);
  char visibility[256] = "";
  ZC_Open_Segment_By_Key(modelKey());
  ZC_Open_Segment("ZOpCreatePolyline");
  ZC_Show_Visibility(visibility);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_NE(std::string::npos, std::string(visibility).find("lines=on"));
}

TEST_F(CreateTest, NurbsCurveNeedsThreeClicksAndUndoesTheCurvesMatrix) {
  ZC_Open_Segment_By_Key(modelKey());
  ZC_Open_Segment("curves");
  // Shifts the segment the curve goes into, so a click at world x = 2 has to be stored as x = -8
  // to appear in the right place.
  ZC_Translate_Object(10, 0, 0);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZOpCreateNurbsCurve op(view.get());
  const int clicks[3][2] = {{100, 300}, {300, 100}, {500, 300}};
  for (int i = 0; i < 2; ++i) {
    ZEventInfo e = pixel(1, clicks[i][0], clicks[i][1], kLeft);
    op.OnLButtonDown(e);
  }
  ZEventInfo early = pixel(3, clicks[1][0], clicks[1][1], kLeft);
  // Two points are too few, so the double click inserts nothing. It returns 0 just as the
  // successful one below does, so OperatorStarted is what tells them apart.
  EXPECT_EQ(0, op.OnLButtonDblClk(early));
  EXPECT_TRUE(op.OperatorStarted());  // the entry goes on
  EXPECT_TRUE(below("curves", "geometry").empty());

  ZEventInfo third = pixel(1, clicks[2][0], clicks[2][1], kLeft);
  op.OnLButtonDown(third);
  EXPECT_EQ(0, op.OnLButtonDblClk(third));
  EXPECT_FALSE(op.OperatorStarted());
  const std::vector<long> curves = below("curves", "nurbs curves");
  ASSERT_EQ(1u, curves.size());
  int degree = 0, count = 0, weights = 0, knots = 0;
  ZC_Show_NURBS_Curve_Size(curves[0], &degree, &count, &weights, &knots);
  // A curve of degree 2 needs at least 2 + 1 = 3 control points, which is where the three clicks
  // come from.
  EXPECT_EQ(2, degree);
  ASSERT_EQ(3, count);
  // At least one element each, so the arrays stay valid to pass even when the curve reports no
  // weights or knots.
  std::vector<float> w(size_t(std::max(weights, 1))), k(size_t(std::max(knots, 1)));
  ZPoint control[3];
  float start = 0, end = 0;
  ZC_Show_NURBS_Curve(curves[0], &degree, &count, &control[0].x, w.data(), k.data(), &start, &end);
  // Adding the segment's shift of 10 to a stored point must lead back to the world position of its
  // click.
  for (int i = 0; i < 3; ++i)
    expectNear(pixel(1, clicks[i][0], clicks[i][1]).GetMouseWorldPos(), control[i] + ZPoint(10, 0, 0), 1e-3f);
}

TEST_F(CreateTest, SphereIsCentredOnThePressInTheTargetPlane) {
  placeModel();
  ZOpCreateSphere op(view.get());
  view->SetCurrentOperator(&op);
  // Points of the target plane (z = 0) and the pixels that show them.
  const ZPoint centre(0.4f, 0.2f, 0), rim(0.7f, 0.2f, 0);
  const ZPoint c = pixelOf(centre), r = pixelOf(rim);
  const int cx = int(std::lround(c.x)), cy = int(std::lround(c.y)), rx = int(std::lround(r.x));
  drag({{cx, cy}, {rx, cy}});
  const std::vector<long> shells = below("spheres", "shells");
  ASSERT_EQ(1u, shells.size());
  long owner = -1;
  // The shell is built around the origin of its own segment, and the segment's matrix carries it
  // to the centre. So the centre is read from the matrix and the radius from the points.
  ZC_Show_Owner_By_Key(shells[0], &owner);
  float placement[16];
  ZC_Show_Modelling_Matrix_By_Key(owner, placement);
  const float pixelSize = 0.01f;  // the pixel grid rounds the press
  // World (0.4, 0.2, 0) is (-0.3, 0.1, 0) in object units, and the radius of 0.3 becomes 0.15.
  expectNear(placedInModel(centre), ZPoint(placement[12], placement[13], placement[14]), pixelSize);
  float radius = 0;
  for (const ZPoint& p : readShell(shells[0]).points) radius = std::max(radius, length(p));
  EXPECT_NEAR(0.3f / 2, radius, pixelSize);

  // Twenty sides, as a sphere built the same way.
  ZC_Open_Segment("/reference");
  // Stands in a segment outside the model, so the searches through the model do not find it.
  const long reference = ZUtilityGeometryCreation::CreateSphere(ZPoint(0, 0, 0), 1, 20, ZPoint(0, 0, 1), ZPoint(0, 1, 0));
  ZC_Close_Segment();
  EXPECT_EQ(readShell(reference).points.size(), readShell(shells[0]).points.size());

  // A click at the same centre must leave the count at one, the sphere from the drag.
  click(cx, cy);  // no drag: no sphere
  EXPECT_EQ(1u, below("spheres", "shells").size());
  view->SetCurrentOperator(nullptr);
}

TEST_F(CreateTest, CylinderAndCuboidInsertTheirSolids) {
  placeModel();
  ZOpCreateCylinder cylinder(view.get());
  view->SetCurrentOperator(&cylinder);
  // The drag gives the radius, the free move the height, and the click finishes the solid.
  drag({{320, 240}, {360, 240}});
  move(360, 180);
  click(360, 180);
  EXPECT_EQ(1u, below("cylinders", "shells").size());

  ZOpCreateCuboid cuboid(view.get());
  view->SetCurrentOperator(&cuboid);
  drag({{320, 240}, {280, 240}});
  move(300, 200);
  press(300, 200);
  release(300, 200);
  view->SetCurrentOperator(nullptr);
  const std::vector<long> boxes = below("ZOpCreateCuboid", "shells");
  ASSERT_EQ(1u, boxes.size());
  const Shell box = readShell(boxes[0]);
  ASSERT_EQ(8u, box.points.size());
  // Six faces of one count and four indices each: 6 x 5 = 30.
  EXPECT_EQ(30u, box.faces.size());
  // The first corner is the press, in the model's units.
  ZEventInfo first = pixel(1, 320, 240);
  ZPoint world;
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  // The cuboid's corner is expected at the viewpoint position of the press, so that position is
  // taken to world coordinates before the model's placement is undone.
  ZC_Compute_Coordinates(".", "viewpoint", &first.GetMouseViewpointPos().x, "world", &world.x);
  ZC_Close_Segment();
  expectNear(placedInModel(world), box.points[0], 1e-4f);
}

TEST_F(CreateTest, CuboidEndedLevelWithItsBaseInsertsNothing) {
  ZOpCreateCuboid op(view.get());
  view->SetCurrentOperator(&op);
  drag({{320, 240}, {380, 240}});
  move(300, 200);  // a height once, then back level with the base
  move(300, 240);
  // The pointer is back on row 240, the row of the press, so the height at this click is 0
  // although it was not 0 in between.
  click(300, 240);
  view->SetCurrentOperator(nullptr);
  // The operator ends its entry even though it inserted nothing, so it is ready for a new press.
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_TRUE(below("", "geometry").empty());
}

}  // namespace
