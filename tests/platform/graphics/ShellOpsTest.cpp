// Shell computations: welding with maps, sub-shells, triangle strips, booleans and the queries.
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

using zvtest::RecordingErrorHandler;

// Feeds small shells, built as flat point and face arrays, to the shell computations and checks
// the counts, maps and geometry that come back against values worked out by hand. The fixture
// keeps one segment open for the length of each test, so shells and curves can be inserted without
// opening another. Generated grids and boxes serve as input, stored shells are read back by key
// into the same array form, and volumes or rotated triangles make results comparable whatever
// their vertex order. The caller owns every output buffer: welding results go into buffers as
// large as the input, while strips and curves are asked for their size first.
class ShellOps : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ZC_Open_Segment("/ops");
  }
  // Undoes SetUp in reverse: the segment is closed while the base fixture's set-up still stands.
  void TearDown() override {
    ZC_Close_Segment();
    GraphicsTest::TearDown();
  }
};

// The flat form the shell calls take: points holds x, y, z triples, faces holds a vertex count
// followed by that many point indices, face after face.
struct Arrays {
  std::vector<float> points;
  std::vector<int> faces;
  int pc() const { return static_cast<int>(points.size() / 3); }
  // The length of the face list in integers, not the number of faces: one triangle takes 4, one
  // quad 5.
  int fl() const { return static_cast<int>(faces.size()); }
};

// An n × n grid of cells, two triangles each, every triangle with its own three points.
Arrays triangleSoup(int n) {
  Arrays a;
  // Appends a point without looking for an equal one and returns its index, so corners shared by
  // neighbouring cells are stored again for each triangle.
  auto add = [&](int x, int y) {
    a.points.insert(a.points.end(), {float(x), float(y), 0.f});
    return a.pc() - 1;
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // The declarators run left to right, so indices rise in step with the faces: face f owns
      // points 3f, 3f + 1 and 3f + 2. The sub-shell test relies on this numbering.
      int p0 = add(x, y), p1 = add(x + 1, y), p2 = add(x + 1, y + 1);
      a.faces.insert(a.faces.end(), {3, p0, p1, p2});
      int q0 = add(x, y), q1 = add(x + 1, y + 1), q2 = add(x, y + 1);
      a.faces.insert(a.faces.end(), {3, q0, q1, q2});
    }
  return a;
}

// An axis-aligned box with outward, counter-clockwise quads.
Arrays box(float x0, float y0, float z0, float x1, float y1, float z1) {
  Arrays a;
  // Corners 0 to 3 go round the z0 side and 4 to 7 lie above them at z1. Tests depend on the order
  // of the quads below: face 1 is the z1 side and the last one is the x0 side.
  a.points = {x0, y0, z0, x1, y0, z0, x1, y1, z0, x0, y1, z0, x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1};
  a.faces = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 2, 3, 7, 6, 4, 1, 2, 6, 5, 4, 0, 4, 7, 3};
  return a;
}

Arrays shellOf(ZC_KEY key) {
  Arrays a;
  int pc = 0, fl = 0;
  // The sizes must come first, since the second call writes into buffers of exactly that size.
  ZC_Show_Shell_Size(key, &pc, &fl);
  a.points.resize(3 * pc);
  a.faces.resize(fl);
  ZC_Show_Shell(key, &pc, a.points.data(), &fl, a.faces.data());
  return a;
}

