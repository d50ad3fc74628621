/*
 * Checks the ZUtility routines that merge shells and polylines, number regions, insert points,
 * build levels of detail and regroup a segment tree. Tests build small shapes in an open segment,
 * run a routine there, then read the result back by key as counts, face lists, normals or regions.
 * The fixture's helpers insert the squares and grids and do the reading, so much of the expected
 * arithmetic rests on a square being four points and two triangles. Merging may delete or replace
 * its sources, so a source key is used afterwards only where the test relies on what became of it.
 */
#include "utility/ZUtility.h"
#include "utility/ZShellWrapper.h"

#include "support/DeepTwinModel.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/SharedChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class ZUtilityMerge : public zvtest::GraphicsTest {
 protected:
  // A unit square of two triangles at x offset dx, with vertex normals along +z tilted by `tilt`.
  static long InsertSquare(float dx, float tilt = 0) {
    const float p[] = {dx, 0, 0, dx + 1, 0, 0, dx + 1, 1, 0, dx, 1, 0};
    // A face is a corner count followed by that many point indices, so two triangles take 2 * (1 +
    // 3) = 8 entries, the length passed with the list.
    const int f[] = {3, 0, 1, 2, 3, 0, 2, 3};
    const long key = ZC_Insert_Shell(4, p, 8, f);
    // These normals are not unit length once tilt is non-zero, for example (0.5, 0, 1). The x
    // component then tells which square a merged vertex came from.
    const float n[] = {tilt, 0, 1, tilt, 0, 1, tilt, 0, 1, tilt, 0, 1};
    ZC_MSet_Vertex_Normals(key, 0, 4, n);
    return key;
  }
  // The region is read from the open face, so the shell is opened first, then the face, and both
  // are closed in reverse order. The start value -99 is no region a test expects, so it cannot
  // pass for a real answer.
  static int faceRegion(long key, int face) {
    int region = -99;
    ZC_Open_Geometry(key);
    ZC_Open_Face(face);
    ZC_Show_Region(&region);
    ZC_Close_Face();
    ZC_Close_Geometry();
    return region;
  }
  static int points(long key) {
    int n = 0, len = 0;
    ZC_Show_Shell_Size(key, &n, &len);
    return n;
  }
  // A grid of n × n points as (n - 1)² quads.
  static long InsertGrid(int n) {
    std::vector<float> p;
    // Points are stored row by row, so row r, column c is index r * n + c. The sine term bends the
    // surface, leaving row 0 and column 0 at height 0.
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) p.insert(p.end(), {float(c), float(r), 0.1f * std::sin(float(r * c))});
    std::vector<int> f;
    // Quads run anticlockwise seen from +z: with n = 3 the first one is 4, 0, 1, 4, 3.
    for (int r = 0; r + 1 < n; ++r)
      for (int c = 0; c + 1 < n; ++c) f.insert(f.end(), {4, r * n + c, r * n + c + 1, (r + 1) * n + c + 1, (r + 1) * n + c});
    return ZC_Insert_Shell(n * n, p.data(), int(f.size()), f.data());
  }
};

