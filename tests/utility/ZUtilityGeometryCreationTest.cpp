/*
 * Checks the points, arcs and solids made by ZUtilityGeometryCreation by reading them back from
 * the scene. The fixture keeps the segment "/scene" open throughout a test, so whatever a builder
 * inserts lands there or in a segment below it. Shells are copied into plain vectors and split
 * into faces, which lets tests compare vertex counts, corner order and shared indices; textured
 * solids are drawn and judged by where their colours appear. Input that cannot give a shape is
 * expected to return -1.
 */
#include "utility/ZUtilityGeometryCreation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/ScenePicture.h"
#include "utility/ZShellObject.h"
#include "zelvar/zc.h"

namespace {

// A copy of a shell's data. The face list is a series of runs, each a corner count followed by
// that many point indices; a negative count marks a hole in the preceding face.
struct Shell {
  std::vector<ZPoint> points;
  std::vector<int> faces;
  // Faces as vectors of corners (holes included as their own runs).
  std::vector<std::vector<int>> runs() const {
    std::vector<std::vector<int>> out;
    for (size_t at = 0; at < faces.size();) {
      // The sign only tells a hole from a face, so the length is its absolute value. In {4, 0, 3,
      // 2, 1, 4, ...} the first run takes entries 1 to 4 and the next count is read at entry 5.
      const int n = std::abs(faces[at]);
      out.emplace_back(faces.begin() + long(at) + 1, faces.begin() + long(at) + 1 + n);
      at += size_t(n) + 1;
    }
    return out;
  }
};

Shell readShell(long key) {
  Shell s;
  int count = 0, length = 0;
  // The sizes must be known first, because the second call fills buffers that the caller has
  // already sized.
  ZC_Show_Shell_Size(key, &count, &length);
  s.points.resize(size_t(count));
  s.faces.resize(size_t(length));
  // With no points there is no element 0 to take the address of, so a null pointer is passed
  // instead.
  ZC_Show_Shell(key, &count, count ? &s.points[0].x : nullptr, &length, s.faces.data());
  return s;
}

// The result stays -1 if the call does not set an owner.
long ownerOf(long key) {
  long owner = -1;
  ZC_Show_Owner_By_Key(key, &owner);
  return owner;
}

std::string heuristicOf(long segment, const char* name) {
  char value[256] = "";
  ZC_Open_Segment_By_Key(segment);
  ZC_Show_One_Heuristic(name, value);
  ZC_Close_Segment();
  return value;
}

void expectNear(const ZPoint& a, const ZPoint& b, float tolerance = 1e-6f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// A named constant because the sweeps take their radii by pointer; its address serves as a list of
// one radius.
const float kOne = 1;

// Opens "/scene" after the base set-up and closes it before the base tear-down, so the open and
// close calls stay nested. A test that opens further segments has to close them itself.
class GeometryCreation : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    scene = ZC_Open_Segment("/scene");
  }
  void TearDown() override {
    ZC_Close_Segment();
    GraphicsTest::TearDown();
  }
  // Searches every level below "/scene", since some solids sit in a segment of their own.
  int shellCount() { return int(contents("/scene/...", "shells").size()); }
  long scene = -1;
};

}  // namespace

// Four points lie a quarter turn apart, beginning on the plane's first axis. Plane 0 turns from x
// to y and plane 2 from y to z; in plane 1 the second axis is z, so radius 2 about (1, 2, 3) puts
// point 1 at (1, 2, 5).
TEST_F(GeometryCreation, PointsOnCircleFollowPlaneOrder) {
  ZPoint p[4];
  ASSERT_TRUE(ZUtilityGeometryCreation::GeneratePointsOnCircle(p, ZPoint(), 1, 0, 4, false));
  expectNear(p[0], ZPoint(1, 0, 0));
  expectNear(p[1], ZPoint(0, 1, 0));
  expectNear(p[2], ZPoint(-1, 0, 0));
  expectNear(p[3], ZPoint(0, -1, 0));
  ASSERT_TRUE(ZUtilityGeometryCreation::GeneratePointsOnCircle(p, ZPoint(1, 2, 3), 2, 1, 4, false));
  expectNear(p[1], ZPoint(1, 2, 5));
  ASSERT_TRUE(ZUtilityGeometryCreation::GeneratePointsOnCircle(p, ZPoint(1, 2, 3), 2, 2, 4, false));
  expectNear(p[0], ZPoint(1, 4, 3));
  expectNear(p[1], ZPoint(1, 2, 5));

  // A count of zero or a plane outside 0 to 2 must fail without writing, which the value 7
  // reveals.
  ZPoint untouched[2] = {ZPoint(7, 7, 7), ZPoint(7, 7, 7)};
  EXPECT_FALSE(ZUtilityGeometryCreation::GeneratePointsOnCircle(untouched, ZPoint(), 1, 0, 0, false));
  EXPECT_FALSE(ZUtilityGeometryCreation::GeneratePointsOnCircle(untouched, ZPoint(), 1, 3, 2, false));
  EXPECT_FALSE(ZUtilityGeometryCreation::GeneratePointOnCircle(untouched[0], ZPoint(), 1, -1, 0, false));
  expectNear(untouched[0], ZPoint(7, 7, 7));
}

// The end angle is raised by whole turns until it passes the start. This cannot be done by adding
// one turn at a time: from a start of 1e30 a single turn is far below the spacing of float values,
// so the sum would stop growing and never arrive.
TEST_F(GeometryCreation, ArcsAddWholeTurnsAtOnce) {
  ZPoint p[2];
  ZPoint expected;
  // From 3 to 1: the end gains one turn.
  ASSERT_TRUE(ZUtilityGeometryCreation::GeneratePointsOnCircularArc(p, ZPoint(), 1, 0, 2, false, 3, 1));
  // The end 1 lies before the start 3, so the arc runs to 1 + 6.283 = 7.283, and with two points
  // the second one sits exactly there.
  ZUtilityGeometryCreation::GeneratePointOnCircle(expected, ZPoint(), 1, 0, float(1 + 6.2831854820251465), false);
  expectNear(p[1], expected, 1e-5f);
  expectNear(p[0], ZPoint(std::cos(3.f), std::sin(3.f), 0), 1e-6f);
  // An end equal to the start covers a full turn; one point is the start only.
  ASSERT_TRUE(ZUtilityGeometryCreation::GeneratePointsOnCircularArc(p, ZPoint(), 1, 0, 2, false, 0.5f, 0.5f));
  // The range is 0.5 to 0.5 + 6.283, so the last point falls back onto the first, within rounding.
  expectNear(p[1], p[0], 1e-5f);
  ZPoint one;
  ASSERT_TRUE(ZUtilityGeometryCreation::GeneratePointsOnCircularArc(&one, ZPoint(), 1, 0, 1, false, 0.25f, 2));
  expectNear(one, ZPoint(std::cos(0.25f), std::sin(0.25f), 0));
  // A huge start returns at once; non-finite angles make nothing.
  EXPECT_TRUE(ZUtilityGeometryCreation::GeneratePointsOnCircularArc(p, ZPoint(), 1, 0, 2, false, 1e30f, 0));
  EXPECT_FALSE(ZUtilityGeometryCreation::GeneratePointsOnCircularArc(p, ZPoint(), 1, 0, 2, false, kNaN, 0));
  EXPECT_FALSE(ZUtilityGeometryCreation::GeneratePointsOnCircularArc(p, ZPoint(), 1, 0, 2, false, 0, kInf));
  EXPECT_FALSE(ZUtilityGeometryCreation::GeneratePointsOnCircularArc(p, ZPoint(), 1, 5, 2, false, 0, 1));
}

// With the last argument true, the computed point is taken as a viewpoint position and converted
// to world coordinates. The test repeats that conversion on the raw point and compares, so it
// needs a camera set beforehand.
TEST_F(GeometryCreation, ConvertedCirclePointsAreWorldPoints) {
  ZC_Set_Camera_By_Volume("orthographic", -1, 1, -1, 1);
  ZC_Set_Camera_Position(0, 0, 5);
  ZC_Set_Camera_Target(0, 0, 0);
  ZC_Set_Camera_Up_Vector(0, 1, 0);
  ZPoint raw, converted, expected;
  ZUtilityGeometryCreation::GeneratePointOnCircle(raw, ZPoint(), 1, 0, 0, false);
  ZUtilityGeometryCreation::GeneratePointOnCircle(converted, ZPoint(), 1, 0, 0, true);
  ZC_Compute_Coordinates(".", "viewpoint", &raw.x, "world", &expected.x);
  expectNear(converted, expected);
}

