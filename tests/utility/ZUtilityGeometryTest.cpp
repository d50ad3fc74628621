/*
 * Checks the utility layer by calling it and reading the result back. Geometry helpers insert
 * boxes, outlines, textures and arrows, and the tests query the graphics database for their counts
 * and points. String helpers for file names, URIs and texture options run without a fixture and
 * often probe short buffers. Tests that need a model and a live view share the fixture that
 * registers the draw callbacks, and a forced update makes the callback run. Batch reading is
 * observed through a model that records the paths it is given.
 */
#include "utility/ZUtility.h"

#include "support/GraphicsTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

class ZUtilityGeometry : public zvtest::GraphicsTest {};

TEST_F(ZUtilityGeometry, BoxWithMissingCornerIsTheUnitBox) {
  ZC_Open_Segment("/box");
  ZPoint a(0, 0, 0);
  // A null corner discards the one that was passed as well: a is the origin here, yet the box read
  // back spans -1 to 1.
  long key = ZUtility::InsertBox(&a, nullptr);
  ZC_Close_Segment();
  int n = 0, len = 0;
  ZC_Show_Shell_Size(key, &n, &len);
  // Fatal checks, because the buffers below are sized for exactly 8 points of 3 floats and 6 faces
  // of 5 entries (a count and four indices).
  ASSERT_EQ(n, 8);
  ASSERT_EQ(len, 30);
  std::vector<float> pts(24);
  std::vector<int> faces(30);
  ZC_Show_Shell(key, &n, pts.data(), &len, faces.data());
  EXPECT_FLOAT_EQ(pts[0], 1);     // corner 0 is b
  EXPECT_FLOAT_EQ(pts[18], -1);   // corner 6 is a
}

TEST_F(ZUtilityGeometry, RectangleOutlineIsClosed) {
  ZC_Create_Segment("/r");
  long line = ZUtility::InsertRectangle("/r", 0, 0, 2, 1, 0.5f, false);
  int count = 0;
  ZC_Show_Polyline_Count(line, &count);
  ASSERT_EQ(count, 5);
  float pts[15];
  ZC_Show_Polyline(line, &count, pts);
  // Floats 12 to 14 are the fifth point; comparing bytes demands an exact copy of the first, not a
  // near one.
  EXPECT_EQ(std::memcmp(pts, pts + 12, 3 * sizeof(float)), 0);
  long shell = ZUtility::InsertRectangle("/r", 0, 0, 2, 1, 0.5f, true);
  int n = 0, len = 0;
  ZC_Show_Shell_Size(shell, &n, &len);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(len, 5);
}

TEST_F(ZUtilityGeometry, ZebraStripesStayInsideNonSquareImages) {
  struct Case {
    int w, h;
    bool vertical;
  } cases[] = {{8, 3, false}, {3, 8, false}, {8, 3, true}, {3, 8, true}};
  const ZPixelRGB one(255, 255, 255), two(0, 0, 0);
  for (const Case& c : cases) {
    ZC_KEY seg = ZC_Open_Segment("/zebra");
    ZUtility::CreateZebraStripeTexture(c.w, c.h, 1, c.vertical, one, two);
    ZC_Close_Segment();
    char type[64];
    ZC_KEY image = -1;
    ZC_Begin_Contents_Search("/zebra", "images");
    ASSERT_TRUE(ZC_Find_Contents(type, &image));
    ZC_End_Contents_Search();
    std::vector<unsigned char> px(size_t(c.w * c.h * 3));
    float x, y, z;
    char format[256];
    int w = 0, h = 0;
    ZC_Show_Image(image, &x, &y, &z, format, &w, &h, px.data());
    ASSERT_EQ(w, c.w);
    // Stripe 1 gives stripes two pixels wide, the first in colour two.
    for (int i = 0; i < (c.vertical ? c.w : c.h); ++i) {
      // Samples one pixel per step across the stripes: along the first row when vertical, down the
      // first column otherwise. For 8x3 horizontal at i = 2 the index is 2 * 8 * 3 = 48, and (2 /
      // 2) % 2 = 1 expects 255.
      size_t idx = c.vertical ? size_t(i) * 3 : size_t(i) * size_t(c.w) * 3;
      EXPECT_EQ(px[idx], (i / 2) % 2 ? 255 : 0) << c.w << "x" << c.h << " at " << i;
    }
    ZC_Delete_Segment("/zebra");
    (void)seg;
  }
}

