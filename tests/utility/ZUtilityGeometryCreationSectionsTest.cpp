// Cutting planes and sections: the plane square sized and placed by the model, its look by the
// view's settings, the trimmed polygons of two- and three-plane sections and their cutting section.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ModelTest.h"
#include "utility/ZUtility.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"

namespace {

// Every test starts from a view named "sections" and a model holding one polyline. Its box has a
// 3-4-5 diagonal and its centre at (1.5, 2, 0), and the expected plane positions below follow from
// those two facts.
class SectionsTest : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    makeView("sections");
    // The model box (0, 0, 0)-(3, 4, 0).
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const float line[6] = {0, 0, 0, 3, 4, 0};
    ZC_Insert_Polyline(2, line);
    ZC_Close_Segment();
  }
  // Yields -1 when the path is absent. The existence check comes first because ZC_Create_Segment
  // would otherwise make the segment, and a test for absence could then never see -1.
  long child(long key, const char* path) {
    ZC_Open_Segment_By_Key(key);
    const long k = ZUtility::SegmentExists(path) ? ZC_Create_Segment(path) : -1;
    ZC_Close_Segment();
    return k;
  }
  long planes() { return view->GetCuttingPlanesKey(); }
  // The first polygon of a segment, in world coordinates.
  static std::vector<ZPoint> worldPolygon(long key) {
    // The net matrix is asked for while the segment is open, since it is the open segment's
    // placement that carries the polygon's own coordinates into the world.
    ZC_Open_Segment_By_Key(key);
    const long polygon = ZUtility::FindOneObject("polygon", true);
    float net[16];
    ZC_PShow_Net_Modelling_Matrix(0, nullptr, net);
    ZC_Close_Segment();
    // A segment without a polygon gives an empty list, so the callers' size assertions stop the
    // test before a corner is used.
    if (polygon == -1) return {};
    int count = 0;
    ZC_Show_Polygon_Count(polygon, &count);
    std::vector<ZPoint> points(static_cast<size_t>(count));
    ZC_Show_Polygon(polygon, &count, &points[0].x);
    // The points are transformed in place: the same array is both input and output.
    ZC_Compute_Transformed_Points(count, &points[0].x, net, &points[0].x);
    return points;
  }
  static std::string visibility(long key, const char* name) {
    char value[256] = "";
    ZC_Open_Segment_By_Key(key);
    ZC_Show_One_Visibility(name, value);
    ZC_Close_Segment();
    return value;
  }
  // Counts the planes in the first cutting section found in the segment itself, or 0 when it has
  // none.
  static int sectionPlanes(long sections) {
    ZC_Open_Segment_By_Key(sections);
    const long cut = ZUtility::FindOneObject("cutting section", true);
    ZC_Close_Segment();
    int count = 0;
    if (cut != -1) ZC_Show_Cutting_Section_Count(cut, &count);
    return count;
  }
  // The member pointer selects the coordinate to compare. An empty list leaves 1e30, which no
  // expected position can match.
  static float lowest(const std::vector<ZPoint>& p, float ZPoint::*axis) {
    float v = 1e30f;
    for (const ZPoint& q : p) v = std::min(v, q.*axis);
    return v;
  }
  static float highest(const std::vector<ZPoint>& p, float ZPoint::*axis) {
    float v = -1e30f;
    for (const ZPoint& q : p) v = std::max(v, q.*axis);
    return v;
  }
};

TEST_F(SectionsTest, PlaneSquareIsSizedAndPlacedByTheModel) {
  const long key = ZUtilityGeometryCreation::CreateCuttingPlane(view.get(), nullptr, true);
  ASSERT_EQ(child(planes(), "cp"), key);
  const std::vector<ZPoint> square = worldPolygon(child(key, "cp"));
  ASSERT_EQ(4u, square.size());
  // Half the diagonal of 5 is 2.5, measured from the model's centre: x runs from 1.5 - 2.5 = -1 to
  // 1.5 + 2.5 = 4, z from -2.5 to 2.5, and y stays at the centre's 2.
  EXPECT_NEAR(-1, lowest(square, &ZPoint::x), 1e-4);
  EXPECT_NEAR(4, highest(square, &ZPoint::x), 1e-4);
  EXPECT_NEAR(-2.5, lowest(square, &ZPoint::z), 1e-4);
  EXPECT_NEAR(2.5, highest(square, &ZPoint::z), 1e-4);
  for (const ZPoint& p : square) EXPECT_NEAR(2, p.y, 1e-4);
  EXPECT_TRUE(view->GetCuttingPlanesExist());
}

TEST_F(SectionsTest, PlaneLookFollowsTheView) {
  struct Case {
    bool shown;
    int renderMode;
    bool insertPlane;
    const char* faces;
    const char* edges;
  };
  // A hidden plane shows neither faces nor edges. In mode 4 an inserted plane shows edges alone,
  // while without insertion it shows faces; the last case keeps the view's own mode.
  const Case cases[] = {{false, 0, true, "off", "off"}, {true, 4, true, "off", "on"}, {true, 4, false, "on", "off"},
                        {true, 0, true, "on", "off"}};
  for (const Case& c : cases) {
    view->SetCuttingPlanesVisibility(c.shown);
    // A mode of 0 in the table means the view's current mode is passed back unchanged.
    view->SetRenderMode(c.renderMode ? c.renderMode : view->GetRenderMode(), false);
    const long key = ZUtilityGeometryCreation::CreateCuttingPlane(view.get(), "look", c.insertPlane);
    const long cp = child(key, "cp");
    EXPECT_EQ(c.faces, visibility(cp, "faces")) << c.renderMode << c.insertPlane;
    EXPECT_EQ(c.edges, visibility(cp, "edges")) << c.renderMode << c.insertPlane;
    // Each case reuses the name "look", so the segment is deleted and the mode put back before the
    // next one is built.
    ZC_Delete_By_Key(key);
    view->SetRenderMode(0, false);
  }
}