TEST_F(GeometryCreation, CircleThroughThreePoints) {
  ZPoint a(1, 0, 0), b(0, 1, 0), c(-1, 0, 0);
  const long key = ZUtilityGeometryCreation::CreateWireframeCircleWithEllipse(a, b, c);
  ASSERT_NE(key, -1);
  ZPoint centre, major, minor;
  float start = -1, end = -1;
  ZC_Show_Elliptical_Arc(key, &centre.x, &major.x, &minor.x, &start, &end);
  expectNear(centre, ZPoint(0, 0, 0));
  expectNear(major, a);
  // The direction of the quarter turn is left open: only the minor point's distance from the
  // centre and its right angle to the major point are fixed.
  EXPECT_NEAR(std::hypot(minor.x, minor.y), 1.f, 1e-6f);  // on the circle, a quarter turn on
  EXPECT_NEAR(minor.x * major.x + minor.y * major.y, 0.f, 1e-6f);
  // A range from 0 to 1 covers the whole ellipse, so the curve is a closed circle and not an arc
  // ending at the third point.
  EXPECT_EQ(start, 0.f);
  EXPECT_EQ(end, 1.f);

  // The point d is in line with a and e, so no circle passes through the three; two equal points
  // or a NaN leave the circle undefined as well.
  ZPoint d(2, 0, 0), e(3, 0, 0), nan(kNaN, 0, 0);
  EXPECT_EQ(ZUtilityGeometryCreation::CreateWireframeCircleWithEllipse(a, d, e), -1);
  EXPECT_EQ(ZUtilityGeometryCreation::CreateWireframeCircleWithEllipse(a, a, b), -1);
  EXPECT_EQ(ZUtilityGeometryCreation::CreateWireframeCircleWithEllipse(a, b, nan), -1);
  // One arc in total shows that the three failing calls inserted nothing.
  EXPECT_EQ(int(contents("/scene", "elliptical arcs").size()), 1);
}

TEST_F(GeometryCreation, SphereLayoutAndPlacement) {
  struct Case {
    // The ring count is half the number of sides, rounded down: 20 and 21 sides both give 10
    // rings, and 2 sides give a single ring.
    int sides, rings;
  } cases[] = {{20, 10}, {21, 10}, {2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sides);
    const ZPoint axis(0, 0, 2), reference(0, 1, 0), centre(1, 2, 3);
    const long key = ZUtilityGeometryCreation::CreateSphere(centre, 2, c.sides, axis, reference);
    ASSERT_NE(key, -1);
    const Shell s = readShell(key);
    const int n = c.sides, m = c.rings;
    ASSERT_EQ(int(s.points.size()), n * m);
    // Each of the m - 1 bands has n quads of five entries, and each cap has n + 1 entries. For 20
    // sides and 10 rings that is 20 * 9 * 5 + 2 * 21 = 942 entries.
    EXPECT_EQ(int(s.faces.size()), n * (5 * (m - 1) + 2) + 2);
    const auto runs = s.runs();
    // The same sphere has 20 * 9 = 180 quads and 2 caps, so 182 runs, with the caps last.
    ASSERT_EQ(int(runs.size()), n * (m - 1) + 2);
    EXPECT_EQ(int(runs[runs.size() - 2].size()), n);
    EXPECT_EQ(runs[runs.size() - 2][0], n - 1);  // the bottom cap runs backwards
    EXPECT_EQ(runs.back()[0], (m - 1) * n);
    // Built about the origin: ring 0 lowest, every point on the sphere.
    for (const ZPoint& p : s.points) EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 2.f, 1e-5f);
    // With a single ring there is no point n to compare with; reading it would run past the list.
    if (m > 1) {
      EXPECT_LT(s.points[0].y, s.points[size_t(n)].y);
    }

    // The shell goes into its own segment because the placement is a matrix on that segment,
    // leaving the points centred on the origin.
    const long owner = ownerOf(key);
    EXPECT_NE(owner, scene);
    float matrix[16];
    ZC_Show_Modelling_Matrix_By_Key(owner, matrix);
    // The rows are the given axis, the reference, their cross product and the centre. The axis is
    // not normalised: (0, 0, 2) x (0, 1, 0) = (-2, 0, 0), so its length 2 also appears in the
    // third row.
    const float expected[16] = {0, 0, 2, 0, 0, 1, 0, 0, -2, 0, 0, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], expected[i]) << i;
    EXPECT_EQ(heuristicOf(owner, "polygon handedness"), "right");

    std::vector<float> parameters(size_t(2 * n * m));
    int width = 0;
    ZC_MShow_Vertex_Parameters(key, 0, n * m, &width, parameters.data());
    EXPECT_EQ(width, 2);
    // Vertex 1 of the top ring is looked up, with two values per vertex. The first value is ring
    // over rings, 9/10 for 20 sides, and the second is side over sides, 1/20.
    EXPECT_FLOAT_EQ(parameters[size_t(2 * (n * (m - 1) + 1))], float(m - 1) / float(m));
    EXPECT_FLOAT_EQ(parameters[size_t(2 * (n * (m - 1) + 1) + 1)], 1.f / float(n));
  }
}

// Unlike the sphere given by axes, this overload writes the centre into the points themselves, so
// their distance is measured from x = 5 without using any matrix.
TEST_F(GeometryCreation, NamedSphereIsPlacedByItsPoints) {
  const long key = ZUtilityGeometryCreation::CreateSphere("ball", ZPoint(5, 0, 0), 1, 8);
  ASSERT_NE(key, -1);
  EXPECT_EQ(pathOf(ownerOf(key)), "/scene/ball");
  EXPECT_EQ(heuristicOf(ownerOf(key), "polygon handedness"), "right");
  for (const ZPoint& p : readShell(key).points) EXPECT_NEAR(std::hypot(p.x - 5, std::hypot(p.y, p.z)), 1.f, 1e-5f);
}

TEST_F(GeometryCreation, ConeRingsAndBase) {
  const long key = ZUtilityGeometryCreation::CreateCone(ZPoint(), 1, 2, 20, ZPoint(1, 0, 0), ZPoint(0, 1, 0));
  ASSERT_NE(key, -1);
  const Shell s = readShell(key);
  // Five wall rings and a separate base ring, each of 20 points, make 120.
  ASSERT_EQ(s.points.size(), 120u);
  // Each ring halves the distance left to the tip, and the last one is the tip itself. With height
  // 2 the rings lie at y = 0, 1, 1.5, 1.75 and 2, their radius shrinking from 1 to 0 by the same
  // fractions.
  const float fractions[5] = {0, 0.5f, 0.75f, 0.875f, 1};
  for (int j = 0; j < 5; ++j) {
    EXPECT_FLOAT_EQ(s.points[size_t(20 * j)].y, 2 * fractions[j]) << j;
    EXPECT_NEAR(s.points[size_t(20 * j)].x, 1 - fractions[j], 1e-6f) << j;
  }
  // Point 100 opens the base ring, which repeats the positions of wall ring 0.
  expectNear(s.points[100], ZPoint(1, 0, 0));
  // Four bands of 20 quads take 400 entries and the base takes 21, so 421 in all.
  EXPECT_EQ(int(s.faces.size()), 20 * (5 * 4 + 1) + 1);
  EXPECT_EQ(heuristicOf(ownerOf(key), "polygon handedness"), "right");

  // Three sides are built as four, in two rings.
  const Shell small =
      readShell(ZUtilityGeometryCreation::CreateCone(ZPoint(), 1, 1, 3, ZPoint(1, 0, 0), ZPoint(0, 1, 0)));
  // Two wall rings and the base with four points each give 12; four quads and the base give five
  // faces.
  EXPECT_EQ(small.points.size(), 12u);
  EXPECT_EQ(small.runs().size(), 5u);
}

