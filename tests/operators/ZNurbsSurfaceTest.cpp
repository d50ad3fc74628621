/*
 * Builds spline surfaces in a segment tree and checks the meshes and settings text that they store
 * there. A surface is created under /model by make, which hands back its segment key; the other
 * helpers reopen that segment by key, read a mesh into points, or read and rewrite the text in its
 * settings subsegment. Since Init(key) takes a surface up again from that stored state, tests can
 * damage the text or swap the control mesh between the two steps and expect a refusal. Key -1
 * means that nothing was created.
 */
#include "operators/ZNurbsSurface.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "support/DecimalCommaLocale.h"
#include "support/GraphicsTest.h"
#include "utility/ZUserOptions.h"

namespace {

class ZNurbsSurfaceTest : public zvtest::GraphicsTest {
 protected:
  // The control grid spans the first and third axes, centred on m_Position, and its middle point
  // is raised along the second.
  ZPoint m_Axes[3] = {ZPoint(1, 0, 0), ZPoint(0, 1, 0), ZPoint(0, 0, 1)};
  ZPoint m_Position{1, 2, 3};

  long make(ZNurbsSurface& s, int n, int degree, int resolution, float spacing, int type) {
    ZC_Open_Segment("/model");
    const long key = s.Init(&m_Position, m_Axes, n, n, degree, resolution, spacing, ZSurfaceType(type));
    ZC_Close_Segment();
    return key;
  }
  // Asks for the size first, because the vector must be large enough before the second call writes
  // into it as a run of floats, three to a point. The mesh needs at least one point, as points[0]
  // is taken.
  static std::vector<ZPoint> meshPoints(long key, int& rows, int& columns) {
    ZC_Show_Mesh_Size(key, &rows, &columns);
    std::vector<ZPoint> points(size_t(rows) * size_t(columns));
    ZC_Show_Mesh(key, &rows, &columns, &points[0].x);
    return points;
  }
  static std::string settingsOf(long key) {
    ZC_Open_Segment_By_Key(key);
    ZC_Open_Segment("settings");
    ZUserOptions options;
    std::string text = options.Show_One_User_Option("nurbs_settings");
    ZC_Close_Segment();
    ZC_Close_Segment();
    return text;
  }
  static void setSettings(long key, const char* text) {
    ZC_Open_Segment_By_Key(key);
    ZC_Open_Segment("settings");
    ZC_Set_User_Options((std::string("nurbs_settings = ") + text).c_str());
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
};

TEST_F(ZNurbsSurfaceTest, NewSurfaceHasRaisedMiddleOnGridAndCLocaleSettings) {
  // Under a locale that writes 0,5 the settings text must still hold a decimal point, or reading
  // it back would depend on the user's locale.
  zvtest::DecimalCommaLocale comma;
  ZNurbsSurface s;
  const long key = make(s, 4, 2, 30, 0.5f, ZSurfaceNurbs);
  ASSERT_NE(key, -1);
  // The order is n, spacing, resolution, degree, type.
  EXPECT_EQ(settingsOf(key), "4 0.500000 30 2 0");
  EXPECT_EQ(typeOf(s.GetSurfaceMeshKey()), "nurbs surface");
  int rows = 0, columns = 0;
  const std::vector<ZPoint> points = meshPoints(s.GetControlMeshKey(), rows, columns);
  ASSERT_EQ(rows * columns, 25);
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) {
      // With n = 4 and spacing 0.5 the grid is 2 wide, so it begins 1 before the position. The
      // middle point, i = j = 2, comes out at (1, 2.5, 3): the position lifted by one spacing.
      const ZPoint expected(1 - 1 + i * 0.5f, 2 + (i == 2 && j == 2 ? 0.5f : 0), 3 - 1 + j * 0.5f);
      EXPECT_EQ(points[i + j * 5], expected) << i << "," << j;
    }
}

TEST_F(ZNurbsSurfaceTest, BSplineMeshSamplesStayInsideTheParameterRange) {
  ZNurbsSurface s;
  ASSERT_NE(make(s, 4, 2, 30, 0.5f, ZSurfaceBSpline), -1);
  int rows = 0, columns = 0;
  const std::vector<ZPoint> points = meshPoints(s.GetSurfaceMeshKey(), rows, columns);
  // 30 steps have 31 sample lines, both ends counted.
  EXPECT_EQ(rows, 31);
  EXPECT_EQ(columns, 31);
  // A clamped surface passes through its corners; the last samples lie just short of them.
  EXPECT_TRUE(points[0].Equal(ZPoint(0, 2, 2), 1e-3f));
  EXPECT_TRUE(points.back().Equal(ZPoint(2, 2, 4), 1e-3f));
  for (const ZPoint& p : points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST_F(ZNurbsSurfaceTest, ChaikinGridsFromTheSmallestToTheLargestFitTheirBuffers) {
  // Four passes take a line of k points to 2k - 2 each.
  const struct {
    // A line has k = n + 1 control points: n = 4 goes 5, 8, 14, 26, 50 and n = 7 goes 8, 14, 26,
    // 50, 98, while n = 1 stays at 2 through each pass.
    int n, lines;
  } cases[] = {{1, 2}, {4, 50}, {7, 98}};
  for (const auto& c : cases) {
    ZNurbsSurface s;
    ASSERT_NE(make(s, c.n, 1, 30, 1.0f, ZSurfaceChaikin), -1) << c.n;
    int rows = 0, columns = 0;
    const std::vector<ZPoint> points = meshPoints(s.GetSurfaceMeshKey(), rows, columns);
    EXPECT_EQ(rows, c.lines) << c.n;
    EXPECT_EQ(columns, c.lines) << c.n;
    // End points of every line stay: the corners are the control corners.
    int controlRows = 0, controlColumns = 0;
    const std::vector<ZPoint> control = meshPoints(s.GetControlMeshKey(), controlRows, controlColumns);
    EXPECT_EQ(points.front(), control.front()) << c.n;
    EXPECT_EQ(points.back(), control.back()) << c.n;
  }
}

TEST_F(ZNurbsSurfaceTest, NipOfDegreeZeroAtTheLastKnotIsZero) {
  const float knots[] = {0, 0.5f, 1};
  EXPECT_EQ(ZNurbsSurface::nip(1, 0, 1.0f, knots), 0.0f);
  // A degree-zero span is half open: it takes in its lower knot 0.5 but not its upper knot 1. At
  // the very last knot the basis is therefore zero, which is why samples stop just short of it.
  EXPECT_EQ(ZNurbsSurface::nip(1, 0, 0.5f, knots), 1.0f);
}

TEST_F(ZNurbsSurfaceTest, OutOfBoundsSetupsCreateNothing) {
  struct Case {
    int n, m, degree, resolution;
    float spacing;
    int type;
  } cases[] = {
      {4, 3, 2, 30, 0.5f, 1},  {0, 0, 1, 30, 0.5f, 1},    {4, 4, 5, 30, 0.5f, 1},   {4, 4, 0, 30, 0.5f, 1},
      {4, 4, 2, 0, 0.5f, 1},   {4, 4, 2, 1001, 0.5f, 1},  {4, 4, 2, 30, NAN, 1},    {10, 10, 5, 30, 0.5f, 0},
      {8, 8, 2, 30, 0.5f, 2},  {600, 600, 2, 30, 0.5f, 1},
  };
  for (const Case& c : cases) {
    ZNurbsSurface s;
    ZC_Open_Segment("/model");
    EXPECT_EQ(s.Init(&m_Position, m_Axes, c.n, c.m, c.degree, c.resolution, c.spacing, ZSurfaceType(c.type)), -1)
        << c.n << " " << c.m << " " << c.degree << " " << c.resolution << " " << c.type;
    ZC_Close_Segment();
    // A refused Init must not leave a half-built segment behind; a leftover would also show in the
    // later cases, which share /model.
    EXPECT_TRUE(contents("/model", "everything").empty());
  }
}

TEST_F(ZNurbsSurfaceTest, TakenUpSurfaceEditsItsControlMeshAndIgnoresBadIndices) {
  long key = 0;
  {
    ZNurbsSurface s;
    key = make(s, 4, 2, 30, 0.5f, ZSurfaceBSpline);
  }
  // The first object is gone by now, but its segments remain, and the key alone is enough to take
  // them up.
  ZNurbsSurface s;
  ASSERT_TRUE(s.Init(key));
  EXPECT_EQ(s.GetVertexCount(), 25);
  EXPECT_EQ(typeOf(s.GetSurfaceMeshKey()), "mesh");
  s.UpdateVertex(7, 9, 8, 7);  // row 1, column 2
  // 25 is one past the last vertex. The grid's x runs from 0 to 2, so an x of 100 could only come
  // from one of these writes.
  for (int bad : {-1, 25, INT_MAX}) s.UpdateVertex(bad, 100, 100, 100);
  int rows = 0, columns = 0;
  const std::vector<ZPoint> points = meshPoints(s.GetControlMeshKey(), rows, columns);
  EXPECT_EQ(points[7], ZPoint(9, 8, 7));
  for (const ZPoint& p : points) EXPECT_NE(p.x, 100);
  ZPoint shown;
  EXPECT_TRUE(s.ShowVertex(7, shown));
  EXPECT_EQ(shown, ZPoint(9, 8, 7));
  EXPECT_FALSE(s.ShowVertex(25, shown));
}

TEST_F(ZNurbsSurfaceTest, HostileStoredStateIsNotTakenUp) {
  // A valid setup for a grid of 501 x 501 beside the mesh of 5 x 5 is refused as well.
  for (const char* settings :
       {"1000 0.5 30 2 2", "4 0.5 0 2 1", "4 nan 30 2 1", "4 0.5 30 2", "x", "4 inf 30 2 1", "500 0.5 30 2 1"}) {
    ZC_Reset_System();
    ZNurbsSurface made;
    const long key = make(made, 4, 2, 30, 0.5f, ZSurfaceBSpline);
    setSettings(key, settings);
    ZNurbsSurface s;
    EXPECT_FALSE(s.Init(key)) << settings;
    EXPECT_FALSE(s.IsValid());
    // After a refused Init the object has no surface, and edits and recalculation must simply
    // return.
    s.UpdateVertex(0, 1, 1, 1);
    s.Recalculate();
  }
  // A control mesh of 100 points under settings for 25.
  ZC_Reset_System();
  ZNurbsSurface made;
  const long key = make(made, 4, 2, 30, 0.5f, ZSurfaceBSpline);
  ZC_Delete_By_Key(made.GetControlMeshKey());
  ZC_Open_Segment_By_Key(key);
  ZC_Open_Segment("settings");
  // 10 x 10 points of three floats make 300.
  const std::vector<float> big(300, 1.0f);
  ZC_Insert_Mesh(10, 10, big.data());
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZNurbsSurface s;
  EXPECT_FALSE(s.Init(key));
  // Not a segment at all.
  EXPECT_FALSE(s.Init(made.GetSurfaceMeshKey()));
  EXPECT_FALSE(s.Init(123456789));
}

}  // namespace
