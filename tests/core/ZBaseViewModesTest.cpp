// The view's camera bookkeeping, view modes, and the overlays that turn with the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <memory>
#include <string>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZUndoManager.h"
#include "support/ModelTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

class ViewModesTest : public zvtest::ModelTest {
 protected:
  void makeView(void* window = nullptr) {
    view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "modes", window);
    view->Init();
    view->SetCamera(ZPoint(1, 2, 3), ZPoint(1, 2, -7), ZPoint(0, 1, 0), 4, 4, "perspective");
  }
  ZCamera camera() {
    ZCamera c;
    view->GetCamera(&c);
    return c;
  }
  // The camera the axis segment holds itself.
  bool axisCamera(ZPoint& position, ZPoint& up) {
    ZC_Open_Segment_By_Key(view->GetAxisTriadKey());
    float w, h;
    char projection[256];
    ZPoint target;
    const bool has = ZC_Show_Camera(&position.x, &target.x, &up.x, &w, &h, projection);
    ZC_Close_Segment();
    return has;
  }
};

TEST_F(ViewModesTest, AxisTriadFollowsTheCameraOnUpdate) {
  makeView();
  view->SetAxisMode(1);
  ZPoint p, u;
  ASSERT_TRUE(axisCamera(p, u));
  EXPECT_TRUE(p == ZPoint(0, 0, 5));  // looking down -z from a distance of 5
  EXPECT_TRUE(u == ZPoint(0, 1, 0));

  // A camera moved through the graphics system: the next update turns the triad with it.
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Camera_Position(11, 2, -7);
  ZC_Set_Camera_Up_Vector(0, 0, 1);
  ZC_Close_Segment();
  view->Update();
  ASSERT_TRUE(axisCamera(p, u));
  EXPECT_TRUE(p == ZPoint(5, 0, 0));
  EXPECT_TRUE(u == ZPoint(0, 0, 1));

  // Without a triad the update leaves the segment alone.
  view->SetAxisMode(0);
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Camera_Position(1, 12, -7);
  ZC_Close_Segment();
  view->Update();
  EXPECT_FALSE(axisCamera(p, u));  // flushed with everything else
}

TEST_F(ViewModesTest, AxisModesBuildTheirParts) {
  makeView();
  const struct {
    int mode;
    bool arrows, iso;
  } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, true, true}, {7, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    view->SetAxisMode(c.mode);
    EXPECT_EQ(c.mode, view->GetAxisMode());
    ZC_Open_Segment_By_Key(view->GetAxisTriadKey());
    for (const char* part : {"XYPLANE/Z", "XZPLANE/Y", "YZPLANE/X"})
      EXPECT_EQ(c.arrows ? 1 : 0, ZC_QShow_Existence(part, "self")) << part;
    EXPECT_EQ(c.iso ? 1 : 0, ZC_QShow_Existence("ISOPLANE", "self"));
    float m[16] = {};
    const bool moved = ZC_Show_Modelling_Matrix(m);
    ZC_Close_Segment();
    // Mode 2 alone is shifted towards the corner.
    EXPECT_EQ(c.mode == 2, moved && std::fabs(m[12] + 0.25f * 0.984375f) < 1e-5f);
  }
}

