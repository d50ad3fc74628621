// The tessellation that drawing, selection and bounding share.
#include "core/database.h"
#include "geom/geometry.h"
#include "geom/tessellate.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zelvar;

// Keeps the segment "/t" open around each test so that inserted geometry has a place to go. It is
// opened after the base set-up and closed before the base tear-down.
class Tessellate : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ZC_Open_Segment("/t");
  }
  void TearDown() override {
    ZC_Close_Segment();
    GraphicsTest::TearDown();
  }
  // Looks the key up in the database and tessellates what it finds. A key that resolves to nothing
  // fails the expectation and yields an empty result, so the test goes on without following a null
  // pointer.
  static Tessellation of(ZC_KEY key) {
    Tessellation t;
    Item* item = Database::get().resolve(static_cast<Key>(key));
    EXPECT_TRUE(item && item->isGeometry());
    if (item) tessellate(static_cast<Geometry&>(*item), t);
    return t;
  }
  // Sums half the cross product of two sides of each triangle, using x and y only. Triangles are
  // stored as three point indices and points as three floats. The triangle (0,0), (1,0), (0,1)
  // gives +0.5 and its reverse -0.5, so a triangle wound the wrong way lowers the total.
  static double area(const Tessellation& t) {
    double a = 0;
    for (size_t k = 0; k < t.triangles.size(); k += 3) {
      const float* p = &t.points[3 * t.triangles[k]];
      const float* q = &t.points[3 * t.triangles[k + 1]];
      const float* r = &t.points[3 * t.triangles[k + 2]];
      double ux = q[0] - p[0], uy = q[1] - p[1], vx = r[0] - p[0], vy = r[1] - p[1];
      a += 0.5 * (ux * vy - uy * vx);  // signed: counter-clockwise is positive
    }
    return a;
  }
};

TEST_F(Tessellate, FacesWithHolesAndConcaveOutlinesKeepTheirAreaAndWinding) {
  // A 4 × 4 square with a 1 × 1 hole, and an L-shaped concave face.
  const float pts[] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 1, 1, 0, 2, 1, 0, 2, 2, 0, 1, 2, 0,
                       10, 0, 0, 13, 0, 0, 13, 1, 0, 11, 1, 0, 11, 3, 0, 10, 3, 0};
  // Each face is a count followed by that many point indices, and a negative count marks a hole in
  // the face before it. The lengths 5 + 5 + 7 make the 17 passed below. The hole is listed
  // clockwise, against its outline.
  const int faces[] = {4, 0, 1, 2, 3, -4, 4, 7, 6, 5, 6, 8, 9, 10, 11, 12, 13};
  Tessellation t = of(ZC_Insert_Shell(14, pts, 17, faces));
  // The square keeps 16 - 1 = 15, and the L is a 3 x 1 bar plus a 1 x 2 one, 5.
  EXPECT_NEAR(area(t), 15 + 5, 1e-4);
  int face0 = 0, face1 = 0;
  // The hole takes no face number of its own, so the L is face 1.
  for (int f : t.triangleFaces) (f == 0 ? face0 : face1)++;
  EXPECT_GE(face0, 8);  // a square with a hole needs at least 8 triangles
  // A simple outline of six corners splits into 6 - 2 = 4 triangles.
  EXPECT_EQ(face1, 4);
  // Edges are pairs of point indices: four for the outline, four for the hole and six for the L.
  EXPECT_EQ(t.edges.size(), 2u * (4 + 4 + 6));
  ASSERT_EQ(t.normals.size(), t.points.size());
  EXPECT_FLOAT_EQ(t.normals[2], 1.f);
}

TEST_F(Tessellate, HiddenEdgesFacesAndInkTailsAreLeftOut) {
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const int faces[] = {3, 0, 1, 2, 3, 0, 2, 3};
  ZC_KEY key = ZC_Insert_Shell(4, pts, 8, faces);
  const int a[] = {0}, b[] = {2}, face[] = {1};
  ZC_MSet_Specific_Edge_Vis(key, 1, a, b, "\0");
  ZC_MSet_Specific_Face_Vis(key, 1, face, "\0");
  Tessellation t = of(key);
  // Two triangles share the diagonal 0-2, which makes five edges, less the hidden one. Hiding face
  // 1 removes its triangle but not its edges 2-3 and 3-0.
  EXPECT_EQ(t.edges.size(), 2u * 4);  // the diagonal is hidden
  EXPECT_EQ(t.triangleCount(), 1);

  for (int i = 0; i < 6; ++i) ZC_Insert_Ink(float(i), 0, 0);
  // The seventh point of the same ink line; rolling back four leaves the three expected below.
  ZC_KEY ink = ZC_Insert_Ink(6, 0, 0);
  ZC_Rollback_Ink(4);
  Tessellation line = of(ink);
  ASSERT_FALSE(line.polylines.empty());
  EXPECT_EQ(line.polylines[0], 3);
}

