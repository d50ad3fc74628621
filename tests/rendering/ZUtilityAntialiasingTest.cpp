// Antialiased pictures: the supersampled scene averaged down and shown in place of the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "rendering/ZUtilityAntialiasing.h"
#include "support/DrawRecorder.h"
#include "support/ModelTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

// Window side in pixels: a picture holds 32 * 32 = 1024 pixels, and the diagonal crosses 32 rows.
const int kSize = 32;
using Rgb = std::tuple<int, int, int>;

// A scene with exactly two colours. With edges and lights off the face is one flat red, and the
// camera volume of -1 to 1 makes the shell's coordinates run from window edge to window edge.
class AntialiasingTest : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // A face over the lower right half of the window: its edge runs along the diagonal.
    const float points[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0};
    const int faces[] = {3, 0, 1, 2};
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Insert_Shell(3, points, 4, faces);
    ZC_Set_Visibility("edges = off, lights = off");
    ZC_Set_Color("faces = red");
    ZC_Close_Segment();
    makeView("aa", kSize, kSize);
    // A contrast colour left behind by a gradient: the solid window must not turn into one.
    ZC_Open_Segment_By_Key(view->GetViewKey());
    ZC_Set_Color("window contrast = black");
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Set_Camera_By_Volume("orthographic", -1, 1, -1, 1);
    ZC_Close_Segment();
  }
  // Takes the first three bytes of each four-byte pixel. When there are no pixels the result is
  // empty, which the size check in the test catches. Row 0 is the top one.
  std::vector<Rgb> picture() {
    const unsigned char* p = ZCX_Window_Pixels(&window);
    std::vector<Rgb> out;
    for (int i = 0; p && i < kSize * kSize; ++i) out.emplace_back(p[4 * i], p[4 * i + 1], p[4 * i + 2]);
    return out;
  }
};

TEST_F(AntialiasingTest, EdgePixelsOfADiagonalFaceAreBlended) {
  view->Update();
  const std::vector<Rgb> plain = picture();
  ASSERT_EQ(static_cast<size_t>(kSize * kSize), plain.size());
  const std::set<Rgb> colours(plain.begin(), plain.end());
  ASSERT_EQ(2u, colours.size()) << "the plain picture has only the face and the window";

  // Whether the plain picture has both colours around (x, y): an edge of the face, or the window's.
  auto nearEdge = [&](int x, int y) {
    std::set<Rgb> seen;
    for (int j = std::max(0, y - 1); j <= std::min(kSize - 1, y + 1); ++j)
      for (int i = std::max(0, x - 1); i <= std::min(kSize - 1, x + 1); ++i) seen.insert(plain[j * kSize + i]);
    return seen.size() > 1 || x == kSize - 1 || y == kSize - 1;
  };

  view->UpdateEvent(true, true);
  const std::vector<Rgb> smooth = picture();
  int onDiagonal = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const Rgb& c = smooth[y * kSize + x];
      if (!nearEdge(x, y)) {
        // Away from the edges the picture is the plain one, the right way up.
        EXPECT_EQ(plain[y * kSize + x], c) << x << "," << y;
      } else if (!colours.count(c) && std::abs(x - (kSize - 1 - y)) <= 1) {
        ++onDiagonal;
      }
    }
  // More than 16 blended pixels over 32 rows, so a few stray ones don't pass.
  EXPECT_GT(onDiagonal, kSize / 2);

  // Hide put the scene and the window back: the next plain update draws the plain picture.
  EXPECT_FALSE(view->GetAntialiasing()->GetShowState());
  // Starts as "x" so that an empty result shows the call really wrote one.
  char callback[256] = "x";
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Show_One_Callback("draw segment tree", callback);
  ZC_Close_Segment();
  EXPECT_STREQ("", callback);
  view->ForceUpdate();
  EXPECT_EQ(plain, picture());
}

// The checker is a plain function pointer and can't capture the view, so it finds it here.
ZBaseView* g_interruptedView = nullptr;
// Marks the view as interrupted as well as stopping the library's update, so both sides know the
// picture is incomplete.
void interruptingChecker(const zic_rendition_s*) {
  g_interruptedView->SetUpdateInterrupted(1);
  ZCX_Interrupt_Update();
}