TEST_F(ViewModesTest, AxisWindowTakesItsPixelSquareAfterAResize) {
  static unsigned char window;
  ZCX_Register_Window(&window, 400, 250);
  makeView(&window);
  view->Update();
  view->SetAxisMode(1);
  auto screenRange = [&] {
    char text[1024] = "";
    ZC_Open_Segment_By_Key(view->GetAxisTriadKey());
    ZC_Show_One_Rendering_Option("screen range", text);
    ZC_Close_Segment();
    float v[4] = {};
    const char* at = text[0] == '(' ? text + 1 : text;
    EXPECT_EQ(4, std::sscanf(at, "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3])) << text;
    return std::vector<float>(v, v + 4);
  };
  std::vector<float> r = screenRange();
  EXPECT_NEAR(2.03125f * 125 / 400 - 1, r[1], 1e-5);
  EXPECT_NEAR(2.03125f * 125 / 250 - 1, r[3], 1e-5);

  ZCX_Register_Window(&window, 800, 500);
  view->Update();  // the window-resized signal places the triad again
  r = screenRange();
  EXPECT_NEAR(-1, r[0], 1e-5);
  EXPECT_NEAR(2.03125f * 125 / 800 - 1, r[1], 1e-5);
  EXPECT_NEAR(2.03125f * 125 / 500 - 1, r[3], 1e-5);

  view->AdjustAxisWindow(200);
  EXPECT_NEAR(2.03125f * 200 / 800 - 1, screenRange()[1], 1e-5);
  ZCX_Register_Window(&window, 0, 0);
}

TEST_F(ViewModesTest, ViewModesLookFromTheirSide) {
  makeView();  // target (1, 2, -7), distance 10
  const ZPoint T(1, 2, -7);
  const float g = 10 * 0.5774f;
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Handedness("right");
  ZC_Close_Segment();
  const struct {
    int mode;
    bool toggle;
    ZPoint offset, up;
    int stored;
  } cases[] = {
      {3, false, ZPoint(0, -10, 0), ZPoint(0, 0, 1), 3}, {5, false, ZPoint(10, 0, 0), ZPoint(0, 1, 0), 5},
      // The same view twice with toggle looks from the other side the second time.
      {1, true, ZPoint(0, 0, 10), ZPoint(0, 1, 0), 1},  {1, true, ZPoint(0, 0, -10), ZPoint(0, 1, 0), 2},
      // The default iso corner in a right-handed world: A + C + B with C = -(A x B) = (0, 1, 0).
      {7, false, ZPoint(g, g, g), ZPoint(0, 0, 1), 8},  {24, false, ZPoint(0, 0, 10), ZPoint(1, 0, 0), 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    view->SetViewMode(c.mode, c.toggle, false);
    EXPECT_EQ(c.stored, view->GetViewMode());
    const ZCamera cam = camera();
    // 0.5774 is rounded: a corner view changes the distance in the fourth place.
    EXPECT_TRUE(cam.position.Equal(T + c.offset, 0.01f)) << cam.position.x << " " << cam.position.y << " " << cam.position.z;
    EXPECT_TRUE(cam.up_vector == c.up);
  }
  // Left-handed: the iso corner flips its C term.
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Handedness("left");
  ZC_Close_Segment();
  view->SetViewMode(7, false, false);
  EXPECT_TRUE(camera().position.Equal(T + ZPoint(g, -g, g), 0.01f));
}

TEST_F(ViewModesTest, FreeOrientationOnlyRecordsTheMode) {
  makeView();
  int signals = 0;
  view->SetSignalNotify(2, [](int, void*, void* n) { return ++*static_cast<int*>(n), true; }, &signals);
  const ZCamera before = camera();
  view->SetViewMode(26, false, true);
  EXPECT_EQ(26, view->GetViewMode());
  EXPECT_FALSE(camera().CameraDifferent(before));
  EXPECT_EQ(0, signals);
  EXPECT_EQ(nullptr, view->GetUndoManager()->Peek());
  view->SetViewMode(0, false, false);  // no such direction: camera kept, still notified
  EXPECT_FALSE(camera().CameraDifferent(before));
  EXPECT_EQ(1, signals);
}

TEST_F(ViewModesTest, RepeatedPrepareRecordsOneCameraStep) {
  makeView();
  ZUndoManager* undo = view->GetUndoManager();
  view->PrepareForCameraChange();
  view->PrepareForCameraChange();
  EXPECT_EQ(1, undo->Undo(10, true));
  view->SetCamera(ZPoint(0, 0, 9), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
  view->PrepareForCameraChange();
  EXPECT_EQ(2, undo->Undo(10, true));
  // Undo swaps: undoing the newest step brings back nothing new (it holds the current camera),
  // undoing the older one the first camera; a redo returns to the second.
  EXPECT_EQ(2, undo->Undo(2, false, true));
  EXPECT_TRUE(camera().position == ZPoint(1, 2, 3));
  EXPECT_EQ(1, undo->Redo(1, false, true));
  EXPECT_TRUE(camera().position == ZPoint(0, 0, 9));
}

TEST_F(ViewModesTest, CameraChangeTellsThePeerInTheCLocale) {
  makeView();
  static std::string sent;
  view->SetEmitMessageFunction([](const char* text, unsigned int, void*) { sent = text; }, nullptr);
  view->CameraPositionChanged(false, false);
  EXPECT_TRUE(sent.empty());
  view->CameraPositionChanged(true, true);
  EXPECT_EQ("Z_SET_CAMERA 1.000000 2.000000 3.000000 1.000000 2.000000 -7.000000 0.000000 1.000000 0.000000 "
            "4.000000 4.000000 perspective 1",
            sent);
}

TEST_F(ViewModesTest, FitWorldLeavesTheNavigationCubeOut) {
  makeView();
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const float a[3] = {-1, -1, -1}, b[3] = {3, 1, 1};
  ZC_Insert_Line(a[0], a[1], a[2], b[0], b[1], b[2]);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Open_Segment("navcube");
  ZC_Insert_Line(-50, -50, -50, 50, 50, 50);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZPoint centre;
  view->FitWorld(&centre);
  EXPECT_TRUE(centre == ZPoint(1, 0, 0));
  const ZCamera cam = camera();
  const float size = std::sqrt(16.0f + 4 + 4);
  EXPECT_TRUE(cam.target == centre);
  EXPECT_NEAR(size, cam.field_width, 1e-4);
  // Same viewing direction, 2.5 sizes away.
  EXPECT_TRUE(cam.position == centre + ZPoint(0, 0, 2.5f * size));
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  EXPECT_EQ(1, ZC_QShow_Existence("navcube", "self"));
  ZC_Close_Segment();
}

}  // namespace