// A negative height mirrors the solid, which would turn its faces inside out unless the corner
// order is reversed too. Cones and cylinders are built with both signs and compared face by face,
// with and without texture.
TEST_F(GeometryCreation, NegativeHeightReversesEveryFace) {
  const ZPoint axis(1, 0, 0), reference(0, 1, 0);
  using Make = long (*)(ZPoint, float, float, int, ZPoint, ZPoint, bool);
  // The function pointer type also picks the overload that takes an axis and a reference point.
  const Make makers[] = {&ZUtilityGeometryCreation::CreateCone, &ZUtilityGeometryCreation::CreateCylinder};
  for (Make make : makers)
    for (bool textured : {false, true}) {
      const Shell up = readShell(make(ZPoint(), 1, 2, 8, axis, reference, textured));
      const Shell down = readShell(make(ZPoint(), 1, -2, 8, axis, reference, textured));
      const auto upRuns = up.runs(), downRuns = down.runs();
      ASSERT_EQ(upRuns.size(), downRuns.size());
      for (size_t f = 0; f < upRuns.size(); ++f) {
        // Same corners in reverse cyclic order: a reversed face read backwards is a rotation of the other.
        std::vector<int> reversed(downRuns[f].rbegin(), downRuns[f].rend());
        // Writing the list twice puts every rotation of it in one straight stretch. For {2, 1, 0}
        // the doubled list is {2, 1, 0, 2, 1, 0}, and the rotation {1, 0, 2} is found at offset 1.
        std::vector<int> doubled = reversed;
        doubled.insert(doubled.end(), reversed.begin(), reversed.end());
        bool rotation = false;
        for (size_t k = 0; k < reversed.size() && !rotation; ++k)
          rotation = std::equal(upRuns[f].begin(), upRuns[f].end(), doubled.begin() + long(k));
        EXPECT_TRUE(rotation) << "face " << f;
      }
    }
}

TEST_F(GeometryCreation, CylinderHasOwnCapVertices) {
  const long key =
      ZUtilityGeometryCreation::CreateCylinder(ZPoint(0, 1, 0), 1, 3, 6, ZPoint(1, 0, 0), ZPoint(0, 1, 0));
  const Shell s = readShell(key);
  // Four rings of six: points 0 to 5 and 6 to 11 carry the wall, 12 to 17 the bottom cap and 18 to
  // 23 the top cap. A vertex holds one normal, so separate cap points let the rim stay sharp.
  ASSERT_EQ(s.points.size(), 24u);
  // Six quads take 30 entries and two caps of seven take 14, together 44.
  EXPECT_EQ(s.faces.size(), size_t(7 * 6 + 2));
  const auto runs = s.runs();
  // The bottom cap runs backwards and the top cap forwards, so that each faces away from the
  // solid.
  EXPECT_EQ(runs[6], (std::vector<int>{17, 16, 15, 14, 13, 12}));
  EXPECT_EQ(runs[7], (std::vector<int>{18, 19, 20, 21, 22, 23}));
  expectNear(s.points[18], s.points[6]);
  // The height is 3 and not 4 although the centre is at y = 1: the points are local, and the
  // centre is applied by the owner's matrix.
  EXPECT_FLOAT_EQ(s.points[6].y, 3);
}

TEST_F(GeometryCreation, CuboidFacesInOrder) {
  // The larger corner is passed first; the points must come out as if the corners were in
  // ascending order.
  const ZPoint p(1, 1, 1), q(0, 0, 0);
  const long key = ZUtilityGeometryCreation::CreateCuboid(&p, &q);
  ASSERT_NE(key, -1);
  // A cuboid needs no placement, so its shell goes straight into the open segment, which also
  // receives the handedness.
  EXPECT_EQ(ownerOf(key), scene);
  EXPECT_EQ(heuristicOf(scene, "polygon handedness"), "right");
  const Shell s = readShell(key);
  // Every face has four corners of its own, 6 * 4 = 24 points, and its run has five entries, 6 * 5
  // = 30.
  ASSERT_EQ(s.points.size(), 24u);
  expectNear(s.points[0], ZPoint(0, 0, 0));
  expectNear(s.points[1], ZPoint(0, 1, 0));
  expectNear(s.points[2], ZPoint(1, 1, 0));
  expectNear(s.points[3], ZPoint(1, 0, 0));
  EXPECT_EQ(s.faces.size(), 30u);
  EXPECT_EQ(s.runs()[5], (std::vector<int>{20, 21, 22, 23}));
  // Each face is planar on one side of the box.
  for (const auto& face : s.runs()) {
    const ZPoint& a = s.points[size_t(face[0])];
    // Counts the axes on which all corners of a face agree. A proper side of the box agrees on
    // exactly one; two would mean it had shrunk to a line, three to a point.
    int shared = 0;
    for (int axis = 0; axis < 3; ++axis) {
      bool same = true;
      // Indexing from x relies on x, y and z lying next to each other as floats.
      for (int k : face) same = same && (&s.points[size_t(k)].x)[axis] == (&a.x)[axis];
      shared += same;
    }
    EXPECT_EQ(shared, 1);
  }
}

// The scene's faces take an image of width x 1 or 2 x 2 texels, given top row first.
void textureScene(int width, int height, const std::vector<unsigned char>& rgba) {
  // The counter gives each call a new picture name, so a later image cannot be confused with one
  // defined earlier in the same run.
  static int made = 0;
  const std::string name = "picture" + std::to_string(++made);
  // The image is stored outside "/scene", so emptying the scene between cases does not remove it.
  // Closing this segment makes "/scene" the open one again, which the colour setting below depends
  // on.
  ZC_Open_Segment("/textures");
  ZC_Insert_Image(0, 0, 0, ("rgba, name = " + name).c_str(), width, height, rgba.data());
  ZC_Close_Segment();
  // Without interpolation the texels keep their pure colours, and the pictures can be judged by
  // counting pixels of each.
  ZC_Define_Texture(name.c_str(), ("tiling = clamp, no interpolation filter, source = " + name).c_str());
  ZC_Set_Color(("faces = " + name).c_str());
}
// The same sixteen bytes serve two shapes: four texels in one row, or a 2 x 2 image whose upper
// row is the first two texels and whose lower row is the last two.
const std::vector<unsigned char> kFourInARow = {255, 0, 0,   255, 0,   255, 0,   255,
                                                0,   0, 255, 255, 255, 255, 255, 255};

// Red and green above blue and white, every colour showing.
void expectUpright(const zvtest::ScenePicture& p) {
  // Each colour's average place in the picture is compared. Picture y grows downwards, so the
  // upper texels have the smaller y; the minimum count keeps a few stray pixels from passing as a
  // texel.
  const auto red = p.Red(), green = p.Green(), blue = p.Blue(), white = p.White();
  for (int count : {red.count, green.count, blue.count, white.count}) EXPECT_GT(count, 20);
  EXPECT_LT(red.x, green.x);
  EXPECT_LT(blue.x, white.x);
  EXPECT_LT(red.y, blue.y);
  EXPECT_LT(green.y, white.y);
}

// An eye position with the up direction that makes the image stand upright when seen from there.
struct View {
  const char* name;
  ZPoint eye, up;
};

TEST_F(GeometryCreation, TexturedCuboidShowsTheWholeImageUprightOnEachFace) {
  textureScene(2, 2, kFourInARow);
  const ZPoint p(1, 1, 1), q(-1, -1, -1);
  const long key = ZUtilityGeometryCreation::CreateCuboid(&p, &q, true);
  ASSERT_NE(key, -1);
  // Seen from outside: sides upright with +y up, the top with its top toward -z, the bottom toward +z.
  const View views[] = {
      {"front", ZPoint(0, 0, 5), ZPoint(0, 1, 0)}, {"back", ZPoint(0, 0, -5), ZPoint(0, 1, 0)},
      {"right", ZPoint(5, 0, 0), ZPoint(0, 1, 0)}, {"left", ZPoint(-5, 0, 0), ZPoint(0, 1, 0)},
      {"top", ZPoint(0, 5, 0), ZPoint(0, 0, -1)},  {"bottom", ZPoint(0, -5, 0), ZPoint(0, 0, 1)}};
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    expectUpright(zvtest::ScenePicture("/scene", 32, 1.5f, v.eye, v.up));
  }
  // Untextured, a cuboid carries no parameters.
  int width = -1;
  float unused[48];
  ZC_MShow_Vertex_Parameters(ZUtilityGeometryCreation::CreateCuboid(&p, &q), 0, 24, &width, unused);
  EXPECT_EQ(width, 0);
}

