// Lights and cutting planes inside a shared part: each use of one lights or cuts every face its window
// draws, so a few-KB chain of uses multiplies faces by lights.
#include "support/GraphicsTest.h"
#include "support/ImagePicture.h"
#include "support/RecordingErrorHandler.h"
#include "support/SharedChain.h"
#include "traverse/walk_budget.h"
#include "zelvar/zc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 64, kHeight = 48;

// An image driver looking at the unit cube from the front, 24 pixels a unit: the cube spans pixels
// 32 to 55 across.
class SharedLights : public zvtest::GraphicsTest {
 protected:
  const char* driver = "/driver/image/lights";
  ZC_KEY image = 0;
  void SetUp() override {
    GraphicsTest::SetUp();
    image = zvtest::DrawIntoImage(driver, kWidth, kHeight);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = black, faces = (diffuse = white, specular = black), cut faces = green");
    ZC_Set_Visibility("edges = off, cut geometry = (faces = on)");
    const float pos[] = {0.5f, 0.5f, 5}, at[] = {0.5f, 0.5f, 0.5f}, up[] = {0, 1, 0};
    ZC_Set_Camera(pos, at, up, 2, 2, "orthographic");
    ZC_Close_Segment();
  }
  // The part: a dim red local light in front of the unit cube and a plane that cuts away x > 0.5.
  static void litAndCut() {
    ZC_Set_Color("lights = (r=0.05 g=0 b=0)");
    ZC_Insert_Local_Light(0.5f, 0.5f, 3);
    ZC_Insert_Cutting_Plane(1, 0, 0, -0.5f);
  }
  void show(ZC_KEY scene) {
    ZC_Open_Segment(driver);
    ZC_Include_Segment_By_Key(scene);
    ZC_Close_Segment();
  }
  std::vector<unsigned char> pixels() { return zvtest::ImagePixels(image, kWidth, kHeight); }
  // The picture of an update that must say nothing.
  std::vector<unsigned char> quietPixels() {
    zvtest::RecordingErrorHandler errors;
    ZC_Update_One_Display(driver);
    EXPECT_EQ(errors.size(), 0u) << (errors.size() ? errors.errors().at(0).messages.at(0) : "");
    return pixels();
  }
  // 1,000 wheels of 20 uses of a bolt of `points` points (one small triangle) beside the view, in the
  // open segment.
  static void Wheels(int points) {
    std::vector<float> pts(size_t(points) * 3, 0.0f);
    pts[3] = 0.01f;
    pts[7] = 0.01f;
    const int face[] = {3, 0, 1, 2};
    const ZC_KEY bolt = ZC_Open_Segment("/include library/bolt");
    ZC_Insert_Shell(points, pts.data(), 4, face);
    ZC_Close_Segment();
    const ZC_KEY wheel = ZC_Open_Segment("/include library/wheel");
    for (int i = 0; i < 20; ++i) ZC_Include_Segment_By_Key(bolt);
    ZC_Close_Segment();
    ZC_Open_Segment("wheels");
    ZC_Translate_Object(100, 0, 0);
    for (int i = 0; i < 1000; ++i) {
      ZC_Open_Segment("");
      ZC_Translate_Object(float(i % 40), float(i / 40), 0);
      ZC_Include_Segment_By_Key(wheel);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  static std::array<int, 3> at(const std::vector<unsigned char>& px, int x, int y) {
    const size_t i = 4 * (size_t(y) * kWidth + size_t(x));
    return {px[i], px[i + 1], px[i + 2]};
  }
};

// A chain of levels each including the next twice, the last holding the part: every use of the
// light lights every use of the cube. At 3 levels it draws as its eight stored copies do, with no
// note; at 14 and 16 levels the further uses of the light and plane are charged to the walk's bound
// and past it left out, with the note that says how many were kept. The lights kept still light the
// cube, each adding its red, and the planes kept cut its right half away. (Before, 14 levels took
// two minutes, every use of the light kept.)
TEST_F(SharedLights, UsesOfLightsAndCuttingPlanesAreChargedToTheWalkBound) {
  for (const int levels : {3, 14, 16}) {
    SCOPED_TRACE(levels);
    if (ZC_QShow_Existence("/chain", "self")) ZC_Delete_Segment("/chain");
    ZC_Open_Segment(driver);
    ZC_Flush_Contents(".", "includes");
    ZC_Close_Segment();
    ZC_Update_One_Display(driver);  // whole: the next cut is said again
    const ZC_KEY chain = zvtest::SharedChain(levels, 2, "/chain", [levels](int level) {
                           if (level == levels) litAndCut();
                         }).front();
    show(chain);
    zvtest::RecordingErrorHandler errors;
    ZC_Update_One_Display(driver);
    const auto px = pixels();
    const auto left = at(px, 38, 24), right = at(px, 50, 24);
    EXPECT_EQ(left[1], 51);  // the ambient white: not the headlight of a window without lights
    EXPECT_EQ(right, (std::array<int, 3>{0, 0, 0}));  // cut away: the window shows through
    // The ambient's 0.2 of 255, and 12 for each light there (0.05 at the corners' angles, interpolated).
    const auto litBy = [](long lights) { return std::min(255.0, 51 + 12.0 * double(lights)); };
    if (levels == 3) {
      EXPECT_NEAR(left[0], litBy(8), 2);
      EXPECT_EQ(errors.size(), 0u);
      ZC_Open_Segment(driver);
      ZC_Flush_Contents(".", "includes");
      ZC_Close_Segment();
      const ZC_KEY copies = ZC_Open_Segment("/copies");
      for (int i = 0; i < 8; ++i) {
        ZC_Open_Segment(("c" + std::to_string(i)).c_str());
        litAndCut();
        zvtest::InsertUnitCube();
        ZC_Close_Segment();
      }
      ZC_Close_Segment();
      show(copies);
      ZC_Update_One_Display(driver);
      EXPECT_EQ(pixels(), px);
      continue;
    }
    ASSERT_EQ(errors.size(), 1u);
    const auto& e = errors.errors().at(0);
    EXPECT_EQ(e.category, 9);
    EXPECT_EQ(e.specific, 13);
    // "<kept> of the <met> lights and <kept> of the <met> cutting planes it gathers are kept": met is
    // every use, or those the walk met before its bound.
    const std::string note = e.messages.at(0);
    long counts[4] = {0, 0, 0, 0};
    ASSERT_EQ(std::sscanf(note.c_str() + note.find(" over: ") + 7, "%ld of the %ld lights and %ld of the %ld cutting",
                          &counts[0], &counts[1], &counts[2], &counts[3]),
              4)
        << note;
    for (int k = 0; k < 4; k += 2) {
      EXPECT_GE(counts[k], 1) << note;
      EXPECT_LT(counts[k], counts[k + 1] / 100) << note;
      EXPECT_LE(counts[k + 1], 1L << levels) << note;
    }
    EXPECT_NEAR(left[0], litBy(counts[0]), 2) << note;
  }
}

// An assembly drawn whole, 1,000 wheels of 20 uses of a bolt beside the view, under a lamp used twice,
// and after them a window of its own with a red light, a cutting plane and the cube: the window is
// lit and cut, and nothing is said. The bolt is sized to the walk's floor, so that the wheels lie
// within the drawing walk's bound and the lamp's second use, charged the faces it lights, takes the
// window's lights walk past the same bound: it stopped before the drawing walk did, and left the
// window's light and plane out uncounted (the note said 1 of the 2 lights and 0 of the 0 planes).
TEST_F(SharedLights, ALightOrPlaneAfterAnAssemblyDrawnWholeIsKept) {
  const ZC_KEY lamp = ZC_Open_Segment("/include library/lamp");
  ZC_Set_Color("lights = (r=0.05 g=0 b=0)");
  ZC_Insert_Local_Light(0.5f, 0.5f, 3);
  ZC_Close_Segment();
  const ZC_KEY scene = ZC_Open_Segment("/scene");
  ZC_Include_Segment_By_Key(lamp);
  ZC_Include_Segment_By_Key(lamp);
  Wheels(int(zelvar::WalkBudget::kFloor / 10000));
  ZC_Open_Segment("after");
  ZC_Set_Window(-1, 1, -1, 1);
  ZC_Set_Color("lights = (r=0.05 g=0 b=0)");
  ZC_Insert_Local_Light(0.5f, 0.5f, 3);
  ZC_Insert_Cutting_Plane(1, 0, 0, -0.5f);
  zvtest::InsertUnitCube();
  ZC_Close_Segment();
  ZC_Close_Segment();
  show(scene);
  const auto px = quietPixels();
  const auto left = at(px, 38, 24), right = at(px, 50, 24);
  EXPECT_EQ(left[1], 51);       // the ambient: the window has a light, not the headlight
  EXPECT_NEAR(left[0], 63, 2);  // and it is the red one
  EXPECT_EQ(right, (std::array<int, 3>{0, 0, 0}));  // cut away
}

// A chain of 2^24 uses of the cube beside the view, and after it the cube in view: the uses draw
// nothing, so they are not walked, and the cube is drawn with nothing said. (Before, the walk spent
// its bound on them and left the cube out.)
TEST_F(SharedLights, UsesBesideTheViewAreNotWalked) {
  const float beside[][3] = {{100, 0, 0}, {0, -100, 0}, {-100, 100, 0}};
  for (const auto& offset : beside) {
    SCOPED_TRACE(std::to_string(offset[0]) + " " + std::to_string(offset[1]));
    if (ZC_QShow_Existence("/scene", "self")) ZC_Delete_Segment("/scene");
    if (ZC_QShow_Existence("/chain", "self")) ZC_Delete_Segment("/chain");
    const auto chain = zvtest::SharedChain(24);
    const ZC_KEY scene = ZC_Open_Segment("/scene");
    ZC_Open_Segment("chain");
    ZC_Translate_Object(offset[0], offset[1], offset[2]);
    ZC_Include_Segment_By_Key(chain[0]);
    ZC_Close_Segment();
    ZC_Open_Segment("cube");
    zvtest::InsertUnitCube();
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Open_Segment(driver);
    ZC_Flush_Contents(".", "includes");
    ZC_Close_Segment();
    show(scene);
    EXPECT_GT(at(quietPixels(), 38, 24)[1], 0);  // the cube
  }
}

}  // namespace
