/*
 * Exercises the wrapper that reads a shell or mesh into its own point and face arrays, edits them
 * there and writes them back. Edits such as AddFace reach the stored geometry through Regenerate,
 * either under the same key or as a replacement shell. Faces with separate normal, texture or
 * colour indices go through BeginAddFaces, the AddNextFace calls and EndAddFaces, which share
 * points where the attributes agree. The remaining cases cover face iteration, welding, and
 * storing a reduced level of detail.
 */
#include "utility/ZShellWrapper.h"

#include "support/GraphicsTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class ZShellWrapperTest : public zvtest::GraphicsTest {
 protected:
  // A strip of n - 1 quads along x: points (i, 0, 0) and (i, 1, 0).
  static long InsertStrip(int n) {
    std::vector<float> p;
    for (int i = 0; i < n; ++i) p.insert(p.end(), {float(i), 0, 0, float(i), 1, 0});
    std::vector<int> f;
    // Column i owns points 2i and 2i + 1, so the first quad is 0, 2, 3, 1, which walks round the
    // border instead of crossing it.
    for (int i = 0; i + 1 < n; ++i) f.insert(f.end(), {4, 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    return ZC_Insert_Shell(2 * n, p.data(), int(f.size()), f.data());
  }
  static int shellPoints(long key) {
    int n = 0, len = 0;
    ZC_Show_Shell_Size(key, &n, &len);
    return n;
  }
};

TEST_F(ZShellWrapperTest, UnboundWrapperHoldsANewEmptyShellAndWritesNothingWithoutPoints) {
  ZC_Open_Segment("/w");
  ZShellWrapper w(-1);
  ZC_Close_Segment();
  const long key = w.GetKey();
  ASSERT_NE(key, -1);
  EXPECT_EQ(typeOf(key), "shell");
  EXPECT_EQ(w.GetPointCount(), 0);
  // With no points there is nothing to write, so the shell and its key must survive the call even
  // though the last argument asks for a replacement.
  w.Regenerate(-1, false, false);
  EXPECT_EQ(w.GetKey(), key);
  EXPECT_EQ(typeOf(key), "shell");
}

// Three columns give 6 points and two quads of 5 list entries, so both arrays start full. The
// first added point grows the point array to twice its size plus 100, here 112.
TEST_F(ZShellWrapperTest, ShowSetsExactCapacitiesSoTheFirstPointReallocates) {
  ZC_Open_Segment("/w");
  const long key = InsertStrip(3);
  ZShellWrapper w(key);
  ZC_Close_Segment();
  EXPECT_EQ(w.GetPointCapacity(), 6);
  EXPECT_EQ(w.GetFaceListCapacity(), 10);
  const ZPoint* before = w.GetPoints();
  ZPoint extra(5, 5, 5);
  w.AddPoints(&extra, 1);
  EXPECT_EQ(w.GetPointCapacity(), 6 * 2 + 100);
  EXPECT_EQ(w.GetPointCount(), 7);
  EXPECT_TRUE(w.GetPoints()[6] == extra);
  (void)before;
}

TEST_F(ZShellWrapperTest, RegenerateInPlaceKeepsTheKeyAndWithoutReplacesTheShell) {
  ZC_Open_Segment("/w");
  const long key = InsertStrip(3);
  ZShellWrapper w(key);
  const int quad[] = {0, 1, 2, 3};
  // AddFace appends the corners as new points, taking 6 to 10. The source points lie in the
  // wrapper's own full array, so this also covers growth while the input refers to that array.
  w.AddFace(quad, 4, -1, w.GetPoints());
  w.Regenerate(-1, false, true);
  EXPECT_EQ(w.GetKey(), key);
  EXPECT_EQ(shellPoints(key), 10);
  // With the last argument false the old shell is deleted and the same 10 points are stored under
  // a new key, so callers must fetch the key again.
  w.Regenerate(-1, false, false);
  ZC_Close_Segment();
  EXPECT_NE(w.GetKey(), key);
  EXPECT_EQ(ZC_Show_Existence_By_Key(key, "self"), 0);
  EXPECT_EQ(shellPoints(w.GetKey()), 10);
}

// The iteration does not hide the hole: it returns -3 for it, with the corner pointer at its first
// index, and 0 at the end. GetFace counts the hole as well, so the second outer face has index 2.
TEST_F(ZShellWrapperTest, FaceIterationStepsOverHoles) {
  const float p[] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 1, 1, 0, 2, 1, 0, 2, 2, 0, 0, 0, 1};
  const int f[] = {4, 0, 1, 2, 3, -3, 4, 5, 6, 3, 0, 1, 7};
  ZC_Open_Segment("/w");
  ZShellWrapper w(ZC_Insert_Shell(8, p, 13, f));
  ZC_Close_Segment();
  int* face = nullptr;
  w.BeginFaceIteration();
  EXPECT_EQ(w.NextFace(&face), 4);
  EXPECT_EQ(w.NextFace(&face), -3);
  EXPECT_EQ(face[0], 4);
  EXPECT_EQ(w.NextFace(&face), 3);
  EXPECT_EQ(face[2], 7);
  EXPECT_EQ(w.NextFace(&face), 0);
  EXPECT_EQ(w.GetFace(2, &face), 3);
  EXPECT_EQ(face[0], 0);
}

