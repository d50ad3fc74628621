// The view's default lights and its ground-plane shadow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "rendering/ZShadow.h"
#include "support/BoxShadow.h"
#include "support/ModelTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/WindowPixels.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

class ViewLightsTest : public zvtest::ModelTest {
 protected:
  static std::vector<std::pair<std::string, long>> contents(long segment, const char* filter) {
    std::vector<std::pair<std::string, long>> out;
    ZC_Open_Segment_By_Key(segment);
    ZC_Begin_Contents_Search(".", filter);
    char type[64];
    ZC_KEY key = -1;
    while (ZC_Find_Contents(type, &key)) out.emplace_back(type, key);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return out;
  }
  // A box shell of the model from lo to hi.
  void addBox(float lo, float hi) { zvtest::InsertBox(model->GetModelKey(), lo, hi); }
};

TEST_F(ViewLightsTest, LightCountFillsTheDefaultLightKeys) {
  ZBaseView view(model.get(), nullptr, "image", "lights");
  view.Init();
  // Init builds the one light of the initial count; a count is kept within 0..6.
  const struct {
    int count, lights;
  } cases[] = {{1, 1}, {3, 3}, {9, 6}, {0, 0}, {-2, 0}, {5, 5}};
  for (const auto& c : cases) {
    if (&c != &cases[0]) view.SetLightCount(c.count);
    const auto lights = contents(view.GetLightsKey(), "distant lights");
    ASSERT_EQ(static_cast<size_t>(c.lights), lights.size()) << c.count;
    EXPECT_EQ(c.lights, view.GetLightCount());
    for (int i = 0; i < ZBaseView::MaxLights; ++i)
      EXPECT_EQ(i < c.lights ? lights[i].second : -1, view.GetDefaultLightKey(i)) << c.count << " " << i;
  }
}

TEST_F(ViewLightsTest, LightsFollowTheCameraUnlessToldOtherwise) {
  ZBaseView view(model.get(), nullptr, "image", "follow");
  view.Init();
  char options[256] = "";
  ZC_Open_Geometry(view.GetDefaultLightKey(0));
  ZC_Show_Geometry_Options(options);
  ZC_Close_Geometry();
  EXPECT_NE(std::string::npos, std::string(options).find("camera relative")) << options;
  EXPECT_EQ(std::string::npos, std::string(options).find("no camera")) << options;

  view.SetLightFollowsCamera(false);
  ZC_Open_Geometry(view.GetDefaultLightKey(0));
  ZC_Show_Geometry_Options(options);
  ZC_Close_Geometry();
  EXPECT_NE(std::string::npos, std::string(options).find("no camera relative")) << options;
}


// The view's light comes from the front right of the screen, whether it follows the camera or was
// placed in the world from it, and whichever handedness the model is drawn with (readers of
// right-handed formats set it on the model): a grey sphere is brightest right of its middle.
TEST_F(ViewLightsTest, TheDefaultLightSitsAtTheCamerasFrontRight) {
  for (const char* handedness : {"left", "right"}) {
    for (const bool follows : {true, false}) {
      SCOPED_TRACE(std::string(handedness) + (follows ? ", following" : ", fixed"));
      view.reset();
      model = std::make_unique<ZBaseModel>();
      model->Init();
      ZC_Open_Segment_By_Key(model->GetModelKey());
      ZC_Set_Handedness(handedness);
      ZC_Set_Color("faces = (diffuse = (r=0.6 g=0.6 b=0.6), specular = black)");
      const float centre[] = {0, 0, 0}, axis[] = {0, 1, 0}, ortho[] = {1, 0, 0};
      ZC_Insert_Sphere(centre, 0.9f, axis, ortho);
      ZC_Close_Segment();
      makeView("front right", 64, 64);
      view->SetWindowColor(ZPoint(0, 0, 0), false);
      ZC_Open_Segment_By_Key(view->GetSceneKey());
      const float eye[] = {3, 2, 4}, target[] = {0, 0, 0}, up[] = {0, 1, 0};
      ZC_Set_Camera(eye, target, up, 2.4f, 2.4f, "orthographic");
      ZC_Close_Segment();
      view->SetLightFollowsCamera(follows);
      view->Update();
      // The light (1, 0, -1.5) in camera terms, 34 degrees from the line of sight, on a sphere of
      // 24 pixels: 13 pixels right of its middle, level with it.
      const zvtest::WindowPixels::Spot spot = zvtest::WindowPixels(&window, 64, 64).brightest();
      EXPECT_NEAR(13, spot.x, 3);
      EXPECT_NEAR(0, spot.y, 3);
      EXPECT_LT(spot.spread, 6);
    }
  }
}

