// Reading back curves, surfaces, solids, cutting planes and lights: each gives exactly what was
// inserted, and a key of another kind is reported and gives nothing.
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using zvtest::RecordingErrorHandler;
using Floats = std::vector<float>;

// Inserts each kind of geometry with known values, reads it back through the matching ZC_Show_
// call and compares the floats exactly, since stored values should return bit for bit; only
// derived results get a tolerance. Outputs are often preset to values the call should not leave,
// so that an untouched one shows. One test hands every listed call a key of the wrong kind and
// checks the single report and the zeroed outputs. All of it runs in a segment that the fixture
// opens after the base set-up and closes before the base teardown.
class GeometryShow : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ZC_Open_Segment("/show");
  }
  void TearDown() override {
    ZC_Close_Segment();
    GraphicsTest::TearDown();
  }
};

// Values no computation would give back by accident: not unit, not round.
const float kA[3] = {0.1f, -2.3f, 4.7f}, kB[3] = {1.9f, 0.3f, -0.7f}, kC[3] = {-3.3f, 5.1f, 0.2f};

// Gathers the three triples a show call writes into one vector of nine, in argument order. The -1
// fill makes a triple that was never written differ from the expected values.
Floats three(void (*show)(ZC_KEY, float*, float*, float*), ZC_KEY key) {
  Floats out(9, -1.f);
  show(key, out.data(), out.data() + 3, out.data() + 6);
  return out;
}

// Joins the arrays end to end, reading `each` floats from every pointer, so each must have at
// least that many: {kA, kB, kC} gives nine floats.
Floats cat(std::initializer_list<const float*> parts, std::size_t each = 3) {
  Floats out;
  for (const float* p : parts) out.insert(out.end(), p, p + each);
  return out;
}

TEST_F(GeometryShow, CurvesReadBackAsInserted) {
  const Floats abc = cat({kA, kB, kC});
  struct Case {
    const char* what;
    ZC_KEY (*insert)(const float*, const float*, const float*);
    void (*show)(ZC_KEY, float*, float*, float*);
  };
  // These kinds share one signature for insert and one for show, so a table of function pointers
  // covers them; the elliptical arc has two more parameters and is tested by itself below.
  const Case cases[] = {
      {"circle", ZC_Insert_Circle, ZC_Show_Circle},
      {"arc", ZC_Insert_Circular_Arc, ZC_Show_Circular_Arc},
      {"chord", ZC_Insert_Circular_Chord, ZC_Show_Circular_Chord},
      {"wedge", ZC_Insert_Circular_Wedge, ZC_Show_Circular_Wedge},
      {"ellipse", ZC_Insert_Ellipse, ZC_Show_Ellipse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(three(c.show, c.insert(kA, kB, kC)), abc);
  }

  ZC_KEY arc = ZC_Insert_Elliptical_Arc(kA, kB, kC, 0.125f, 0.875f);
  Floats e(9);
  float start = 0, end = 0;
  ZC_Show_Elliptical_Arc(arc, e.data(), e.data() + 3, e.data() + 6, &start, &end);
  EXPECT_EQ(e, abc);
  EXPECT_EQ(start, 0.125f);
  EXPECT_EQ(end, 0.875f);

  // An explicit centre is read back alone; a circle without one has none.
  ZC_KEY wedge = ZC_Insert_Circular_Wedge(kA, kB, kC);
  // Preset to 1 so the zeros expected after a false return must come from the call.
  float x = 1, y = 1, z = 1;
  EXPECT_FALSE(ZC_Show_Circular_Center(wedge, &x, &y, &z));
  EXPECT_EQ(Floats({x, y, z}), Floats({0, 0, 0}));
  ZC_Set_Circular_Center_By_Key(wedge, 0.5f, 0.25f, -0.125f);
  EXPECT_TRUE(ZC_Show_Circular_Center(wedge, &x, &y, &z));
  EXPECT_EQ(Floats({x, y, z}), Floats({0.5f, 0.25f, -0.125f}));
  // Setting the centre leaves the three defining points as they were.
  EXPECT_EQ(three(ZC_Show_Circular_Wedge, wedge), abc);
}

TEST_F(GeometryShow, CircleByRadiusKeepsItsFormUntilItsCentreIsSet) {
  const float normal[3] = {0, 0, 2.5f};  // not unit: read back as given
  ZC_KEY circle = ZC_Insert_Circle_By_Radius(kA, 1.75f, normal);
  Floats c(3), n(3);
  float r = 0;
  EXPECT_TRUE(ZC_Show_Circle_By_Radius(circle, c.data(), &r, n.data()));
  EXPECT_EQ(c, Floats(kA, kA + 3));
  EXPECT_EQ(r, 1.75f);
  EXPECT_EQ(n, Floats(normal, normal + 3));
  float x, y, z;
  // A circle given by radius has a centre from the start, unlike the wedge above, which gets one
  // only when it is set.
  EXPECT_TRUE(ZC_Show_Circular_Center(circle, &x, &y, &z));
  EXPECT_EQ(Floats({x, y, z}), c);

  // Moving the centre leaves three points and a centre: radius and normal are then derived.
  ZC_Set_Circular_Center_By_Key(circle, kA[0], kA[1], kA[2] + 1);
  // False says that the values are derived, not that there are none: the centre is still filled
  // in.
  EXPECT_FALSE(ZC_Show_Circle_By_Radius(circle, c.data(), &r, n.data()));
  EXPECT_EQ(c, Floats({kA[0], kA[1], kA[2] + 1}));

  // Through three points: the circumcentre, the radius to the first point, the unit normal.
  const float p[9] = {1, 0, 0, 0, 1, 0, -1, 0, 0};
  // The points lie on the unit circle about the origin and run counter-clockwise seen from +z, so
  // the centre is 0, the radius 1 and the normal +z. They are computed, hence the tolerances
  // below. The local name hides the helper three() from here on.
  ZC_KEY three = ZC_Insert_Circle(p, p + 3, p + 6);
  EXPECT_FALSE(ZC_Show_Circle_By_Radius(three, c.data(), &r, n.data()));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[static_cast<std::size_t>(i)], 0.0, 1e-6);
  EXPECT_NEAR(r, 1.0, 1e-6);
  EXPECT_NEAR(n[2], 1.0, 1e-6);
}

