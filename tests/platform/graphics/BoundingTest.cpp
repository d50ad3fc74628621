#include "attrs/attribute_set.h"
#include "core/database.h"
#include "geom/text.h"
#include "zelvar/zc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