TEST_F(ViewLightsTest, UpdateFlattensChangedGeometryOntoTheGroundPlane) {
  addBox(1, 2);
  ZBaseView view(model.get(), nullptr, "image", "shadow");
  view.Init();
  ZC_Open_Segment_By_Key(view.GetSceneKey());
  // From above and in front: the bottom face is the one pointing down on the screen.
  const float position[] = {0, 8, 10}, target[] = {0, -0.5f, 0}, up[] = {0, 1, 0};
  ZC_Set_Camera(position, target, up, 8, 8, "orthographic");
  ZC_Close_Segment();
  view.SetShadowMode(2);
  EXPECT_EQ(2, view.GetShadowMode());
  char value[256] = "";
  ZC_Open_Segment_By_Key(view.GetSceneKey());
  ZC_Show_One_Rendering_Option("simple shadow", value);
  const long shadows = ZC_Open_Segment("shadows");
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_NE(std::string::npos, std::string(value).find("on")) << value;

  // The box grows downwards; the update moves the shadow under it.
  addBox(-3, 2);
  // Measuring the visible faces locks visibility for a moment; the model's own lock survives it.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Set_Rendering_Options("attribute lock = (color)");
  ZC_Close_Segment();
  view.SetGeometryChanged();
  view.Update();
  EXPECT_EQ(1u, contents(shadows, "includes").size());
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Show_One_Rendering_Option("attribute lock", value);
  ZC_Close_Segment();
  EXPECT_STREQ("color", value);
  float lo[3], hi[3];
  zvtest::FlattenedBox(shadows, -3, 2, lo, hi);
  const float ground = -3 - 0.05f;  // one hundredth of the extent below the box
  EXPECT_NEAR(ground, lo[1], 1e-3);
  EXPECT_NEAR(ground, hi[1], 1e-3);
  EXPECT_NEAR(-3, lo[0], 1e-3);
  EXPECT_NEAR(2, hi[2], 1e-3);

  view.SetShadowMode(1);
  EXPECT_TRUE(contents(shadows, "includes").empty());
}

TEST_F(ViewLightsTest, AReflectionPlaneFollowsChangedGeometryWithoutAShadow) {
  addBox(1, 2);
  ZBaseView view(model.get(), nullptr, "image", "reflect");
  view.Init();
  ZC_Open_Segment_By_Key(view.GetSceneKey());
  const float position[] = {0, 8, 10}, target[] = {0, -0.5f, 0}, up[] = {0, 1, 0};
  ZC_Set_Camera(position, target, up, 8, 8, "orthographic");
  ZC_Close_Segment();
  view.SetReflectionPlane(true, 0.5f, true, false, 0, 0, false, 1);
  auto reflectionPlane = [&] {
    char value[256] = "";
    ZC_Open_Segment_By_Key(view.GetSceneKey());
    ZC_Show_One_Rendering_Option("simple reflection=(plane)", value);
    ZC_Close_Segment();
    return std::string(value);
  };
  EXPECT_EQ("-0.000000,1.000000,-0.000000,-0.990000", reflectionPlane());
  addBox(-3, 2);
  view.SetGeometryChanged();
  view.Update();
  EXPECT_EQ("-0.000000,1.000000,-0.000000,3.050000", reflectionPlane());
  EXPECT_EQ(1, view.GetShadowMode());

  view.SetReflectionPlane(false);
  char value[256] = "";
  ZC_Open_Segment_By_Key(view.GetSceneKey());
  ZC_Show_One_Rendering_Option("simple reflection", value);
  ZC_Close_Segment();
  EXPECT_EQ(0u, std::string(value).find("off")) << value;
}