TEST_F(ZUtilityMerge, RegionsNumberTheMergedShellsFromOne) {
  for (bool optimise : {false, true}) {
    // Both passes build in /m, so without the reset the second pass would also find the first
    // pass's merged shell and the count of one would fail.
    ZC_Reset_System();
    ZC_Open_Segment("/m");
    InsertSquare(0, 0.0f);
    InsertSquare(1, 0.5f);  // shares an edge with the first: the weld joins those points
    InsertSquare(3, 1.0f);
    const long key = ZUtility::Merge_Shells(false, true, optimise, true);
    EXPECT_EQ(ZC_Show_Existence("shells"), 1);
    ZC_Close_Segment();
    int faces = 0;
    ZC_Show_Shell_Face_Count(key, &faces);
    ASSERT_EQ(faces, 6);
    // Sized from the merged shell, since the weld may leave fewer than the 12 points inserted.
    std::vector<float> p(3 * points(key));
    std::vector<float> n(p.size());
    int pc = 0, len = 0;
    ZC_Show_Shell_Size(key, &pc, &len);
    std::vector<int> fl(len);
    ZC_Show_Shell(key, &pc, p.data(), &len, fl.data());
    ZC_MShow_Vertex_Normals(key, 0, pc, n.data());
    for (int face = 0; face < 6; ++face) {
      // Whatever order the weld left, a face's region is the shell its x range came from.
      const int at = ZUtility::FindFaceByIndex(face, fl.data(), len);
      float x = 0;
      for (int i = 1; i <= 3; ++i) x += p[3 * fl[at + i]] / 3;
      // The squares span x 0 to 1, 1 to 2 and 3 to 4, and a triangle's mean x lies strictly inside
      // its square: about 0.67 and 0.33 for the first. The limits 1 and 2 therefore separate them
      // even along the shared edge.
      const int expected = x < 1 ? 1 : x < 2 ? 2 : 3;
      EXPECT_EQ(faceRegion(key, face), expected) << "optimise " << optimise << " face " << face;
    }
    // A welded vertex must keep the normal of one of its sources. A blend of the first two squares
    // would give a tilt of 0.25 and fail here.
    for (int v = 0; v < pc; ++v) {
      const float tilt = n[3 * v];
      EXPECT_TRUE(tilt == 0.0f || tilt == 0.5f || tilt == 1.0f) << v;
      EXPECT_FLOAT_EQ(n[3 * v + 2], 1);
    }
  }
}

TEST_F(ZUtilityMerge, RecursiveMergeTakesIncludedShellsWithTheirRegions) {
  ZC_Open_Segment("/lib/part");
  InsertSquare(5);
  ZC_Close_Segment();
  ZC_Open_Segment("/m");
  ZC_Open_Segment("a");
  InsertSquare(0);
  ZC_Include_Segment("/lib/part");
  ZC_Close_Segment();
  ZC_Open_Segment("b");
  InsertSquare(2);
  ZC_Close_Segment();
  const long key = ZUtility::Merge_Shells(true, false, false, true);
  ZC_Close_Segment();
  EXPECT_EQ(points(key), 12);
  // The included shell comes first.
  EXPECT_EQ(faceRegion(key, 0), 1);
  // Three shells of two triangles give faces 0 to 5, so face 5 is the last triangle of the third
  // shell.
  EXPECT_EQ(faceRegion(key, 5), 3);
}

using ZUtilityMergeNamed = zvtest::DeepTwinModelTest;

// A file with every node named shows each definition through an include and keeps it in the model's
// hidden store as well: the search and merge find what the unnamed twin shows, each square once.
TEST_F(ZUtilityMergeNamed, RecursiveSearchAndMergeFindWhatTheUnnamedTwinShows) {
  // Indexed by the loop's bool: entry 0 holds the points from the plain file, entry 1 those from
  // the named one. They are compared after the loop, so both order and values must agree exactly.
  std::vector<float> merged[2];
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "plain");
    readDeep(named);
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZShell total, largest;
    ZUtility::Shell_Search(&total, &largest, true);
    // Two squares of four points: 8 in total, and 4 in the largest single shell.
    EXPECT_EQ(2, total.shell_count);
    EXPECT_EQ(8, total.point_count);
    EXPECT_EQ(4, largest.point_count);
    const long key = ZUtility::Merge_Shells(true, false, false, true);
    ZC_Close_Segment();
    int n = 0, length = 0;
    ZC_Show_Shell_Size(key, &n, &length);
    merged[named].resize(size_t(n) * 3);
    // At least one entry is kept so that data() points at real storage even when the face list is
    // empty.
    std::vector<int> faces(size_t(std::max(1, length)));
    if (n > 0) ZC_Show_Shell(key, &n, merged[named].data(), &length, faces.data());
  }
  EXPECT_EQ(merged[0], merged[1]);
}

