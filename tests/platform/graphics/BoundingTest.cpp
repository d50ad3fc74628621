#include "attrs/attribute_set.h"
#include "core/database.h"
#include "geom/text.h"
#include "zelvar/zc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace zelvar;

namespace {

const float kCube[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
const int kCubeFaces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};

class Bounding : public ::testing::Test {
 protected:
  void SetUp() override { ZC_Reset_System(); }
  void TearDown() override { ZC_Reset_System(); }
};

void setVisibility(ZC_KEY key, const char* text) {
  Item* item = Database::get().resolve(static_cast<Key>(key));
  ASSERT_NE(item, nullptr);
  AttributeSet& a = EnsureAttributes(*item);
  a.visibility.emplace();
  ASSERT_TRUE(a.visibility->SetText(text));
  if (Segment* s = item->kind == Kind::Segment ? static_cast<Segment*>(item) : item->owner) Database::get().changed(*s);
}

}  // namespace

TEST_F(Bounding, ShellUnderTranslatedMatrixReportsTheTranslatedBox) {
  ZC_KEY model = ZC_Open_Segment("/model");
  ZC_Open_Segment("part");
  ZC_Translate_Object(10, 0, 0);
  ZC_KEY shell = ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  float mn[3], mx[3];
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/model", mn, mx));
  EXPECT_FLOAT_EQ(mn[0], 10);
  EXPECT_FLOAT_EQ(mx[0], 11);
  EXPECT_FLOAT_EQ(mx[2], 1);
  ASSERT_TRUE(ZC_Compute_Circumcuboid_By_Key(shell, mn, mx));
  EXPECT_FLOAT_EQ(mn[0], 0);  // the item's own coordinates
  // Moving the part again drops the cached box of the owner.
  ZC_Open_Segment("/model/part");
  ZC_Translate_Object(0, 5, 0);
  ZC_Close_Segment();
  ASSERT_TRUE(ZC_Compute_Circumcuboid_By_Key(model, mn, mx));
  EXPECT_FLOAT_EQ(mn[1], 5);
  float c[3], r;
  ASSERT_TRUE(ZC_Compute_Circumsphere("/model", c, &r));
  EXPECT_FLOAT_EQ(c[0], 10.5f);
  EXPECT_NEAR(r, std::sqrt(3.0f) / 2, 1e-6);
}

