// Shell storage: round trips, face counts with holes, point and face edits, specific deletions and the
// per-vertex and per-face data that travel with them.
#include "geom/face_list.h"
#include "geom/shell.h"
#include "geom/store.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using zvtest::RecordingErrorHandler;

class Shell : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ZC_Open_Segment("/shells");
  }
  void TearDown() override {
    ZC_Close_Segment();
    GraphicsTest::TearDown();
  }
  static std::vector<float> points(ZC_KEY key) {
    int pc = 0, fl = 0;
    ZC_Show_Shell_Size(key, &pc, &fl);
    std::vector<float> p(3 * pc);
    ZC_Show_Shell(key, &pc, p.data(), &fl, nullptr);
    return p;
  }
  static std::vector<int> faces(ZC_KEY key) {
    int pc = 0, fl = 0;
    ZC_Show_Shell_Size(key, &pc, &fl);
    std::vector<int> f(fl);
    ZC_Show_Shell(key, &pc, nullptr, &fl, f.data());
    return f;
  }
  static int faceCount(ZC_KEY key) {
    int n = -1;
    ZC_Show_Shell_Face_Count(key, &n);
    return n;
  }
};

// A row of four points 0..3 along x and three more above (4..6); faces: two quads and a triangle.
const float kPts[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0};
const int kFaces[] = {4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 3, 2, 3, 6};

TEST_F(Shell, RoundTripsPointsAndFaceListWithHolesAndCountsFacesWithoutHoles) {
  const float square[] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 1, 1, 0, 2, 1, 0, 2, 2, 0, 1, 2, 0};
  const int list[] = {4, 0, 1, 2, 3, -4, 4, 7, 6, 5, 3, 0, 1, 2};
  ZC_KEY key = ZC_Insert_Shell(8, square, 14, list);
  ASSERT_NE(key, -1);
  EXPECT_EQ(points(key), std::vector<float>(square, square + 24));
  EXPECT_EQ(faces(key), std::vector<int>(list, list + 14));
  EXPECT_EQ(faceCount(key), 2);  // the hole is part of face 0

  // Point clouds and empty shells are valid shells.
  ZC_KEY cloud = ZC_Insert_Shell(3, kPts, 0, nullptr);
  ZC_KEY empty = ZC_Insert_Shell(0, nullptr, 0, nullptr);
  EXPECT_NE(cloud, -1);
  EXPECT_NE(empty, -1);
  EXPECT_EQ(faceCount(cloud), 0);
  EXPECT_EQ(points(empty).size(), 0u);
}