// A chain of segments each including the next twice, the last holding a cube: 2^24 uses. The merge
// stops at the walk's bound with one note, before a million cubes (some 80 bytes a point held),
// holding whole cubes, one region each; a flush removes the merged cube. An assembly of 100 uses of a
// 20,000-triangle part is merged whole.
TEST_F(ZUtilityMerge, MergeOfSharedIncludesStopsAtTheWalkBoundAndAnAssemblyIsWhole) {
  const std::vector<ZC_KEY> chain = zvtest::SharedChain(24);
  ZC_Open_Segment("/m");
  ZC_Include_Segment_By_Key(chain[0]);
  long key = -1;
  {
    // The recorder lives only for this block, so it is gone before the assembly merge below sets
    // up its own.
    zvtest::RecordingErrorHandler errors;
    key = ZUtility::Merge_Shells(true, true, false, true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.errors()[0].severity, 1);
    EXPECT_NE(errors.errors()[0].messages.at(0).find("merging shells"), std::string::npos)
        << errors.errors()[0].messages[0];
  }
  ZC_Close_Segment();
  int faces = 0;
  ZC_Show_Shell_Face_Count(key, &faces);
  // A cube has six faces and eight points. The division rounds down, so multiplying back exposes a
  // partly copied cube: 6001 faces would give 1000 cubes, and 6000 is not 6001.
  const int cubes = faces / 6;
  EXPECT_GT(cubes, 1000);
  EXPECT_LT(cubes, 1 << 20);
  EXPECT_EQ(faces, cubes * 6);
  EXPECT_EQ(points(key), cubes * 8);
  EXPECT_EQ(faceRegion(key, 0), 1);
  // Regions start at 1 and rise by one a cube, so the last face carries the number of cubes.
  EXPECT_EQ(faceRegion(key, faces - 1), cubes);
  // The source cube is gone from the last segment of the chain even though the walk stopped early.
  EXPECT_EQ(ZC_Show_Existence_By_Key(chain.back(), "shells"), 0);

  ZC_Open_Segment("/part");
  const long part = InsertGrid(101);
  ZC_Close_Segment();
  ZC_Open_Segment("/assembly");
  for (int i = 0; i < 100; ++i) ZC_Include_Segment("/part");
  zvtest::RecordingErrorHandler errors;
  // The second argument is false here and true in the chain merge above. The part's own shell is
  // still measured after this call, so it has to survive the merge.
  key = ZUtility::Merge_Shells(true, false, false, true);
  ZC_Close_Segment();
  EXPECT_TRUE(errors.empty());
  ZC_Show_Shell_Face_Count(key, &faces);
  // A 101 by 101 grid has 100 * 100 = 10,000 quads, and 100 uses of it make 1,000,000 faces.
  EXPECT_EQ(faces, 100 * 100 * 100);
  EXPECT_EQ(points(key), 100 * points(part));
  EXPECT_EQ(faceRegion(key, faces - 1), 100);
}

TEST_F(ZUtilityMerge, GenerateRegionsNumbersFromZeroAndRefusesNoShells) {
  ZC_Open_Segment("/m");
  // A braced list is evaluated left to right, so the keys stand in order of x offset, which the
  // region checks below depend on.
  const long keys[] = {InsertSquare(0), InsertSquare(2), InsertSquare(4)};
  // An empty list is refused with -1, and the three shells remain usable for the next call.
  EXPECT_EQ(ZUtility::Merge_Shells_Generate_Regions(0, keys, false), -1);
  const long key = ZUtility::Merge_Shells_Generate_Regions(3, keys, true);
  ZC_Close_Segment();
  ASSERT_NE(key, -1);
  EXPECT_EQ(ZC_Show_Existence_By_Key(keys[0], "self"), 0);
  // Two faces a shell: faces 0 and 1 are region 0, 2 and 3 region 1, 4 and 5 region 2. Numbering
  // starts at 0 here, where Merge_Shells starts at 1.
  EXPECT_EQ(faceRegion(key, 0), 0);
  EXPECT_EQ(faceRegion(key, 3), 1);
  EXPECT_EQ(faceRegion(key, 5), 2);
}

