/*
 * Checks draw-time callbacks in two ways: by rendering a red square into an image and testing its
 * centre pixel, and by reading back the callback name attached to the open segment. The picture
 * depends on order: reset and database setup come first, then the image, then the driver that
 * names that image, and the update last.
 */
#include "rendering/ZImManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/ZDB.h"
#include "zelvar/zc.h"

namespace {

// A red square drawn into a 32 × 32 image, with or without the suppressing callback attached.
bool squareDrawn(bool suppress) {
  ZC_Reset_System();
  ZDB::SetDriverType("image");
  ZDB::SetInstanceBase("test");
  ZDB db;
  db.Init();
  std::vector<unsigned char> zeros(32 * 32 * 4, 0);
  ZC_Open_Segment("/driver/null/images");
  const long image = ZC_Insert_Image(0, 0, 0, "rgba", 32, 32, zeros.data());
  ZC_Close_Segment();
  const char* driver = "/driver/image/imtest";
  char opt[128];
  std::snprintf(opt, sizeof opt, "use window id = (image key = %p)", reinterpret_cast<void*>(image));
  ZC_QSet_Driver_Options(driver, opt);
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, faces = red");
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("no lighting");
  // The key is kept because the callback is attached after the segment has been closed again.
  const long square = ZC_Open_Segment("square");
  const float pts[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
  const int faces[] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, pts, 5, faces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  if (suppress) ZDB::GetZImManager()->SetCallback(square, "draw 3d geometry", "ZImUtility_suppress_3d_geometry");
  ZC_Update_One_Display(driver);
  std::vector<unsigned char> px(32 * 32 * 4);
  float x, y, z;
  char format[256];
  int w, h;
  ZC_Show_Image(image, &x, &y, &z, format, &w, &h, px.data());
  // Four bytes per pixel put pixel (16, 16) at byte (16 * 32 + 16) * 4 = 2112.
  const unsigned char* centre = &px[(16 * 32 + 16) * 4];
  // The white window also has a high red value, so a low green value is what tells the square from
  // the background.
  return centre[0] > 200 && centre[1] < 60;
}

TEST(ZImManager, CallbackRegisteredAtInitRunsWhenAttached) {
  EXPECT_TRUE(squareDrawn(false));
  EXPECT_FALSE(squareDrawn(true));
}

TEST(ZImManager, ShowCallbackReadsTheAttachedName) {
  ZC_Reset_System();
  ZImManager m;
  // The buffer starts non-empty, so an empty result proves that ShowCallback wrote to it.
  char out[4096] = "x";
  ZC_Open_Segment("/s");
  m.ShowCallback("draw window", out);
  EXPECT_STREQ(out, "");
  m.SetCallback("draw window", "ZImUtility_draw_gradiated_window_background");
  m.ShowCallback("draw window", out);
  EXPECT_STREQ(out, "ZImUtility_draw_gradiated_window_background");
  m.UnSetOneCallback("draw window");
  m.ShowCallback("draw window", out);
  EXPECT_STREQ(out, "");
  ZC_Close_Segment();
}

}  // namespace