TEST_F(GeometryShow, NurbsReadBackWithOrWithoutWeightsAndKnots) {
  const float ctrl[12] = {0, 0, 0, 1, 2, 0, 2, -1, 0.5f, 3, 1, 0};
  const float weights[4] = {1, 0.5f, 2, 1};
  // Four control points of degree 2 take 4 + 2 + 1 = 7 knots.
  const float knots[7] = {0, 0, 0, 0.3f, 1, 1, 1};
  ZC_KEY plain = ZC_Insert_NURBS_Curve(2, 4, ctrl, nullptr, nullptr, 0, 1);
  // The end limit of 2 lies past the last knot on purpose; it is expected back as 1.
  ZC_KEY full = ZC_Insert_NURBS_Curve(2, 4, ctrl, weights, knots, 0.25f, 2.0f);
  // The -1 presets tell a written zero, meaning no weights or no knots, from an output left alone.
  int degree = 0, count = 0, w = -1, k = -1;
  ZC_Show_NURBS_Curve_Size(plain, &degree, &count, &w, &k);
  EXPECT_EQ(std::vector<int>({degree, count, w, k}), std::vector<int>({2, 4, 0, 0}));
  ZC_Show_NURBS_Curve_Size(full, &degree, &count, &w, &k);
  EXPECT_EQ(std::vector<int>({degree, count, w, k}), std::vector<int>({2, 4, 4, 7}));
  // Sized from the counts just read: 4 x 3 coordinates, 4 weights and 7 knots.
  Floats c(12), ws(4), ks(7);
  float start = 0, end = 0;
  ZC_Show_NURBS_Curve(full, &degree, &count, c.data(), ws.data(), ks.data(), &start, &end);
  EXPECT_EQ(c, Floats(ctrl, ctrl + 12));
  EXPECT_EQ(ws, Floats(weights, weights + 4));
  EXPECT_EQ(ks, Floats(knots, knots + 7));
  EXPECT_EQ(start, 0.25f);
  EXPECT_EQ(end, 1.0f);  // limits are clamped at insert

  // A 3 × 2 surface with weights and u knots only.
  const float pts[18] = {0, 0, 0, 1, 0, 0, 2, 0, 1, 0, 1, 0, 1, 1, 2, 2, 1, 0};
  const float sw[6] = {1, 2, 1, 1, 3, 1};
  const float uk[6] = {0, 0, 0, 1, 1, 1};
  // Degrees 2 and 1 over 3 x 2 points: six weights, and 3 + 2 + 1 = 6 knots in u. The null v knots
  // must read back as a count of 0.
  ZC_KEY surface = ZC_Insert_NURBS_Surface(2, 1, 3, 2, pts, sw, uk, nullptr);
  int s[7] = {};
  ZC_Show_NURBS_Surface_Size(surface, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6]);
  EXPECT_EQ(std::vector<int>(s, s + 7), std::vector<int>({2, 1, 3, 2, 6, 6, 0}));
  Floats p(18), sws(6), uks(6);
  // Outputs the caller does not want may be null, here the degrees, the counts and the v knots.
  ZC_Show_NURBS_Surface(surface, nullptr, nullptr, nullptr, nullptr, p.data(), sws.data(), uks.data(), nullptr);
  EXPECT_EQ(p, Floats(pts, pts + 18));
  EXPECT_EQ(sws, Floats(sw, sw + 6));
  EXPECT_EQ(uks, Floats(uk, uk + 6));
}