TEST_F(ZUtilityMerge, LevelsOfDetailFallStrictlyAndStop) {
  ZC_Open_Segment("/m");
  InsertGrid(32);  // 1024 points
  ZUtility::Generate_LODs(false, true, false, 10, 0.5f);
  ZC_KEY merged = -1;
  char type[64];
  // Generate_LODs is not asked for a key, so the shell that carries the levels is looked up in the
  // segment.
  ZC_Begin_Contents_Search(".", "shells");
  ZC_Find_Contents(type, &merged);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  std::vector<int> counts{points(merged)};
  // The shell itself is entry 0 of counts, so the levels are read from 1 up. The search, the level
  // and the geometry are closed before the break, so a missing level leaves nothing open.
  for (int level = 1; level <= 10; ++level) {
    ZC_Open_Geometry(merged);
    ZC_Open_LOD(level);
    ZC_KEY lod = -1;
    ZC_Begin_Contents_Search(".", "shells");
    const bool found = ZC_Find_Contents(type, &lod) != 0;
    ZC_End_Contents_Search();
    ZC_Close_LOD();
    ZC_Close_Geometry();
    if (!found) break;
    counts.push_back(points(lod));
  }
  // At least three entries also keep the index counts.size() - 2 below valid.
  ASSERT_GE(counts.size(), 3u);
  for (size_t i = 1; i < counts.size(); ++i) EXPECT_LT(counts[i], counts[i - 1]);
  // Levels go on until one has 100 points or fewer. With exact halving the counts would be 1024,
  // 512, 256, 128, 64: the last is under the limit and the one before it is over.
  EXPECT_LE(counts.back(), 100);
  EXPECT_GT(counts[counts.size() - 2], 100);
}

TEST_F(ZUtilityMerge, AReductionThatRemovesNothingEndsTheLevels) {
  ZC_Open_Segment("/m");
  InsertGrid(20);
  ZUtility::Generate_LODs(false, true, false, 3, 1.0f);  // "lod = 100%" keeps every point
  // One shell remains in the segment, so the attempt at a level leaves no stray copy beside it.
  EXPECT_EQ(ZC_Show_Existence("shells"), 1);
  ZC_Close_Segment();
}

TEST_F(ZUtilityMerge, FindFaceByIndexStepsFacesAndHoles) {
  // A negative count marks a hole, which takes an index of its own: index 0 starts at offset 0,
  // the hole is index 1 at offset 4, and the quad is index 2 at offset 8. Index 3 gives the end of
  // the list, 13, and anything past that gives -1.
  const int f[] = {3, 0, 1, 2, -3, 3, 4, 5, 4, 0, 1, 2, 3};
  EXPECT_EQ(ZUtility::FindFaceByIndex(0, f, 13), 0);
  EXPECT_EQ(ZUtility::FindFaceByIndex(2, f, 13), 8);
  EXPECT_EQ(ZUtility::FindFaceByIndex(3, f, 13), 13);
  EXPECT_EQ(ZUtility::FindFaceByIndex(4, f, 13), -1);
}

struct PolylineCase {
  float gap;
  int expected;
};
class ZUtilityMergePolylines : public ZUtilityMerge, public ::testing::WithParamInterface<PolylineCase> {};

TEST_P(ZUtilityMergePolylines, EndsJoinWithinATenthOfAHundredth) {
  const float g = GetParam().gap;
  const float a[] = {0, 0, 0, 1, 0, 0};
  // The gap is applied on all three axes. For 0.0009 the straight distance is about 0.00156, so a
  // limit of 0.001 on that distance would keep the lines apart, yet they join.
  const float b[] = {1 + g, g, g, 2, 1, 0};
  ZC_Open_Segment("/m");
  ZC_Insert_Polyline(2, a);
  ZC_Insert_Polyline(2, b);
  ZUtility::MergePolylines();
  EXPECT_EQ(ZC_Show_Existence("polylines"), GetParam().expected);
  // Two markers are left for each remaining polyline: 2 after a join, 4 when both lines stay.
  EXPECT_EQ(ZC_Show_Existence("markers"), 2 * GetParam().expected);
  ZC_Close_Segment();
}

