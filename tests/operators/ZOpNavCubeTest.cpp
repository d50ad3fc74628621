// The navigation cube: the segment tree its operator builds, clicks on its arrows, its removal.
#include "operators/ZOpNavCube.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ViewFixture.h"
#include "utility/ZUtility.h"

namespace {

using NavCubeTest = zvtest::OperatorTest;

std::string pathOf(long key) {
  char buf[4096] = "";
  ZC_Show_Segment(key, buf);
  return buf;
}

// A unit box in the model so the scene has extents.
void addModelBox(ZBaseModel& model) {
  ZC_Open_Segment_By_Key(model.GetModelKey());
  ZPoint a(-2, -1, -1), b(2, 1, 1);
  ZUtility::InsertBox(&a, &b);
  ZC_Close_Segment();
}

TEST_F(NavCubeTest, BuildsTheCubeAndSixArrowsAroundTheScene) {
  addModelBox(*model);
  auto cube = std::make_unique<ZOpNavCube>(view.get());
  EXPECT_TRUE(view->GetNavCube());
  const long key = cube->GetNavCubeKey();
  EXPECT_EQ(pathOf(view->GetSceneKey()) + "/navcube", pathOf(key));

  std::vector<std::string> children;
  ZC_Open_Segment_By_Key(key);
  ZC_Begin_Contents_Search(".", "segments");
  char type[64];
  ZC_KEY k;
  while (ZC_Find_Contents(type, &k)) {
    char name[256];
    ZC_Parse_String(pathOf(k).c_str(), "/", -1, name);
    children.push_back(name);
  }
  ZC_End_Contents_Search();
  char selectability[256] = "";
  ZC_Show_Selectability(selectability);
  ZC_Close_Segment();
  EXPECT_EQ((std::vector<std::string>{"cube", "right", "left", "top", "bottom", "front", "back"}), children);
  EXPECT_NE(std::string::npos, std::string(selectability).find("faces=on!"));

  // The box is the scene's: (-2,-1,-1)..(2,1,1); each arrow sits a fifth of the diagonal outside.
  ZPoint min, max;
  ZC_Open_Segment_By_Key(key);
  ASSERT_TRUE(ZC_Compute_Circumcuboid("cube", &min.x, &max.x));
  float right[16];
  ZC_Open_Segment("right");
  ZC_Show_Modelling_Matrix(right);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_TRUE(min == ZPoint(-2, -1, -1));
  EXPECT_TRUE(max == ZPoint(2, 1, 1));
  const float L = std::sqrt(16.0f + 4 + 4) / 5;
  EXPECT_NEAR(2 + L, right[12], 1e-4);  // translation row
  EXPECT_NEAR(0, right[13], 1e-4);
  EXPECT_NEAR(0, right[14], 1e-4);

  // Each update keeps the cube looking at its origin as the scene camera looks.
  view->SetCamera(ZPoint(0, 0, 9), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, "perspective");
  view->SetCamera(ZPoint(9, 0, 0), ZPoint(0, 0, 0), ZPoint(0, 0, 1), 2, 2, "perspective");
  ZPoint p, t, u;
  float w, h;
  char projection[256];
  ZC_Open_Segment_By_Key(key);
  ASSERT_TRUE(ZC_Show_Camera(&p.x, &t.x, &u.x, &w, &h, projection));
  ZC_Close_Segment();
  EXPECT_TRUE(p == ZPoint(5, 0, 0));
  EXPECT_TRUE(t == ZPoint(0, 0, 0));
  EXPECT_TRUE(u == ZPoint(0, 0, 1));

  cube.reset();
  EXPECT_FALSE(view->GetNavCube());
  EXPECT_EQ(0, ZC_QShow_Existence(pathOf(view->GetSceneKey()).append("/navcube").c_str(), "self"));
}

TEST_F(NavCubeTest, EmptySceneGivesTheUnitCube) {
  ZOpNavCube cube(view.get());
  ZPoint min, max;
  ZC_Open_Segment_By_Key(cube.GetNavCubeKey());
  ASSERT_TRUE(ZC_Compute_Circumcuboid("cube", &min.x, &max.x));
  ZC_Close_Segment();
  EXPECT_TRUE(min == ZPoint(-1, -1, -1));
  EXPECT_TRUE(max == ZPoint(1, 1, 1));
}

TEST_F(NavCubeTest, ClickOnAnArrowTurnsTheCameraToItsView) {
  addModelBox(*model);
  ZOpNavCube cube(view.get());
  // Look from a corner so that the top, right and front arrows are all in sight.
  view->SetCamera(ZPoint(20, 15, 25), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 12, 12, "orthographic");
  struct {
    const char* arrow;
    int mode;
  } cases[] = {{"right", 5}, {"top", 3}, {"front", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arrow);
    view->SetCamera(ZPoint(20, 15, 25), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 12, 12, "orthographic");
    // The window point of the middle of the arrow's stem: the arrow spans y 0..L in its segment.
    ZC_Open_Segment_By_Key(cube.GetNavCubeKey());
    const long arrow = ZC_Open_Segment(c.arrow);
    ZC_Close_Segment();
    ZC_Close_Segment();
    const float L = std::sqrt(16.0f + 4 + 4) / 5;
    const ZPoint middle(0, 0.5f * L, 0);
    ZPoint window;
    ZC_Compute_Coordinates(pathOf(arrow).c_str(), "object", &middle.x, "outer window", &window.x);
    ZEventInfo press = at(1, window.x, window.y, 0x10);
    EXPECT_EQ(3, cube.OnLButtonDown(press));
    EXPECT_EQ(c.mode, view->GetViewMode());
  }
  // Empty space: the mode stays, the result is still 3.
  view->SetViewMode(26);
  ZEventInfo nowhere = at(1, 0.99f, 0.99f, 0x10);
  EXPECT_EQ(3, cube.OnLButtonDown(nowhere));
  EXPECT_EQ(26, view->GetViewMode());
}

}  // namespace

namespace {

TEST_F(NavCubeTest, CloneRebuildsTheSameCubeOnce) {
  addModelBox(*model);
  auto first = std::make_unique<ZOpNavCube>(view.get());
  std::unique_ptr<ZBaseOperator> clone(first->Clone());
  const long key = first->GetNavCubeKey();
  EXPECT_EQ(key, static_cast<ZOpNavCube*>(clone.get())->GetNavCubeKey());
  ZC_Open_Segment_By_Key(key);
  int boxes = 0;
  ZC_Begin_Contents_Search("cube", "shells");
  char type[64];
  ZC_KEY k;
  while (ZC_Find_Contents(type, &k)) ++boxes;
  ZC_End_Contents_Search();
  float right[16];
  ZC_Open_Segment("right");
  ZC_Show_Modelling_Matrix(right);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_EQ(1, boxes);
  EXPECT_NEAR(2 + std::sqrt(24.0f) / 5, right[12], 1e-4);  // placed once, not twice
  first.reset();
  clone.reset();  // the segment went with the first: nothing left to delete, nothing reported
  EXPECT_FALSE(view->GetNavCube());
}

}  // namespace