TEST_F(GeometryShow, SolidsCuttingPlanesAndLightsReadBackAsInserted) {
  char text[4096];
  Floats a(3), b(3), c(3);
  float r = 0;
  // Blanks and a capital go in, "first" comes out: the option is read back in normal form, not as
  // typed.
  ZC_KEY cyl = ZC_Insert_Cylinder(kA, kB, 0.375f, " First ");
  ZC_Show_Cylinder(cyl, a.data(), b.data(), &r, text);
  EXPECT_EQ(cat({a.data(), b.data()}), cat({kA, kB}));
  EXPECT_EQ(r, 0.375f);
  EXPECT_STREQ(text, "first");

  const Floats path = cat({kA, kB, kC});
  const float radii[2] = {0.5f, 0.25f};
  // Points and radii have separate counts, so three points with two radii must read back as 3 and
  // 2.
  ZC_KEY poly = ZC_Insert_PolyCylinder(3, path.data(), 2, radii, "none");
  int n = 0, rn = 0;
  ZC_Show_PolyCylinder_Count(poly, &n, &rn);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(rn, 2);
  Floats pts(9), rs(2);
  ZC_Show_PolyCylinder(poly, &n, pts.data(), &rn, rs.data(), text);
  EXPECT_EQ(pts, path);
  EXPECT_EQ(rs, Floats(radii, radii + 2));
  EXPECT_STREQ(text, "none");

  ZC_KEY sphere = ZC_Insert_Sphere(kA, 2.5f, kB, kC);
  ZC_Show_Sphere(sphere, a.data(), &r, b.data(), c.data());
  EXPECT_EQ(cat({a.data(), b.data(), c.data()}), path);
  EXPECT_EQ(r, 2.5f);

  float plane[4];
  ZC_Show_Cutting_Plane(ZC_Insert_Cutting_Plane(0.5f, -1, 2, 3.25f), &plane[0], &plane[1], &plane[2], &plane[3]);
  EXPECT_EQ(Floats(plane, plane + 4), Floats({0.5f, -1, 2, 3.25f}));
  // Two planes of four coefficients each, in the order the single plane above uses.
  const float planes[8] = {1, 0, 0, -1, 0, 0.5f, 0.5f, 2};
  ZC_KEY section = ZC_Insert_Cutting_Section(2, planes);
  ZC_Show_Cutting_Section_Count(section, &n);
  EXPECT_EQ(n, 2);
  Floats ps(8);
  ZC_Show_Cutting_Section(section, &n, ps.data());
  EXPECT_EQ(ps, Floats(planes, planes + 8));

  float x, y, z;
  ZC_Show_Distant_Light(ZC_Insert_Distant_Light(kA[0], kA[1], kA[2]), &x, &y, &z);
  EXPECT_EQ(Floats({x, y, z}), Floats(kA, kA + 3));
  ZC_Show_Local_Light(ZC_Insert_Local_Light(kB[0], kB[1], kB[2]), &x, &y, &z);
  EXPECT_EQ(Floats({x, y, z}), Floats(kB, kB + 3));
  // Unlike the cylinder's caps, this option text is expected back exactly as written.
  ZC_KEY spot = ZC_Insert_Spot_Light(kA, kC, "illumination cone = 30 degrees, concentration = 0.5");
  ZC_Show_Spot_Light(spot, a.data(), c.data(), text);
  EXPECT_EQ(cat({a.data(), c.data()}), cat({kA, kC}));
  EXPECT_STREQ(text, "illumination cone = 30 degrees, concentration = 0.5");
  ZC_KEY area = ZC_Insert_Area_Light(3, path.data(), "");
  ZC_Show_Area_Light_Count(area, &n);
  EXPECT_EQ(n, 3);
  ZC_Show_Area_Light(area, &n, pts.data(), text);
  EXPECT_EQ(pts, path);
  EXPECT_STREQ(text, "");
}

