// Draw-time callback points: who is called where, the default drawing through ZIC_ calls, copies
// drawn later, and names that were never registered.
#include "support/GraphicsTest.h"
#include "support/ImagePicture.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"
#include "zelvar/zic.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Calls {
  int segments = 0;
  int trees = 0;
  int windows = 0;
  ZC_KEY skip = -1;
  std::vector<ZIC_Segment_Info_s*> saved;
  std::vector<int> pathLengths;
} g_calls;

void drawSegment(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  ++g_calls.segments;
  int n = 0;
  ZIC_Show_Segment_Path(r, &n, nullptr);
  g_calls.pathLengths.push_back(n);
  if (ZIC_Show_Segment_Key(info) == g_calls.skip) return;
  ZIC_Draw_Segment(r, info);
}

void deferSegment(const zic_rendition_s*, const ZIC_Segment_Info_s* info) {
  g_calls.saved.push_back(ZIC_Copy_Segment_Info(info));
}

void drawTreeThenDeferred(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  ++g_calls.trees;
  ZIC_Draw_Segment(r, info);
  for (ZIC_Segment_Info_s* s : g_calls.saved) {
    ZIC_Draw_Segment(r, s);
    ZIC_Free_Segment_Info(s);
  }
  g_calls.saved.clear();
}

struct TextSeen {
  int length = 0;
  float size = 0, x = 0, y = 0;
  bool draw = false;
} g_text;

void drawText(const zic_rendition_s* r, const ZIC_Text_Info_s* info) {
  g_text.length = ZIC_Show_Text_Length(info);
  g_text.size = ZIC_Show_Text_Final_Font_Size(info);
  float z;
  ZIC_Show_Text_Position(info, &g_text.x, &g_text.y, &z);
  if (!g_text.draw) return;
  // Drawn from a copy moved 20 pixels up.
  ZIC_Text_Info_s* copy = ZIC_New_Text_Info(info);
  ZIC_Set_Text_Position(copy, g_text.x, g_text.y + 20, 0);
  ZIC_Draw_Text(r, copy);
  ZIC_Free_Text_Info(copy);
}

int g_dcRuns = 0;
void shiftedPolyline(const zic_rendition_s* r, int n, const zic_dc_point* pts) {
  ++g_dcRuns;
  std::vector<zic_dc_point> moved(pts, pts + n);
  for (auto& p : moved) p.y += 10;
  zic_rendition_s* thick = ZIC_New_Rendition(r);
  ZIC_Set_Line_Weight(thick, 3);
  ZIC_Draw_DC_Polyline(thick, n, moved.data());
  ZIC_Free_Rendition(thick);
}

void deleteDriver(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  ZC_Delete_By_Key(ZIC_Show_Segment_Key(info));
  ZIC_Draw_Segment(r, info);  // the segment is gone: nothing more is drawn, nothing breaks
}

int g_triangles = 0;
void behindEverything(const zic_rendition_s* r, const zic_dc_point* pts, const zic_rgba* colors, const zic_plane* plane,
                      const float* params, int width, int flags) {
  ++g_triangles;
  zic_dc_point moved[3] = {pts[0], pts[1], pts[2]};
  for (auto& p : moved) p.z = static_cast<float>(ZIC_Show_Current_Z_Max(r) - 24);
  ZIC_Draw_DC_Reshaded_Triangle(r, moved, colors, plane, params, width, flags);
}

struct CapSeen {
  int shells = 0, caps = 0, capPoints = 0;
} g_caps;
void readCaps(const zic_rendition_s* r, const ZIC_Geometry_s* g) {
  if (ZIC_Get_Geometry_Owner(g) == -1) {
    ++g_caps.caps;
    int points = 0, length = 0;
    ZC_Show_Shell_Size(ZIC_Show_Geometry_Key(g), &points, &length);
    g_caps.capPoints += points;
  } else {
    ++g_caps.shells;
  }
  ZIC_Draw_3D_Polyhedron(r, g);
}