// One face and a few points read without the whole shell; the face found again after edits, also
// when the list changes between two reads of the same shell.
TEST_F(Shell, PartialReadsGiveOneFaceOutlineAndAFewPointsAndFollowEdits) {
  const float square[] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 1, 1, 0, 2, 1, 0, 2, 2, 0, 1, 2, 0};
  const int list[] = {4, 0, 1, 2, 3, -4, 4, 7, 6, 5, 3, 0, 1, 2};
  ZC_KEY key = ZC_Insert_Shell(8, square, 14, list);
  auto face = [&](int f) {
    int n = -1;
    ZC_Show_Shell_Face(key, f, &n, nullptr);
    std::vector<int> v(static_cast<size_t>(std::max(n, 0)));
    ZC_Show_Shell_Face(key, f, &n, v.data());
    return v;
  };
  EXPECT_EQ(face(0), (std::vector<int>{0, 1, 2, 3}));  // the outline: the hole belongs to face 0
  EXPECT_EQ(face(1), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(faceCount(key), 2);
  float p[6] = {};
  ZC_Show_Partial_Shell(key, 5, 2, p);
  EXPECT_EQ(std::vector<float>(p, p + 6), (std::vector<float>{2, 1, 0, 2, 2, 0}));

  const int quad[] = {4, 4, 5, 6, 7};
  ZC_Edit_Shell_Faces(key, 0, 1, 5, quad);  // face 0 and its hole become a quad of the inner points
  EXPECT_EQ(face(0), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_EQ(face(1), (std::vector<int>{0, 1, 2}));
  ZC_Edit_Shell_Faces(key, 0, 1, 0, nullptr);
  EXPECT_EQ(faceCount(key), 1);
  EXPECT_EQ(face(0), (std::vector<int>{0, 1, 2}));

  RecordingErrorHandler errors;
  int n = -1;
  ZC_Show_Shell_Face(key, 1, &n, nullptr);
  EXPECT_EQ(n, 0);
  ZC_Show_Partial_Shell(key, 7, 2, p);
  ZC_Show_Shell_Face(key, -1, &n, nullptr);
  EXPECT_EQ(errors.errors().size(), 3u);
}

TEST_F(Shell, EditPointsShiftsIndicesRemovesFacesOfDeletedPointsAndKeepsVertexDataInStep) {
  ZC_KEY key = ZC_Insert_Shell(7, kPts, 14, kFaces);
  std::vector<float> rgb(21);
  for (int i = 0; i < 7; ++i) rgb[3 * i] = static_cast<float>(i);  // red channel = original index
  ZC_MSet_Vertex_Colors_By_Value(key, "faces", 0, "rgb", 7, rgb.data());

  // Delete point 2 (used by the second quad and the triangle), insert two new points in its place.
  const float fresh[] = {9, 9, 9, 8, 8, 8};
  ZC_Edit_Shell_Points(key, 2, 1, 2, fresh);
  EXPECT_EQ(faces(key), (std::vector<int>{4, 0, 1, 6, 5}));  // old 5 → 6 and old 4 → 5
  EXPECT_EQ(faceCount(key), 1);
  std::vector<float> p = points(key);
  ASSERT_EQ(p.size(), 24u);
  EXPECT_EQ(p[6], 9.f);   // new points at the offset
  EXPECT_EQ(p[12], 3.f);  // old point 3 now at 4
  std::vector<float> colors(24);
  ZC_MShow_Vertex_Colors_By_Value(key, "faces", 0, 8, colors.data());
  const float expectRed[] = {0, 1, 0, 0, 3, 4, 5, 6};  // new points have none
  for (int i = 0; i < 8; ++i) EXPECT_EQ(colors[3 * i], expectRed[i]) << "vertex " << i;

  // Same counts just move points; faces stay.
  const float moved[] = {5, 5, 5};
  ZC_Edit_Shell_Points(key, 0, 1, 1, moved);
  EXPECT_EQ(faces(key), (std::vector<int>{4, 0, 1, 6, 5}));
  EXPECT_EQ(points(key)[0], 5.f);

  // Offset = count appends.
  ZC_Edit_Shell_Points(key, 8, 0, 1, moved);
  EXPECT_EQ(points(key).size(), 27u);
}

TEST_F(Shell, EditFacesReplacesCountedFacesAndFillsAnEmptyShell) {
  ZC_KEY key = ZC_Insert_Shell(0, nullptr, 0, nullptr);
  ZC_Edit_Shell_Points(key, 0, 0, 7, kPts);
  ZC_Edit_Shell_Faces(key, 0, 0, 14, kFaces);
  EXPECT_EQ(faces(key), std::vector<int>(kFaces, kFaces + 14));
  const int tri[] = {3, 0, 4, 5};
  ZC_Edit_Shell_Faces(key, 1, 1, 4, tri);  // replace the second quad
  EXPECT_EQ(faces(key), (std::vector<int>{4, 0, 1, 5, 4, 3, 0, 4, 5, 3, 2, 3, 6}));
  ZC_Edit_Shell_Faces(key, 0, faceCount(key), 4, tri);  // replace all
  EXPECT_EQ(faces(key), (std::vector<int>{3, 0, 4, 5}));
}

TEST_F(Shell, SpecificDeletionsRenumberPointsAndShrinkPerFaceData) {
  ZC_KEY key = ZC_Insert_Shell(7, kPts, 14, kFaces);
  const float n[] = {0, 0, 1};
  ZC_Open_Geometry(key);
  ZC_Open_Face(2);
  ZC_Set_Region(7);
  ZC_Close_Face();
  ZC_Close_Geometry();
  const int gone[] = {0};
  ZC_Delete_Specific_Shell_Faces(key, 1, gone);
  EXPECT_EQ(faces(key), (std::vector<int>{4, 1, 2, 6, 5, 3, 2, 3, 6}));
  int lo = 0, hi = 0;
  ZC_Show_Region_Range(key, &lo, &hi);
  EXPECT_EQ(hi, 7);
  int count = 0, regionFaces[4] = {-1};
  ZC_MShow_Region_Faces(key, 7, &count, regionFaces);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(regionFaces[0], 1);  // the triangle moved down to face 1

  // Point 0 and 4 are unused now; deleting them renumbers the rest.
  ZC_MSet_Vertex_Normals(key, 6, 1, n);
  const int unused[] = {0, 4};
  ZC_Delete_Specific_Shell_Points(key, 2, unused);
  EXPECT_EQ(faces(key), (std::vector<int>{4, 0, 1, 4, 3, 3, 1, 2, 4}));
  float shown[3] = {0, 0, 0};
  ZC_MShow_Vertex_Normals(key, 4, 1, shown);
  EXPECT_EQ(shown[2], 1.f);  // the normal of old point 6 followed it to 4

  // Deleting a used point removes its faces.
  const int used[] = {2};
  ZC_Delete_Specific_Shell_Points(key, 1, used);
  EXPECT_EQ(faces(key), (std::vector<int>{4, 0, 1, 3, 2}));
}

TEST_F(Shell, SubItemsCarryNormalsRegionsAndLevelsOfDetail) {
  ZC_KEY key = ZC_Insert_Shell(7, kPts, 14, kFaces);
  ZC_Open_Geometry(key);
  ZC_Open_Vertex(0);
  float x, y, z;
  ZC_Show_Net_Normal(&x, &y, &z);
  EXPECT_FLOAT_EQ(z, 1.f);  // computed from the adjacent faces (counter-clockwise in the xy plane)
  ZC_Set_Normal(1, 0, 0);
  ZC_Show_Net_Normal(&x, &y, &z);
  EXPECT_EQ(x, 1.f);
  ZC_Close_Vertex();
  ZC_Open_Region(3);
  ZC_Set_Faces(1, 2);
  ZC_Close_Region();
  ZC_Open_LOD(1);
  ZC_KEY lod = ZC_Insert_Shell(7, kPts, 4, kFaces + 10);
  ZC_Close_LOD();
  ZC_Close_Geometry();
  EXPECT_NE(lod, -1);
  int count = 0;
  ZC_MShow_Region_Faces_Count(key, 3, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(contents(".", "shells").size(), 1u);  // the level's shell is not in the segment
  EXPECT_EQ(typeOf(lod), "shell");

  // A level is emptied like a segment.
  RecordingErrorHandler errors;
  ZC_Open_Geometry(key);
  ZC_Open_LOD(1);
  ZC_Flush_Contents(".", "everything");
  ZC_Close_LOD();
  ZC_Close_Geometry();
  EXPECT_TRUE(errors.empty());
  EXPECT_NE(typeOf(lod), "shell");
}

// A point's computed normal is the mean of its faces' normals, a face's given one in place of its
// outline's, each face counting alike however long the normal it was given.
TEST_F(Shell, ComputedPointNormalsTakeTheFacesGivenNormals) {
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const int list[] = {3, 0, 1, 2, 3, 0, 2, 3};
  const ZC_KEY key = ZC_Insert_Shell(4, pts, 8, list);
  ZC_Open_Geometry(key);
  ZC_Open_Face(0);
  ZC_Set_Normal(5, 0, 0);
  ZC_Close_Face();
  ZC_Close_Geometry();
  float n[12] = {};
  ZC_MShow_Net_Vertex_Normals(key, 0, 4, n);
  const float h = std::sqrt(0.5f);
  const float expected[] = {h, 0, h, 1, 0, 0, h, 0, h, 0, 0, 1};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(n[i], expected[i], 1e-6f) << i;
}

// A copy holds its own per-vertex and per-face data: changing it leaves the original as it was, and a
// shell without any stays without any in the copy.
TEST_F(Shell, CopiesKeepTheirOwnVertexAndFaceData) {
  ZC_Open_Segment("source");
  ZC_KEY plain = ZC_Insert_Shell(7, kPts, 14, kFaces);
  ZC_KEY key = ZC_Insert_Shell(7, kPts, 14, kFaces);
  ZC_Close_Segment();
  const float up[3] = {0, 0, 1};
  ZC_MSet_Vertex_Normals(key, 2, 1, up);
  const int regions[3] = {4, 5, 6};
  ZC_MSet_Face_Regions(key, 0, 3, regions);
  ZC_KEY in[2] = {plain, key}, out[2] = {-1, -1};
  ZC_Copy_Segment_With_Mapping("source", "copy", 2, in, out);
  ASSERT_NE(out[1], -1);

  const float side[3] = {1, 0, 0};
  ZC_MSet_Vertex_Normals(out[1], 2, 1, side);
  const int other[3] = {7, 7, 7};
  ZC_MSet_Face_Regions(out[1], 0, 3, other);
  float n[3] = {};
  ZC_MShow_Vertex_Normals(key, 2, 1, n);
  EXPECT_EQ(std::vector<float>(n, n + 3), std::vector<float>(up, up + 3));
  ZC_MShow_Vertex_Normals(out[1], 2, 1, n);
  EXPECT_EQ(std::vector<float>(n, n + 3), std::vector<float>(side, side + 3));
  int lo = 0, hi = 0;
  ZC_Show_Region_Range(key, &lo, &hi);
  EXPECT_EQ(lo, 4);
  EXPECT_EQ(hi, 6);

  ZC_MShow_Vertex_Normals(out[0], 2, 1, n);
  EXPECT_EQ(std::vector<float>(n, n + 3), std::vector<float>(3, 0.f));
  ZC_Show_Region_Range(out[0], &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
}

TEST_F(Shell, AttributesOfSingleVerticesAndFacesFollowEdits) {
  ZC_KEY key = ZC_Insert_Shell(7, kPts, 14, kFaces);
  auto vertexHasColor = [&](int v) {
    ZC_Open_Geometry(key);
    ZC_Open_Vertex(v);
    int n = ZC_Show_Existence("color");
    ZC_Close_Vertex();
    ZC_Close_Geometry();
    return n;
  };
  ZC_Open_Geometry(key);
  ZC_Open_Vertex(5);
  ZC_Set_Color("markers = red");
  ZC_Close_Vertex();
  ZC_Open_Vertex(0);
  ZC_Set_Color("markers = blue");
  ZC_Close_Vertex();
  ZC_Close_Geometry();
  ASSERT_EQ(vertexHasColor(5), 1);
  const int first[] = {0};
  ZC_Delete_Specific_Shell_Points(key, 1, first);
  EXPECT_EQ(vertexHasColor(4), 1);  // old vertex 5
  EXPECT_EQ(vertexHasColor(5), 0);
  EXPECT_EQ(vertexHasColor(0), 0);  // the deleted vertex took its colour along
}

// Face lookups answer from an index of the face list: every edit of the list must renew it, or
// colours, normals and visibilities land on the wrong faces, and faces past the old end are refused.
TEST_F(Shell, FaceAttributesLandOnTheirFacesThroughEveryEditOfTheList) {
  // A strip of quads with a hole in the first, so the faces are of unequal lengths.
  std::vector<float> pts;
  for (int i = 0; i <= 12; ++i) pts.insert(pts.end(), {float(i), 0, 0, float(i), 1, 0});
  pts.insert(pts.end(), {0.2f, 0.2f, 0, 0.8f, 0.2f, 0, 0.5f, 0.8f, 0});  // 26..28: the hole
  std::vector<int> list = {4, 0, 2, 3, 1, -3, 26, 28, 27};
  for (int i = 1; i < 12; ++i) list.insert(list.end(), {4, 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
  const ZC_KEY key = ZC_Insert_Shell(int(pts.size() / 3), pts.data(), int(list.size()), list.data());
  ASSERT_EQ(faceCount(key), 12);
  auto red = [&](int f) {
    float rgb[3] = {-1, -1, -1};
    ZC_MShow_Face_Colors_By_Value(key, f, 1, rgb);
    return rgb[0];
  };
  auto openFace = [&](int f, auto&& set) {
    ZC_Open_Geometry(key);
    ZC_Open_Face(f);
    set();
    ZC_Close_Face();
    ZC_Close_Geometry();
  };
  auto hidden = [&](int f) {
    char v = 0;
    ZC_MShow_Face_Visibilities(key, f, 1, &v);
    return v == 0;
  };
  std::vector<float> colours;
  for (int f = 0; f < 12; ++f) colours.insert(colours.end(), {f / 100.f, 0, 0});
  ZC_MSet_Face_Colors_By_Value(key, "faces", 0, "rgb", 12, colours.data());
  for (int f = 0; f < 12; ++f) EXPECT_FLOAT_EQ(red(f), f / 100.f) << f;

  // Two faces in at 3: the faces after them move up two, and the new last face takes attributes.
  const int two[] = {3, 0, 2, 3, 3, 1, 3, 5};
  ZC_Edit_Shell_Faces(key, 3, 0, 8, two);
  ASSERT_EQ(faceCount(key), 14);
  EXPECT_FLOAT_EQ(red(2), 0.02f);
  EXPECT_FLOAT_EQ(red(5), 0.03f);
  EXPECT_FLOAT_EQ(red(13), 0.11f);
  openFace(13, [] { ZC_Set_Color_By_Value("faces", "rgb", 0.5f, 0, 0); });
  const int last[] = {13};
  ZC_MSet_Specific_Face_Vis(key, 1, last, "");
  openFace(12, [] { ZC_Set_Normal(0, 0, -1); });
  EXPECT_FLOAT_EQ(red(13), 0.5f);
  EXPECT_TRUE(hidden(13));
  float n[3] = {};
  ZC_MShow_Face_Normals(key, 12, 1, n);
  EXPECT_EQ(n[2], -1.f);
  int count = 0, outline[4] = {};
  ZC_Show_Shell_Face(key, 13, &count, outline);
  EXPECT_EQ(std::vector<int>(outline, outline + count), (std::vector<int>{22, 24, 25, 23}));

  // Faces 0 and 4 out: the rest move down, the old end is refused, and a face's own normal is that
  // of its outline, not of the face that was there before.
  const int gone[] = {0, 4};
  ZC_Delete_Specific_Shell_Faces(key, 2, gone);
  ASSERT_EQ(faceCount(key), 12);
  EXPECT_FLOAT_EQ(red(0), 0.01f);
  EXPECT_FLOAT_EQ(red(3), 0.03f);
  EXPECT_FLOAT_EQ(red(11), 0.5f);
  EXPECT_TRUE(hidden(11));
  {
    RecordingErrorHandler errors;
    openFace(12, [] { ZC_Set_Color("faces = green"); });
    EXPECT_FALSE(errors.errors().empty());
  }
  ZC_Show_Shell_Face(key, 2, &count, outline);
  EXPECT_EQ(std::vector<int>(outline, outline + count), (std::vector<int>{0, 2, 3}));
  openFace(2, [&] {
    float x = 0, y = 0, z = 0;
    ZC_Show_Net_Normal(&x, &y, &z);
    EXPECT_EQ(std::abs(z), 1.f);
  });

  // A point out takes its faces along; the index follows that too.
  const int point[] = {0};
  ZC_Delete_Specific_Shell_Points(key, 1, point);
  ASSERT_EQ(faceCount(key), 11);
  EXPECT_FLOAT_EQ(red(0), 0.01f);
  EXPECT_FLOAT_EQ(red(10), 0.5f);
  openFace(10, [] { ZC_Set_Color_By_Value("faces", "rgb", 0.25f, 0, 0); });
  EXPECT_FLOAT_EQ(red(10), 0.25f);
}

// Attributes set on many single faces are found again by their face, and listed in the order they
// were first set, through edits that renumber them.
TEST_F(Shell, ManySingleFaceAttributesAreFoundAndListedInOrderThroughEdits) {
  std::vector<float> pts;
  std::vector<int> list;
  const int faces = 40;
  for (int i = 0; i <= faces; ++i) pts.insert(pts.end(), {float(i), 0, 0, float(i), 1, 0});
  for (int i = 0; i < faces; ++i) list.insert(list.end(), {4, 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
  const ZC_KEY key = ZC_Insert_Shell(int(pts.size() / 3), pts.data(), int(list.size()), list.data());
  auto openFace = [&](int f, const char* colour) {
    ZC_Open_Geometry(key);
    ZC_Open_Face(f);
    const int had = ZC_Show_Existence("color");
    if (colour) ZC_Set_Color(colour);
    ZC_Close_Face();
    ZC_Close_Geometry();
    return had;
  };
  // Every third face from the back, then face 3 again (it keeps its place in the list).
  std::vector<int> set;
  for (int f = faces - 1; f >= 0; f -= 3) set.push_back(f);
  for (int f : set) openFace(f, "faces = red");
  openFace(3, "faces = blue");
  auto listed = [&] {
    int n = 0;
    ZC_Show_Subitem_Attributes(key, &n, nullptr, nullptr, nullptr);
    std::vector<int> a(size_t(n), -1);
    ZC_Show_Subitem_Attributes(key, &n, nullptr, a.data(), nullptr);
    return a;
  };
  EXPECT_EQ(listed(), set);
  for (int f = 0; f < faces; ++f)
    EXPECT_EQ(openFace(f, nullptr), std::count(set.begin(), set.end(), f) ? 1 : 0) << f;

  const int gone[] = {0, 2};
  ZC_Delete_Specific_Shell_Faces(key, 2, gone);
  std::vector<int> moved;
  for (int f : set)
    if (f != 0 && f != 2) moved.push_back(f - 1 - (f > 2));
  EXPECT_EQ(listed(), moved);
  for (int f = 0; f < faces - 2; ++f)
    EXPECT_EQ(openFace(f, nullptr), std::count(moved.begin(), moved.end(), f) ? 1 : 0) << f;
  ZC_Open_Geometry(key);
  ZC_Open_Face(moved[3]);
  ZC_UnSet_Color();
  ZC_Close_Face();
  ZC_Close_Geometry();
  moved.erase(moved.begin() + 3);
  EXPECT_EQ(listed(), moved);
  EXPECT_EQ(openFace(moved[4], nullptr), 1);

  // An edge, and a region numbered far beyond the faces, are found among them too.
  ZC_Open_Geometry(key);
  ZC_Open_Region(5000000);
  ZC_Set_Color("faces = green");
  ZC_Close_Region();
  ZC_Open_Edge(7, 9);
  ZC_Set_Color("edges = green");
  ZC_Close_Edge();
  ZC_Open_Edge(7, 9);
  EXPECT_EQ(ZC_Show_Existence("color"), 1);
  ZC_UnSet_Color();
  ZC_Close_Edge();
  ZC_Close_Geometry();
  moved.push_back(5000000);
  EXPECT_EQ(listed(), moved);
}

TEST_F(Shell, MeshAnswersShellQueriesForItsTriangles) {
  const float grid[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  ZC_KEY mesh = ZC_Insert_Mesh(2, 2, grid);
  EXPECT_EQ(faceCount(mesh), 2);
  EXPECT_EQ(faces(mesh), (std::vector<int>{3, 0, 1, 2, 3, 1, 3, 2}));  // diagonal between 1 and 2
  const float moved[] = {0, 0, 5};
  ZC_Edit_Mesh(mesh, 1, 1, 1, 1, moved);
  int rows = 0, cols = 0;
  float back[12];
  ZC_Show_Mesh(mesh, &rows, &cols, back);
  EXPECT_EQ(back[11], 5.f);
}

// The C++ forms take the caller's vectors: what they store reads back as the C forms' would, and input
// they refuse stays with the caller.
TEST_F(Shell, TakingFormsStoreTheCallersVectorsAndLeaveRefusedOnesWithTheCaller) {
  std::vector<float> pts(kPts, kPts + 21);
  std::vector<int> list(kFaces, kFaces + 14);
  ZC_KEY key = ZC_Insert_Shell(std::move(pts), std::move(list));
  ASSERT_NE(key, -1);
  EXPECT_TRUE(pts.empty() && list.empty());
  EXPECT_EQ(points(key), std::vector<float>(kPts, kPts + 21));
  EXPECT_EQ(faces(key), std::vector<int>(kFaces, kFaces + 14));
  EXPECT_EQ(faceCount(key), 3);

  std::vector<float> normals(21, 0.f), uv(14);
  for (int v = 0; v < 7; ++v) normals[3 * size_t(v) + 2] = 1;
  for (int i = 0; i < 14; ++i) uv[size_t(i)] = 0.1f * float(i);
  ZC_MSet_Vertex_Normals(key, std::move(normals));
  ZC_MSet_Vertex_Parameters(key, 2, std::vector<float>(uv));
  EXPECT_TRUE(normals.empty());
  std::vector<float> back(21);
  ZC_MShow_Vertex_Normals(key, 0, 7, back.data());
  EXPECT_EQ(back[2], 1.f);
  EXPECT_EQ(back[20], 1.f);
  int count = 0, width = 0;
  ZC_MShow_Vertex_Parameter_Size(key, &count, &width);
  EXPECT_EQ(count, 7);
  std::vector<float> uvBack(14);
  ZC_MShow_Vertex_Parameters(key, 0, 7, &width, uvBack.data());
  EXPECT_EQ(width, 2);
  EXPECT_EQ(uvBack, uv);

  // Refused: a stray coordinate, an index past the points, a zero normal, too few parameters.
  RecordingErrorHandler errors;
  std::vector<float> stray(7, 0.f), three(9, 0.f), zero(21, 0.f), few(12, 0.f);
  std::vector<int> triangle{3, 0, 1, 2}, past{3, 0, 1, 3};
  EXPECT_EQ(ZC_Insert_Shell(std::move(stray), std::move(triangle)), -1);
  EXPECT_EQ(ZC_Insert_Shell(std::move(three), std::move(past)), -1);
  ZC_MSet_Vertex_Normals(key, std::move(zero));
  ZC_MSet_Vertex_Parameters(key, 2, std::move(few));
  EXPECT_EQ(errors.errors().size(), 4u);
  EXPECT_EQ(stray.size(), 7u);
  EXPECT_EQ(triangle.size(), 4u);
  EXPECT_EQ(past.size(), 4u);
  EXPECT_EQ(zero.size(), 21u);
  EXPECT_EQ(few.size(), 12u);
  ZC_MShow_Vertex_Normals(key, 0, 7, back.data());
  EXPECT_EQ(back[20], 1.f);
}

// A shell inserted with the values of the last one shares its block. Whichever of the two is written
// first, by any way of writing, takes a copy of its own and the other keeps the values; a deleted one
// leaves the block to the rest.
TEST_F(Shell, IdenticalShellsShareTheirValuesUntilOneIsWritten) {
  const std::vector<float> pts(kPts, kPts + 21);
  const std::vector<int> list(kFaces, kFaces + 14);
  auto block = [](ZC_KEY k) { return std::as_const(*zelvar::geom::findShellData(k, "test")).points.data(); };
  struct Case {
    const char* name;
    void (*write)(ZC_KEY);
  };
  const Case cases[] = {
      {"points edited", [](ZC_KEY k) { ZC_Edit_Shell_Points(k, 0, 1, 1, kPts + 18); }},
      {"faces edited", [](ZC_KEY k) { ZC_Edit_Shell_Faces(k, 0, 1, 4, kFaces + 10); }},
      {"faces deleted", [](ZC_KEY k) { ZC_Delete_Specific_Shell_Faces(k, 1, kFaces + 1); }},
      {"written through the pointer shown", [](ZC_KEY k) {
         float* p = nullptr;
         ZC_Show_Geometry_Pointer(k, "points", &p);
         p[0] = 9;
       }},
  };
  for (const Case& c : cases) {
    for (bool secondWritten : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (secondWritten ? ", second shell" : ", first shell"));
      const ZC_KEY first = ZC_Insert_Shell(7, kPts, 14, kFaces);
      const ZC_KEY second = ZC_Insert_Shell(7, kPts, 14, kFaces);
      ASSERT_EQ(block(first), block(second));
      const ZC_KEY written = secondWritten ? second : first, kept = secondWritten ? first : second;
      c.write(written);
      EXPECT_EQ(points(kept), pts);
      EXPECT_EQ(faces(kept), list);
      EXPECT_TRUE(points(written) != pts || faces(written) != list);
      ZC_Delete_By_Key(first);
      ZC_Delete_By_Key(second);
    }
  }

  const ZC_KEY a = ZC_Insert_Shell(7, kPts, 14, kFaces);
  const ZC_KEY b = ZC_Insert_Shell(7, kPts, 14, kFaces);
  ZC_Delete_By_Key(a);
  EXPECT_EQ(points(b), pts);
  const ZC_KEY c = ZC_Insert_Shell(7, kPts, 14, kFaces);
  EXPECT_EQ(block(b), block(c));
  ZC_Delete_By_Key(b);
  ZC_Delete_By_Key(c);
  EXPECT_EQ(points(ZC_Insert_Shell(7, kPts, 14, kFaces)), pts);
}

// Values of the same sizes as the last shell's but not the same are checked as ever.
TEST_F(Shell, ValuesLikeTheLastShellsButNotEqualAreStillChecked) {
  ASSERT_NE(ZC_Insert_Shell(7, kPts, 14, kFaces), -1);
  int past[14], stray[14];
  std::copy(kFaces, kFaces + 14, past);
  std::copy(kFaces, kFaces + 14, stray);
  past[13] = 7;
  stray[0] = 14;  // overruns the list
  float notFinite[21];
  std::copy(kPts, kPts + 21, notFinite);
  notFinite[20] = std::numeric_limits<float>::infinity();
  RecordingErrorHandler errors;
  EXPECT_EQ(ZC_Insert_Shell(7, kPts, 14, past), -1);
  EXPECT_EQ(ZC_Insert_Shell(7, kPts, 14, stray), -1);
  EXPECT_EQ(ZC_Insert_Shell(7, notFinite, 14, kFaces), -1);
  EXPECT_EQ(ZC_Insert_Shell(7, nullptr, 14, kFaces), -1);
  EXPECT_EQ(ZC_Insert_Shell(7, kPts, 14, nullptr), -1);
  EXPECT_EQ(errors.errors().size(), 5u);
}

}  // namespace

// An inserted shell's points and face list share one block, and taken arrays stay where they were;
// growing either array (from its own values too), copying and moving keep every value.
namespace {
template <class A>
std::vector<typename A::value_type> values(const A& a) {
  return {a.begin(), a.end()};
}
}  // namespace

// Runs of equal faces are counted several at a time: every way a run can end must count as one face
// at a time would.
TEST(ShellStorage, FaceCountsOfRunsBrokenAnywhere) {
  auto repeat = [](std::vector<int> face, int times) {
    std::vector<int> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), face.begin(), face.end());
    return out;
  };
  auto join = [](std::vector<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<int> tri{3, 0, 1, 2}, quad{4, 0, 1, 2, 3}, hole{-3, 0, 1, 2};
  const struct {
    std::vector<int> list;
    int faces;
  } cases[] = {
      {repeat(tri, 7), 7},
      {repeat(tri, 8), 8},
      {repeat(tri, 21), 21},
      {join({repeat(tri, 9), quad, repeat(tri, 9)}), 19},
      {join({repeat(tri, 5), hole, repeat(tri, 12)}), 17},
      {join({repeat(quad, 10), repeat(tri, 3), repeat(quad, 8)}), 21},
      {join({repeat(tri, 12), {3, 0, 1}}), 12},       // the last face runs past the end
      {join({repeat(tri, 10), {0}, repeat(tri, 9)}), 10},  // a zero count ends the list
      {join({repeat(tri, 9), {3, 0, 1, 2, 3}}), 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zelvar::countFaces(static_cast<int>(c.list.size()), c.list.data()), c.faces) << c.list.size();
}

// A face list changed outside the shell's own edits (appended to, or replaced whole) shows in the
// face count and starts at once.
TEST(ShellStorage, FaceIndexFollowsAListChangedInPlace) {
  const float pts[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const int list[] = {3, 0, 1, 2, -3, 0, 1, 2, 4, 0, 1, 3, 2};
  zelvar::ShellData s;
  s.assign(pts, 12, list, 13);
  EXPECT_EQ(s.faceCount(), 2);
  EXPECT_EQ(s.faceStart(1), 8);
  EXPECT_EQ(s.faceStart(2), -1);
  s.faces.insert(s.faces.end(), {3, 1, 3, 2});
  EXPECT_EQ(s.faceCount(), 3);
  EXPECT_EQ(s.faceStart(2), 13);
  s.faces = std::vector<int>{3, 1, 3, 2};
  EXPECT_EQ(s.faceCount(), 1);
  EXPECT_EQ(s.faceStart(0), 0);
  zelvar::ShellData moved(std::move(s));
  EXPECT_EQ(moved.faceStart(0), 0);
  EXPECT_EQ(zelvar::ShellData(moved).faceCount(), 1);
}

TEST(ShellStorage, ArraysKeepTheirValuesThroughGrowthCopiesAndMoves) {
  const float pts[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int list[4] = {3, 0, 1, 2};
  zelvar::ShellData s;
  s.assign(pts, 9, list, 4);
  s.faces.insert(s.faces.end(), s.faces.begin(), s.faces.end());
  s.faces.reserve(32);
  s.faces.insert(s.faces.begin() + 4, s.faces.begin(), s.faces.begin() + 4);
  s.points.erase(s.points.begin(), s.points.begin() + 3);
  s.points.insert(s.points.end(), {5, 6, 7});
  const std::vector<int> faces = {3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2};
  const std::vector<float> points = {1, 0, 0, 0, 1, 0, 5, 6, 7};
  EXPECT_EQ(values(s.faces), faces);
  EXPECT_EQ(values(s.points), points);

  zelvar::ShellData copy(s);
  zelvar::ShellData moved(std::move(copy));
  s = zelvar::ShellData();
  EXPECT_EQ(values(moved.faces), faces);
  EXPECT_EQ(values(moved.points), points);
  EXPECT_EQ(moved.faceCount(), 3);

  std::vector<float> p(pts, pts + 9);
  std::vector<int> f(list, list + 4);
  const float* where = p.data();
  zelvar::ShellData taken;
  taken.take(std::move(p), std::move(f));
  EXPECT_EQ(taken.points.data(), where);
  taken.editPoints(0, 0, 1, pts + 3);
  EXPECT_EQ(values(taken.points), (std::vector<float>{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(values(taken.faces), (std::vector<int>{3, 1, 2, 3}));
}

// Counts are held in 32 bits: a request beyond them must fail as a vector's would, before anything is
// read or changed, never wrap into a short array.
TEST(ShellStorage, CountsBeyondThirtyTwoBitsAreRefusedAndChangeNothing) {
  const float pts[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int list[4] = {3, 0, 1, 2};
  const size_t tooMany = size_t(UINT32_MAX) + 1;
  zelvar::ShellData s;
  s.assign(pts, 9, list, 4);
  EXPECT_THROW(s.points.reserve(tooMany), std::length_error);
  EXPECT_THROW(s.faces.resize(tooMany), std::length_error);
  EXPECT_THROW(s.assign(pts, tooMany, list, 4), std::length_error);
  EXPECT_THROW(s.assign(pts, 9, list, tooMany), std::length_error);
  EXPECT_EQ(values(s.points), std::vector<float>(pts, pts + 9));
  EXPECT_EQ(values(s.faces), std::vector<int>(list, list + 4));
}