TEST_F(Tessellate, ShellEdgesComeOnceEachInPointOrderWhateverTheFacesRepeat) {
  // Faces repeated (more sides than twice the edges) and an open fan (fewer), one edge hidden.
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 2, 0};
  // The expected edges are index pairs, smaller index first, in ascending order. The repeated case
  // has 9 sides for 3 edges, more than twice as many; the open one has 13 sides for 7 edges, fewer
  // than twice.
  struct Case {
    const char* name;
    std::vector<int> faces;
    bool hide34;
    std::vector<int> edges;
  } cases[] = {
      {"repeated", {3, 0, 1, 2, 3, 0, 1, 2, 3, 2, 1, 0}, false, {0, 1, 0, 2, 1, 2}},
      {"open", {3, 2, 1, 0, 3, 0, 1, 2, 3, 1, 3, 2, 4, 3, 4, 0, 2}, false,
       {0, 1, 0, 2, 0, 4, 1, 2, 1, 3, 2, 3, 3, 4}},
      {"open, one hidden", {3, 2, 1, 0, 3, 0, 1, 2, 3, 1, 3, 2, 4, 3, 4, 0, 2}, true,
       {0, 1, 0, 2, 0, 4, 1, 2, 1, 3, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZC_KEY key = ZC_Insert_Shell(5, pts, static_cast<int>(c.faces.size()), c.faces.data());
    if (c.hide34) {
      const int a[] = {3}, b[] = {4};
      ZC_MSet_Specific_Edge_Vis(key, 1, a, b, "\0");
    }
    const Tessellation t = of(key);
    EXPECT_EQ(t.edges, c.edges);
  }
}

TEST_F(Tessellate, AnalyticKindsLieOnTheirShapes) {
  // The three points lie on a circle of radius 2 about the origin, in counter-clockwise order, so
  // the signed areas come out positive. The full circle covers 4 pi and the wedge, half of it, 2
  // pi; the tolerance leaves room for straight facets.
  const float p0[] = {2, 0, 0}, p1[] = {0, 2, 0}, p2[] = {-2, 0, 0}, c[] = {0, 0, 0}, up[] = {0, 0, 1};
  Tessellation circle = of(ZC_Insert_Circle(p0, p1, p2));
  EXPECT_NEAR(area(circle), 4 * 3.14159265, 0.05);
  Tessellation byRadius = of(ZC_Insert_Circle_By_Radius(c, 2, up));
  EXPECT_NEAR(area(byRadius), 4 * 3.14159265, 0.05);
  Tessellation wedge = of(ZC_Insert_Circular_Wedge(p0, p1, p2));
  EXPECT_NEAR(area(wedge), 2 * 3.14159265, 0.05);

  const float major[] = {3, 0, 0}, minor[] = {0, 1, 0};
  Tessellation ellipse = of(ZC_Insert_Ellipse(c, major, minor));
  EXPECT_NEAR(area(ellipse), 3 * 3.14159265, 0.05);

  // A clamped quadratic curve ends on its end control points.
  const float ctrl[] = {0, 0, 0, 1, 2, 0, 2, 0, 0};
  Tessellation curve = of(ZC_Insert_NURBS_Curve(2, 3, ctrl, nullptr, nullptr, 0, 1));
  ASSERT_GE(curve.pointCount(), 3);
  EXPECT_NEAR(curve.points[0], 0, 1e-6);
  // Points are packed as x, y, z, so this is the x of the last one, which must meet the control
  // point at x = 2.
  EXPECT_NEAR(curve.points[3 * (curve.pointCount() - 1)], 2, 1e-6);

  // A quadratic by linear patch over the rectangle 2 x 1, its middle column halfway: the surface is
  // the rectangle itself, sampled on a grid that reaches every corner.
  const float patch[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0};
  Tessellation surface = of(ZC_Insert_NURBS_Surface(2, 1, 3, 2, patch, nullptr, nullptr, nullptr));
  EXPECT_NEAR(area(surface), 2, 1e-5);
  // A grid of kSurfaceGrid cells per side has one more point than cells each way. Points are
  // stored row by row, with x running fastest.
  const int side = kSurfaceGrid + 1;
  ASSERT_EQ(surface.pointCount(), side * side);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const float* q = &surface.points[3 * (j * side + i)];
      EXPECT_NEAR(q[0], 2.0 * i / (side - 1), 1e-5);
      EXPECT_NEAR(q[1], 1.0 * j / (side - 1), 1e-5);
    }
  // Made without its normals (a pick's or a box's), it gains the same ones when a draw asks.
  Tessellation bare;
  // Calls tessellate directly because of() has no way to pass the flags that leave the normals
  // out.
  tessellate(static_cast<Geometry&>(*Database::get().resolve(static_cast<Key>(ZC_Insert_NURBS_Surface(
                 2, 1, 3, 2, patch, nullptr, nullptr, nullptr)))),
             bare, kTessEdges | kTessMarkers);
  EXPECT_TRUE(bare.normals.empty());
  completeTessellation(bare, kTessAll);
  ASSERT_EQ(bare.normals.size(), surface.normals.size());
  // Compared exactly, without a tolerance: normals added later must equal those made at once.
  EXPECT_TRUE(std::equal(bare.normals.begin(), bare.normals.end(), surface.normals.begin()));

  const float e1[] = {0, 0, 0}, e2[] = {0, 0, 4};
  Tessellation cyl = of(ZC_Insert_Cylinder(e1, e2, 1, "both"));
  for (int i = 0; i < cyl.pointCount(); ++i) {
    const float* p = &cyl.points[3 * i];
    EXPECT_LE(std::hypot(p[0], p[1]), 1 + 1e-5);
    EXPECT_GE(p[2], -1e-6);
    EXPECT_LE(p[2], 4 + 1e-6);
  }
  // Two triangles for each side facet would give just 2 * kCylinderSides, so a larger count shows
  // that the caps are there.
  EXPECT_GT(cyl.triangleCount(), 2 * kCylinderSides);  // sides and caps

  const float o[] = {0, 0, 0}, r1[] = {1, 0, 0}, r2[] = {0, 1, 0};
  Tessellation grid = of(ZC_Insert_Grid("quadrilateral", o, r1, r2, 3, 2));
  EXPECT_NEAR(area(grid), 6, 1e-5);

  const float mesh[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0};
  Tessellation m = of(ZC_Insert_Mesh(2, 3, mesh));
  std::vector<int> cellFaces;
  for (int k = 0; k < m.triangleCount(); ++k) cellFaces.push_back(m.faceOf(size_t(k)));
  // Two rows of three points make two cells, and each of their four triangles counts as a face of
  // its own.
  EXPECT_EQ(cellFaces, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_NEAR(area(m), 2, 1e-6);
}

// Triangles keep their faces whichever form the face index takes: a shell of triangles alone, with a
// hidden face, and with a quad among them.
TEST_F(Tessellate, TrianglesOfTriangleShellsKnowTheirFaces) {
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0};
  const int tris[] = {3, 0, 1, 2, 3, 0, 2, 3, 3, 1, 4, 5};
  const int mixed[] = {3, 0, 1, 2, 4, 1, 4, 5, 2, 3, 0, 2, 3};
  // A hide of -1 leaves every face visible. With face 1 hidden, the second triangle belongs to
  // face 2, so a triangle's index cannot stand in for its face. In the mixed shell the quad yields
  // two triangles, both of face 1.
  const struct {
    const int* faces;
    int length, hide;
    std::vector<int> expected;  // face per triangle
  } cases[] = {
      {tris, 12, -1, {0, 1, 2}},
      {tris, 12, 1, {0, 2}},
      {mixed, 13, -1, {0, 1, 1, 2}},
  };
  for (const auto& c : cases) {
    const ZC_KEY key = ZC_Insert_Shell(6, pts, c.length, c.faces);
    const char off = 0;
    if (c.hide >= 0) ZC_MSet_Specific_Face_Vis(key, 1, &c.hide, &off);
    const Tessellation t = of(key);
    std::vector<int> got;
    for (int k = 0; k < t.triangleCount(); ++k) got.push_back(t.faceOf(size_t(k)));
    EXPECT_EQ(got, c.expected) << c.length << " " << c.hide;
  }
}