TEST_F(GeometryShow, KeysOfAnotherKindAreReportedAndGiveNothing) {
  ZC_KEY marker = ZC_Insert_Marker(1, 2, 3);
  ZC_KEY circle = ZC_Insert_Circle(kA, kB, kC);
  ZC_KEY ellipse = ZC_Insert_Ellipse(kA, kB, kC);
  ZC_KEY cylinder = ZC_Insert_Cylinder(kA, kB, 1, "both");
  ZC_KEY plane = ZC_Insert_Cutting_Plane(0, 0, 1, 0);
  ZC_KEY distant = ZC_Insert_Distant_Light(0, 0, 1);
  // Shared by all the calls: the low slots take outputs, and those from 32 up hold inputs for the
  // inserts some calls make first. The lambdas capture by reference and run in the loop below,
  // after the arrays have been filled.
  float f[64];
  char text[4096];
  int n[8];
  // Each call is given a key of a neighbouring kind: the kinds are told apart, not just families.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"circle", [&] { ZC_Show_Circle(marker, f, f + 3, f + 6); }},
      {"circle by radius", [&] { ZC_Show_Circle_By_Radius(ZC_Insert_Circular_Arc(kA, kB, kC), f, f + 3, f + 4); }},
      {"arc", [&] { ZC_Show_Circular_Arc(circle, f, f + 3, f + 6); }},
      {"chord", [&] { ZC_Show_Circular_Chord(circle, f, f + 3, f + 6); }},
      {"wedge", [&] { ZC_Show_Circular_Wedge(circle, f, f + 3, f + 6); }},
      {"centre", [&] { ZC_Show_Circular_Center(ellipse, f, f + 1, f + 2); }},
      {"ellipse", [&] { ZC_Show_Ellipse(circle, f, f + 3, f + 6); }},
      {"elliptical arc", [&] { ZC_Show_Elliptical_Arc(ellipse, f, f + 3, f + 6, f + 9, f + 10); }},
      {"nurbs curve size", [&] { ZC_Show_NURBS_Curve_Size(marker, n, n + 1, n + 2, n + 3); }},
      {"nurbs curve", [&] { ZC_Show_NURBS_Curve(marker, n, n + 1, f, f, f, f, f); }},
      {"nurbs surface size", [&] { ZC_Show_NURBS_Surface_Size(marker, n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6); }},
      {"nurbs surface", [&] { ZC_Show_NURBS_Surface(marker, n, n + 1, n + 2, n + 3, f, f, f, f); }},
      {"cylinder", [&] { ZC_Show_Cylinder(ZC_Insert_PolyCylinder(2, f + 32, 1, f + 40, "both"), f, f + 3, f + 6, text); }},
      {"polycylinder count", [&] { ZC_Show_PolyCylinder_Count(cylinder, n, n + 1); }},
      {"polycylinder", [&] { ZC_Show_PolyCylinder(cylinder, n, f, n + 1, f, text); }},
      {"sphere", [&] { ZC_Show_Sphere(cylinder, f, f + 3, f + 4, f + 7); }},
      {"cutting plane", [&] { ZC_Show_Cutting_Plane(ZC_Insert_Cutting_Section(1, f + 48), f, f + 1, f + 2, f + 3); }},
      {"cutting section count", [&] { ZC_Show_Cutting_Section_Count(plane, n); }},
      {"cutting section", [&] { ZC_Show_Cutting_Section(plane, n, f); }},
      {"distant light", [&] { ZC_Show_Distant_Light(ZC_Insert_Local_Light(1, 1, 1), f, f + 1, f + 2); }},
      {"local light", [&] { ZC_Show_Local_Light(distant, f, f + 1, f + 2); }},
      {"spot light", [&] { ZC_Show_Spot_Light(distant, f, f + 3, text); }},
      {"area light count", [&] { ZC_Show_Area_Light_Count(distant, n); }},
      {"area light", [&] { ZC_Show_Area_Light(distant, n, f, text); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.first);
    // 7 marks a slot as untouched, so afterwards each output must be either 7 or 0.
    for (int i = 0; i < 32; ++i) f[i] = 7;
    // Gives usable geometry: the polycylinder at f + 32 gets the points (32, 33, 1) and (35, 36,
    // 37) with radius 40, and the section at f + 48 gets the plane (48, 49, 1, 51). An insert that
    // failed would add a report and spoil the count of one.
    for (int i = 32; i < 64; ++i) f[i] = i % 4 == 2 ? 1.f : static_cast<float>(i);  // inputs for inserts
    std::fill(n, n + 8, 7);
    std::fill(text, text + 8, 'x');
    RecordingErrorHandler errors;
    call.second();
    // An assertion, as the next line reads the first report.
    ASSERT_EQ(errors.count(2), 1u);
    EXPECT_EQ(errors.errors()[0].specific, 7);  // wrong kind
    // Whatever was written is zero: counts, values, texts.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(n[i] == 7 || n[i] == 0) << i;
    // Eleven slots reach f + 10, the last one any of the calls writes, for the elliptical arc's
    // end.
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(f[i] == 7 || f[i] == 0) << i;
    EXPECT_TRUE(text[0] == 'x' || text[0] == '\0');
  }
}

