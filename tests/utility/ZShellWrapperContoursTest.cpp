/*
 * Splits quads along iso-lines of their per-vertex colour index values and checks the resulting
 * points, faces, lines and edge visibility. The fixture stores a value at each corner; the wrapper
 * is then bound to that shell, subdivides it and, if anything was split, answers GetKey with a new
 * shell while the source stays. Band boundaries lie at half-integers, so a band is the range of
 * values that round to one integer. The cases run from a plain split through a quad that needs
 * none and quads that are refused to a whole mesh.
 */
#include "utility/ZShellWrapper.h"

#include "support/GraphicsTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class ZShellWrapperContours : public zvtest::GraphicsTest {
 protected:
  // One unit quad; vertex i gets values[i].
  static long InsertQuad(const float* values) {
    const float p[] = {1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};  // the corners at (u, v) = (1,1), (0,1), (0,0), (1,0)
    // The leading 4 is the corner count, which makes the list five integers long.
    const int f[] = {4, 0, 1, 2, 3};
    const long key = ZC_Insert_Shell(4, p, 5, f);
    ZC_MSet_Vertex_Colors_By_FIndex(key, "faces", 0, 4, values);
    return key;
  }
  static int faceCount(long key) {
    int n = 0;
    ZC_Show_Shell_Face_Count(key, &n);
    return n;
  }
  static std::string edgeVisibility(long key, int a, int b) {
    char text[256] = "";
    ZC_Open_Geometry(key);
    ZC_Open_Edge(a, b);
    ZC_Show_Visibility(text);
    ZC_Close_Edge();
    ZC_Close_Geometry();
    return text;
  }
};

// The values fall from 3 to 0 along v, so boundaries at 0.5, 1.5 and 2.5 cut the quad into four
// strips. The ten boundary points are the 4 corners plus 3 crossings on each of two sides.
TEST_F(ZShellWrapperContours, AQuadFromThreeToZeroSplitsIntoFourBandsAlongSharedIsolines) {
  const float values[] = {3, 3, 0, 0};
  ZC_Open_Segment("/fea");
  const long source = InsertQuad(values);
  ZC_Close_Segment();
  ZShellWrapper w(source);
  w.SubdivideQuadFaces(true);
  const long result = w.GetKey();
  ASSERT_NE(result, source);
  EXPECT_EQ(faceCount(source), 1);
  EXPECT_EQ(faceCount(result), 4);
  // Ten boundary points and three iso-lines of fifteen points, each traced once.
  EXPECT_EQ(w.GetPointCount(), 10 + 3 * 15);
  EXPECT_EQ(ZC_QShow_Existence("/fea", "polylines"), 3);
  std::vector<float> v(w.GetPointCount());
  ZC_MShow_Vertex_Colors_By_FInd(result, "faces", 0, int(v.size()), v.data());
  int half = 0;
  for (float x : v) {
    // A point on a boundary must hold the half value exactly. 1.498 would fail here, being close
    // to 1.5 without equalling it.
    const float frac = x - std::floor(x);
    if (frac == 0.5f) ++half;
    EXPECT_FALSE(std::fabs(frac - 0.5f) < 0.01f && frac != 0.5f) << x;
  }
  // A lower bound, because crossings on the quad's border may hold half values too.
  EXPECT_GE(half, 3 * 15);
  // Every face's band: the face's values lie within half a unit of one integer.
  int* face = nullptr;
  w.BeginFaceIteration();
  std::vector<int> bands;
  for (int n; (n = w.NextFace(&face)) > 0;) {
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < n; ++i) {
      lo = std::min(lo, v[face[i]]);
      hi = std::max(hi, v[face[i]]);
    }
    EXPECT_LE(hi - lo, 1.0f + 1e-4f);
    // The middle of a strip names its band: 0 to 0.5 gives 0.25 and band 0, 2.5 to 3 gives 2.75
    // and band 3. The comparison below also fixes the order of the pieces.
    bands.push_back(int(std::lround((lo + hi) / 2 - 0.0001f)));
  }
  EXPECT_EQ(bands, (std::vector<int>{0, 1, 2, 3}));
  // The quad's border (vertex 0 to 1 of the first piece, along v = 0) is hidden, an iso-line edge not.
  w.GetFace(0, &face);
  EXPECT_EQ(edgeVisibility(result, face[0], face[1]), "off");
  EXPECT_NE(edgeVisibility(result, face[2], face[3]), "off");
}

// The values run from 1.9 to 2.2, between the boundaries 1.5 and 2.5, so no line crosses the quad.
TEST_F(ZShellWrapperContours, AQuadInOneBandStaysOnePiece) {
  const float values[] = {2.1f, 1.9f, 2.2f, 2.0f};
  ZC_Open_Segment("/fea");
  ZShellWrapper w(InsertQuad(values));
  ZC_Close_Segment();
  w.SubdivideQuadFaces(true);
  EXPECT_EQ(w.GetPointCount(), 4);
  EXPECT_EQ(faceCount(w.GetKey()), 1);
  EXPECT_EQ(ZC_QShow_Existence("/fea", "polylines"), 0);
}

// The first quad would cross 200 boundaries, 0.5 to 199.5, and the second far more. An unchanged
// key shows that no new shell was made.
TEST_F(ZShellWrapperContours, QuadsBeyondTheBoundaryLimitAreLeftOut) {
  const float steep[] = {200, 200, 0, 0}, huge[] = {2e6f, 1, 0, 0};
  ZC_Open_Segment("/fea");
  const long a = InsertQuad(steep), b = InsertQuad(huge);
  ZC_Close_Segment();
  for (long key : {a, b}) {
    ZShellWrapper w(key);
    w.SubdivideQuadFaces(false);
    EXPECT_EQ(w.GetKey(), key);
  }
}

TEST_F(ZShellWrapperContours, AMeshSplitsPastTheValueArraysFirstSizes) {
  // 12 × 12 points, values rising along the rows: the output passes 255 and 510 vertices.
  const int n = 12;
  std::vector<float> p, values;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      p.insert(p.end(), {float(c), float(r), 0});
      values.push_back(float(r) * 0.7f);
    }
  ZC_Open_Segment("/fea");
  const long mesh = ZC_Insert_Mesh(n, n, p.data());
  ZC_MSet_Vertex_Colors_By_FIndex(mesh, "faces", 0, n * n, values.data());
  ZShellWrapper w(mesh);
  w.SubdivideQuadFaces(false);
  ZC_Close_Segment();
  ASSERT_NE(w.GetKey(), mesh);
  EXPECT_GT(w.GetPointCount(), 510);
  // Each of the 121 source quads must leave at least one piece.
  EXPECT_GE(faceCount(w.GetKey()), (n - 1) * (n - 1));
  std::vector<float> v(w.GetPointCount());
  ZC_MShow_Vertex_Colors_By_FInd(w.GetKey(), "faces", 0, int(v.size()), v.data());
  // Interpolation may not leave the source range, which ends at 11 * 0.7 = 7.7 in the top row.
  for (float x : v) EXPECT_TRUE(x >= -0.01f && x <= 11 * 0.7f + 0.01f) << x;
}

}  // namespace