// Sums signed tetrahedra between the origin and each triangle, six times too large until the final
// division. The shell must be closed and wound outwards; inward winding gives a negative volume.
// For box(0, 0, 0, 2, 2, 2) the three sides through the origin add nothing and the other three add
// 16 each: 48 / 6 = 8.
double volume(const Arrays& s) {
  double v = 0;
  for (size_t i = 0; i < s.faces.size();) {
    int n = std::abs(s.faces[i]);
    const int* idx = &s.faces[i + 1];
    auto p = [&](int k) { return &s.points[3 * idx[k]]; };
    // Splits a face of n vertices into a fan of n - 2 triangles round its first vertex, which is
    // exact for flat convex faces such as these quads.
    for (int k = 1; k + 1 < n; ++k) {
      const float *a = p(0), *b = p(k), *c = p(k + 1);
      v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    i += n + 1;
  }
  return v / 6;
}

TEST_F(ShellOps, OptimizedShellWeldsATriangleSoupAndFillsTheMaps) {
  Arrays soup = triangleSoup(100);
  ASSERT_EQ(soup.pc(), 60000);
  std::vector<float> pts(soup.points.size());
  // The maps start at -7, a value no check below accepts, so an entry the call failed to write is
  // noticed. 20000 is two triangles for each of the 100 × 100 cells.
  std::vector<int> faces(soup.faces.size()), vmap(soup.pc(), -7), fmap(20000, -7);
  int npc = 0, nfl = 0;
  ZC_Compute_Optimized_Shell(soup.pc(), soup.points.data(), nullptr, soup.fl(), soup.faces.data(), "", &npc,
                             pts.data(), &nfl, faces.data(), vmap.data(), fmap.data());
  // 101 × 101 grid corners remain of the 60,000 points.
  EXPECT_EQ(npc, 10201);
  EXPECT_EQ(nfl, soup.fl());
  for (int i = 0; i < soup.pc(); ++i) {
    ASSERT_GE(vmap[i], 0);
    ASSERT_LT(vmap[i], npc);
    // Compares the 12 bytes of three floats: a weld without tolerance must keep the coordinates
    // bit for bit.
    ASSERT_EQ(std::memcmp(&pts[3 * vmap[i]], &soup.points[3 * i], 12), 0) << "vertex " << i;
  }
  // No face is dropped or moved, so the face map is the identity and the loop after it can compare
  // the two face lists position by position.
  for (int f = 0; f < 20000; ++f) ASSERT_EQ(fmap[f], f);
  for (int k = 0; k < nfl; k += 4)
    for (int j = 1; j <= 3; ++j) ASSERT_EQ(faces[k + j], vmap[soup.faces[k + j]]);

  // The grid weld (a tolerance) finds the same points.
  ZC_Compute_Optimized_Shell(soup.pc(), soup.points.data(), nullptr, soup.fl(), soup.faces.data(),
                             "tolerance = 0.001% fru", &npc, pts.data(), &nfl, faces.data(), vmap.data(), nullptr);
  EXPECT_EQ(npc, 10201);
}

// The grid weld's table is sized from what the caller foresees (the distinct points, or the faces):
// when that is far too few (many points, one face), it grows and still finds every point.
TEST_F(ShellOps, GridWeldFindsEveryPointWhateverItsTableWasSizedFor) {
  const Arrays soup = triangleSoup(100);
  Arrays loose;  // 40,000 distinct points, each given twice, under one triangle
  // Points 2k and 2k + 1 are equal, with x = k % 200 and y = k / 200. Points 400 and 401, for
  // example, are both (0, 1, 1), and the pairs fill a 200 × 200 grid.
  for (int i = 0; i < 80000; ++i) loose.points.insert(loose.points.end(), {float(i / 2 % 200), float(i / 400), 1.f});
  loose.faces = {3, 0, 2, 4};
  const struct {
    const Arrays* in;
    const char* options;
    int points;
  } cases[] = {
      {&soup, "tolerance = 0.001% fru", 10201},
      {&soup, "normal tolerance = 10 degrees", 10201},
      {&loose, "normal tolerance = 10 degrees", 40000},
      {&loose, "tolerance = 0.001% fru", 40000},
  };
  for (const auto& c : cases) {
    const Arrays& a = *c.in;
    // Every point has the same normal, so a normal tolerance finds no reason to keep coincident
    // points apart.
    const std::vector<float> normals(a.points.size() / 3 * 3, 0.5f);
    std::vector<float> pts(a.points.size());
    std::vector<int> faces(a.faces.size()), vmap(size_t(a.pc()), -7);
    int npc = 0, nfl = 0;
    ZC_Compute_Optimized_Shell(a.pc(), a.points.data(), normals.data(), a.fl(), a.faces.data(), c.options, &npc,
                               pts.data(), &nfl, faces.data(), vmap.data(), nullptr);
    EXPECT_EQ(c.points, npc) << c.options;
    // Points that weld here are exact duplicates, so even with a tolerance the kept point must
    // match each input bit for bit.
    for (int i = 0; i < a.pc(); ++i)
      ASSERT_EQ(0, std::memcmp(&pts[3 * size_t(vmap[size_t(i)])], &a.points[3 * size_t(i)], 12)) << c.options << " " << i;
  }
}

// Welding counts cells from the points' own box: points far from the origin in a tiny box, with a
// tolerance far below their magnitude, weld as near ones do (and make no out-of-range cell numbers).
TEST_F(ShellOps, ToleranceWeldingFarFromTheOriginInATinyBox) {
  const float far = 1e30f;
  struct Case {
    float x;
    const char* tolerance;
    float near, apart;  // y offsets of a point that welds with the first and of one that does not
  };
  // The offsets lie ten times below and ten times above the tolerance. At 1e30 neighbouring floats
  // are some 7.6e22 apart, and x divided by the tolerance would be 1e50, more than a float holds;
  // 3e38 is itself close to the largest float. The case at x = 0 is the ordinary one to compare
  // with.
  for (const Case c :
       {Case{far, "tolerance = 1e-20", 1e-21f, 1e-19f}, Case{-far, "tolerance = 1e-20", 1e-21f, 1e-19f},
        Case{3e38f, "tolerance = 1e-30", 1e-31f, 1e-29f}, Case{0, "tolerance = 1e-20", 1e-21f, 1e-19f}}) {
    SCOPED_TRACE(c.x);
    const float pts[] = {c.x, 0, 0, c.x, c.near, 0, c.x, c.apart, 0};
    const int faces[] = {3, 0, 1, 2};
    int npc = 0, nfl = 0, out[4], vmap[3] = {-1, -1, -1};
    float np[9];
    ZC_Compute_Optimized_Shell(3, pts, nullptr, 4, faces, c.tolerance, &npc, np, &nfl, out, vmap, nullptr);
    EXPECT_EQ(npc, 2);
    // Without this check the next one would also pass if neither point had been mapped.
    EXPECT_NE(vmap[0], -1);
    EXPECT_EQ(vmap[1], vmap[0]);
    EXPECT_NE(vmap[2], vmap[0]);
  }
}

TEST_F(ShellOps, OptimizedShellOptionsTolerateDropDegenerateFacesOrphansAndFixHandedness) {
  // Two triangles sharing an edge, the second wound the wrong way and its copy of the edge a hair off;
  // a degenerate third face and an unused point.
  const float pts[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0.00001f, 0, 0, 1.00001f, 0, 1, 1, 0, 5, 5, 5};
  // Points 3 and 4 are the near copies of 1 and 2. Once welded, faces 0 and 1 both run the shared
  // edge from 1 to 2, which is what marks one of them as wound the wrong way. The third face names
  // point 0 twice.
  const int faces[] = {3, 0, 1, 2, 3, 3, 4, 5, 3, 0, 0, 1};
  int npc = 0, nfl = 0, out[12], vmap[7], fmap[3];
  float np[21];
  ZC_Compute_Optimized_Shell(7, pts, nullptr, 12, faces, "tolerance = 0.01% fru, orphan elimination, fix handedness",
                             &npc, np, &nfl, out, vmap, fmap);
  // Seven points, less the two welded copies and the unused one.
  EXPECT_EQ(npc, 4);
  EXPECT_EQ(vmap[3], vmap[1]);
  EXPECT_EQ(vmap[4], vmap[2]);
  // A dropped point or face is marked -1 in its map.
  EXPECT_EQ(vmap[6], -1);
  EXPECT_EQ(fmap[2], -1);
  ASSERT_EQ(nfl, 8);
  // Both faces now run their shared edge in opposite directions.
  auto runs = [&](const int* f, int a, int b) {
    // Looks for the directed edge a to b in the triangle at f, skipping its count; the modulo
    // closes the loop from the third vertex back to the first.
    for (int k = 0; k < 3; ++k)
      if (f[1 + k] == a && f[1 + (k + 1) % 3] == b) return true;
    return false;
  };
  EXPECT_TRUE(runs(out, vmap[1], vmap[2]));
  EXPECT_TRUE(runs(out + 4, vmap[2], vmap[1]));

  // Levels of detail always reduce; minimising merges coplanar pairs into quads.
  Arrays soup = triangleSoup(10);
  std::vector<float> p2(soup.points.size());
  std::vector<int> f2(soup.faces.size());
  ZC_Compute_Optimized_Shell(soup.pc(), soup.points.data(), nullptr, soup.fl(), soup.faces.data(), "lod = 25%", &npc,
                             p2.data(), &nfl, f2.data(), nullptr, nullptr);
  EXPECT_LE(npc, soup.pc() / 4);
  EXPECT_GT(npc, 0);
  ZC_Compute_Minimized_Shell(soup.pc(), soup.points.data(), nullptr, soup.fl(), soup.faces.data(),
                             "orphan elimination, normal tolerance = 0 degrees, tolerance = 0.01 % fru", &npc,
                             p2.data(), &nfl, f2.data(), nullptr, nullptr);
  // The 11 × 11 grid corners: merging pairs removes only the diagonals, so each corner is still
  // used.
  EXPECT_EQ(npc, 121);
  EXPECT_EQ(nfl, 100 * 5);  // every cell one quad
}

TEST_F(ShellOps, SubShellOfChosenFacesFillsPointAndFaceMaps) {
  Arrays soup = triangleSoup(2);  // 8 faces, 24 points
  ZC_KEY key = ZC_Insert_Shell(soup.pc(), soup.points.data(), soup.fl(), soup.faces.data());
  const int chosen[] = {2, 5};
  const int lone[] = {0};
  // Filled with 99 so that -1, the mark for what is left out, must have been written by the call.
  std::vector<int> pmap(24, 99), fmap(8, 99);
  ZC_KEY sub = ZC_Compute_Subshell(key, 2, chosen, 1, lone, nullptr, pmap.data(), fmap.data());
  ASSERT_NE(sub, -1);
  std::vector<int> expectF = {-1, -1, 0, -1, -1, 1, -1, -1};
  EXPECT_EQ(fmap, expectF);
  std::vector<int> expectP(24, -1);
  // Faces 2 and 5 own points 6 to 8 and 15 to 17, which become 0 to 2 and 3 to 5. The lone point
  // is numbered after them, as 6, which makes seven points.
  for (int k = 0; k < 3; ++k) expectP[6 + k] = k, expectP[15 + k] = 3 + k;
  expectP[0] = 6;
  EXPECT_EQ(pmap, expectP);
  Arrays s = shellOf(sub);
  EXPECT_EQ(s.faces, (std::vector<int>{3, 0, 1, 2, 3, 3, 4, 5}));
  EXPECT_EQ(s.pc(), 7);

  // A region's faces make a shell too.
  ZC_Open_Geometry(key);
  ZC_Open_Region(4);
  ZC_Set_Faces(6, 2);
  ZC_Close_Region();
  ZC_Close_Geometry();
  ZC_KEY region = ZC_Insert_Shell_From_Region(key, 4);
  // Two triangles of four integers each.
  EXPECT_EQ(shellOf(region).faces.size(), 8u);
}

// Rotates the smallest index to the front and never swaps two, so opposite windings stay
// different: (5, 2, 9) becomes (2, 9, 5), but (5, 9, 2) becomes (2, 5, 9).
std::array<int, 3> canonical(int a, int b, int c) {
  // Same triangle with the same winding whatever vertex it starts at.
  if (b < a && b < c) return {b, c, a};
  if (c < a && c < b) return {c, a, b};
  return {a, b, c};
}

TEST_F(ShellOps, TriangleStripsRebuildTheTrianglesWithTheWindingRule) {
  // A welded 4 × 3 grid: 24 triangles, each its own face.
  Arrays soup = triangleSoup(4);
  // Keeps the first 24 of 32 triangles, which are the rows y = 0 to 2. The points of the last row
  // are left without a face, hence the orphan elimination in the weld.
  soup.faces.resize(24 * 4);
  std::vector<float> pts(soup.points.size());
  std::vector<int> faces(soup.faces.size());
  int npc = 0, nfl = 0;
  ZC_Compute_Optimized_Shell(soup.pc(), soup.points.data(), nullptr, soup.fl(), soup.faces.data(),
                             "orphan elimination", &npc, pts.data(), &nfl, faces.data(), nullptr, nullptr);
  ZC_KEY key = ZC_Insert_Shell(npc, pts.data(), nfl, faces.data());
  // Each triangle is paired with its face number, so the comparison also catches strips that
  // report the wrong face.
  std::set<std::pair<std::array<int, 3>, int>> original;
  for (int k = 0; k < nfl; k += 4) original.insert({canonical(faces[k + 1], faces[k + 2], faces[k + 3]), k / 4});

  int pc = 0, len = 0, fic = 0, strips = 0;
  ZC_Show_Shell_By_Tristrips_Size(key, &pc, &len, &fic);
  ZC_Show_Shell_Tristrip_Count(key, &strips);
  EXPECT_EQ(fic, 24);
  EXPECT_LT(strips, 24);  // neighbours were joined
  std::vector<int> list(len), fi(fic);
  std::vector<float> sp(3 * pc);
  ZC_Show_Shell_By_Tristrips(key, &pc, sp.data(), &len, list.data(), &fic, fi.data());
  std::set<std::pair<std::array<int, 3>, int>> rebuilt;
  // Counts triangles across the strips, not within one: the face list has one entry per triangle,
  // in strip order.
  int t = 0;
  for (int i = 0; i < len;) {
    int n = list[i];
    const int* s = &list[i + 1];
    for (int k = 0; k + 2 < n; ++k) {
      int a = s[k], b = s[k + 1], c = s[k + 2];
      // Winding alternates along a strip, so each odd triangle has its first two vertices
      // exchanged: s0 s1 s2 s3 gives (s0, s1, s2) and then (s2, s1, s3).
      if (k % 2) std::swap(a, b);
      rebuilt.insert({canonical(a, b, c), fi[t++]});
    }
    i += n + 1;
  }
  EXPECT_EQ(rebuilt, original);

  // Inserting by strips applies the same rule.
  ZC_KEY back = ZC_Insert_Shell_By_Tristrips(pc, sp.data(), len, list.data(), 0, nullptr);
  Arrays b = shellOf(back);
  std::set<std::array<int, 3>> tris, expect;
  for (size_t k = 0; k < b.faces.size(); k += 4) tris.insert(canonical(b.faces[k + 1], b.faces[k + 2], b.faces[k + 3]));
  // Face numbers are left out here, because the shell made from strips need not number its faces
  // as the first one did.
  for (const auto& o : original) expect.insert(o.first);
  EXPECT_EQ(tris, expect);
}

TEST_F(ShellOps, BooleansOfClosedBoxesAndMinusOneForOpenOrEmpty) {
  // Each box has volume 8 and they share the unit cube from 1 to 2, so the union is 8 + 8 - 1 =
  // 15, the intersection 1 and the difference 7.
  Arrays a = box(0, 0, 0, 2, 2, 2), b = box(1, 1, 1, 3, 3, 3);
  struct Case {
    const char* options;
    double volume;
  } cases[] = {
      {"boolean type = union", 15}, {"boolean type = intersect", 1}, {"boolean type = subtract", 7},
      {"boolean type = subtract, target handedness = right, tool handedness = right", 7},
  };
  for (const Case& c : cases) {
    ZC_KEY key = ZC_Compute_Boolean_Shell(a.pc(), a.points.data(), nullptr, a.fl(), a.faces.data(), b.pc(),
                                          b.points.data(), nullptr, b.fl(), b.faces.data(), c.options);
    ASSERT_NE(key, -1) << c.options;
    EXPECT_NEAR(volume(shellOf(key)), c.volume, 1e-3) << c.options;
  }
  // A box turned inside out is still a closed solid.
  Arrays flipped = b;
  // Steps over five integers a quad and reverses the four indices, leaving the count in place.
  // Only the winding changes.
  for (size_t i = 0; i < flipped.faces.size(); i += 5) std::reverse(flipped.faces.begin() + i + 1, flipped.faces.begin() + i + 5);
  ZC_KEY key = ZC_Compute_Boolean_Shell(a.pc(), a.points.data(), nullptr, a.fl(), a.faces.data(), b.pc(),
                                        flipped.points.data(), nullptr, b.fl(), flipped.faces.data(),
                                        "boolean type = subtract, tool handedness = left");
  ASSERT_NE(key, -1);
  EXPECT_NEAR(volume(shellOf(key)), 7, 1e-3);

  Arrays open = a;
  // Six quads take 30 integers; 25 drops the last, the x0 side, and leaves the box open.
  open.faces.resize(25);  // five sides
  Arrays far = box(10, 10, 10, 11, 11, 11);
  EXPECT_EQ(ZC_Compute_Boolean_Shell(open.pc(), open.points.data(), nullptr, open.fl(), open.faces.data(), b.pc(),
                                     b.points.data(), nullptr, b.fl(), b.faces.data(), "boolean type = union"),
            -1);
  EXPECT_EQ(ZC_Compute_Boolean_Shell(a.pc(), a.points.data(), nullptr, a.fl(), a.faces.data(), far.pc(),
                                     far.points.data(), nullptr, far.fl(), far.faces.data(), "boolean type = intersect"),
            -1);
}

TEST_F(ShellOps, InsideDistanceEnclosureAndIntersectionOfBoxes) {
  Arrays a = box(0, 0, 0, 2, 2, 2);
  // The centre, a point one unit outside the x = 2 side, and one a hair above the top.
  const float probes[] = {1, 1, 1, 3, 1, 1, 1, 1, 2.00001f};
  int inside[3];
  ZC_Compute_Points_Inside_Shell(3, probes, nullptr, a.pc(), a.points.data(), a.fl(), a.faces.data(), "", inside);
  EXPECT_EQ(inside[0], 1);
  EXPECT_EQ(inside[1], 0);
  ZC_Compute_Points_Inside_Shell(3, probes, nullptr, a.pc(), a.points.data(), a.fl(), a.faces.data(),
                                 "tolerance = 0.001, vertex vector, identify face", inside);
  // With these options the answer is the index of a face within the tolerance, or -1, so the
  // centre and the outside point now give the same result.
  EXPECT_EQ(inside[0], -1);
  EXPECT_EQ(inside[1], -1);
  EXPECT_EQ(inside[2], 1);  // the top face

  float dist[3];
  ZC_Compute_Points_Distance_F_Sh(3, probes, 0.5f, a.pc(), a.points.data(), a.fl(), a.faces.data(), "mode = grid", dist);
  EXPECT_LT(dist[1], 0);  // 1 away, beyond the limit
  EXPECT_LT(dist[0], 0);  // the centre is 1 away from every face too
  EXPECT_NEAR(dist[2], 0, 1e-4);
  // With a limit out of reach the distance carries no sign for inside or outside: both probes are
  // 1 away. Only two probes are passed, so the third entry is not part of this call.
  ZC_Compute_Points_Distance_F_Sh(2, probes, 500.f, a.pc(), a.points.data(), a.fl(), a.faces.data(), "mode = grid", dist);
  EXPECT_NEAR(dist[0], 1, 1e-6);
  EXPECT_NEAR(dist[1], 1, 1e-6);

  Arrays inner = box(0.5f, 0.5f, 0.5f, 1, 1, 1), crossing = box(1, 1, 1, 3, 3, 3), far = box(5, 5, 5, 6, 6, 6);
  char word[16];
  // Classifies x against the box a, in that order: "in" means that x lies within a.
  auto encl = [&](const Arrays& x) {
    ZC_Compute_Shell_Enclosure(x.pc(), x.points.data(), x.fl(), x.faces.data(), a.pc(), a.points.data(), a.fl(),
                               a.faces.data(), word);
    return std::string(word);
  };
  EXPECT_EQ(encl(inner), "in");
  EXPECT_EQ(encl(crossing), "clash");
  EXPECT_EQ(encl(far), "out");

  // These sizes are passed as the capacities: at most 16 polylines and 256 points of three floats.
  int lines = 0, npts = 0, lengths[16];
  float pts[3 * 256];
  ZC_Compute_Intersect_Polyline(crossing.pc(), crossing.points.data(), crossing.fl(), crossing.faces.data(), a.pc(),
                                a.points.data(), a.fl(), a.faces.data(), 16, &lines, lengths, 256, &npts, pts);
  ASSERT_GE(lines, 1);
  for (int i = 0; i < npts; ++i)  // every point lies on both surfaces
    for (int k = 0; k < 3; ++k) {
      // The boxes overlap only from 1 to 2 on each axis, so a point common to both surfaces has
      // every coordinate in that range.
      EXPECT_GE(pts[3 * i + k], 1 - 1e-4);
      EXPECT_LE(pts[3 * i + k], 2 + 1e-4);
    }
}

TEST_F(ShellOps, GeneratedShellsAndCurvePolylinesFollowTheTessellation) {
  const float c[] = {0, 0, 0}, axis[] = {0, 1, 0}, ortho[] = {1, 0, 0};
  ZC_KEY sphere = ZC_Insert_Sphere(c, 2, axis, ortho);
  ZC_KEY shell = ZC_Generate_Shell_From_Geometry(sphere, "");
  ASSERT_NE(shell, -1);
  Arrays s = shellOf(shell);
  // Facets cut inside the sphere but their vertices lie on it, so this holds however finely it is
  // divided.
  for (int i = 0; i < s.pc(); ++i) {
    const float* p = &s.points[3 * i];
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 2, 1e-5);
  }
  const float p0[] = {1, 0, 0}, p1[] = {0, 1, 0}, p2[] = {-1, 0, 0};
  ZC_KEY arc = ZC_Insert_Circular_Arc(p0, p1, p2);
  int n = 0;
  ZC_Compute_Pline_From_Crv_Size(arc, "", &n);
  std::vector<float> pts(3 * n);
  int m = 0;
  ZC_Compute_Polyline_From_Curve(arc, "", &m, pts.data());
  // The size query and the call that fills the buffer must agree, as the buffer was allocated from
  // the first.
  ASSERT_EQ(m, n);
  ASSERT_GE(n, 3);
  EXPECT_NEAR(pts[0], 1, 1e-6);
  EXPECT_NEAR(pts[3 * n - 3], -1, 1e-6);
  // Reads the y of the middle vertex: for n = 5 that is vertex 2, float 7. The tolerance is loose
  // because with an even n no vertex need fall exactly on the top of the arc.
  EXPECT_NEAR(pts[3 * (n / 2) + 1], 1, 1e-2);  // the middle passes through (0, 1, 0)
}

}  // namespace