TEST_F(AntialiasingTest, AnInterruptedPictureLeavesTheViewAsItWas) {
  g_interruptedView = view.get();
  // The checker runs every hundred segments.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  // 150 segments are more than the hundred between two checks, so the checker runs during the
  // drawing.
  for (int i = 0; i < 150; ++i) ZC_Create_Segment(("part " + std::to_string(i)).c_str());
  ZC_Close_Segment();
  view->SetEventCheckerCallback(&interruptingChecker);
  // Comes before GetAntialiasing, which hands out the object used from here on.
  view->InitAntialiasing();
  ZUtilityAntialiasing* aa = view->GetAntialiasing();
  aa->Show(4);
  EXPECT_FALSE(aa->GetShowState());
  char text[256] = "x";
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Show_One_Callback("draw segment tree", text);
  ZC_Close_Segment();
  EXPECT_STREQ("", text);
  // Hide is called though nothing is shown; the window colour must survive that too.
  aa->Hide();
  char space[64];
  float rgb[3] = {0, 0, 0};
  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZC_Show_One_Color_By_Value("windows", space, &rgb[0], &rgb[1], &rgb[2]);
  ZC_Close_Segment();
  // Components run from 0 to 1, so the product is 1 only when all three are 1, a white window.
  // They start at 0, so a query that fills nothing fails the check.
  EXPECT_EQ(1.0f, rgb[0] * rgb[1] * rgb[2]);
  view->SetEventCheckerCallback(nullptr);
}


// Every key a contents search finds.
std::vector<long> found(const char* path, const char* filter) {
  std::vector<long> out;
  ZC_Begin_Contents_Search(path, filter);
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) out.push_back(key);
  ZC_End_Contents_Search();
  return out;
}

// An unequal 400 by 300 view, with slanted edges and a line, shows up swapped axes and gives many
// pixels to average.
class AntialiasingSizeTest : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    const float points[] = {-1, -1, 0, 1, -0.7f, 0, 0.3f, 1, 0};
    const int faces[] = {3, 0, 1, 2};
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Insert_Shell(3, points, 4, faces);
    const float line[] = {-0.9f, 0.8f, 0, 0.9f, -0.6f, 0};
    ZC_Insert_Polyline(2, line);
    ZC_Set_Color("faces = (r=0.9 g=0.2 b=0.1), edges = (r=0 g=0.5 b=1), lines = (r=0.1 g=0.9 b=0.3)");
    ZC_Set_Line_Weight(1);
    ZC_Set_Edge_Weight(1);
    ZC_Close_Segment();
    makeView("big", 400, 300);
    view->SetRenderMode(9, false);  // the triangle's edges drawn too
    view->InitAntialiasing();
    aa = view->GetAntialiasing();
    const std::string driver = view->GetDriverPath();
    // Keeps the last part of the driver path: "/a/b/c" gives "/driver/null/temp/c". Without a
    // slash, rfind returns npos, and npos + 1 wraps to 0, which keeps the whole string.
    temp = "/driver/null/temp/" + driver.substr(driver.rfind('/') + 1);
  }
  ZUtilityAntialiasing* aa = nullptr;
  std::string temp;  // where the supersampled image lives
};