TEST_F(ZUtilityGeometry, ScaleIndependentPositionTravelsAsUserOption) {
  long seg = ZUtility::CreateScaleIndependentSegment("/sis", true);
  ZUtility::SetScaleIndependentGeomPosition(seg, 1.5f, -2, 3);
  float x = 0, y = 0, z = 0;
  ASSERT_TRUE(ZUtility::GetScaleIndependentGeomPosition(seg, x, y, z));
  EXPECT_FLOAT_EQ(x, 1.5f);
  EXPECT_FLOAT_EQ(y, -2);
  EXPECT_FLOAT_EQ(z, 3);
  long other = ZC_Create_Segment("/plain");
  EXPECT_FALSE(ZUtility::GetScaleIndependentGeomPosition(other, x, y, z));
}

TEST(ZUtilityTexts, FileNamesAreBounded) {
  char ext[16];
  EXPECT_EQ(ZUtility::FindFileNameExtension("Model.ZSF", ext, sizeof ext), 3);
  EXPECT_STREQ(ext, "zsf");
  ZUtility::FindFileNameExtension("README", ext, sizeof ext);
  EXPECT_STREQ(ext, "readme");
  // Three characters and the terminator fit, and the returned length is that of the stored text,
  // not the 7 of "longext".
  char small[4];
  EXPECT_EQ(ZUtility::FindFileNameExtension("a.longext", small, sizeof small), 3);

  // The last slash or backslash splits the path and stays with the directory. A slash at index 0
  // does not split, so "/x" is all name; a trailing slash leaves the name empty.
  struct Case {
    const char *path, *dir, *name;
  } cases[] = {{"c:\\dir\\file.txt", "c:\\dir\\", "file.txt"}, {"file.txt", "", "file.txt"},
               {"/x", "", "/x"}, {"a/b/", "a/b/", ""}};
  for (const Case& c : cases) {
    char dir[64], name[64];
    ZUtility::FindFileNameAndDirectory(c.path, dir, sizeof dir, name, sizeof name);
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
  }
  char d[4], n[4];
  ZUtility::FindFileNameAndDirectory("long/directory/name.txt", d, sizeof d, n, sizeof n);
  EXPECT_STREQ(d, "lon");
  EXPECT_STREQ(n, "nam");
}

TEST(ZUtilityTexts, UriEncodeAndDecode) {
  char out[64];
  ZUtility::URIencode("a b/c", 5, out, sizeof out);
  EXPECT_STREQ(out, "a+b%2Fc");
  char bytes[16];
  int count = -1;
  ZUtility::URIdecode("a+b%2Fc", bytes, sizeof bytes, &count);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(std::string(bytes, 5), "a b/c");
  // Only the "a" is counted: decoding ends at an escape with a lower-case hex digit, and below at
  // one cut short.
  ZUtility::URIdecode("a%2fc", bytes, sizeof bytes, &count);
  EXPECT_EQ(count, 1);
  ZUtility::URIdecode("abc%4", bytes, sizeof bytes, &count);
  EXPECT_EQ(count, 3);
  // Output bounded by the caller's size.
  ZUtility::URIdecode("abcdef", bytes, 2, &count);
  EXPECT_EQ(count, 2);
  ZUtility::URIencode("//", 2, out, 4);
  EXPECT_STREQ(out, "%2F");
}

}  // namespace

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "support/ModelTest.h"

#include <memory>

namespace {

class ZUtilityScaleCallback : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ZUtility::RegisterCallbacks();
  }
  // A scale-independent segment under the model with the callback attached; its "geom" key.
  long makeScaled(long& seg) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    seg = ZUtility::CreateScaleIndependentSegment("marker", true);
    ZC_Close_Segment();
    ZUtility::SetScaleIndependentGeomPosition(seg, 1, 2, 3);
    // The callback sits on the marker while the polyline goes into its geom child, whose matrix
    // the tests then inspect.
    ZC_Open_Segment_By_Key(seg);
    ZC_Set_Callback("draw segment = ZUtility_scale_segment");
    ZC_Close_Segment();
    long geom = ZUtility::GetScaleIndependentGeomSegmentKey(seg);
    ZC_Open_Segment_By_Key(geom);
    const float pts[] = {0, 0, 0, 1, 1, 1};
    ZC_Insert_Polyline(2, pts);
    ZC_Close_Segment();
    return geom;
  }
  static void matrixOf(long key, float* m) {
    ZC_Open_Segment_By_Key(key);
    ZUtility::ShowModellingMatrix(m);
    ZC_Close_Segment();
  }
};

TEST_F(ZUtilityScaleCallback, ScalesGeometryForTheLiveView) {
  ZBaseView view(model.get(), nullptr, "image", "scaled");
  view.Init();
  long seg = -1;
  long geom = makeScaled(seg);
  // Drawing the scene runs the callback, which writes the matrix read below.
  view.ForceUpdate();
  float m[16];
  matrixOf(geom, m);
  EXPECT_FALSE(ZUtility::IsIdentityMatrix(m));
  // Elements 12 to 14 hold the translation, so 1 and 3 are the x and z of the position set in
  // makeScaled.
  EXPECT_FLOAT_EQ(m[12], 1);
  EXPECT_FLOAT_EQ(m[14], 3);
  long path[2];
  EXPECT_EQ(ZUtility::CalculateKeyPath(seg, &view, path, 2), 0);  // does not fit
}