void gradientWindow(const zic_rendition_s* r, const zic_int_rectangle* e) {
  ++g_calls.windows;
  ZIC_Draw_Window(r, e);
  // A green triangle over the lower left half of the window, at the front depth.
  const zic_dc_point p[3] = {{float(e->left), float(e->bottom), 0},
                             {float(e->right), float(e->bottom), 0},
                             {float(e->left), float(e->top), 0}};
  const zic_rgba green = ZIC_Pack_RGBAS32(0, 255, 0, 255);
  const zic_rgba c[3] = {green, green, green};
  ZIC_Draw_DC_Gouraud_Triangle(r, p, c);
}

class Callbacks : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    g_calls = Calls();
    image = zvtest::DrawIntoImage(driver);
    ZC_Define_Callback_Name("count and draw", reinterpret_cast<ZC_Void_Routine>(&drawSegment));
    ZC_Define_Callback_Name("defer", reinterpret_cast<ZC_Void_Routine>(&deferSegment));
    ZC_Define_Callback_Name("tree", reinterpret_cast<ZC_Void_Routine>(&drawTreeThenDeferred));
    ZC_Define_Callback_Name("window", reinterpret_cast<ZC_Void_Routine>(&gradientWindow));
    ZC_Define_Callback_Name("text", reinterpret_cast<ZC_Void_Routine>(&drawText));
    ZC_Define_Callback_Name("shifted", reinterpret_cast<ZC_Void_Routine>(&shiftedPolyline));
    ZC_Define_Callback_Name("caps", reinterpret_cast<ZC_Void_Routine>(&readCaps));
    ZC_Define_Callback_Name("behind", reinterpret_cast<ZC_Void_Routine>(&behindEverything));
    ZC_Define_Callback_Name("delete driver", reinterpret_cast<ZC_Void_Routine>(&deleteDriver));
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white, faces = red");
    ZC_Set_Visibility("edges = off");
    ZC_Set_Rendering_Options("no lighting");
    left = square("left", -0.6f);
    right = square("right", 0.6f);
    ZC_Close_Segment();
  }
  void TearDown() override {
    for (ZIC_Segment_Info_s* s : g_calls.saved) ZIC_Free_Segment_Info(s);
    g_calls.saved.clear();
    GraphicsTest::TearDown();
  }

  // A segment holding a small square centred at (x, 0).
  static ZC_KEY square(const char* name, float x) {
    const ZC_KEY seg = ZC_Open_Segment(name);
    const float s = 0.2f;
    const float pts[] = {x - s, -s, 0, x + s, -s, 0, x + s, s, 0, x - s, s, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Insert_Shell(4, pts, 5, faces);
    ZC_Close_Segment();
    return seg;
  }

  std::array<int, 4> at(int x, int y) {
    const std::vector<unsigned char> px = zvtest::ImagePixels(image);
    const unsigned char* p = &px[(y * 64 + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  bool red(int x, int y) {
    const auto p = at(x, y);
    return p[0] > 200 && p[1] < 60;
  }

  const char* driver = "/driver/image/callbacks";
  ZC_KEY image = -1, left = -1, right = -1;
  // With a 64 × 48 window the squares' centres fall on these pixels.
  static constexpr int kLeftX = 32 - 14, kRightX = 32 + 14, kY = 24;
};

TEST_F(Callbacks, DrawSegmentRunsOncePerSegmentAndCanDrawOrSkip) {
  ZC_Open_Segment(driver);
  ZC_Set_Callback("draw segment = count and draw");
  ZC_Close_Segment();
  g_calls.skip = right;
  ZC_Update_One_Display(driver);
  EXPECT_EQ(g_calls.segments, 3);  // the driver and its two subsegments
  EXPECT_TRUE(red(kLeftX, kY));
  EXPECT_FALSE(red(kRightX, kY));
  // The key path grows with the depth: the driver's chain, then one more for each subsegment.
  ASSERT_EQ(g_calls.pathLengths.size(), 3u);
  EXPECT_EQ(g_calls.pathLengths[1], g_calls.pathLengths[0] + 1);

  // Skipping the driver's own segment skips everything below it.
  g_calls = Calls();
  ZC_KEY drv = ZC_Open_Segment(driver);
  ZC_Close_Segment();
  g_calls.skip = drv;
  ZC_Update_One_Display(driver);
  EXPECT_EQ(g_calls.segments, 1);
  EXPECT_FALSE(red(kLeftX, kY));
}

TEST_F(Callbacks, SegmentTreeFiresWhereSetAndCopiesDrawLater) {
  ZC_Open_Segment(driver);
  ZC_Set_Callback("draw segment tree = tree");
  ZC_Open_Segment("left");
  ZC_Set_Callback("draw segment = defer");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  EXPECT_EQ(g_calls.trees, 1);  // not again for the subsegments that inherit it
  EXPECT_TRUE(g_calls.saved.empty());
  EXPECT_TRUE(red(kLeftX, kY));  // held back, then drawn from its copy
  EXPECT_TRUE(red(kRightX, kY));
}

TEST_F(Callbacks, WindowCallbackDrawsBehindTheScene) {
  ZC_Open_Segment(driver);
  ZC_Set_Callback("draw window = window");
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  EXPECT_EQ(g_calls.windows, 1);
  EXPECT_EQ(at(2, 45), (std::array<int, 4>{0, 255, 0, 255}));      // the triangle
  EXPECT_EQ(at(61, 2), (std::array<int, 4>{255, 255, 255, 255}));  // the default fill
  EXPECT_TRUE(red(kLeftX, kY));  // the scene in front of the triangle drawn at z = 0
}

TEST_F(Callbacks, DrawTextSeesTheTextAndCanDrawItElsewhere) {
  ZC_Open_Segment(driver);
  ZC_Set_Callback("draw text = text");
  ZC_Set_Color("text = black");
  ZC_Set_Text_Font("size = 10 pixels");
  ZC_Insert_Text(0, -0.8f, 0, "MMMM");
  ZC_Close_Segment();
  auto inkRows = [&](int y0, int y1) {
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 64; ++x) ink += at(x, y)[0] < 100;
    return ink;
  };
  g_text = TextSeen();
  ZC_Update_One_Display(driver);
  EXPECT_EQ(g_text.length, 4);
  EXPECT_FLOAT_EQ(g_text.size, 10);
  EXPECT_EQ(inkRows(0, 48), 0);  // the callback drew nothing
  g_text.draw = true;
  ZC_Update_One_Display(driver);
  const int textRow = 47 - static_cast<int>(g_text.y);  // rows count down from the top
  EXPECT_EQ(inkRows(textRow - 2, 48), 0);
  EXPECT_GT(inkRows(textRow - 30, textRow - 12), 10);
}

TEST_F(Callbacks, DrawDcPolylineGetsDeviceCoordinatesAndDrawsThroughTheDefault) {
  ZC_Open_Segment(driver);
  ZC_Set_Callback("draw dc polyline = shifted");
  ZC_Set_Color("lines = blue");
  ZC_Insert_Line(-1.2f, 0.8f, 0, 1.2f, 0.8f, 0);  // a horizontal line near the top, row 5
  ZC_Close_Segment();
  g_dcRuns = 0;
  ZC_Update_One_Display(driver);
  EXPECT_EQ(g_dcRuns, 1);
  auto blueAt = [&](int y) { return at(32, y)[2] > 200 && at(32, y)[0] < 60; };
  int row = -1;
  for (int y = 0; y < 48; ++y)
    if (blueAt(y)) {
      row = y;
      break;
    }
  // 0.8 of the half height above the centre is about row 5; moved 10 pixels up it leaves the window.
  EXPECT_EQ(row, -1);
  ZC_Open_Segment(driver);
  ZC_Flush_Contents(".", "lines");
  ZC_Insert_Line(-1.2f, 0, 0, 1.2f, 0, 0);
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  EXPECT_TRUE(blueAt(23 - 10) || blueAt(24 - 10));  // drawn 10 pixels higher, 3 pixels thick
  EXPECT_FALSE(blueAt(30));
}

TEST_F(Callbacks, ReshadedTrianglesCanBeDrawnBehindEverything) {
  // A blue square in front of the left one's place, drawn after it; the left one is sent to the back.
  ZC_Open_Segment(driver);
  ZC_Open_Segment("left");
  ZC_Set_Callback("draw dc reshaded triangle = behind");
  ZC_Close_Segment();
  ZC_Open_Segment("cover");
  ZC_Set_Color("faces = blue");
  const float s = 0.1f, x = -0.6f, z = 0.5f;  // further away than the left square
  const float pts[] = {x - s, -s, z, x + s, -s, z, x + s, s, z, x - s, s, z};
  const int faces[] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, pts, 5, faces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  g_triangles = 0;
  ZC_Update_One_Display(driver);
  EXPECT_EQ(g_triangles, 2);
  EXPECT_EQ(at(kLeftX, kY)[2], 255);  // the farther blue square wins over the pushed-back red one
  EXPECT_TRUE(red(kLeftX - 4, kY));   // outside the cover the red square still shows
}

TEST_F(Callbacks, CutCapsArriveAsOwnerlessShellsReadableByKey) {
  ZC_Open_Segment(driver);
  ZC_Flush_Contents(".", "segments");
  ZC_Set_Callback("draw 3d polyhedron = caps");
  ZC_Set_Visibility("cut geometry = (faces = on)");
  ZC_Set_Color("cut faces = green");
  const float centre[] = {0, 0, 0}, axis[] = {0, 1, 0}, ortho[] = {1, 0, 0};
  ZC_Insert_Sphere(centre, 0.8f, axis, ortho);
  ZC_Insert_Cutting_Plane(0, 0, -1, 0);  // the near half (z < 0) goes: the cap faces the camera
  ZC_Close_Segment();
  g_caps = CapSeen();
  ZC_Update_One_Display(driver);
  EXPECT_EQ(g_caps.shells, 1);
  EXPECT_EQ(g_caps.caps, 1);
  EXPECT_GT(g_caps.capPoints, 8);
  const auto c = at(32, 24);
  EXPECT_GT(c[1], 150);  // the green cap drawn through the default
  EXPECT_LT(c[0], 100);
}

TEST_F(Callbacks, CallbackDeletingTheDriverBeingDrawnIsSafe) {
  ZC_Open_Segment(driver);
  ZC_Set_Callback("draw segment tree = delete driver");
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  EXPECT_EQ(ZC_QShow_Existence(driver, "self"), 0);
  ZC_Update_Display();
}

TEST_F(Callbacks, UnknownNameIsReportedAndDrawnAsUsual) {
  zvtest::RecordingErrorHandler errors;
  ZC_Open_Segment(driver);
  ZC_Set_Callback("draw segment = never defined");
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  EXPECT_FALSE(errors.errors().empty());
  EXPECT_TRUE(red(kLeftX, kY));
  EXPECT_TRUE(red(kRightX, kY));
}

TEST(ZicOutsideAnUpdate, CallsWithoutALiveRenditionDoNothing) {
  zvtest::RecordingErrorHandler errors;
  ZIC_Draw_Segment(nullptr, nullptr);
  ZIC_Draw_DC_Polyline(nullptr, 3, nullptr);
  EXPECT_EQ(ZIC_Show_Device_Pixels_Y(nullptr), 0);
  EXPECT_EQ(ZIC_New_Polyline(-1, nullptr), nullptr);
  EXPECT_EQ(errors.errors().size(), 1u);
  float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1}, inv[16];
  ASSERT_TRUE(ZIC_Compute_Matrix_Inverse(m, inv));
  const float p[3] = {3, 3, 3};
  float q[3];
  ZIC_Compute_Transformed_Points(1, p, inv, q);
  EXPECT_FLOAT_EQ(q[0], 1);
}

}  // namespace