TEST_F(AntialiasingSizeTest, EachPicturePixelIsTheTruncatedMeanOfItsFourSamples) {
  ASSERT_TRUE(aa->CreateImage());
  const std::vector<long> images = found(temp.c_str(), "images");
  ASSERT_EQ(1u, images.size());
  float x, y, z;
  char format[256];
  int W = 0, H = 0;
  // The size is asked for first because the buffer for the pixels must be allocated before
  // Show_Image fills it.
  ZC_Show_Image_Size(images[0], &x, &y, &z, format, &W, &H);
  ASSERT_EQ(800, W);
  ASSERT_EQ(600, H);
  std::vector<unsigned char> big(static_cast<size_t>(W) * H * 3);
  ZC_Show_Image(images[0], &x, &y, &z, format, &W, &H, big.data());
  int w = 0, h = 0;
  aa->GetImageSize(w, h);
  ASSERT_EQ(400, w);
  ASSERT_EQ(300, h);
  const unsigned char* picture = aa->GetImage();
  int mixed = 0;
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px)
      for (int c = 0; c < 3; ++c) {
        // Picture pixel (px, py) covers columns 2px and 2px + 1 of rows 2py and 2py + 1. Pixel (1,
        // 0) thus reads columns 2 and 3 of rows 0 and 1, its first sample starting at byte (0 *
        // 800 + 2) * 3 = 6.
        auto s = [&](int dx, int dy) { return big[((static_cast<size_t>(py) * 2 + dy) * W + px * 2 + dx) * 3 + c]; };
        const int sum = s(0, 0) + s(1, 0) + s(0, 1) + s(1, 1);
        // Integer division drops the remainder: samples 255, 255, 255 and 0 sum to 765 and give
        // 191, not 191.25 rounded up.
        ASSERT_EQ(sum / 4, picture[(static_cast<size_t>(py) * w + px) * 3 + c]) << px << "," << py;
        // Counts sums that 4 doesn't divide. Without enough of them the pictures could agree
        // whatever happened to the remainder.
        if (sum % 4) ++mixed;
      }
  EXPECT_GT(mixed, 100) << "the scene has edges to average";
}

TEST_F(AntialiasingSizeTest, ASecondPictureOfTheSameSizeReusesTheOffscreenDriver) {
  ASSERT_TRUE(aa->CreateImage());
  const std::vector<long> drivers = found("/driver/image", "segments");
  const std::vector<long> images = found(temp.c_str(), "images");
  ASSERT_EQ(1u, images.size());
  ASSERT_TRUE(aa->CreateImage());
  // The same keys in the same order, so a driver that was replaced fails even if their number
  // stays the same.
  EXPECT_EQ(drivers, found("/driver/image", "segments"));
  EXPECT_EQ(images, found(temp.c_str(), "images"));
}

TEST_F(AntialiasingSizeTest, LinesAndEdgesAreFourTimesAsWideOffscreen) {
  // Must exist before CreateImage, whose drawing calls it records.
  zvtest::DrawRecorder rec;
  ASSERT_TRUE(aa->CreateImage());
  const std::vector<zvtest::DrawCall> lines = rec.calls("ZIC_Draw_DC_Polyline");
  // Guards the loop below, which would pass on an empty list. Both weights were set to 1, so 4 is
  // the scaled value.
  ASSERT_GE(lines.size(), 2u) << "the polyline and the triangle's edges";
  for (const zvtest::DrawCall& c : lines) EXPECT_EQ(4.0f, c.lineWeight);
}

TEST_F(AntialiasingSizeTest, HideAttachesTheSavedCallbacksAgain) {
  // Gives the skipping function a second name, so the checks below can tell the scene's own
  // callback from the one Show puts there, though both run the same code.
  ZC_Define_Callback_Name("test_tree", reinterpret_cast<ZC_Void_Routine>(&ZUtilityAntialiasing::skip_segment_tree));
  auto callback = [](long key, const char* point) {
    char text[4096] = "";
    ZC_Open_Segment_By_Key(key);
    ZC_Show_One_Callback(point, text);
    ZC_Close_Segment();
    return std::string(text);
  };
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Callback("draw segment tree = test_tree");
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZC_Set_Callback("draw window = ZImUtility_draw_gradiated_window_background");
  ZC_Close_Segment();
  // Both callbacks are set before this, since Show saves what it finds. It then swaps the scene's
  // tree callback for the skipping one and takes the window callback off, and Hide has to bring
  // both back by name.
  aa->Show(4);
  ASSERT_TRUE(aa->GetShowState());
  EXPECT_EQ("ZUtilityAntialiasing_skip_segment_tree", callback(view->GetSceneKey(), "draw segment tree"));
  EXPECT_EQ("", callback(view->GetViewKey(), "draw window"));
  aa->Hide();
  EXPECT_EQ("test_tree", callback(view->GetSceneKey(), "draw segment tree"));
  EXPECT_EQ("ZImUtility_draw_gradiated_window_background", callback(view->GetViewKey(), "draw window"));
}

}  // namespace