TEST_F(SectionsTest, TwoSidedSectionTrimsBothPlanesAndFollowsAMove) {
  ZUtilityGeometryCreation::CreateTwoSidedSection(view.get());
  const long plane1 = child(planes(), "twosection/plane1"), plane2 = child(planes(), "twosection/plane2");
  ASSERT_NE(-1, plane1);
  ASSERT_NE(-1, plane2);
  EXPECT_NE(-1, child(plane1, "cpbox"));
  EXPECT_NE(-1, child(plane2, "cpbox"));
  EXPECT_NE(-1, child(planes(), "twosection/cpbox"));
  EXPECT_EQ(2, sectionPlanes(child(planes(), "twosection/sections")));

  // Plane 1 lies at y = 2, plane 2 (turned about x) at z = 0: each keeps the half on one side of
  // the other.
  std::vector<ZPoint> one = worldPolygon(child(plane1, "cp/temp")), two = worldPolygon(child(plane2, "cp/temp"));
  ASSERT_EQ(4u, one.size());
  ASSERT_EQ(4u, two.size());
  // Which half survives is left open: either end may be the one at z = 0, and the next check fixes
  // the remaining width at 2.5, half of the full 5.
  EXPECT_NEAR(0, std::min(std::fabs(lowest(one, &ZPoint::z)), std::fabs(highest(one, &ZPoint::z))), 1e-4);
  EXPECT_NEAR(2.5, highest(one, &ZPoint::z) - lowest(one, &ZPoint::z), 1e-4);
  // Takes whichever y extreme lies on plane 1, so the test holds for either kept side.
  const float edge = std::fabs(lowest(two, &ZPoint::y) - 2) < 1e-4 ? lowest(two, &ZPoint::y) : highest(two, &ZPoint::y);
  EXPECT_NEAR(2, edge, 1e-4);
  EXPECT_EQ("off", visibility(child(plane1, "cp"), "faces"));

  ZC_Open_Segment_By_Key(plane1);
  ZC_Translate_Object(0, 1, 0);
  ZC_Close_Segment();
  // The translation above bypasses the view, so the event is sent by hand to make the sections
  // follow.
  view->ObjectMovedEvent(view.get(), plane1, nullptr);  // the view re-trims after a move
  two = worldPolygon(child(plane2, "cp/temp"));
  one = worldPolygon(child(plane1, "cp/temp"));
  ASSERT_EQ(4u, two.size());
  // Plane 1 moved from y = 2 to y = 3, so the trimmed edge of plane 2 must now lie at 3.
  const float moved = std::fabs(lowest(two, &ZPoint::y) - 3) < 1e-4 ? lowest(two, &ZPoint::y) : highest(two, &ZPoint::y);
  EXPECT_NEAR(3, moved, 1e-4);
  for (const ZPoint& p : one) EXPECT_NEAR(3, p.y, 1e-4);
  EXPECT_EQ(2, sectionPlanes(child(planes(), "twosection/sections")));
}

// Cutting a square by two perpendicular lines through its middle leaves a smaller square, so four
// corners are expected even after both cuts.
TEST_F(SectionsTest, ThreeSidedSectionClipsEachPlaneTwice) {
  ZUtilityGeometryCreation::CreateThreeSidedSection(view.get());
  for (const char* name : {"threesection/plane1", "threesection/plane2", "threesection/plane3"}) {
    const long plane = child(planes(), name);
    ASSERT_NE(-1, plane) << name;
    const std::vector<ZPoint> quarter = worldPolygon(child(plane, "cp/temp"));
    EXPECT_EQ(4u, quarter.size()) << name;
  }
  EXPECT_EQ(3, sectionPlanes(child(planes(), "threesection/sections")));
}

TEST_F(SectionsTest, KeysOutsideASectionChangeNothing) {
  const long single = ZUtilityGeometryCreation::CreateCuttingPlane(view.get(), nullptr, false);
  ZUtilityGeometryCreation::CreateSlice(view.get(), 0.5f);
  // A lone plane, the model, a plane of a slice and an invalid key: none belongs to a two- or
  // three-plane section, so no trimmed "temp" polygon and no "sections" segment may appear.
  for (long key : {single, model->GetModelKey(), child(planes(), "slice/plane1"), -1L})
    ZUtilityGeometryCreation::AdjustSection(view.get(), key);
  EXPECT_EQ(-1, child(single, "cp/temp"));
  EXPECT_EQ(-1, child(planes(), "slice/plane1/cp/temp"));
  EXPECT_EQ(-1, child(planes(), "slice/sections"));
}

}  // namespace