TEST_F(ZUtilityScaleCallback, UnknownViewHandleDrawsNothing) {
  ZBaseView view(model.get(), nullptr, "image", "forged");
  view.Init();
  long seg = -1;
  long geom = makeScaled(seg);
  // A scene naming a view that does not exist must not be followed.
  ZC_Open_Segment_By_Key(seg);
  ZC_Set_User_Index(ZBaseView::ViewIndexTag, view.GetHandle() + 1000);
  ZC_Close_Segment();
  view.ForceUpdate();
  float m[16];
  matrixOf(geom, m);
  EXPECT_TRUE(ZUtility::IsIdentityMatrix(m));
  long supp = -1;
  ZC_Open_Segment_By_Key(geom);
  ZC_Show_One_User_Index(('s' << 24) | ('u' << 16) | ('p' << 8) | 'p', &supp);
  ZC_Close_Segment();
  EXPECT_EQ(supp, 0);
}

}  // namespace

namespace {

TEST(ZUtilityTexts, WideAndSixteenBitNames) {
  wchar_t w[8];
  EXPECT_EQ(ZUtility::FindFileNameExtension(L"Model.ZSF", w, 8), 3);
  EXPECT_EQ(std::wstring(w), L"zsf");
  // Unlike the char overload, the wide one returns a name without a dot unchanged in case. Sizes
  // count characters, not bytes.
  ZUtility::FindFileNameExtension(L"README", w, 8);
  EXPECT_EQ(std::wstring(w), L"README");
  ZUtility::FindFileNameExtension(L"a.abcdefghij", w, 4);
  EXPECT_EQ(std::wstring(w), L"abc");
  // Only ASCII letters are lowered, whatever the host's character locale.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  ZUtility::FindFileNameExtension(L"x.\u00C9PS", w, 8);
  std::setlocale(LC_CTYPE, before.c_str());
  EXPECT_EQ(std::wstring(w), L"\u00C9ps");

  unsigned short u[16];
  ZUtility::ascii_to_unicode("Part.ZSF", u, 16);
  EXPECT_EQ(ZUtility::ustrlen(u), 8);
  char ext[8];
  EXPECT_EQ(ZUtility::FindUnicodeFileNameExtension(u, ext, sizeof ext), 3);
  EXPECT_STREQ(ext, "zsf");
  char back[5];
  ZUtility::unicode_to_ascii(u, back, sizeof back);
  EXPECT_STREQ(back, "Part");
  unsigned short* copy = ZUtility::uconvert("ab");
  EXPECT_EQ(ZUtility::strlen16(copy), 2);
  // uconvert hands over an array that the caller must release with delete[].
  delete[] copy;
}

class ZUtilityShapes : public zvtest::GraphicsTest {};

TEST_F(ZUtilityShapes, ArrowAndAxisCircle) {
  ZC_Open_Segment("/arrow");
  ZUtility::InsertArrow(2, 0.5f, 0.2f, 0.4f, "x", "red", nullptr, 8, 0, true);
  // A third argument of 3 is refused and adds nothing, so the single circle counted below comes
  // from the second call.
  EXPECT_FALSE(ZUtility::CreateAxisCircle(ZPoint(), 1, 3, false));
  EXPECT_TRUE(ZUtility::CreateAxisCircle(ZPoint(), 1, 1, false));
  ZC_Close_Segment();
  auto shells = contents("/arrow/...", "shells");
  ASSERT_EQ(shells.size(), 2u);
  int lengths[2], points[2];
  for (int i = 0; i < 2; ++i) ZC_Show_Shell_Size(shells[size_t(i)].second, &points[i], &lengths[i]);
  // Search order is not relied on, hence max and min. With 8 sides, 49 entries are 8 quads at 5
  // plus one 8-sided cap at 9, and 32 entries are 8 triangles at 4.
  EXPECT_EQ(std::max(lengths[0], lengths[1]), 6 * 8 + 1);
  EXPECT_EQ(std::min(lengths[0], lengths[1]), 4 * 8);
  EXPECT_EQ(contents("/arrow", "circles").size(), 1u);
  EXPECT_EQ(contents("/arrow", "text").size(), 1u);
}

}  // namespace