// Three rows of four points form 2 * 3 = 6 quads of 5 list entries each. The last one starts at
// row 1, column 2, which is point 1 * 4 + 2 = 6, and its opposite corner is 2 * 4 + 3 = 11.
TEST_F(ZShellWrapperTest, MeshIsReadAsItsQuadrilaterals) {
  std::vector<float> p;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) p.insert(p.end(), {float(c), float(r), 0});
  ZC_Open_Segment("/w");
  ZShellWrapper w(ZC_Insert_Mesh(3, 4, p.data()));
  ZC_Close_Segment();
  EXPECT_EQ(w.GetPointCount(), 12);
  EXPECT_EQ(w.GetFaceListLength(), 6 * 5);
  int* face = nullptr;
  ASSERT_EQ(w.GetFace(5, &face), 4);
  EXPECT_EQ(face[0], 6);
  EXPECT_EQ(face[2], 11);
}

// The normal index for the last corner of the second face, and the number of points that should
// result.
struct DistinctCase {
  int secondNormal;
  int expectedPoints;
};

class ZShellWrapperDistinct : public ZShellWrapperTest, public ::testing::WithParamInterface<DistinctCase> {};

// The faces share source vertices 1 and 3. Vertex 1 has normal 0 in both, so it is stored once.
// Vertex 3 is stored once if the second face also gives it normal 0, making 4 points, and twice if
// it gives normal 1, making 5.
TEST_P(ZShellWrapperDistinct, SharedSourceVertexSplitsByNormalIndex) {
  const ZPoint pts[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
  const ZPoint normals[] = {{0, 0, 1}, {1, 0, 0}};
  ZShellWrapper w;
  w.BeginAddFaces(5);
  const int a[] = {0, 1, 3}, an[] = {0, 0, 0};
  const int b[] = {1, 4, 3};
  const int bn[] = {0, 0, GetParam().secondNormal};
  w.AddNextFaceWithDistinctNormals(pts, normals, a, an, 3);
  w.AddNextFaceWithDistinctNormals(pts, normals, b, bn, 3);
  w.EndAddFaces();
  EXPECT_EQ(w.GetPointCount(), GetParam().expectedPoints);
  int *fa = nullptr, *fb = nullptr;
  w.GetFace(0, &fa);
  w.GetFace(1, &fb);
  // Vertex 3 is the third corner of both faces, so equal indices here mean that it was shared.
  EXPECT_EQ(fa[2] == fb[2], GetParam().secondNormal == 0);
  EXPECT_TRUE(w.GetNormals()[fb[2]] == normals[GetParam().secondNormal]);
}

INSTANTIATE_TEST_SUITE_P(NormalIndex, ZShellWrapperDistinct,
                         ::testing::Values(DistinctCase{0, 4}, DistinctCase{1, 5}));

TEST_F(ZShellWrapperTest, DistinctNormalFacesSkipBadCornersAndTakeLongFaces) {
  std::vector<ZPoint> pts(300);
  // The angles end at 299 * 0.02 = 5.98, short of a full turn, so no two points coincide.
  for (int i = 0; i < 300; ++i) pts[i].Set(std::cos(i * 0.02f), std::sin(i * 0.02f), 0);
  const ZPoint normal(0, 0, 1);
  ZShellWrapper w;
  w.BeginAddFaces(300);
  // With 300 source vertices the valid indices are 0 to 299. A single bad vertex, normal or
  // texture index drops the whole face, so the face list stays empty.
  const int outside[] = {0, 1, 300}, negative[] = {0, 1, -1}, zeros[] = {0, 0, 0}, minus[] = {0, -1, 0};
  w.AddNextFaceWithDistinctNormals(pts.data(), &normal, outside, zeros, 3);
  w.AddNextFaceWithDistinctNormals(pts.data(), &normal, negative, zeros, 3);
  w.AddNextFaceWithDistinctNormals(pts.data(), &normal, zeros, minus, 3);
  const float tex[] = {0, 0, 0};
  w.AddNextFaceWithDistinctNormalsAndTexture(pts.data(), &normal, tex, zeros, zeros, minus, 3);
  EXPECT_EQ(w.GetFaceListLength(), 0);
  std::vector<int> all(300), normals(300, 0);
  for (int i = 0; i < 300; ++i) all[i] = i;
  w.AddNextFaceWithDistinctNormals(pts.data(), &normal, all.data(), normals.data(), 300);
  w.EndAddFaces();
  EXPECT_EQ(w.GetPointCount(), 300);
  int* face = nullptr;
  EXPECT_EQ(w.GetFace(0, &face), 300);
  EXPECT_EQ(face[299], 299);
}

TEST_F(ZShellWrapperTest, TextureVariantSplitsByTextureAndColourVariantByNormalOnly) {
  const ZPoint pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const ZPoint normal(0, 0, 1);
  const float tex[] = {0, 0, 0, 1, 1, 0};
  // Only corner 0 differs between the two texture lists, so the second face adds one point to the
  // first three. That point has index 3, and its parameters start at 3 * 3, three floats being
  // kept per point.
  const int v[] = {0, 1, 2}, n[] = {0, 0, 0}, t0[] = {0, 0, 0}, t1[] = {1, 0, 0};
  ZShellWrapper w;
  w.BeginAddFaces(3);
  w.AddNextFaceWithDistinctNormalsAndTexture(pts, &normal, tex, v, n, t0, 3);
  w.AddNextFaceWithDistinctNormalsAndTexture(pts, &normal, tex, v, n, t1, 3);
  EXPECT_EQ(w.GetPointCount(), 4);
  EXPECT_FLOAT_EQ(w.GetVertexParameters()[3 * 3], 1);
  // Colour takes no part in the matching: the blue face has the same vertices and normals as the
  // red one and reuses its three points.
  const ZPoint red[] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, blue[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  ZShellWrapper c;
  c.BeginAddFaces(3);
  c.AddNextFaceWithDistinctNormalsAndColor(pts, &normal, v, n, red, 3);
  c.AddNextFaceWithDistinctNormalsAndColor(pts, &normal, v, n, blue, 3);
  EXPECT_EQ(c.GetPointCount(), 3);
}

TEST_F(ZShellWrapperTest, Optimize2KeepsFaceColoursOnlyAboveTwentyPoints) {
  for (int pointsWanted : {20, 21}) {
    ZC_Reset_System();
    // 20 points: a strip of 9 quads plus two loose points; 21: one more loose point.
    std::vector<float> p;
    // Ten columns fill points 0 to 19; the next loop adds a loose point only in the round with 21.
    for (int i = 0; i < 10; ++i) p.insert(p.end(), {float(i), 0, 0, float(i), 1, 0});
    for (int i = 20; i < pointsWanted; ++i) p.insert(p.end(), {50, 50, float(i)});
    std::vector<int> f;
    for (int i = 0; i < 9; ++i) f.insert(f.end(), {4, 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    ZC_Open_Segment("/w");
    const long key = ZC_Insert_Shell(pointsWanted, p.data(), int(f.size()), f.data());
    ZC_Open_Geometry(key);
    ZC_Open_Face(0);
    ZC_Set_Color_By_Index("faces", 5);
    ZC_Close_Face();
    ZC_Close_Geometry();
    ZShellWrapper w(key);
    // The result is a new shell and the old key is gone, so the face colour has to be looked up on
    // the returned key.
    const long fresh = w.Optimize2("");
    ZC_Close_Segment();
    ASSERT_NE(fresh, -1);
    EXPECT_EQ(ZC_Show_Existence_By_Key(key, "self"), 0);
    ZC_Open_Geometry(fresh);
    ZC_Open_Face(0);
    // The colour set on face 0 is lost at 20 points and carried over at 21.
    EXPECT_EQ(ZC_Show_Existence("color") != 0, pointsWanted == 21) << pointsWanted;
    ZC_Close_Face();
    ZC_Close_Geometry();
  }
}

TEST_F(ZShellWrapperTest, OptimizeCarriesRegionsAndNormalsInPlace) {
  // Two quads with duplicated shared points; the weld keeps two faces with their regions.
  const ZPoint pts[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
  const ZPoint nrm[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  ZC_Open_Segment("/w");
  ZShellWrapper w(-1);
  const int q[] = {0, 1, 2, 3}, r[] = {4, 5, 6, 7};
  w.AddFace(q, 4, 7, pts, nrm);
  w.AddFace(r, 4, 9, pts, nrm);
  // The faces exist only in the wrapper until this call writes them, and Optimize then works on
  // the stored shell under the same key.
  w.Regenerate(-1, false, true);
  const long key = w.GetKey();
  EXPECT_EQ(w.Optimize(""), key);
  ZC_Close_Segment();
  // Points 1 and 4 coincide, as do 2 and 7, so 8 points weld to 6.
  EXPECT_EQ(shellPoints(key), 6);
  EXPECT_EQ(w.GetPointCount(), 6);
  int region = -1;
  ZC_Open_Geometry(key);
  ZC_Open_Face(1);
  ZC_Show_Region(&region);
  ZC_Close_Face();
  ZC_Close_Geometry();
  EXPECT_EQ(region, 9);
  ASSERT_NE(w.GetNormals(), nullptr);
  EXPECT_FLOAT_EQ(w.GetNormals()[5].z, 1);
}

TEST_F(ZShellWrapperTest, MakeLodStoresAReducedLevel) {
  ZC_Open_Segment("/w");
  const long key = InsertStrip(200);
  ZShellWrapper w(key);
  w.MakeLod(1, 25);
  ZC_Close_Segment();
  // The wrapper still holds the 200 * 2 points of the full shell; the reduction goes only into the
  // stored level.
  EXPECT_EQ(w.GetPointCount(), 400);
  ZC_Open_Geometry(key);
  ZC_Open_LOD(1);
  ZC_KEY lod = -1;
  char type[64];
  // The reduced shell lies inside the opened level, so it is found by searching there and not
  // through the wrapper's key.
  ZC_Begin_Contents_Search(".", "shells");
  const bool found = ZC_Find_Contents(type, &lod) != 0;
  ZC_End_Contents_Search();
  ZC_Close_LOD();
  ZC_Close_Geometry();
  ASSERT_TRUE(found);
  EXPECT_GT(shellPoints(lod), 0);
  EXPECT_LT(shellPoints(lod), 400);
}

}  // namespace