// What a grid may cost is bounded before anything is made: a count of 0 still draws one cell.
TEST_F(Tessellate, GridsBeyondTheCellLimitAreRefusedWithAMessage) {
  const float o[] = {0, 0, 0}, r1[] = {1, 0, 0}, r2[] = {0, 1, 0};
  struct Case {
    int c1, c2;
    bool made;
  };
  // The limit applies to the product, with a 0 counted as 1: 512 x 512 = 262144 just passes and
  // 513 x 512 = 262656 does not. The product of 100000 x 100000 does not fit in 32 bits and must
  // still be refused, as must a negative count.
  for (const Case c : {Case{0, 3, true}, Case{512, 512, true}, Case{513, 512, false}, Case{0, 262144, true},
                       Case{0, 262145, false}, Case{100000, 100000, false}, Case{-1, 2, false}}) {
    SCOPED_TRACE(testing::Message() << c.c1 << " x " << c.c2);
    zvtest::RecordingErrorHandler errors;
    const ZC_KEY key = ZC_Insert_Grid("quadrilateral", o, r1, r2, c.c1, c.c2);
    EXPECT_EQ(c.made, key != -1);
    // The handler is new for each case, so a refusal must report exactly one error of severity 2
    // and a success none.
    ASSERT_EQ(c.made ? 0u : 1u, errors.count(2));
    if (!c.made) continue;
    // Only the small grid is tessellated: 0 x 3 draws as 1 x 3 cells, two triangles each, 6 in
    // all.
    if (c.c2 < 10) {
      EXPECT_EQ(2 * std::max(c.c1, 1) * c.c2, of(key).triangleCount());
    }
    ZC_Delete_By_Key(key);
  }
  zvtest::RecordingErrorHandler errors;
  ZC_Insert_Grid("quadrilateral", o, r1, r2, 4096, 4096);
  ASSERT_EQ(1u, errors.size());
  EXPECT_NE(std::string::npos, errors.errors()[0].messages.at(0).find("beyond the limit"));
}

}  // namespace