INSTANTIATE_TEST_SUITE_P(Gaps, ZUtilityMergePolylines,
                         ::testing::Values(PolylineCase{0.0009f, 1}, PolylineCase{0.001f, 2}));

struct InsertCase {
  const char* name;
  std::vector<float> shell;
  std::vector<int> faces;
  ZPoint point;
  bool split;
  int expectedFaces;
  // Points the call adds beyond those passed in; checked against both the returned count and the
  // size of the new shell.
  int expectedAdded;
};
class ZUtilityMergePoints : public ZUtilityMerge, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(ZUtilityMergePoints, PointsSplitTheFacesTheyFallOn) {
  const InsertCase& c = GetParam();
  const ZPoint down(0, 0, -1);
  // The count starts at -1 so that the case expecting 0 passes only if the call writes it.
  int added[16], count = -1;
  ZC_Open_Segment("/m");
  // The floats are read as points in place, which needs ZPoint to be exactly three packed floats.
  // The final 16 is the room in added.
  const long key = ZUtility::MergePointsIntoShell(int(c.shell.size() / 3), reinterpret_cast<const ZPoint*>(c.shell.data()),
                                                  int(c.faces.size()), c.faces.data(), 1, &c.point, &down, 0.01f,
                                                  c.split, added, &count, 16);
  ZC_Close_Segment();
  ASSERT_NE(key, -1) << c.name;
  int faces = 0;
  ZC_Show_Shell_Face_Count(key, &faces);
  EXPECT_EQ(faces, c.expectedFaces) << c.name;
  EXPECT_EQ(count, c.expectedAdded) << c.name;
  EXPECT_EQ(points(key), int(c.shell.size() / 3) + c.expectedAdded) << c.name;
}

// Of the points tried, (0.5, 0.5) lies inside this triangle, (1, 0) on its bottom edge and (5, 5)
// outside.
const std::vector<float> kTriangle = {0, 0, 0, 2, 0, 0, 0, 2, 0};
const std::vector<float> kPentagon = {0, 0, 0, 2, 0, 0, 3, 1, 0, 1, 3, 0, -1, 1, 0};

// Unsplit, an inside point gives one face a corner; on an edge it gives two. With the split, a
// face of n corners becomes 2n faces and gains n + 1 points: 6 and 4 for the triangle, 10 and 6
// for the pentagon. A miss still returns a shell, with its face unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZUtilityMergePoints,
    ::testing::Values(InsertCase{"inside", kTriangle, {3, 0, 1, 2}, ZPoint(0.5f, 0.5f, 0), false, 3, 1},
                      InsertCase{"inside split", kTriangle, {3, 0, 1, 2}, ZPoint(0.5f, 0.5f, 0), true, 6, 4},
                      InsertCase{"on an edge", kTriangle, {3, 0, 1, 2}, ZPoint(1, 0, 0), false, 2, 1},
                      InsertCase{"pentagon split", kPentagon, {5, 0, 1, 2, 3, 4}, ZPoint(1, 1, 0), true, 10, 6},
                      InsertCase{"missed", kTriangle, {3, 0, 1, 2}, ZPoint(5, 5, 0), true, 1, 0}));

TEST_F(ZUtilityMerge, BadFaceListsInsertNothing) {
  const ZPoint pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const ZPoint p(0.2f, 0.2f, 0), v(0, 0, -1);
  // The first list names point 3 where only 0 to 2 exist. The second claims four corners but has
  // three entries left.
  const int outside[] = {3, 0, 1, 3}, overrun[] = {4, 0, 1, 2};
  int count = -1;
  ZC_Open_Segment("/m");
  EXPECT_EQ(ZUtility::MergePointsIntoShell(3, pts, 4, outside, 1, &p, &v, 0.01f, true, nullptr, &count), -1);
  EXPECT_EQ(ZUtility::MergePointsIntoShell(3, pts, 4, overrun, 1, &p, &v, 0.01f, true, nullptr, &count), -1);
  // The count is set to 0 on refusal too, so a caller never reads a stale value.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ZC_Show_Existence("shells"), 0);
  ZC_Close_Segment();
}