TEST_F(GeometryCreation, TexturedRoundSolidsWrapTheImageFromTheBackAndCutCirclesForTheirCaps) {
  const ZPoint x(1, 0, 0), y(0, 1, 0);
  // The flags say which flat caps to check: a sphere has none, a cone only its base, a cylinder
  // both. The lambdas capture nothing, so they convert to plain function pointers; the cone and
  // cylinder start at y = -1 to be centred in the picture.
  struct Case {
    const char* what;
    long (*make)(ZPoint x, ZPoint y);
    bool top, bottom;
  } cases[] = {
      {"sphere",
       [](ZPoint x, ZPoint y) { return ZUtilityGeometryCreation::CreateSphere(ZPoint(), 1, 20, x, y, true); },
       false, false},
      {"cone",
       [](ZPoint x, ZPoint y) {
         return ZUtilityGeometryCreation::CreateCone(ZPoint(0, -1, 0), 1, 2, 20, x, y, true);
       },
       false, true},
      {"cylinder",
       [](ZPoint x, ZPoint y) {
         return ZUtilityGeometryCreation::CreateCylinder(ZPoint(0, -1, 0), 1, 2, 20, x, y, true);
       },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous solid and the faces' colour, so that each picture shows one solid with
    // one image.
    ZC_Flush_Contents("/scene", "everything");
    // Four texels in a row: s runs counter-clockwise seen from above, from the seam at the back, so
    // the front shows the middle two left to right and the back the outer two, without the others
    // squeezed into a face across the seam.
    textureScene(4, 1, kFourInARow);
    ASSERT_NE(c.make(x, y), -1);
    const zvtest::ScenePicture front("/scene"), back("/scene", 32, 1.5f, ZPoint(0, 0, -5));
    EXPECT_GT(front.Green().count, 40);
    EXPECT_GT(front.Blue().count, 40);
    EXPECT_LT(front.Green().x, front.Blue().x);
    EXPECT_GT(back.White().count, 40);
    EXPECT_GT(back.Red().count, 40);
    EXPECT_LT(back.White().x, back.Red().x);
    // A few pixels of the middle texels may appear at the silhouette; more would mean the image is
    // squeezed backwards into the faces at the seam.
    EXPECT_LT(back.Green().count + back.Blue().count, 8);
    // The caps, each seen from its own side.
    ZC_Flush_Contents("/scene", "everything");
    textureScene(2, 2, kFourInARow);
    ASSERT_NE(c.make(x, y), -1);
    // The caps need the 2 x 2 image, because one row of texels could not show whether a cap is
    // upside down.
    if (c.top) {
      SCOPED_TRACE("top");
      expectUpright(zvtest::ScenePicture("/scene", 32, 1.5f, ZPoint(0, 5, 0), ZPoint(0, 0, -1)));
    }
    if (c.bottom) {
      SCOPED_TRACE("bottom");
      expectUpright(zvtest::ScenePicture("/scene", 32, 1.5f, ZPoint(0, -5, 0), ZPoint(0, 0, 1)));
    }
  }
}

TEST_F(GeometryCreation, BadSolidsInsertNothing) {
  const ZPoint o, x(1, 0, 0), y(0, 1, 0), bad(kNaN, 0, 0), far(kInf, 0, 0);
  // Every builder runs while this table is being filled, before the first check. The count below
  // therefore covers all the failed calls together. A count of 2000000000 sides needs lists longer
  // than an int can measure, so it has to be refused before any size is computed from it.
  struct Case {
    const char* what;
    long key;
  } cases[] = {
      {"sphere of one side", ZUtilityGeometryCreation::CreateSphere(o, 1, 1, x, y)},
      {"named sphere of no side", ZUtilityGeometryCreation::CreateSphere("s", o, 1, 0)},
      {"named sphere without name", ZUtilityGeometryCreation::CreateSphere(nullptr, o, 1, 8)},
      {"sphere of NaN radius", ZUtilityGeometryCreation::CreateSphere(o, kNaN, 8, x, y)},
      {"sphere at infinity", ZUtilityGeometryCreation::CreateSphere(far, 1, 8, x, y)},
      {"sphere of NaN axis", ZUtilityGeometryCreation::CreateSphere(o, 1, 8, bad, y)},
      {"huge sphere", ZUtilityGeometryCreation::CreateSphere(o, 1, 2000000000, x, y)},
      {"huge textured sphere", ZUtilityGeometryCreation::CreateSphere(o, 1, 2000000000, x, y, true)},
      {"cylinder of no side", ZUtilityGeometryCreation::CreateCylinder(o, 1, 1, 0, x, y)},
      {"cylinder of infinite height", ZUtilityGeometryCreation::CreateCylinder(o, 1, kInf, 8, x, y)},
      {"cone of NaN radius", ZUtilityGeometryCreation::CreateCone(o, kNaN, 1, 8, x, y)},
      {"cone of NaN reference", ZUtilityGeometryCreation::CreateCone(o, 1, 1, 8, x, bad)},
      {"huge cone", ZUtilityGeometryCreation::CreateCone(o, 1, 1, 2000000000, x, y)},
      {"huge textured cone", ZUtilityGeometryCreation::CreateCone(o, 1, 1, 2000000000, x, y, true)},
      {"huge textured cylinder", ZUtilityGeometryCreation::CreateCylinder(o, 1, 1, 2147483647, x, y, true)},
      {"cuboid at NaN", ZUtilityGeometryCreation::CreateCuboid(&o, &bad)},
      {"cuboid without corner", ZUtilityGeometryCreation::CreateCuboid(&o, nullptr)},
      {"sweep of huge steps", ZUtilityGeometryCreation::CreateShellFromRotationalSweep(1, &o, &kOne, 0, 1, 0, nullptr,
                                                                                        2000000000)},
      {"sweep of infinite angle", ZUtilityGeometryCreation::CreateShellFromRotationalSweep(1, &o, &kOne, 0, kInf, 0,
                                                                                            nullptr, 8)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.key, -1) << c.what;
  // A key of -1 alone would not show a shell left behind, so the scene is searched as well.
  EXPECT_EQ(shellCount(), 0);
  // A zero axis still gives finite geometry.
  const long flat = ZUtilityGeometryCreation::CreateCone(o, 1, 1, 8, o, y);
  // The axis here is the zero vector, so the test asks only for a key and a matrix free of NaN and
  // infinity, as a division by a zero length would produce.
  ASSERT_NE(flat, -1);
  float matrix[16];
  ZC_Show_Modelling_Matrix_By_Key(ownerOf(flat), matrix);
  for (float v : matrix) EXPECT_TRUE(std::isfinite(v));
}

namespace {

// Two unit squares sharing the edge x = 0 (points 0 and 1), the second turned up by `degrees`.
struct Hinge {
  // Both faces are wound the same way and cross their shared edge in opposite directions, so the
  // angle between their normals equals the bend: 0 degrees gives coplanar faces with equal
  // normals.
  explicit Hinge(float degrees) {
    const float a = degrees * 3.14159265f / 180;
    points = {0, 0, 0, 0, 1, 0, -1, 1, 0, -1, 0, 0, std::cos(a), 1, std::sin(a), std::cos(a), 0, std::sin(a)};
  }
  std::vector<float> points;
  std::vector<int> faces = {4, 0, 3, 2, 1, 4, 0, 1, 4, 5};
};

}  // namespace

TEST_F(GeometryCreation, AttributeShellSharesAgreeingCorners) {
  // Corners 0 and 5 sit on point 0; with equal normals they share a vertex, with different ones not.
  const Hinge h(0);
  // Each attribute has a value array and an index list laid out like the face list: a count, then
  // one index per corner. In the second list the first corner of the second face takes normal 1,
  // which points along y.
  const float normals[] = {0, 0, 1, 0, 1, 0};
  const int sameNormals[] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0};
  const int otherNormals[] = {4, 0, 0, 0, 0, 4, 1, 0, 0, 0};
  const long same = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
      h.points.data(), 10, h.faces.data(), normals, sameNormals, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      0, 0);
  const long other = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
      h.points.data(), 10, h.faces.data(), normals, otherNormals, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, 0, 0);
  const Shell a = readShell(same), b = readShell(other);
  // Eight corners on six points: both points of the edge are shared, giving 6 vertices. When the
  // normals on point 0 differ, that point is split in two, giving 7.
  EXPECT_EQ(a.points.size(), 6u);
  EXPECT_EQ(b.points.size(), 7u);
  EXPECT_EQ(a.runs()[1][0], a.runs()[0][0]);
  EXPECT_NE(b.runs()[1][0], b.runs()[0][0]);
  expectNear(b.points[size_t(b.runs()[1][0])], ZPoint(0, 0, 0));
  // Three floats per vertex are read back, so entry 3 * v + 1 is the y of the split vertex's
  // normal, showing that it kept normal 1.
  std::vector<float> stored(3 * b.points.size());
  ZC_MShow_Vertex_Normals(other, 0, int(b.points.size()), stored.data());
  const size_t v = size_t(b.runs()[1][0]);
  EXPECT_EQ(stored[3 * v + 1], 1.f);
}