// Segments and shells added below a cached box, the way readers add them, drop it; so does a delete.
TEST_F(Bounding, ContentsAddedOrDeletedBelowACachedBoxChangeIt) {
  ZC_Open_Segment("/model");
  ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  ZC_Close_Segment();
  float mn[3], mx[3];
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/model", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 1);
  float shifted[24];
  for (int i = 0; i < 24; ++i) shifted[i] = kCube[i] + (i % 3 == 0 ? 5.f : 0.f);
  ZC_Open_Segment("/model");
  ZC_KEY part = ZC_Open_Segment("");
  ZC_Insert_Shell(8, shifted, 30, kCubeFaces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/model", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 6);
  ZC_Delete_By_Key(part);
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/model", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 1);
}

TEST_F(Bounding, FilteredBoxLeavesOutWhatIsInvisible) {
  ZC_Open_Segment("/model");
  ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  ZC_KEY far = ZC_Open_Segment("far");
  ZC_Translate_Object(100, 0, 0);
  ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  ZC_Close_Segment();
  ZC_KEY line = ZC_Open_Segment("line");
  const float pts[] = {0, 0, 0, 0, -50, 0};
  ZC_Insert_Polyline(2, pts);
  ZC_Close_Segment();
  ZC_Close_Segment();
  float mn[3], mx[3];
  ASSERT_TRUE(ZC_Filter_Circumcuboid("/model", "", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 101);
  EXPECT_FLOAT_EQ(mn[1], -50);
  setVisibility(far, "everything = off");
  ASSERT_TRUE(ZC_Filter_Circumcuboid("/model", "", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 1);
  // Options narrow the kinds: only faces count, so the line is left out too.
  ASSERT_TRUE(ZC_Filter_Circumcuboid("/model", "visibility = (everything = off, faces = on)", mn, mx));
  EXPECT_FLOAT_EQ(mn[1], 0);
  // The unfiltered box still has everything.
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/model", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 101);
  (void)line;
}

TEST_F(Bounding, EmptySegmentsFailAndInfoTextNamesACuboid) {
  ZC_KEY empty = ZC_Create_Segment("/empty");
  float mn[3] = {9, 9, 9}, mx[3] = {9, 9, 9};
  EXPECT_FALSE(ZC_Compute_Circumcuboid("/empty", mn, mx));
  EXPECT_EQ(mn[0], 0);
  EXPECT_EQ(mx[2], 0);
  char info[64] = "x";
  ZC_Show_Bounding_Info_By_Key(empty, info);
  EXPECT_STREQ(info, "");
  ZC_Open_Segment("/full");
  ZC_KEY shell = ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  ZC_Close_Segment();
  ZC_Show_Bounding_Info_By_Key(shell, info);
  std::string text = info;
  ASSERT_GE(text.size(), 6u);
  EXPECT_EQ(text[5], 'c');
  EXPECT_NE(text.find("cuboid"), std::string::npos);
  EXPECT_NE(text.find("density="), std::string::npos);
  // Stored bounding is what Show gives, unless the system keeps none.
  ASSERT_TRUE(ZC_Show_Bounding_Cuboid_By_Key(shell, mn, mx));
  EXPECT_EQ(mx[1], 1);
  ZC_Define_System_Options("no bounding volumes");
  EXPECT_FALSE(ZC_Show_Bounding_Cuboid_By_Key(shell, mn, mx));
  EXPECT_TRUE(ZC_Compute_Circumcuboid_By_Key(shell, mn, mx));
  // A key that names nothing: an error, no output, no crash.
  EXPECT_FALSE(ZC_Compute_Circumcuboid_By_Key(123456, mn, mx));
}

TEST_F(Bounding, FilteredBoxHonoursVisibilityLockedAbove) {
  ZC_Open_Segment("/model");
  ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  ZC_Open_Segment("subwindows");
  ZC_Set_Rendering_Options("attribute lock = visibility");
  ZC_Set_Visibility("everything = off");
  ZC_Open_Segment("window 1");
  ZC_Set_Visibility("everything = on");  // locked above: no effect
  ZC_Translate_Object(50, 0, 0);
  ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  float mn[3], mx[3];
  ASSERT_TRUE(ZC_Filter_Circumcuboid("/model", "", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 1);
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/model", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 51);
}

TEST_F(Bounding, ReferencesBoundTheirTargetAndFollowItsEdits) {
  ZC_Open_Segment("/lib");
  ZC_KEY shell = ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  ZC_Close_Segment();
  ZC_Open_Segment("/holder");
  ZC_Reference_Geometry_By_Key(shell);
  ZC_Close_Segment();
  float mn[3], mx[3];
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/holder", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 1);
  const float moved[] = {3, 0, 0};
  ZC_Edit_Shell_Points(shell, 1, 1, 1, moved);  // point 1 from (1, 0, 0) to (3, 0, 0)
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/holder", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 3);
  ZC_Delete_By_Key(shell);
  EXPECT_FALSE(ZC_Compute_Circumcuboid("/holder", mn, mx));
  // Many references, each in a segment of its own: a change below their target drops every box above.
  ZC_Open_Segment("/lib/part");
  ZC_KEY cube = ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  ZC_Close_Segment();
  const ZC_KEY part = ZC_Open_Segment("/lib/part");
  ZC_Close_Segment();
  ZC_Open_Segment("/many");
  for (int i = 0; i < 2000; ++i) {
    ZC_Open_Segment("");
    ZC_Translate_Object(0, float(i), 0);
    ZC_Reference_Geometry_By_Key(i % 2 ? cube : part);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/many", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 1);
  ZC_Edit_Shell_Points(cube, 1, 1, 1, moved);
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/many", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 3);
  EXPECT_FLOAT_EQ(mx[1], 2000);
}

TEST_F(Bounding, ScreenExtentIsTheBoxInTheLocalWindowClamped) {
  ZC_Open_Segment("/driver/image/view");
  ZC_Set_Camera_By_Volume("orthographic", -1, 1, -1, 1);  // fitted into 640 x 480: x scaled by 0.75
  ZC_KEY scene = ZC_Open_Segment("scene");
  const float square[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
  const int face[] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, square, 5, face);
  ZC_KEY wide = ZC_Open_Segment("wide");
  ZC_Scale_Object(10, 1, 1);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  float l, r, b, t;
  ASSERT_TRUE(ZC_Compute_Screen_Extent_By_Key(scene, "", &l, &r, &b, &t));
  EXPECT_NEAR(l, -0.375f, 1e-5);
  EXPECT_NEAR(r, 0.375f, 1e-5);
  EXPECT_NEAR(t, 0.5f, 1e-5);
  // An empty segment has no extent.
  EXPECT_FALSE(ZC_Compute_Screen_Extent_By_Key(wide, "", &l, &r, &b, &t));
  ZC_Open_Segment("/driver/image/view/scene/wide");
  ZC_Insert_Shell(4, square, 5, face);
  ZC_Close_Segment();
  ASSERT_TRUE(ZC_Compute_Screen_Extent_By_Key(scene, "", &l, &r, &b, &t));
  EXPECT_FLOAT_EQ(l, -1);
  EXPECT_FLOAT_EQ(r, 1);
}

// A text sized in world units takes in its laid-out line, placed by its alignment, through the
// matrices above it; one sized on the screen has its position only. The cached box follows the text
// attributes set afterwards, also those set above it.
TEST_F(Bounding, WorldSizedTextTakesInItsLetters) {
  double width = 0, height = 0;
  textExtentEm(U"HHHH", 1, width, height);
  const struct {
    const char* alignment;
    double left;
  } cases[] = {{"<v", 0}, {">v", -width}, {"**", -width / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignment);
    ZC_Reset_System();
    ZC_Open_Segment("/model");
    ZC_Open_Segment("part");
    ZC_Translate_Object(10, 0, 0);
    ZC_Set_Text_Font("size = 1 oru, transforms = on");
    ZC_Set_Text_Alignment(c.alignment);
    ZC_Insert_Text(0, 0, 0, "HHHH");
    ZC_Close_Segment();
    ZC_Close_Segment();
    float mn[3], mx[3];
    ASSERT_TRUE(ZC_Compute_Circumcuboid("/model", mn, mx));
    EXPECT_NEAR(mn[0], 10 + c.left, 1e-5);
    EXPECT_NEAR(mx[0], 10 + c.left + width, 1e-5);
    const double baseline = c.alignment[1] == 'v' ? 0 : -kGlyphCapHeight / 2;
    EXPECT_NEAR(mn[1], baseline - kGlyphDescent, 1e-5);
    EXPECT_NEAR(mx[1], baseline + kGlyphCapHeight, 1e-5);
  }
  // Twice the size, set on the owner once the box is cached.
  float mn[3], mx[3];
  ZC_Open_Segment("/model");
  ZC_Set_Text_Font("size = 2 oru");
  ZC_Close_Segment();
  ZC_Open_Segment("/model/part");
  ZC_UnSet_One_Text_Font("size");
  ZC_Close_Segment();
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/model", mn, mx));
  EXPECT_NEAR(mx[0] - mn[0], 2 * width, 1e-5);
  // Sized on the screen: the position only.
  ZC_Open_Segment("/model");
  ZC_Set_Text_Font("size = 12 pt");
  ZC_Close_Segment();
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/model", mn, mx));
  EXPECT_FLOAT_EQ(mn[0], 10);
  EXPECT_FLOAT_EQ(mx[0], 10);
  EXPECT_FLOAT_EQ(mx[1], 0);
  // A font that a style gives counts as one set on the segment.
  ZC_Open_Segment("/fonts/world");
  ZC_Set_Text_Font("size = 1 oru");
  ZC_Close_Segment();
  ZC_Open_Segment("/styled");
  ZC_Style_Segment("/fonts/world");
  ZC_Set_Text_Alignment("<v");
  ZC_Insert_Text(0, 0, 0, "HHHH");
  ZC_Close_Segment();
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/styled", mn, mx));
  EXPECT_NEAR(mx[0], width, 1e-5);
  ZC_Open_Segment("/fonts/world");
  ZC_Set_Text_Font("size = 3 oru");
  ZC_Close_Segment();
  ASSERT_TRUE(ZC_Compute_Circumcuboid("/styled", mn, mx));
  EXPECT_NEAR(mx[0], 3 * width, 1e-5);
}

namespace {

using Mat = std::array<double, 16>;

Mat turnAbout(int axis, double radians) {
  Mat m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  const double c = std::cos(radians), s = std::sin(radians);
  m[4 * a + a] = c;
  m[4 * a + b] = s;
  m[4 * b + a] = -s;
  m[4 * b + b] = c;
  return m;
}

Mat moved(Mat m, double x, double y, double z) {
  m[12] += x;
  m[13] += y;
  m[14] += z;
  return m;
}

// a first, then b (points are rows: p · a · b).
Mat times(const Mat& a, const Mat& b) {
  Mat r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
  return r;
}

void setMatrix(const Mat& m) {
  float f[16];
  for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
  ZC_Set_Modelling_Matrix(f);
}

struct Extent {
  double min[3] = {1e300, 1e300, 1e300}, max[3] = {-1e300, -1e300, -1e300};
  void add(const double p[3]) {
    for (int i = 0; i < 3; ++i) min[i] = std::min(min[i], p[i]), max[i] = std::max(max[i], p[i]);
  }
  // Each point through `m`, with the divide by w.
  void add(const float* xyz, int count, const Mat& m) {
    for (int n = 0; n < count; ++n) {
      const float* p = xyz + 3 * n;
      double q[4];
      for (int j = 0; j < 4; ++j) q[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
      for (int j = 0; j < 3; ++j) q[j] /= q[3];
      add(q);
    }
  }
  // The filtered box is this one within 0.5 % of its size.
  void expectFiltered(const char* segment) const {
    float mn[3], mx[3];
    ASSERT_TRUE(ZC_Filter_Circumcuboid(segment, "", mn, mx));
    double size = 0;
    for (int i = 0; i < 3; ++i) size = std::max(size, max[i] - min[i]);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(mn[i], min[i], 0.005 * size) << "axis " << i;
      EXPECT_NEAR(mx[i], max[i], 0.005 * size) << "axis " << i;
    }
  }
};

const float kBar[] = {-2, -0.1f, -0.1f, 2, -0.1f, -0.1f, 2, 0.1f, -0.1f, -2, 0.1f, -0.1f,
                      -2, -0.1f, 0.1f,  2, -0.1f, 0.1f,  2, 0.1f, 0.1f,  -2, 0.1f, 0.1f};

}  // namespace

// The filtered box is the box of every point through its full matrix, however rotations, scales and
// projective matrices nest, and whether the nest is stored once a use or shared by its uses, placed
// by translations (where the part's extent is found again) or turned each its own way.
TEST_F(Bounding, FilteredBoxIsExactUnderNestedMatrices) {
  const double pi = std::acos(-1.0);
  Mat squash = turnAbout(2, 0.5);
  squash[5] *= 3;  // a scale along y between two turns
  Mat projective = turnAbout(1, 0.2);
  projective[3] = 0.05;
  const struct {
    const char* name;
    std::vector<Mat> levels;  // outermost first
  } cases[] = {
      {"+45 and -45 degrees", {turnAbout(2, pi / 4), turnAbout(2, -pi / 4)}},
      {"16 turns of 0.3 rad in turn", [] {
         std::vector<Mat> v;
         for (int i = 0; i < 16; ++i) v.push_back(turnAbout(2, i % 2 ? -0.3 : 0.3));
         return v;
       }()},
      {"turns about three axes with a scale between",
       {moved(turnAbout(0, 0.7), 1, 2, 3), squash, turnAbout(1, -1.1), moved(turnAbout(2, 2.0), -5, 0, 0)}},
      {"a projective matrix below a turn", {turnAbout(2, 0.4), projective, turnAbout(0, 0.3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int shared = 0; shared < 2; ++shared) {
      SCOPED_TRACE(shared ? "shared by 16 uses" : "stored in each of 16 uses");
      ZC_Reset_System();
      auto insertNest = [&c] {
        for (const Mat& m : c.levels) {
          ZC_Open_Segment("");
          setMatrix(m);
        }
        ZC_Insert_Shell(8, kBar, 30, kCubeFaces);
        for (size_t i = 0; i < c.levels.size(); ++i) ZC_Close_Segment();
      };
      ZC_KEY part = -1;
      if (shared) {
        part = ZC_Open_Segment("/include library/part");
        insertNest();
        ZC_Close_Segment();
      }
      Mat nest{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      for (auto it = c.levels.rbegin(); it != c.levels.rend(); ++it) nest = times(nest, *it);
      Extent expected;
      ZC_Open_Segment("/model");
      for (int u = 0; u < 16; ++u) {
        // Eight uses translated, eight turned each its own way.
        const Mat place = u < 8 ? moved(turnAbout(2, 0), 10.0 * u, 0, 0) : moved(turnAbout(u % 3, 0.2 * u), 0, 10, 0);
        ZC_Open_Segment("");
        setMatrix(place);
        if (shared) ZC_Include_Segment_By_Key(part);
        else insertNest();
        ZC_Close_Segment();
        expected.add(kBar, 8, times(nest, place));
      }
      ZC_Close_Segment();
      expected.expectFiltered("/model");
    }
  }
}

// Uses of a part turned each its own way, the part setting rendering options: options that draw it
// otherwise leave its box as it is, and a lock set there keeps what it locks below it.
TEST_F(Bounding, UsesOfAPartWithRenderingOptionsAreBoundedExactly) {
  const struct {
    const char* name;
    const char* options;  // the part's
    const char* farVisibility;  // of the subsegment that holds the far bar, or null
    bool farShown;
  } cases[] = {
      {"unlit", "no lighting", nullptr, true},
      {"unlit, the far bar hidden", "no lighting", "everything = off", false},
      {"visibility locked, the far bar's own visibility left out", "attribute lock = visibility", "everything = off",
       true},
  };
  const Mat far = moved(turnAbout(1, 0.4), 0, 0, 6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZC_Reset_System();
    const ZC_KEY part = ZC_Open_Segment("/include library/part");
    ZC_Set_Rendering_Options(c.options);
    ZC_Insert_Shell(8, kBar, 30, kCubeFaces);
    const ZC_KEY farKey = ZC_Open_Segment("far");
    setMatrix(far);
    ZC_Insert_Shell(8, kBar, 30, kCubeFaces);
    ZC_Close_Segment();
    ZC_Close_Segment();
    if (c.farVisibility) setVisibility(farKey, c.farVisibility);
    Extent expected;
    ZC_Open_Segment("/model");
    for (int u = 0; u < 16; ++u) {
      const Mat place = moved(turnAbout(u % 3, 0.3 * u + 0.1), 5.0 * u, 0, 0);
      ZC_Open_Segment("");
      setMatrix(place);
      ZC_Include_Segment_By_Key(part);
      ZC_Close_Segment();
      expected.add(kBar, 8, place);
      if (c.farShown) expected.add(kBar, 8, times(far, place));
    }
    ZC_Close_Segment();
    expected.expectFiltered("/model");
  }
}

// A part whose faces list their corners each (every point three times), used 16 times turned each its
// own way, is bounded to the bit as its copies stored in each use are.
TEST_F(Bounding, APartWhosePointsRepeatIsBoundedAsItsStoredCopies) {
  std::vector<float> corners;
  std::vector<int> faces;
  for (int f = 0; f < 6; ++f) {
    faces.push_back(4);
    for (int i = 0; i < 4; ++i) {
      const int corner = kCubeFaces[5 * f + 1 + i];
      faces.push_back(static_cast<int>(corners.size() / 3));
      corners.insert(corners.end(), kBar + 3 * corner, kBar + 3 * corner + 3);
    }
  }
  const int points = static_cast<int>(corners.size() / 3);
  float box[2][2][3];
  for (int shared = 0; shared < 2; ++shared) {
    ZC_Reset_System();
    ZC_KEY part = -1;
    if (shared) {
      part = ZC_Open_Segment("/include library/part");
      ZC_Insert_Shell(points, corners.data(), static_cast<int>(faces.size()), faces.data());
      ZC_Close_Segment();
    }
    ZC_Open_Segment("/model");
    for (int u = 0; u < 16; ++u) {
      ZC_Open_Segment("");
      setMatrix(moved(turnAbout(u % 3, 0.37 * u + 0.2), 3.0 * u, -0.5 * u, 0));
      if (shared) ZC_Include_Segment_By_Key(part);
      else ZC_Insert_Shell(points, corners.data(), static_cast<int>(faces.size()), faces.data());
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    ASSERT_TRUE(ZC_Filter_Circumcuboid("/model", "", box[shared][0], box[shared][1]));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(box[1][0][i], box[0][0][i]) << "axis " << i;
    EXPECT_EQ(box[1][1][i], box[0][1][i]) << "axis " << i;
  }
}

// Sixteen uses of a part whose sphere sits two turned subsegments deep: the box is the spheres'.
TEST_F(Bounding, SpheresTwoTurnedLevelsDownInSixteenUsesAreBoundedExactly) {
  const ZC_KEY part = ZC_Open_Segment("/include library/part");
  const Mat outer = moved(turnAbout(0, 0.6), 0, 1, 0), inner = turnAbout(1, 0.9);
  ZC_Open_Segment("");
  setMatrix(outer);
  ZC_Open_Segment("");
  setMatrix(inner);
  const float centre[] = {1, 0, 0}, axis[] = {0, 1, 0}, ortho[] = {1, 0, 0};
  ZC_Insert_Sphere(centre, 1, axis, ortho);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment("/model");
  Extent expected;
  for (int u = 0; u < 16; ++u) {
    ZC_Open_Segment("");
    ZC_Translate_Object(3.0f * (u % 4), 3.0f * (u / 4), 0);
    ZC_Include_Segment_By_Key(part);
    ZC_Close_Segment();
    Extent sphere;
    sphere.add(centre, 1, moved(times(inner, outer), 3.0 * (u % 4), 3.0 * (u / 4), 0));
    for (int i = 0; i < 3; ++i) {
      double lo[3] = {sphere.min[0], sphere.min[1], sphere.min[2]}, hi[3] = {lo[0], lo[1], lo[2]};
      lo[i] -= 1;
      hi[i] += 1;
      expected.add(lo);
      expected.add(hi);
    }
  }
  ZC_Close_Segment();
  expected.expectFiltered("/model");
}

// Uses of one part placed alike, some under a condition that, inside the part, prunes its far cube or
// styles it invisible: each use is bounded by what it shows under its own conditions.
TEST_F(Bounding, UsesOfOnePartFollowTheConditionsEachIsUnder) {
  const struct {
    const char* name;
    void (*hideFar)();  // with the far cube's segment open
  } cases[] = {
      {"a conditional prune", [] { ZC_Set_Conditional_Action("prune segment=segment", "hide"); }},
      {"a conditional style", [] {
         const ZC_KEY off = ZC_Open_Segment("/include library/off");
         ZC_Set_Visibility("everything = off");
         ZC_Close_Segment();
         ZC_Conditional_Style_By_Key(off, "hide");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZC_Reset_System();
    const ZC_KEY part = ZC_Open_Segment("/include library/part");
    ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
    ZC_Open_Segment("far");
    ZC_Translate_Object(5, 0, 10);
    c.hideFar();
    ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
    ZC_Close_Segment();
    ZC_Close_Segment();
    // Uses along x, 2 apart; every third shows the far cube, the last hides it.
    ZC_Open_Segment("/model");
    for (int u = 0; u < 9; ++u) {
      ZC_Open_Segment("");
      ZC_Translate_Object(2.0f * u, 0, 0);
      if (u % 3 != 0 || u == 8) ZC_Set_Conditions("hide");
      ZC_Include_Segment_By_Key(part);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    float mn[3], mx[3];
    ASSERT_TRUE(ZC_Filter_Circumcuboid("/model", "", mn, mx));
    EXPECT_FLOAT_EQ(mx[0], 2.0f * 6 + 6);  // the far cube of the last use that shows it
    EXPECT_FLOAT_EQ(mx[2], 11);
    ZC_Open_Segment("/model");
    ZC_Set_Conditions("hide");
    ZC_Close_Segment();
    ASSERT_TRUE(ZC_Filter_Circumcuboid("/model", "", mn, mx));
    EXPECT_FLOAT_EQ(mx[0], 2.0f * 8 + 1);
    EXPECT_FLOAT_EQ(mx[2], 1);
  }
}

// A part of faces and a line, itself using a sub-part three times, used under visibilities that show
// one kind or the other: each use is bounded by the kinds shown where it is used.
TEST_F(Bounding, UsesOfOnePartFollowTheKindsVisibleWhereEachIsUsed) {
  const ZC_KEY bolt = ZC_Open_Segment("/include library/bolt");
  ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  ZC_Close_Segment();
  const ZC_KEY part = ZC_Open_Segment("/include library/part");
  for (int i = 0; i < 3; ++i) {
    ZC_Open_Segment("");
    ZC_Translate_Object(0, 2.0f * i, 0);
    ZC_Include_Segment_By_Key(bolt);
    ZC_Close_Segment();
  }
  const float line[] = {0, 0, 0, 0, 0, 20};
  ZC_Insert_Polyline(2, line);
  ZC_Close_Segment();
  const char* const shown[] = {"", "lines = off", "faces = off", "lines = off", "faces = off", "lines = off"};
  ZC_Open_Segment("/model");
  for (int u = 0; u < 6; ++u) {
    ZC_KEY use = ZC_Open_Segment("");
    ZC_Translate_Object(10.0f * u, 0, 0);
    ZC_Include_Segment_By_Key(part);
    ZC_Close_Segment();
    if (*shown[u]) setVisibility(use, shown[u]);
  }
  ZC_Close_Segment();
  float mn[3], mx[3];
  ASSERT_TRUE(ZC_Filter_Circumcuboid("/model", "", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 51);  // the bolts of the last use
  EXPECT_FLOAT_EQ(mx[1], 5);
  EXPECT_FLOAT_EQ(mx[2], 20);  // the first use's line
  // Lines alone: those of the uses that show them, 0, 2 and 4.
  ASSERT_TRUE(ZC_Filter_Circumcuboid("/model", "visibility = (everything = off, lines = on)", mn, mx));
  EXPECT_FLOAT_EQ(mx[0], 40);
  EXPECT_FLOAT_EQ(mx[1], 0);
}
