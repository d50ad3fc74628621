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
#include "support/ModelTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

const int kSize = 32;
using Rgb = std::tuple<int, int, int>;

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
  EXPECT_GT(onDiagonal, kSize / 2);

  // Hide put the scene and the window back: the next plain update draws the plain picture.
  EXPECT_FALSE(view->GetAntialiasing()->GetShowState());
  char callback[256] = "x";
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Show_One_Callback("draw segment tree", callback);
  ZC_Close_Segment();
  EXPECT_STREQ("", callback);
  view->ForceUpdate();
  EXPECT_EQ(plain, picture());
}

ZBaseView* g_interruptedView = nullptr;
void interruptingChecker(const zic_rendition_s*) {
  g_interruptedView->SetUpdateInterrupted(1);
  ZCX_Interrupt_Update();
}

TEST_F(AntialiasingTest, AnInterruptedPictureLeavesTheViewAsItWas) {
  g_interruptedView = view.get();
  // The checker runs every hundred segments.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  for (int i = 0; i < 150; ++i) ZC_Create_Segment(("part " + std::to_string(i)).c_str());
  ZC_Close_Segment();
  view->SetEventCheckerCallback(&interruptingChecker);
  view->InitAntialiasing();
  ZUtilityAntialiasing* aa = view->GetAntialiasing();
  aa->Show(4);
  EXPECT_FALSE(aa->GetShowState());
  char text[256] = "x";
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Show_One_Callback("draw segment tree", text);
  ZC_Close_Segment();
  EXPECT_STREQ("", text);
  aa->Hide();
  char space[64];
  float rgb[3] = {0, 0, 0};
  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZC_Show_One_Color_By_Value("windows", space, &rgb[0], &rgb[1], &rgb[2]);
  ZC_Close_Segment();
  EXPECT_EQ(1.0f, rgb[0] * rgb[1] * rgb[2]);
  view->SetEventCheckerCallback(nullptr);
}

}  // namespace