TEST_F(GeometryCreation, AttributeShellMergesPointsOfOnePosition) {
  // Points 3 and 4 repeat point 0 (one as -0): corners on them join its vertex while their normals
  // agree; point 5, a new position, and a corner with another normal get their own.
  const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, -0.f, 0, 0, 0, 0, 0, 0, 0, 1};
  // Only the first corner of the last face uses normal 1. Merging has to compare values and not
  // bits, since -0 equals 0 but is stored differently.
  const float normals[] = {0, 0, 1, 1, 0, 0};
  const int faces[] = {3, 0, 1, 2, 3, 3, 2, 1, 3, 4, 5, 1, 3, 4, 1, 2};
  const int list[] = {3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 3, 1, 0, 0};
  const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
      6, points, 16, faces, 2, normals, list, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0);
  const Shell s = readShell(key);
  // Points 0, 1 and 2 give three vertices, point 5 a fourth, and the last face's first corner a
  // fifth because of its other normal.
  ASSERT_EQ(s.points.size(), 5u);
  const auto runs = s.runs();
  EXPECT_EQ(runs[1][0], runs[0][0]);
  EXPECT_EQ(runs[2][0], runs[0][0]);
  EXPECT_NE(runs[3][0], runs[0][0]);
  expectNear(s.points[size_t(runs[3][0])], ZPoint(0, 0, 0));
  expectNear(s.points[size_t(runs[2][1])], ZPoint(0, 0, 1));
}

TEST_F(GeometryCreation, AttributeShellRepeatedCornersKeepTheirVertex) {
  // Point 3 repeats point 0's position with another normal; point 4's normal is NaN. The third face
  // repeats the first: its corners get the first face's vertices although a newer vertex joined
  // point 0's position, except the NaN one, which matches nothing, not even its own corner. Normals
  // come per corner and per point (the face list as the normal list).
  const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0};
  const int faces[] = {3, 0, 1, 4, 3, 3, 1, 4, 3, 0, 1, 4};
  const float cornerNormals[] = {0, 0, 1, 1, 0, 0, std::nanf(""), 0, 1};
  // Entries are normal indices: 0 is along z, 1 along x, 2 the one with a NaN. The per-point list
  // yields the same normal at every corner, so both cases must build the same shell.
  const int cornerList[] = {3, 0, 0, 2, 3, 1, 0, 2, 3, 0, 0, 2};
  const float pointNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, std::nanf(""), 0, 1};
  struct Case {
    const float* normals;
    int count;
    const int* list;
  };
  for (const Case& c : {Case{cornerNormals, 3, cornerList}, Case{pointNormals, 5, faces}}) {
    const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
        5, points, 12, faces, c.count, c.normals, c.list, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
        nullptr, 0, 0);
    const Shell s = readShell(key);
    // One vertex each for point 0, point 3 and point 1, and three for the corners on point 4: six
    // in all.
    ASSERT_EQ(s.points.size(), 6u);
    const auto runs = s.runs();
    EXPECT_EQ(runs[2][0], runs[0][0]);
    EXPECT_NE(runs[1][0], runs[0][0]);
    EXPECT_EQ(runs[1][1], runs[0][1]);
    EXPECT_EQ(runs[2][1], runs[0][1]);
    // NaN never equals itself, so the three corners on point 4 stay separate although they name
    // the same normal.
    EXPECT_NE(runs[1][2], runs[0][2]);
    EXPECT_NE(runs[2][2], runs[0][2]);
    EXPECT_NE(runs[2][2], runs[1][2]);
    ZC_Delete_By_Key(key);
  }
}

TEST_F(GeometryCreation, AttributeShellKeepsTheUsableNormalsOfAFile) {
  // A zero and a NaN normal among good ones: those corners get none, the others keep theirs, quietly.
  const Hinge h(0);
  const float normals[] = {0, 0, 1, 0, 0, 0, std::nanf(""), 0, 1};
  const int list[] = {4, 0, 1, 0, 0, 4, 0, 2, 0, 0};
  // The recorder has to exist before the shell is built in order to catch what that call reports.
  zvtest::RecordingErrorHandler errors;
  const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
      h.points.data(), 10, h.faces.data(), normals, list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(key, -1);
  EXPECT_EQ(errors.count(1), 0u);
  const Shell s = readShell(key);
  std::vector<float> stored(3 * s.points.size());
  ZC_MShow_Vertex_Normals(key, 0, int(s.points.size()), stored.data());
  // The list gives normal 1, the zero one, to the second corner of the first face, and normal 2 to
  // the second corner of the second face. Their stored z must be 0, while the good corner keeps 1.
  const size_t good = size_t(s.runs()[0][0]), zero = size_t(s.runs()[0][1]), nan = size_t(s.runs()[1][1]);
  EXPECT_EQ(stored[3 * good + 2], 1.f);
  EXPECT_EQ(stored[3 * zero + 2], 0.f);
  EXPECT_EQ(stored[3 * nan + 2], 0.f);
}

TEST_F(GeometryCreation, AttributeShellCarriesEveryAttribute) {
  const Hinge h(0);
  const ZPoint colours[] = {ZPoint(1, 0, 0), ZPoint(0, 0, 1)};
  const float findex[] = {3, 5};
  const float uv[] = {0, 0, 0.5f, 1};
  // The second face has another colour at every corner, so nothing can be shared in that shell. In
  // the index list below only its first and last corners differ, so the corner on point 1 still
  // joins the first face and 8 corners give 7 vertices.
  const int colourList[] = {4, 0, 0, 0, 0, 4, 1, 1, 1, 1};
  const int indexList[] = {4, 0, 0, 0, 0, 4, 1, 0, 0, 1};
  const int uvList[] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 1};
  // Colour values and colour indices fill the same vertex colours, so each goes to its own shell.
  const ZPoint* points = reinterpret_cast<const ZPoint*>(h.points.data());
  const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
      points, 10, h.faces.data(), nullptr, nullptr, colours, colourList, nullptr, nullptr, uv, uvList, 2, 0);
  const long indexed = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
      points, 10, h.faces.data(), nullptr, nullptr, nullptr, nullptr, findex, indexList, nullptr, nullptr, 0, 0);
  const Shell s = readShell(key), t = readShell(indexed);
  ASSERT_EQ(s.points.size(), 8u);  // the second face shares no corner with the first
  ASSERT_EQ(t.points.size(), 7u);  // point 0 of the second face has its own index
  // The last corner of the second face is the only one with parameter pair 1, so it shows that
  // (0.5, 1) reached the right vertex.
  const size_t last = size_t(s.runs()[1][3]);
  std::vector<float> c(3 * s.points.size()), f(t.points.size()), p(2 * s.points.size());
  int width = 0;
  ZC_MShow_Vertex_Colors_By_Value(key, "face", 0, int(s.points.size()), c.data());
  ZC_MShow_Vertex_Colors_By_FInd(indexed, "face", 0, int(t.points.size()), f.data());
  ZC_MShow_Vertex_Parameters(key, 0, int(s.points.size()), &width, p.data());
  // Component 2 is blue, the one set in colour 1.
  EXPECT_EQ(c[3 * last + 2], 1.f);
  EXPECT_EQ(f[size_t(t.runs()[1][0])], 5.f);
  EXPECT_EQ(f[size_t(t.runs()[1][1])], 3.f);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(p[2 * last], 0.5f);
  EXPECT_EQ(p[2 * last + 1], 1.f);
}