TEST_F(GeometryShow, PolylinesTellTheirInkState) {
  const float p[6] = {0, 0, 0, 1, 1, 1};
  ZC_KEY plain = ZC_Insert_Polyline(2, p);
  // The first point starts the trail and returns its key; the next two join the same polyline.
  // Rolling back 2 of the 3 points hides them, which is the count read below.
  ZC_KEY trail = ZC_Insert_Ink(0, 0, 0);
  ZC_Insert_Ink(1, 0, 0);
  ZC_Insert_Ink(2, 0, 0);
  ZC_Rollback_Ink(2);
  int hidden = -1;
  EXPECT_FALSE(ZC_Show_Polyline_Ink(plain, &hidden));
  // The return value tells whether the polyline is the current ink; the hidden count is written in
  // either case, here over the preset -1.
  EXPECT_EQ(hidden, 0);
  EXPECT_TRUE(ZC_Show_Polyline_Ink(trail, &hidden));
  EXPECT_EQ(hidden, 2);
  ZC_Restart_Ink();  // no longer current; its tail stays hidden
  EXPECT_FALSE(ZC_Show_Polyline_Ink(trail, &hidden));
  EXPECT_EQ(hidden, 2);
}

TEST_F(GeometryShow, PolyCylinderCapsAreCheckedAsACylinder) {
  const Floats path = cat({kA, kB});
  const float r = 1;
  RecordingErrorHandler errors;
  // "top" is not a cap option, so the insert gives -1 and one report. Null options are accepted
  // below and read back as the default, "both".
  EXPECT_EQ(ZC_Insert_PolyCylinder(2, path.data(), 1, &r, "top"), -1);
  EXPECT_EQ(errors.count(2), 1u);
  ZC_KEY key = ZC_Insert_PolyCylinder(2, path.data(), 1, &r, nullptr);
  char caps[64];
  int n, rn;
  Floats p(6);
  float rr;
  ZC_Show_PolyCylinder(key, &n, p.data(), &rn, &rr, caps);
  EXPECT_STREQ(caps, "both");
}

}  // namespace