TEST_F(ViewLightsTest, ShadowObjectsGetAPlaneUnderTheLowestCornerOnScreen) {
  addBox(1, 2);
  ZBaseView view(model.get(), nullptr, "image", "object");
  view.Init();
  ZHardShadow shadow(model->GetModelKey(), view.GetSceneKey());
  view.SetShadowParams(&shadow);
  ZPlane plane;
  ZPoint light;
  shadow.GetShadowGroundPlane(plane);
  shadow.GetShadowLightPos(light);
  EXPECT_FLOAT_EQ(1, plane.b());
  EXPECT_FLOAT_EQ(-1, plane.d());
  EXPECT_NEAR(std::sqrt(3.0f) / 2, light.y, 1e-4);  // the up vector times the scene's radius
}

TEST_F(ViewLightsTest, WindowColoursAreTheViewsOwnElseTheNetOnes) {
  ZBaseView view(model.get(), nullptr, "image", "colours");
  view.Init();
  view.SetWindowColor(ZPoint(0.25f, 0.5f, 0.75f), false);
  ZC_Open_Segment("/driver");
  ZC_Set_Color("window contrast = (r=0.1 g=0.2 b=0.3)");
  ZC_Close_Segment();
  ZPoint top, bottom;
  int percentage = 0;
  view.GetWindowColor(top, bottom, percentage);
  EXPECT_EQ(ZPoint(0.25f, 0.5f, 0.75f), top);
  EXPECT_EQ(ZPoint(0.1f, 0.2f, 0.3f), bottom);  // inherited from above the view
  EXPECT_EQ(100, percentage);
}

TEST_F(ViewLightsTest, AHardShadowMayBeBuiltWithoutStoringTheMode) {
  addBox(1, 2);
  ZBaseView view(model.get(), nullptr, "image", "unstored");
  view.Init();
  view.SetShadowMode(3, false);
  EXPECT_EQ(1, view.GetShadowMode());
  ZC_Open_Segment_By_Key(view.GetSceneKey());
  const long shadows = ZC_Open_Segment("shadows");
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_EQ(1u, contents(shadows, "includes").size());
}

TEST_F(ViewLightsTest, ALightTextWithoutThreeNumbersIsReportedAndTheShadowKept) {
  addBox(1, 2);
  ZBaseView view(model.get(), nullptr, "image", "badlight");
  view.Init();
  view.SetShadowMode(3);
  ZC_Open_Segment_By_Key(view.GetSceneKey());
  const long shadows = ZC_Open_Segment("shadows");
  ZC_Close_Segment();
  ZC_Set_Rendering_Options("simple shadow = (light = (1, 2))");
  ZC_Close_Segment();
  view.SetGeometryChanged();
  zvtest::RecordingErrorHandler errors;
  view.Update();
  ASSERT_EQ(1u, errors.size());
  EXPECT_NE(std::string::npos, errors.errors()[0].messages[0].find("unexpected case in ZBaseView::UpdateInternal"));
  EXPECT_EQ(1u, contents(shadows, "includes").size());
}

TEST_F(ViewLightsTest, TheShadowShowsInThePicture) {
  static unsigned char window;
  const int size = 40;
  ZCX_Register_Window(&window, size, size);
  addBox(1, 2);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Set_Color("faces = red");
  ZC_Close_Segment();
  ZBaseView view(model.get(), nullptr, "image", "picture", &window);
  view.Init();
  ZC_Open_Segment_By_Key(view.GetSceneKey());
  const float position[] = {1.5f, 10, 8}, target[] = {1.5f, 1.5f, 1.5f}, up[] = {0, 1, 0};
  ZC_Set_Camera(position, target, up, 5, 5, "orthographic");
  ZC_Close_Segment();
  // A slanted light throws the shadow beside the box, where the camera above sees it.
  const ZPoint slant(1, 1, 0);
  view.SetShadowLightDirection(true, &slant);
  auto shadowPixels = [&] {
    view.ForceUpdate();
    const unsigned char* p = ZCX_Window_Pixels(&window);
    int n = 0;
    for (int i = 0; p && i < size * size; ++i) n += p[4 * i + 1] > 100 && p[4 * i] < 60 && p[4 * i + 2] < 60;
    return n;
  };
  EXPECT_EQ(0, shadowPixels());
  view.SetShadowMode(3);
  EXPECT_GT(shadowPixels(), size);  // the unlit shadow in the scene's face colour
  view.SetShadowMode(1);
  EXPECT_EQ(0, shadowPixels());
  ZCX_Register_Window(&window, 0, 0);
}

}  // namespace