// A shared point is split when the faces' normals differ by more than the crease angle. A bend of
// 45 splits at 30, giving two new vertices, but not at 60. A crease of 0 turns the splitting off,
// so that case stays at 6.
TEST_F(GeometryCreation, AttributeShellSplitsAtCreases) {
  struct Case {
    float bend, crease;
    size_t vertices;
  } cases[] = {{45, 30, 8}, {45, 60, 6}, {0, 30, 6}, {45, 0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bend << " at " << c.crease);
    const Hinge h(c.bend);
    const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
        h.points.data(), 10, h.faces.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
        c.crease);
    EXPECT_EQ(readShell(key).points.size(), c.vertices);
  }
}

TEST_F(GeometryCreation, CreaseComparesWithEveryFaceOnTheVertex) {
  // A fan about the origin at 0, 25 and -25 degrees: the third face is within 30 of the first but 50
  // from the second, so it cannot join their vertex.
  std::vector<float> points = {0, 0, 0};
  std::vector<int> faces;
  for (float degrees : {0.f, 25.f, -25.f}) {
    const float a = degrees * 3.14159265f / 180;
    const ZPoint u(1, 0, 0), v(0, std::cos(a), std::sin(a));  // in-plane directions
    // Index of the face's first own point: 1, 3 and 5. The faces have just the origin in common,
    // so that is the one vertex under test.
    const int base = int(points.size() / 3);
    for (const ZPoint& q : {u + v * 0.1f, u * 0.5f + v}) points.insert(points.end(), {q.x, q.y, q.z});
    faces.insert(faces.end(), {3, 0, base, base + 1});
  }
  const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
      points.data(), int(faces.size()), faces.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, 0, 30);
  const Shell s = readShell(key);
  const auto runs = s.runs();
  // The second face is 25 degrees from the first and joins it. The third is also 25 from the
  // first, but comparing it with that face alone would put normals 50 degrees apart on one vertex.
  EXPECT_EQ(runs[0][0], runs[1][0]);
  EXPECT_NE(runs[2][0], runs[0][0]);
}

TEST_F(GeometryCreation, CountedAttributeShellDropsFacesOutsideTheData) {
  // Three triangles; each bad list breaks the second one only.
  const float points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0};
  const float normals[] = {0, 0, 1, 0, 0, 1};
  const float uv[] = {0, 0, 1, 1};
  const int faces[] = {3, 0, 1, 2, 3, 0, 2, 3, 3, 1, 4, 2};
  const int goodNormals[] = {3, 0, 0, 0, 3, 1, 1, 1, 3, 0, 0, 0};
  const int goodUv[] = {3, 0, 1, 0, 3, 1, 1, 1, 3, 0, 0, 0};
  // The bad indices are the first ones past the end, 5 of five points and 2 of two normals or
  // parameters, or a negative one. In the last case the empty face is a single 0, so all the lists
  // are shorter and must still stay in step.
  struct Case {
    const char* what;
    std::vector<int> faces, normals, uv;
  } cases[] = {
      {"point index", {3, 0, 1, 2, 3, 0, 2, 5, 3, 1, 4, 2}, {goodNormals, goodNormals + 12}, {goodUv, goodUv + 12}},
      {"negative point", {3, 0, 1, 2, 3, 0, -1, 3, 3, 1, 4, 2}, {goodNormals, goodNormals + 12}, {goodUv, goodUv + 12}},
      {"normal index", {faces, faces + 12}, {3, 0, 0, 0, 3, 1, 2, 1, 3, 0, 0, 0}, {goodUv, goodUv + 12}},
      {"parameter index", {faces, faces + 12}, {goodNormals, goodNormals + 12}, {3, 0, 1, 0, 3, 1, 1, 2, 3, 0, 0, 0}},
      {"no corners", {3, 0, 1, 2, 0, 3, 1, 4, 2}, {3, 0, 0, 0, 0, 3, 0, 0, 0}, {3, 0, 1, 0, 0, 3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvtest::RecordingErrorHandler errors;
    const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
        5, points, int(c.faces.size()), c.faces.data(), 2, normals, c.normals.data(), 0, nullptr, nullptr, 0, nullptr,
        nullptr, 2, uv, c.uv.data(), 2, 0);
    ASSERT_NE(key, -1);
    const Shell s = readShell(key);
    // Two faces remain, and the second is the original third: its middle corner is point 4 at (2,
    // 0, 0), used by no other face.
    ASSERT_EQ(s.runs().size(), 2u);
    expectNear(s.points[size_t(s.runs()[1][1])], ZPoint(2, 0, 0));
    // The loss is reported once, with the number of dropped faces in the text.
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_NE(errors.errors()[0].messages[0].find("1 face"), std::string::npos);
    // The kept faces keep their own attributes.
    std::vector<float> p(2 * s.points.size());
    int width = 0;
    ZC_MShow_Vertex_Parameters(key, 0, int(s.points.size()), &width, p.data());
    // The second corner of the first face takes parameter pair 1, whose second value is 1;
    // dropping a face must not shift the attributes of the others.
    EXPECT_EQ(p[2 * size_t(s.runs()[0][1]) + 1], 1.f);
  }
}

TEST_F(GeometryCreation, CountedAttributeShellEndsAtARunPastTheList) {
  const float points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  const int full[] = {3, 0, 1, 2, -3, 0, 1, 2, 3, 2, 1, 0};
  // Every cut of the list: whole faces stay, a cut face is dropped, nothing is read past the cut.
  for (int length = 0; length <= 12; ++length) {
    SCOPED_TRACE(length);
    zvtest::RecordingErrorHandler errors;
    // The copy holds exactly `length` entries, so reading on would leave the buffer instead of
    // finding the rest of the full list.
    std::vector<int> cut(full, full + length);
    const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
        3, points, length, cut.data(), 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
        nullptr, 0, 10);
    // The runs end at entries 4, 8 and 12, and the middle one is a hole. A length of 7 keeps only
    // the first face, 8 adds the hole and 12 the second face.
    const size_t faces = length >= 12 ? 2 : (length >= 4 ? 1 : 0);
    if (faces == 0) {
      EXPECT_EQ(key, -1);
    } else {
      ASSERT_NE(key, -1);
      size_t runs = 0;
      for (const auto& r : readShell(key).runs()) runs += r.size() > 0;
      // The hole is counted as a run of its own, which accounts for the extra one from length 8
      // on.
      EXPECT_EQ(runs, faces + (length >= 8 ? 1 : 0));
    }
    // A cut between runs looks like a shorter but complete list and is silent; a cut inside a run
    // is reported once.
    const bool clean = length == 0 || length == 4 || length == 8 || length == 12;
    EXPECT_EQ(errors.errors().size(), clean ? 0u : 1u);
  }
  // A hole before any face and a hole of a dropped face go with it.
  const int holes[] = {-3, 0, 1, 2, 3, 0, 1, 9, -3, 0, 1, 2, 3, 0, 1, 2};
  const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
      3, points, 16, holes, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0);
  ASSERT_NE(key, -1);
  EXPECT_EQ(readShell(key).faces, (std::vector<int>{3, 0, 1, 2}));
}