TEST_F(ZUtilityMerge, ShellNormalAveragesFacesAndIsZeroForOtherKeys) {
  ZC_Open_Segment("/m");
  const long square = InsertSquare(0);
  const long marker = ZC_Insert_Marker(0, 0, 0);
  ZC_Close_Segment();
  ZPoint n;
  ZUtility::ComputeShellNormal(square, n);
  EXPECT_TRUE(n == ZPoint(0, 0, 1));
  // n still holds (0, 0, 1) from the square, so a zero result shows that the call clears it for a
  // key that is not a shell.
  ZUtility::ComputeShellNormal(marker, n);
  EXPECT_TRUE(n == ZPoint(0, 0, 0));
}

TEST_F(ZUtilityMerge, MergeShellsShiftsTheSecondShellsIndices) {
  ZC_Open_Segment("/m");
  // The order in which the two arguments are evaluated is unspecified, but both squares have the
  // same layout, so the checks hold either way.
  const long key = ZUtility::MergeShells(InsertSquare(0), InsertSquare(3));
  ZC_Close_Segment();
  int pc = 0, len = 0;
  ZC_Show_Shell_Size(key, &pc, &len);
  ASSERT_EQ(pc, 8);
  std::vector<float> p(24);
  std::vector<int> f(len);
  ZC_Show_Shell(key, &pc, p.data(), &len, f.data());
  // The first square fills entries 0 to 7 and entry 8 is the next face's count. Entry 9 is the
  // second square's index 0, shifted by the first square's four points.
  EXPECT_EQ(f[9], 4);
}

TEST_F(ZUtilityMerge, SegmentTreeIsRegroupedByFaceColourWithMatricesApplied) {
  const long root = ZC_Open_Segment("/root");
  ZC_Open_Segment("red");
  ZC_Set_Color_By_Value("faces", "rgb", 1, 0, 0);
  ZC_Translate_Object(10, 0, 0);
  InsertSquare(0);
  // This segment sets neither colour nor matrix and takes both from red, so its square belongs to
  // the red group and also moves by 10.
  ZC_Open_Segment("inner");
  InsertSquare(2);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment("blue");
  ZC_Set_Color_By_Value("faces", "rgb", 0, 0, 1);
  InsertSquare(4);
  ZC_Close_Segment();
  ZC_Close_Segment();
  long fresh = -1;
  ZUtility::OptimizeSegmentTree(root, &fresh, false, true, false);
  EXPECT_EQ(pathOf(fresh), "/root/new_tree");
  EXPECT_EQ(ZC_QShow_Existence("/root/red", "self"), 0);
  EXPECT_EQ(ZC_QShow_Existence("/root/new_tree", "segments"), 2);
  // The red group holds the two red shells merged into one, moved by the matrix.
  const auto groups = contents("/root/new_tree", "segments");
  int shells = 0;
  float minX = 1e9f;
  for (const auto& g : groups) {
    for (const auto& s : contents(pathOf(g.second).c_str(), "shells")) {
      ++shells;
      std::vector<float> p(3 * points(s.second));
      int pc = 0, len = 0;
      ZC_Show_Shell(s.second, &pc, p.data(), &len, nullptr);
      for (int i = 0; i < pc; ++i) minX = std::min(minX, p[3 * i]);
    }
  }
  EXPECT_EQ(shells, 2);
  // The red squares move from 0 and 2 to 10 and 12, leaving the blue one at 4 as the smallest x.
  // Had the matrix been dropped, the minimum would be 0.
  EXPECT_FLOAT_EQ(minX, 4);
}

}  // namespace