namespace {

TEST(ZUtilityTexts, DecipherTextureString) {
  char source[32] = "", param[32] = "", interp[32] = "", tiling[8] = "", mod[32] = "";
  bool ds = false, dsGiven = false, vsGiven = false;
  float mn = -1, mx = -1;
  // The final 8 is one shared limit for the text outputs, so interp is cut to seven characters
  // although its array holds 32.
  ZUtility::DecipherTextureString(
      "source = wood, down sample, parameterization source = uv, interpolation filter = bilinear, "
      "value scale = (0.25, 0.75), tiling = repeatforever, modulate, decal",
      source, &ds, &dsGiven, param, interp, nullptr, nullptr, tiling, &vsGiven, nullptr, &mn, &mx, mod,
      8);
  EXPECT_STREQ(source, "wood");
  EXPECT_TRUE(ds);
  EXPECT_TRUE(dsGiven);
  EXPECT_STREQ(param, "uv");
  EXPECT_STREQ(interp, "bilinea");  // cut to the buffer size
  EXPECT_STREQ(tiling, "repeatf");
  EXPECT_TRUE(vsGiven);
  EXPECT_FLOAT_EQ(mn, 0.25f);
  EXPECT_FLOAT_EQ(mx, 0.75f);
  EXPECT_STREQ(mod, "decal +");

  // Both flags start opposite to the expected result, so the call must write them itself. Null
  // outputs are skipped.
  ds = true;
  dsGiven = false;
  ZUtility::DecipherTextureString("down-sampling = off", nullptr, &ds, &dsGiven, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(ds);
  EXPECT_TRUE(dsGiven);
}

}  // namespace

#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

// Read stores the path and returns a fixed result, so no file content is parsed. The using
// declaration keeps the base overloads visible, which the override would otherwise hide.
class RecordingModel : public ZBaseModel {
 public:
  using ZBaseModel::Read;
  ZFileInputResult Read(const char* name, ZBaseView*, bool, ZInputHandlerOptions*) override {
    names.push_back(name);
    return ZFileInputResult(1);
  }
  std::vector<std::string> names;
};

TEST(ZUtilityFiles, BatchReadMatchesTheExtensionAtTheEnd) {
  zvtest::TempDir dir;
  mkdir(dir.file("sub").c_str(), 0700);
  // Only a.zsf and sub/c.zsf qualify: one name continues after .zsf, one has the longer extension
  // ZSFX, and one starts with a dot. The sub entries need the directory made above.
  for (const char* n : {"a.zsf", "a.zsf.bak", "sub/b.ZSFX", "sub/c.zsf", ".hidden.zsf"}) std::ofstream(dir.file(n)) << "x";
  RecordingModel model;
  ZUtility::BatchRead(&model, dir.path().c_str(), "zsf");
  std::sort(model.names.begin(), model.names.end());
  ASSERT_EQ(model.names.size(), 2u);
  EXPECT_EQ(model.names[0], dir.file("a.zsf"));
  EXPECT_EQ(model.names[1], dir.file("sub/c.zsf"));
}

}  // namespace

namespace {

TEST_F(ZUtilityScaleCallback, NameSegmentsGivesAnonymousOwnersGlobalKeys) {
  ZBaseView view(model.get(), nullptr, "image", "names");
  view.Init();
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("");
  long anon = ZC_Open_Segment("");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  long next = ZUtility::GetNextRenumberedKey(&view);
  EXPECT_GE(next, 1);
  // NameSegments takes the key by reference and replaces it, so a copy is passed and anon stays
  // available for comparison.
  long key = anon;
  ZUtility::NameSegments(key, &view);
  EXPECT_NE(key, anon);
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  EXPECT_STREQ(status, "global");
  EXPECT_GT(ZUtility::GetNextRenumberedKey(&view), key);
}

}  // namespace

namespace {

TEST_F(ZUtilityScaleCallback, MajorAxisOfTheViewUpVector) {
  ZBaseView view(model.get(), nullptr, "image", "axis");
  view.Init();
  // The results fit the component of largest magnitude, ties going to the later one: y gives 0, x
  // gives 1, z gives 2. So (1, 1, 0) picks y and yields 0, and (0, -3, 1) also yields 0 because
  // the sign is ignored.
  struct Case {
    float up[3];
    int axis;
  } cases[] = {{{1, 1, 1}, 2}, {{1, 1, 0}, 0}, {{1, 0, 0}, 1}, {{0, -3, 1}, 0}};
  for (const Case& c : cases) {
    ZC_Open_Segment_By_Key(view.GetSceneKey());
    const float pos[] = {0, 0, -5}, tgt[] = {0, 0, 0};
    ZC_Set_Camera(pos, tgt, c.up, 2, 2, "orthographic");
    ZC_Close_Segment();
    EXPECT_EQ(ZUtility::CalculateMajorAxis(&view), c.axis) << c.up[0] << c.up[1] << c.up[2];
  }
  ZCamera cam;
  cam.GetFromView(&view);
  EXPECT_TRUE(cam.valid);
  EXPECT_STREQ(cam.projection, "orthographic");
}

}  // namespace