namespace {

int faceCount(long key) {
  int faces = 0;
  ZC_Show_Shell_Face_Count(key, &faces);
  return faces;
}

// Eight shared corners, six outward quads (right-handed).
void cube(std::vector<ZPoint>& points, std::vector<int>& faces) {
  points = {ZPoint(0, 0, 0), ZPoint(1, 0, 0), ZPoint(1, 1, 0), ZPoint(0, 1, 0),
            ZPoint(0, 0, 1), ZPoint(1, 0, 1), ZPoint(1, 1, 1), ZPoint(0, 1, 1)};
  // Every run has five entries, a count and four corners, and the smoothing test steps through the
  // list by that width.
  faces = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
}

// Volume of a closed right-handed shell, by the divergence theorem over fans of its faces.
double volume(const Shell& s) {
  // Each face is cut into triangles from its first corner, and each triangle adds a x (b, c)
  // determinant over 6, the signed volume of its tetrahedron with the origin. Doubles limit the
  // rounding as parts cancel. The sign follows the winding, so callers that do not fix the winding
  // take the absolute value.
  double v = 0;
  for (const auto& face : s.runs())
    for (size_t k = 1; k + 1 < face.size(); ++k) {
      const ZPoint &a = s.points[size_t(face[0])], &b = s.points[size_t(face[k])], &c = s.points[size_t(face[k + 1])];
      v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
            double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6;
    }
  return v;
}

}  // namespace

TEST_F(GeometryCreation, RotationalSweepRingsAndCaps) {
  const ZPoint centres[] = {ZPoint(0, 0, 0), ZPoint(0, 1, 0), ZPoint(0, 2, 0)};
  const float radii[] = {1, 2, 1};
  // Without flags each of the three entries gives two rings of steps + 1 points: 6 * 9 = 54. The
  // half turn has open ends, which add six points and two faces. One step comes out as three: 6 *
  // 4 = 24 points and 6 * 3 = 18 faces.
  struct Case {
    float end;
    int steps, points, faces;
  } cases[] = {{6.2831855f, 8, 54, 48}, {3.1415927f, 8, 60, 50}, {6.2831855f, 1, 24, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.end << " in " << c.steps);
    ZC_Open_Segment("");
    const long key = ZUtilityGeometryCreation::CreateShellFromRotationalSweep(3, centres, radii, 0, c.end, 1,
                                                                               nullptr, c.steps);
    ZC_Close_Segment();
    ASSERT_NE(key, -1);
    const Shell s = readShell(key);
    EXPECT_EQ(int(s.points.size()), c.points);
    EXPECT_EQ(faceCount(key), c.faces);
    // The ends must be part of the same shell and not inserted as separate ones.
    EXPECT_EQ(ZC_QShow_Existence(pathOf(ownerOf(key)).c_str(), "shells"), 1);
  }
  // Undoubled entries share their ring; a bad plane or a NaN radius sweeps nothing.
  const bool flags[] = {false, false, false};
  ZC_Open_Segment("plain");
  const long plain = ZUtilityGeometryCreation::CreateShellFromRotationalSweep(3, centres, radii, 0, 6.2831855f, 1,
                                                                               flags, 8);
  ZC_Close_Segment();
  // With every flag false each entry gives one ring, so 3 * 9 = 27 points.
  EXPECT_EQ(readShell(plain).points.size(), 27u);
  const float bad[] = {1, kNaN, 1};
  EXPECT_EQ(ZUtilityGeometryCreation::CreateShellFromRotationalSweep(3, centres, bad, 0, 1, 1, nullptr, 8), -1);
  EXPECT_EQ(ZUtilityGeometryCreation::CreateShellFromRotationalSweep(3, centres, radii, 0, 1, 4, nullptr, 8), -1);
}

