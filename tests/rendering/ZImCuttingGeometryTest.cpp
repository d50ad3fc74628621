// Cutting-geometry capture: the cut lines of a scene turned into polylines and cap shells.
#include "rendering/ZImCuttingGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../rendering/detail/ZCutChains.h"
#include "core/ZDB.h"
#include "zelvar/zc.h"

namespace {

// Inserts into whatever segment is open, so the caller opens and closes it. The 30 is six faces of
// a corner count and four indices.
void insertCube(float lo, float hi) {
  const float p[] = {lo, lo, lo, hi, lo, lo, hi, hi, lo, lo, hi, lo, lo, lo, hi, hi, lo, hi, hi, hi, hi, lo, hi, hi};
  const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 2, 3, 7, 6, 4, 0, 4, 7, 3, 4, 1, 2, 6, 5};
  ZC_Insert_Shell(8, p, 30, faces);
}

// Plain copies of what a capture left in its target. Coordinates are flat x, y, z runs, so a
// polyline of n points holds 3 * n floats. A colour of -1 means none was read.
struct Captured {
  std::vector<std::vector<float>> polylines;
  struct Shell {
    int points = 0;
    std::vector<int> faces;
    std::vector<float> xyz;
    float rgb[3] = {-1, -1, -1};
  };
  std::vector<Shell> shells;
};

// Collects the keys first and reads the geometry afterwards, when the search has ended and the
// segment is closed; the keys alone are enough to reach each item.
Captured read(long target) {
  Captured out;
  ZC_Open_Segment_By_Key(target);
  ZC_Begin_Contents_Search(".", "polylines, shells");
  char type[64];
  ZC_KEY key;
  std::vector<std::pair<std::string, ZC_KEY>> items;
  while (ZC_Find_Contents(type, &key)) items.emplace_back(type, key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  for (const auto& item : items) {
    if (item.first == "polyline") {
      int n = 0;
      // The count is asked for first because the buffer has to be large enough before the points
      // are copied into it.
      ZC_Show_Polyline_Count(item.second, &n);
      std::vector<float> pts(static_cast<size_t>(n) * 3);
      ZC_Show_Polyline(item.second, &n, pts.data());
      out.polylines.push_back(pts);
    } else {
      Captured::Shell s;
      int length = 0;
      ZC_Show_Shell_Size(item.second, &s.points, &length);
      std::vector<float> pts(static_cast<size_t>(s.points) * 3);
      // The length counts the integers of the face list, corner counts included, not the faces.
      s.faces.resize(static_cast<size_t>(length));
      ZC_Show_Shell(item.second, &s.points, pts.data(), &length, s.faces.data());
      s.xyz = pts;
      // The colour is queried on the opened shell itself, so it is that of the cap and not of the
      // target segment.
      ZC_Open_Geometry(item.second);
      char space[64];
      ZC_Show_One_Color_By_Value("face", space, &s.rgb[0], &s.rgb[1], &s.rgb[2]);
      ZC_Close_Geometry();
      out.shells.push_back(s);
    }
  }
  return out;
}

// Distance between the first and the last point, 0 for a polyline that ends where it began. The
// polyline must not be empty, since n - 1 would wrap around.
float gap(const std::vector<float>& p) {
  const size_t n = p.size() / 3;
  const float dx = p[0] - p[3 * (n - 1)], dy = p[1] - p[3 * (n - 1) + 1], dz = p[2] - p[3 * (n - 1) + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class CuttingGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting before and after each test keeps segments, callbacks and driver settings from
    // leaking from one test into the next.
    ZC_Reset_System();
    ZDB::SetDriverType("image");
    ZDB::SetInstanceBase("cut");
    db = new ZDB;
    db->Init();
    target = ZC_Create_Segment("/include library/target");
  }
  void TearDown() override {
    // The database object goes before the system it was set up in is reset, the reverse of the
    // order in SetUp.
    delete db;
    ZC_Reset_System();
  }
  // A cube of side 2 around the origin in red, cut by the plane z = 0.
  long cutCube(const char* path) {
    const long s = ZC_Open_Segment(path);
    // The red faces are there to be found again: the first test expects the cap to take over this
    // colour.
    ZC_Set_Color("faces = red");
    insertCube(-1, 1);
    ZC_Insert_Cutting_Plane(0, 0, 1, 0);
    ZC_Close_Segment();
    return s;
  }
  ZDB* db = nullptr;
  long target = -1;
};

TEST_F(CuttingGeometry, CubeCutThroughItsMiddleByType) {
  const long source = cutCube("/include library/cube");
  ZImCuttingGeometry capture;
  ASSERT_TRUE(capture.CreateCuttingGeometry(source, target, 3, 0));
  Captured c = read(target);
  ASSERT_EQ(c.polylines.size(), 1u);
  // The cut is a square, and a closed outline repeats its first corner, so there are at least five
  // points.
  EXPECT_GT(c.polylines[0].size() / 3, 4u);
  EXPECT_LT(gap(c.polylines[0]) * gap(c.polylines[0]), 2 * 0.1f);  // within the tolerance of the field 2
  ASSERT_EQ(c.shells.size(), 1u);
  EXPECT_GT(c.shells[0].faces[0], 2);
  // The list starts with the corner count. If count + 1 is the whole length, no second outline and
  // no hole can follow.
  EXPECT_EQ(c.shells[0].faces.size(), static_cast<size_t>(c.shells[0].faces[0] + 1));  // one face, no hole
  EXPECT_NEAR(c.shells[0].rgb[0], 1, 1e-3);
  EXPECT_NEAR(c.shells[0].rgb[1], 0, 1e-3);
  for (const auto& p : c.polylines)
    for (size_t i = 2; i < p.size(); i += 3) EXPECT_NEAR(p[i], 0, 1e-3);  // in world space, on the plane

  // The third argument picks the output: 0 leaves separate two-point pieces, 1 the joined
  // polyline, 2 only the cap shell. Type 3, used above, gives polyline and shell together.
  const struct {
    int type;
    bool pieces, polylines, shells;
  } cases[] = {{0, true, false, false}, {1, false, true, false}, {2, false, false, true}};
  for (const auto& k : cases) {
    // Without this the output of the previous type would still be in the target and be counted
    // again.
    ZC_Flush_Contents("/include library/target", "everything");
    ASSERT_TRUE(capture.CreateCuttingGeometry(source, target, k.type, 0));
    c = read(target);
    size_t twoPoint = 0;
    // Six floats are two points, that is a single unjoined piece; the comparison adds 1 or 0.
    for (const auto& p : c.polylines) twoPoint += p.size() == 6;
    // Each expectation works both ways: the kind of output must be there where the table says true
    // and must be missing where it says false.
    EXPECT_EQ(k.pieces, twoPoint > 0 && twoPoint == c.polylines.size()) << k.type;
    EXPECT_EQ(k.polylines, c.polylines.size() == 1 && twoPoint == 0) << k.type;
    EXPECT_EQ(k.shells, c.shells.size() == 1) << k.type;
  }
}

TEST_F(CuttingGeometry, HollowBoxMarkedAsBodyGivesOneFaceWithAHole) {
  const long source = ZC_Open_Segment("/include library/hollow");
  ZC_Insert_Cutting_Plane(0, 0, 1, 0);
  ZC_Open_Segment("body");
  // The mark sits on the segment above both cubes, so their cuts are gathered as one body. At z =
  // 0 that gives a square of side 4 with one of side 2 inside it.
  ZC_Set_User_Index(ZImCuttingGeometry::BodyIndex, 1);
  ZC_Open_Segment("outer");
  insertCube(-2, 2);
  ZC_Close_Segment();
  ZC_Open_Segment("inner");
  insertCube(-1, 1);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZImCuttingGeometry capture;
  ASSERT_TRUE(capture.CreateCuttingGeometry(source, target, 2, 1));
  const Captured c = read(target);
  ASSERT_EQ(c.shells.size(), 1u);
  int outlines = 0, holes = 0;
  // Each entry is a count followed by that many indices, and a negative count marks a hole. The
  // step is therefore the absolute count plus one.
  for (size_t i = 0; i < c.shells[0].faces.size(); i += std::abs(c.shells[0].faces[i]) + 1)
    (c.shells[0].faces[i] > 0 ? outlines : holes)++;
  EXPECT_EQ(outlines, 1);
  EXPECT_EQ(holes, 1);
}

TEST_F(CuttingGeometry, DegenerateGeometryAndNoSourceBoundsAreSafe) {
  const long source = ZC_Open_Segment("/include library/bad");
  ZC_Insert_Cutting_Plane(0, 0, 1, 0);
  const float nan = std::nanf("");
  // Point 2 lies exactly on the plane. Point 3 has no valid x but a finite z, so its edge to point
  // 4 still crosses the plane and would give a cut point that is not a number.
  const float pts[] = {0, 0, -1, 1, 0, 1, 2, 0, 0, nan, 0, 1, 0, 1, -1, 0, 2, 1};
  const int faces[] = {3, 0, 1, 2, 3, 3, 4, 5};
  ZC_Insert_Shell(6, pts, 8, faces);
  ZC_Close_Segment();
  ZImCuttingGeometry capture;
  EXPECT_TRUE(capture.CreateCuttingGeometry(source, target, 3, 0));
  const long empty = ZC_Create_Segment("/include library/empty");
  // A source without any geometry has no bounds, yet the capture counts as successful.
  EXPECT_TRUE(capture.CreateCuttingGeometry(empty, target, 3, 0));
  for (const auto& p : read(target).polylines)
    for (float v : p) EXPECT_TRUE(std::isfinite(v));
}

// Starts a second capture from inside the first one's update.
long g_nestedTarget = -1;
// Starts as true so that finding it false proves two things: the callback ran, and the inner
// capture was refused.
bool g_nestedResult = true;
void nested(const zic_rendition_s* r, const ZIC_Geometry_s* g) {
  ZImCuttingGeometry inner;
  g_nestedResult = inner.CreateCuttingGeometry(g_nestedTarget, g_nestedTarget, 3, 0);
  // Hands the shell on to the capture's own callback. Replacing that callback without this call
  // would leave the outer capture with nothing to cut.
  ZImCuttingGeometry::ShellBody(r, g);
}

TEST_F(CuttingGeometry, CaptureInsideARunningCaptureIsRefused) {
  const long source = cutCube("/include library/cube");
  // The name has to be defined before the callback setting below can refer to it.
  ZC_Define_Callback_Name_For_Point("nested", reinterpret_cast<ZC_Void_Routine>(&nested), "draw 3d polyhedron");
  ZC_Open_Segment_By_Key(source);
  ZC_Set_Callback("draw 3d polyhedron = nested");
  ZC_Close_Segment();
  g_nestedTarget = target;
  ZImCuttingGeometry capture;
  ASSERT_TRUE(capture.CreateCuttingGeometry(source, target, 3, 0));
  EXPECT_FALSE(g_nestedResult);
  // Both captures were given the same target, so a single shell shows that the refused one added
  // nothing and did not disturb the running one.
  EXPECT_EQ(read(target).shells.size(), 1u);
}

TEST_F(CuttingGeometry, ThreeArgumentFormCopiesOnlyOwnerlessCaps) {
  std::vector<unsigned char> zeros(32 * 32 * 4, 0);
  ZC_Open_Segment("/driver/null/images");
  const long image = ZC_Insert_Image(0, 0, 0, "rgba", 32, 32, zeros.data());
  ZC_Close_Segment();
  char opt[128];
  // The driver takes the image key as text in pointer form, hence the cast and the %p.
  std::snprintf(opt, sizeof opt, "use window id = (image key = %p)", reinterpret_cast<void*>(image));
  ZC_QSet_Driver_Options("/driver/image/caps", opt);
  const long source = ZC_Open_Segment("/driver/image/caps/scene");
  // The caps have to be visible, as the cap is what this form of the capture is expected to copy.
  ZC_Set_Visibility("cut geometry = (faces = on)");
  ZC_Translate_Object(0.25f, 0, 0);
  insertCube(-0.5f, 0.5f);
  ZC_Insert_Cutting_Plane(0, 0, -1, 0);
  ZC_Close_Segment();
  ZImCuttingGeometry capture;
  ASSERT_TRUE(capture.CreateCuttingGeometry(source, target, true));
  const Captured c = read(target);
  ASSERT_EQ(c.shells.size(), 1u);  // the cap; the cube itself has an owner
  float maxX = -10;
  for (size_t i = 0; i < c.shells[0].xyz.size(); i += 3) {
    EXPECT_NEAR(c.shells[0].xyz[i + 2], 0, 1e-4);  // on the cutting plane
    maxX = std::max(maxX, c.shells[0].xyz[i]);
  }
  // The cube reaches to x = 0.5 and the segment is shifted by 0.25, so the cap must end at 0.75.
  // Untransformed points would end at 0.5.
  EXPECT_NEAR(maxX, 0.75f, 1e-4);  // moved by the segment's matrix
}

// StopBody's joining fed lines directly.
zcut::Line line(float ax, float ay, float bx, float by) { return zcut::Line{{ax, ay, 0}, {bx, by, 0}}; }

TEST(CutChains, ChainsOfThreeNeverCloseAndRingsNeedMoreThanThreePoints) {
  // A triangle of three lines: one polyline of 4 points whose chain was never refused as closed, and
  // a ring of three corners.
  const std::vector<zcut::Line> triangle = {line(0, 0, 1, 0), line(1, 0, 0, 1), line(0, 1, 0, 0)};
  const auto tri = zcut::JoinLines(triangle, 0.01f);
  ASSERT_EQ(tri.size(), 1u);
  // Twelve floats are four points: three corners and the first one repeated at the end.
  EXPECT_EQ(tri[0].size(), 12u);
  zcut::Face face;
  ASSERT_TRUE(zcut::BuildFace(tri, 0.01f, face));
  // The repeated end point is left out of the face, so four points give three corners.
  EXPECT_EQ(face.faces, (std::vector<int>{3, 0, 1, 2}));
  // There and back again: 3 points whose ends meet are no ring.
  EXPECT_FALSE(zcut::BuildFace({{0, 0, 0, 1, 0, 0, 0, 0, 0}}, 0.01f, face));
  // A square of four lines becomes a ring of 5 points and one face of four corners.
  const std::vector<zcut::Line> square = {line(0, 0, 1, 0), line(1, 0, 1, 1), line(1, 1, 0, 1), line(0, 1, 0, 0)};
  const auto sq = zcut::JoinLines(square, 0.01f);
  ASSERT_EQ(sq.size(), 1u);
  EXPECT_EQ(sq[0].size(), 15u);
  ASSERT_TRUE(zcut::BuildFace(sq, 0.01f, face));
  // The same face object was filled by the triangle before, so this also checks that BuildFace
  // replaces the old list instead of adding to it.
  EXPECT_EQ(face.faces, (std::vector<int>{4, 0, 1, 2, 3}));
}

TEST(CutChains, TheFourJoinKindsOrientTheChain) {
  // X is the first line taken; Y the one it joins. Result: the polyline's points.
  const struct {
    zcut::Line x, y;
    std::vector<float> xy;
  } cases[] = {
      // 1: starts meet: X reversed goes before Y.
      {line(0, 0, -1, 0), line(0, 0, 1, 0), {-1, 0, 0, 0, 0, 0, 1, 0, 0}},
      // 2: ends meet: X reversed goes after Y.
      {line(-1, 0, 0, 0), line(1, 0, 0, 0), {1, 0, 0, 0, 0, 0, -1, 0, 0}},
      // 3: X's end meets Y's start: X goes before Y.
      {line(-1, 0, 0, 0), line(0, 0, 1, 0), {-1, 0, 0, 0, 0, 0, 1, 0, 0}},
      // 4: Y's end meets X's start: X goes after Y.
      {line(0, 0, 1, 0), line(-1, 0, 0, 0), {-1, 0, 0, 0, 0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto out = zcut::JoinLines({c.x, c.y}, 0.01f);
    ASSERT_EQ(out.size(), 1u);
    // The shared point appears once, so two lines give three points, nine floats rather than
    // twelve.
    EXPECT_EQ(out[0], c.xy);
  }
}

TEST(CutChains, ToleranceComparesSquaredDistancesWithTItself) {
  // Ends 0.2 apart: squared 0.04, joined under t = 0.05 though 0.2 > 0.05.
  EXPECT_EQ(zcut::JoinLines({line(0, 0, 1, 0), line(1.2f, 0, 2, 0)}, 0.05f).size(), 1u);
  // The same gap with a smaller tolerance: 0.04 is more than 0.03, so the two lines stay separate
  // polylines.
  EXPECT_EQ(zcut::JoinLines({line(0, 0, 1, 0), line(1.2f, 0, 2, 0)}, 0.03f).size(), 2u);
  // A piece of no length is dropped.
  EXPECT_EQ(zcut::JoinLines({line(5, 5, 5, 5)}, 0.03f).size(), 0u);
}

}  // namespace