TEST_F(GeometryCreation, PathSweepTurnsAndMitresTheProfile) {
  const ZPoint square[] = {ZPoint(-0.1f, -0.1f, 0), ZPoint(0.1f, -0.1f, 0), ZPoint(0.1f, 0.1f, 0),
                           ZPoint(-0.1f, 0.1f, 0)};
  {
    // Straight: eight quads and two caps in one shell.
    const ZPoint path[] = {ZPoint(0, 0, 0), ZPoint(0, 0, 1), ZPoint(0, 0, 2)};
    ZC_Open_Segment("straight");
    const long key = ZUtilityGeometryCreation::CreateShellFromPathSweep(4, square, nullptr, 3, path, true);
    ZC_Close_Segment();
    ASSERT_NE(key, -1);
    // Two legs of four quads and two caps give ten faces.
    EXPECT_EQ(faceCount(key), 10);
    EXPECT_EQ(ZC_QShow_Existence("/scene/straight", "shells"), 1);
  }
  {
    // A right angle: the corner ring lies in the bisecting plane, the last ring across the new leg.
    const ZPoint path[] = {ZPoint(0, 0, 0), ZPoint(0, 0, 1), ZPoint(1, 0, 1)};
    ZC_Open_Segment("corner");
    const long key = ZUtilityGeometryCreation::CreateShellFromPathSweep(4, square, nullptr, 3, path, true);
    ZC_Close_Segment();
    const Shell s = readShell(key);
    ASSERT_EQ(s.points.size(), 40u);  // eight quads, then the two caps
    for (size_t q = 0; q < 4; ++q)
      for (size_t k : {2, 3}) {
        // The first four quads belong to the first leg, and their corners 2 and 3 lie on the ring
        // at the bend. Positions are taken relative to the corner point, so the plane equation
        // becomes x + z = 0.
        const ZPoint p = s.points[4 * q + k] - path[1];
        EXPECT_NEAR(p.x + p.z, 0.f, 1e-5f);  // on the plane of normal (1, 0, 1) through the corner
      }
    // The last four points are the far cap at x = 1, and the four before them are the near cap at
    // z = 0.
    for (size_t k = 36; k < 40; ++k) EXPECT_NEAR(s.points[k].x, 1.f, 1e-5f);
    for (size_t k = 32; k < 36; ++k) EXPECT_NEAR(s.points[k].z, 0.f, 1e-6f);
  }
  {
    // A gentle turn keeps the corner ring square to the incoming leg.
    const float a = 20 * 3.14159265f / 180;
    const ZPoint path[] = {ZPoint(0, 0, 0), ZPoint(0, 0, 1), ZPoint(std::sin(a), 0, 1 + std::cos(a))};
    ZC_Open_Segment("gentle");
    const Shell s = readShell(ZUtilityGeometryCreation::CreateShellFromPathSweep(4, square, nullptr, 3, path, false));
    ZC_Close_Segment();
    ASSERT_EQ(s.points.size(), 24u);  // three quads a leg, no caps
    // A ring in the bisecting plane would be tilted and its z would vary; square to the first leg,
    // every point stays at z = 1.
    for (size_t q = 0; q < 3; ++q) EXPECT_NEAR(s.points[4 * q + 2].z, 1.f, 1e-6f);
  }
  {
    // Doubling back leaves every point finite.
    const ZPoint path[] = {ZPoint(0, 0, 0), ZPoint(0, 0, 1), ZPoint(0, 0, 0)};
    ZC_Open_Segment("back");
    const Shell s = readShell(ZUtilityGeometryCreation::CreateShellFromPathSweep(4, square, nullptr, 3, path, true));
    ZC_Close_Segment();
    // The two leg directions cancel, so a bisecting direction made from their sum has zero length,
    // and normalising it would give NaN.
    ASSERT_FALSE(s.points.empty());
    for (const ZPoint& p : s.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  const ZPoint one[] = {ZPoint(0, 0, 0)}, nan[] = {ZPoint(0, 0, 0), ZPoint(kNaN, 0, 1)};
  // A path of one point has no direction along which to sweep.
  EXPECT_EQ(ZUtilityGeometryCreation::CreateShellFromPathSweep(4, square, nullptr, 1, one, true), -1);
  EXPECT_EQ(ZUtilityGeometryCreation::CreateShellFromPathSweep(2, square, nullptr, 1, one, true), -1);
  EXPECT_EQ(ZUtilityGeometryCreation::CreateShellFromPathSweep(4, square, nullptr, 2, nan, true), -1);
}

TEST_F(GeometryCreation, PathSweepWithInnerProfileClosesTheTube) {
  const ZPoint outer[] = {ZPoint(-1, -1, 0), ZPoint(1, -1, 0), ZPoint(1, 1, 0), ZPoint(-1, 1, 0)};
  const ZPoint inner[] = {ZPoint(-0.5f, -0.5f, 0), ZPoint(0.5f, -0.5f, 0), ZPoint(0.5f, 0.5f, 0),
                          ZPoint(-0.5f, 0.5f, 0)};
  const ZPoint path[] = {ZPoint(0, 0, 0), ZPoint(0, 0, 2)};
  ZC_Open_Segment("tube");
  const long key = ZUtilityGeometryCreation::CreateShellFromPathSweep(4, outer, inner, 2, path, true);
  ZC_Close_Segment();
  // Outer wall, far end, inner wall, near end: four joins of four quads, a closed solid.
  EXPECT_EQ(faceCount(key), 16);
  // The profile area is 2 * 2 - 1 * 1 = 3 and the path is 2 long, so the volume is 6. It comes out
  // right only if the walls and both ends close the solid with consistent winding.
  EXPECT_NEAR(std::fabs(volume(readShell(key))), 2 * (4 - 1), 1e-4);
}

TEST_F(GeometryCreation, SmoothedShellSplitsSharpCorners) {
  std::vector<ZPoint> points;
  std::vector<int> faces;
  cube(points, faces);
  // Neighbouring faces of a cube meet at 90 degrees. That exceeds 30, so each face gets four
  // corners of its own, 24 in all; it is below 100, so the eight points stay shared.
  struct Case {
    float crease;
    size_t vertices;
  } cases[] = {{30, 24}, {100, 8}};
  for (const Case& c : cases) {
    const long key =
        ZUtilityGeometryCreation::CreateSmoothedShell(8, points.data(), int(faces.size()), faces.data(), c.crease);
    const Shell s = readShell(key);
    EXPECT_EQ(s.points.size(), c.vertices);
    // Splitting only redirects corners to new points, so the face list keeps its length and its
    // layout, and can be compared entry by entry.
    EXPECT_EQ(s.faces.size(), faces.size());
    // Each face still sits on its own corners' positions.
    for (size_t i = 0; i < faces.size(); i += 5)
      for (size_t k = 1; k < 5; ++k) expectNear(s.points[size_t(s.faces[i + k])], points[size_t(faces[i + k])]);
  }
  // A two-corner face is kept but splits nothing; an index out of range builds nothing.
  faces.insert(faces.end(), {2, 0, 6});
  EXPECT_EQ(readShell(ZUtilityGeometryCreation::CreateSmoothedShell(8, points.data(), int(faces.size()),
                                                                    faces.data(), 100))
                .points.size(),
            8u);
  // With eight points the last valid index is 7, so 8 is the first one out of range.
  faces.insert(faces.end(), {3, 0, 1, 8});
  EXPECT_EQ(ZUtilityGeometryCreation::CreateSmoothedShell(8, points.data(), int(faces.size()), faces.data(), 30), -1);
}

TEST_F(GeometryCreation, BooleanTakesTheToolFromTheTarget) {
  const ZPoint b0(1, 1, 1), b1(4, 4, 4);
  // In world space the first box runs from 0 to 2 and the second from 1 to 4, with volumes 8 and
  // 27 and an overlap of 1. Type 2 leaves the second minus the first, 26; type 1 the overlap, 1;
  // type 7 the union, 34.
  struct Case {
    int type;
    double volume;
  } cases[] = {{2, 27 - 1}, {1, 1}, {7, 8 + 27 - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ZC_Open_Segment("");
    ZC_Open_Segment("a");
    ZC_Translate_Object(5, 0, 0);  // placed by its owner: the boolean works in world space
    const ZPoint a0s(-5, 0, 0), a1s(-3, 2, 2);
    const long a = ZUtilityGeometryCreation::CreateCuboid(&a1s, &a0s);
    ZC_Close_Segment();
    ZC_Open_Segment("b");
    const long b = ZUtilityGeometryCreation::CreateCuboid(&b1, &b0);
    ZC_Close_Segment();
    ZC_Close_Segment();
    const long key = ZUtilityGeometryCreation::CreateBoolean(a, b, c.type);
    ASSERT_NE(key, -1);
    // The result joins the first shell in its segment. That segment is translated, but moving a
    // closed shell does not change its volume, so local points are good enough for the check.
    EXPECT_EQ(ownerOf(key), ownerOf(a));
    EXPECT_EQ(heuristicOf(ownerOf(a), "polygon handedness"), "left");
    EXPECT_NEAR(std::fabs(volume(readShell(key))), c.volume, 1e-3);
    // The two shells are the first operand and the result.
    EXPECT_EQ(ZC_QShow_Existence(pathOf(ownerOf(a)).c_str(), "shells"), 2);  // the intermediate is gone
  }
  // An operand must be a shell: a segment key or -1 is refused.
  EXPECT_EQ(ZUtilityGeometryCreation::CreateBoolean(scene, scene, 1), -1);
  EXPECT_EQ(ZUtilityGeometryCreation::CreateBoolean(-1, scene, 1), -1);
}

TEST_F(GeometryCreation, FIndexDemoDataFromNormalsAndHeights) {
  std::vector<ZPoint> points;
  std::vector<int> faces;
  cube(points, faces);
  const long shell = ZC_Insert_Shell(8, &points[0].x, int(faces.size()), faces.data());
  std::vector<float> normals(24, 0.f);
  // Gives each of the eight vertices the unit normal along x.
  for (size_t i = 0; i < 8; ++i) normals[3 * i] = 1;
  ZC_MSet_Vertex_Normals(shell, 0, 8, normals.data());
  ZShellVertexData data;
  data.SetKey(shell);
  EXPECT_TRUE(ZUtilityGeometryCreation::ComputeFIndexDemoData(&data, 3));
  // The second argument asks for three more entries after the eight vertices, so 11 in all. The
  // vertices, all with the same normal, get 12, and the extra entries get 2.
  ASSERT_EQ(data.GetFIndexDataSize(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(data.GetFIndexData()[i], i < 8 ? 12.f : 2.f) << i;
  std::vector<float> applied(8);
  // The values are also set on the shell as face colours, for its eight vertices only.
  ZC_MShow_Vertex_Colors_By_FInd(shell, "faces", 0, 8, applied.data());
  EXPECT_FLOAT_EQ(applied[7], 12.f);

  // A flat mesh has no height range: every vertex 0. A tilted one spreads 0 to 12.
  for (float tilt : {0.f, 1.f}) {
    const float grid[] = {0, 0, 0, 1, 0, tilt, 0, 1, 0, 1, 1, tilt};
    const long mesh = ZC_Insert_Mesh(2, 2, grid);
    ZShellVertexData meshData;
    meshData.SetKey(mesh);
    EXPECT_TRUE(ZUtilityGeometryCreation::ComputeFIndexDemoData(&meshData, 0));
    ASSERT_EQ(meshData.GetFIndexDataSize(), 4);
    // Points 1 and 3 are at height `tilt` and points 0 and 2 at 0, so with a tilt of 1 point 1
    // gets the top value 12 and point 2 gets 0. With no tilt the range is zero and must not be
    // divided by.
    EXPECT_FLOAT_EQ(meshData.GetFIndexData()[1], 12 * tilt);
    EXPECT_FLOAT_EQ(meshData.GetFIndexData()[2], 0.f);
  }
}

TEST_F(GeometryCreation, FEAShellSplitsQuadsOfShellsAndMeshesOnly) {
  const float quad[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const int face[] = {4, 0, 1, 2, 3};
  const long shell = ZC_Insert_Shell(4, quad, 5, face);
  const long key = ZUtilityGeometryCreation::GenerateFEAShell(shell, false, nullptr);
  ASSERT_NE(key, -1);
  // The result is a new shell whose key is returned; an invalid key and a segment, which is
  // neither shell nor mesh, both give -1.
  EXPECT_EQ(typeOf(key), "shell");
  EXPECT_EQ(ZUtilityGeometryCreation::GenerateFEAShell(-1, false, ""), -1);
  EXPECT_EQ(ZUtilityGeometryCreation::GenerateFEAShell(scene, false, ""), -1);
}
