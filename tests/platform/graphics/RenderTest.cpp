// Pictures made by drivers through the C calls: probe pixels, not whole images.
#include "render/drivers.h"
#include "render/renderer.h"
#include "render/transparent_runs.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"
#include "support/WindowPixels.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Px = std::array<int, 4>;

// An image driver drawing into an "rgba" image of w × h, the scene below the driver segment.
class Picture : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    make(64, 48);
  }

  void make(int w, int h, const char* format = "rgba") {
    width = w;
    height = h;
    std::vector<unsigned char> zeros(static_cast<size_t>(w) * h * 4, 0);
    ZC_Open_Segment("/driver/null/images");
    image = ZC_Insert_Image(0, 0, 0, format, w, h, zeros.data());
    ZC_Close_Segment();
    char opt[128];
    std::snprintf(opt, sizeof opt, "use window id = (image key = %p)", reinterpret_cast<void*>(image));
    ZC_QSet_Driver_Options(driver, opt);
  }

  Px at(int x, int y) {
    std::vector<unsigned char> px(static_cast<size_t>(width) * height * 4);
    float ix, iy, iz;
    char format[256];
    int w = 0, h = 0;
    ZC_Show_Image(image, &ix, &iy, &iz, format, &w, &h, px.data());
    const int bpp = std::string(format).rfind("rgba", 0) == 0 ? 4 : 3;
    const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * bpp];
    return {p[0], p[1], p[2], bpp == 4 ? p[3] : 255};
  }

  void update() { ZC_Update_One_Display(driver); }

  // The picture as it is now; valid until the next call.
  zvtest::WindowPixels pixels() {
    shown.resize(static_cast<size_t>(width) * height * 4);
    float ix, iy, iz;
    char format[256];
    int w = 0, h = 0;
    ZC_Show_Image(image, &ix, &iy, &iz, format, &w, &h, shown.data());
    return {shown.data(), width, height, std::string(format).rfind("rgba", 0) == 0 ? 4 : 3};
  }

  // Every pixel after an update, row by row.
  std::vector<Px> grab() {
    update();
    std::vector<Px> all;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) all.push_back(at(x, y));
    return all;
  }

  // A square face from (-s, -s) to (s, s) at depth z, in the open segment.
  static ZC_KEY square(float s, float z = 0) {
    const float pts[] = {-s, -s, z, s, -s, z, s, s, z, -s, s, z};
    const int faces[] = {4, 0, 1, 2, 3};
    return ZC_Insert_Shell(4, pts, 5, faces);
  }

  const char* driver = "/driver/image/picture";
  ZC_KEY image = -1;
  int width = 0, height = 0;
  std::vector<unsigned char> shown;
};

// The information notes (9/13) an update gave that say `text`.
int notesSaying(const zvtest::RecordingErrorHandler& errors, const char* text) {
  int n = 0;
  for (const auto& e : errors.errors())
    n += e.severity == 0 && e.category == 9 && e.specific == 13 &&
         e.messages.at(0).find(text) != std::string::npos;
  return n;
}

TEST_F(Picture, FillsTheImageWithTheWindowColourAndIsOpaque) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = (r=0 g=0.5 b=1)");
  ZC_Close_Segment();
  update();
  for (auto xy : {std::array<int, 2>{0, 0}, {63, 47}, {30, 20}}) {
    const Px p = at(xy[0], xy[1]);
    EXPECT_EQ(p[0], 0);
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 255);
  }
}

TEST_F(Picture, RedFaceShowsRedAtTheCentre) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, faces = red");
  ZC_Set_Visibility("edges = off");
  square(0.5f);
  ZC_Close_Segment();
  update();
  const Px c = at(32, 24);
  EXPECT_GT(c[0], 200);
  EXPECT_LT(c[1], 80);
  EXPECT_LT(c[2], 80);
  EXPECT_EQ(at(2, 2), (Px{255, 255, 255, 255}));
}

// Faces of one segment share its colour, a face with a colour of its own shows that one, and the
// face after it and those of a sibling segment show their own segment's again.
TEST_F(Picture, FacesShowTheirSegmentsColourUnlessTheyHaveTheirOwn) {
  auto squareAt = [](float x) {
    const float s = 0.08f, pts[] = {x - s, -s, 0, x + s, -s, 0, x + s, s, 0, x - s, s, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    return ZC_Insert_Shell(4, pts, 5, faces);
  };
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white");
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("lighting = off");
  ZC_Open_Segment("a");
  ZC_Set_Color("faces = red");
  squareAt(-0.6f);
  ZC_Open_Geometry(squareAt(-0.2f));
  ZC_Set_Color("faces = blue");
  ZC_Close_Geometry();
  squareAt(0.2f);
  ZC_Close_Segment();
  ZC_Open_Segment("b");
  ZC_Set_Color("faces = green");
  squareAt(0.6f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  update();
  // The runs of colour along the middle row, left to right.
  std::string runs;
  for (int x = 0; x < width; ++x) {
    const Px p = at(x, height / 2);
    const char c = p[0] > 200 && p[1] < 80 && p[2] < 80   ? 'r'
                   : p[2] > 200 && p[0] < 80 && p[1] < 80 ? 'b'
                   : p[1] > 100 && p[0] < 80 && p[2] < 80 ? 'g'
                                                          : '.';
    if (c != '.' && (runs.empty() || runs.back() != c)) runs += c;
  }
  EXPECT_EQ(runs, "rbrg");
}

// Parsed colour texts are kept for reuse: the same text set again after the colour map changed must
// draw through the new map, in the segment that had it and in a new one.
TEST_F(Picture, AColourIndexFollowsTheColourMapWhenTheTextRepeats) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white");
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("no lighting");
  ZC_Set_Color_Map("black, red, green");
  ZC_Open_Segment("left");
  ZC_Set_Color("faces = index=1");
  ZC_Translate_Object(-0.5f, 0, 0);
  square(0.2f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  update();
  Px left = at(24, 24);
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[1], 60);

  ZC_Open_Segment(driver);
  ZC_Set_Color_Map("black, blue, green");
  ZC_Open_Segment("left");
  ZC_Set_Color("faces = index=1");
  ZC_Close_Segment();
  ZC_Open_Segment("right");
  ZC_Set_Color("faces = index=1");
  ZC_Translate_Object(0.5f, 0, 0);
  square(0.2f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  update();
  for (int x : {24, 40}) {
    const Px p = at(x, 24);
    EXPECT_LT(p[0], 60) << x;
    EXPECT_GT(p[2], 200) << x;
  }
}

TEST_F(Picture, ForceGrayscaleTurnsTheWindowGrey) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = (r=0 g=0 b=1), faces = red");
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("force grayscale = on, no lighting");
  square(0.5f);
  ZC_Close_Segment();
  update();
  const Px face = at(32, 24), window = at(2, 2);
  EXPECT_EQ(face[0], face[1]);
  EXPECT_EQ(face[1], face[2]);
  EXPECT_NEAR(face[0], 76, 1);  // luminance of pure red
  EXPECT_EQ(window[0], window[2]);
  EXPECT_NEAR(window[0], 29, 1);  // and of pure blue
}

TEST_F(Picture, AWindowDriverTypeBoundToAnImageDrawsIntoIt) {
  // Offscreen pictures may pick a window type by name; bound to an image it draws there too.
  driver = "/driver/opengl/offscreen";
  make(64, 48);
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, faces = red");
  ZC_Set_Visibility("edges = off");
  square(0.5f);
  ZC_Close_Segment();
  update();
  EXPECT_GT(at(32, 24)[0], 200);
  EXPECT_LT(at(32, 24)[1], 80);
  EXPECT_EQ(at(2, 2), (Px{255, 255, 255, 255}));
}

TEST_F(Picture, ACameraSetBelowTheWindowGetsADepthRangeOfItsOwn) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, faces = red");
  ZC_Set_Visibility("edges = off");
  // The window's own camera looks at the origin from z = -5; the scene's camera sits right in front
  // of a face far beyond, which the window's depth range alone would clip away.
  ZC_Open_Segment("scene");
  const float position[] = {0, 0, 95}, target[] = {0, 0, 100}, up[] = {0, 1, 0};
  ZC_Set_Camera(position, target, up, 2, 2, "orthographic");
  square(0.5f, 100);
  ZC_Close_Segment();
  ZC_Close_Segment();
  update();
  const Px c = at(32, 24);
  EXPECT_GT(c[0], 200);
  EXPECT_LT(c[1], 80);
}

TEST_F(Picture, DownGradientRunsFromWindowColourToContrast) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, window contrast = black");
  ZC_Set_Window_Pattern("Down");
  ZC_Close_Segment();
  update();
  EXPECT_EQ(at(10, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(at(10, height - 1), (Px{0, 0, 0, 255}));
  const Px mid = at(10, height / 2);
  EXPECT_GT(mid[0], 100);
  EXPECT_LT(mid[0], 160);
}

TEST_F(Picture, DistantLightBrightensTheFaceTurnedTowardsIt) {
  // Two faces side by side, one facing the light, one turned away from it.
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = black, faces = white");
  ZC_Set_Visibility("edges = off");
  ZC_Insert_Distant_Light(-1, 0, -1);
  const float pts[] = {-0.9f, -0.4f, 0.1f, -0.1f, -0.4f, -0.1f, -0.1f, 0.4f, -0.1f, -0.9f, 0.4f, 0.1f,   // faces -x
                       0.1f, -0.4f, -0.1f, 0.9f, -0.4f, 0.1f, 0.9f, 0.4f, 0.1f, 0.1f, 0.4f, -0.1f};      // faces +x
  const int faces[] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7};
  ZC_Insert_Shell(8, pts, 10, faces);
  ZC_Close_Segment();
  update();
  const int towards = at(20, 24)[0], away = at(44, 24)[0];
  EXPECT_GT(towards, away + 40) << towards << " vs " << away;
}

// In the open segment, seen orthographically from (3, 0, 4), 4 by 3 units, under the headlight: a
// grey square of two triangles given the normals (0.6, 0, 0.8), the way it is seen from, and
// (-0.6, 0, 0.8), sharing their points or each with points of its own. Grey 0.8 with 0.2 of it
// ambient: 0.16 + 0.8 n.l of white, 0.96 and 0.384 (245 and 98); the square's own normal would light
// both alike at 0.8 (204).
ZC_KEY litSquare(bool shared, const char* clear = "black") {
  ZC_Set_Color(("windows = black, faces = (diffuse = (r=0.8 g=0.8 b=0.8), specular = black, transmission = " +
                std::string(clear) + ")").c_str());
  ZC_Set_Visibility("edges = off");
  const float eye[] = {3, 0, 4}, target[] = {0, 0, 0}, up[] = {0, 1, 0};
  ZC_Set_Camera(eye, target, up, 4, 3, "orthographic");
  ZC_Set_Handedness("right");
  const float pts[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0, -1, -1, 0, 1, 1, 0};
  const int sharing[] = {3, 0, 1, 2, 3, 0, 2, 3}, own[] = {3, 0, 1, 2, 3, 4, 5, 3};
  const ZC_KEY shell = ZC_Insert_Shell(6, pts, 8, shared ? sharing : own);
  const float normals[2][3] = {{0.6f, 0, 0.8f}, {-0.6f, 0, 0.8f}};
  ZC_Open_Geometry(shell);
  for (int f = 0; f < 2; ++f) {
    ZC_Open_Face(f);
    ZC_Set_Normal(normals[f][0], normals[f][1], normals[f][2]);
    ZC_Close_Face();
  }
  ZC_Close_Geometry();
  return shell;
}

// Faces given normals of their own are lit by them, flat or per point, sharing their points or not,
// clear or not, in their own colours or not; a point normal given as well lights its corners instead.
TEST_F(Picture, FacesAreLitByTheNormalsTheyAreGiven) {
  const struct {
    const char* name;
    const char* options;
    bool shared;
    bool pointNormals;  // (0, 0, 1) given at every point
    bool faceColours;   // the same grey given to each face
    const char* clear;  // transmission
    int facing, away;
  } cases[] = {
      {"per point, shared points", "lighting interpolation", true, false, false, "black", 245, 98},
      {"per point, points of their own", "lighting interpolation", false, false, false, "black", 245, 98},
      {"flat", "no lighting interpolation", true, false, false, "black", 245, 98},
      {"faces coloured", "lighting interpolation", true, false, true, "black", 245, 98},
      {"half clear, over black", "lighting interpolation", true, false, false, "(r=0.5 g=0.5 b=0.5)", 122, 49},
      {"point normals given", "lighting interpolation", true, true, false, "black", 204, 204},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZC_Delete_Segment(driver);
    make(64, 48);
    ZC_Open_Segment(driver);
    ZC_Set_Rendering_Options(c.options);
    const ZC_KEY shell = litSquare(c.shared, c.clear);
    if (c.pointNormals) {
      const float z[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
      ZC_MSet_Vertex_Normals(shell, 0, 6, z);
    }
    if (c.faceColours) {
      const float grey[] = {0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f};
      ZC_MSet_Face_Colors_By_Value(shell, "faces", 0, "RGB", 2, grey);
    }
    ZC_Close_Segment();
    update();
    // 16 pixels a unit; the square, turned, spans columns 19 to 45.
    EXPECT_NEAR(at(38, 32)[1], c.facing, 4);
    EXPECT_NEAR(at(26, 16)[1], c.away, 4);
  }
}

// A printout records each face in the colour it is lit with.
TEST_F(Picture, PrintedFacesAreLitByTheNormalsTheyAreGiven) {
  zvtest::TempDir dir;
  const std::string path = "/driver/postscript/'" + dir.file("lit.ps") + "'";
  ZC_Open_Segment(path.c_str());
  litSquare(true);
  ZC_Close_Segment();
  ZC_Update_One_Display(path.c_str());
  const std::string ps = zvtest::slurp(dir.file("lit.ps"));
  std::vector<float> greys;
  for (size_t at = ps.find(" setrgbcolor\n"); at != std::string::npos; at = ps.find(" setrgbcolor\n", at + 1)) {
    const size_t line = ps.rfind('\n', at) + 1;
    float r = -1, g = -1, b = -1;
    ASSERT_EQ(3, std::sscanf(ps.c_str() + line, "%f %f %f", &r, &g, &b)) << ps.substr(line, at - line);
    if (r > 0) greys.push_back(r);  // not the window
  }
  std::sort(greys.begin(), greys.end());
  ASSERT_FALSE(greys.empty());
  EXPECT_NEAR(greys.front(), 0.384f, 0.01f);
  EXPECT_NEAR(greys.back(), 0.96f, 0.01f);
  for (float v : greys) EXPECT_TRUE(std::fabs(v - 0.384f) < 0.01f || std::fabs(v - 0.96f) < 0.01f) << v;
}

// A sphere seen by the camera of its own segment below the window, from +x, which then orbits a
// quarter turn to +z: the headlight stays in the middle, a light that follows the camera stays on
// the right of the screen, and a light fixed in the world (as its options say, read as options) on
// the right turns away to the left.
TEST_F(Picture, LightsFollowTheCameraOfTheGeometryTheyLight) {
  const struct {
    const char* light;  // "" for none (the headlight)
    double side;        // where the sphere is brightest after the orbit: -1 left, 0 middle, 1 right
  } cases[] = {{"", 0}, {"distant camera relative", 1}, {"distant no camera relative", -1},
               {"spot no camera relative", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.light);
    ZC_Delete_Segment(driver);
    make(64, 48);
    ZC_Open_Segment(driver);
    // Grey, and without a highlight, so that the brightest pixels are not many at full white.
    ZC_Set_Color("windows = black, faces = (diffuse = (r=0.6 g=0.6 b=0.6), specular = black)");
    ZC_Set_Visibility("edges = off");
    ZC_Open_Segment("scene");
    // The screen's right is +z, towards the viewer +x.
    const float eye[] = {5, 0, 0}, target[] = {0, 0, 0}, up[] = {0, 1, 0};
    ZC_Set_Camera(eye, target, up, 2.4f, 2.4f, "orthographic");
    const float centre[] = {0, 0, 0}, axis[] = {0, 1, 0}, ortho[] = {1, 0, 0};
    ZC_Insert_Sphere(centre, 0.9f, axis, ortho);
    const std::string light = c.light;
    if (light == "distant camera relative") {
      // Towards the right of the screen and the viewer, in camera terms.
      ZC_Open_Geometry(ZC_Insert_Distant_Light(1, 0, -1));
      ZC_Set_Geometry_Options("camera relative");
      ZC_Close_Geometry();
    } else if (light == "distant no camera relative") {
      ZC_Open_Geometry(ZC_Insert_Distant_Light(1, 0, 1));
      ZC_Set_Geometry_Options("no camera relative");
      ZC_Close_Geometry();
    } else if (!light.empty()) {
      const float at[] = {4, 0, 4};
      ZC_Insert_Spot_Light(at, centre, "no camera relative, outer cone = 40");
    }
    ZC_Close_Segment();
    ZC_Close_Segment();
    update();
    const zvtest::WindowPixels::Spot before = pixels().brightest();
    // A radius of 18 pixels, lit at 45 degrees from the line of sight: 13 pixels aside.
    EXPECT_NEAR(c.side != 0 ? 13 : 0, before.x, 3);
    EXPECT_LT(before.spread, 4);
    ZC_Open_Segment((std::string(driver) + "/scene").c_str());
    ZC_Orbit_Camera(90, 0);
    ZC_Close_Segment();
    update();
    const zvtest::WindowPixels::Spot after = pixels().brightest();
    EXPECT_NEAR(13 * c.side, after.x, 3);
    EXPECT_NEAR(0, after.y, 3);
    EXPECT_LT(after.spread, 4);
  }
}

TEST_F(Picture, NoLightingDrawsTheDiffuseColourAsIs) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = black, faces = (r=0.2 g=0.4 b=0.6)");
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("no lighting");
  square(0.5f);
  ZC_Close_Segment();
  update();
  const Px c = at(32, 24);
  EXPECT_NEAR(c[0], 51, 1);
  EXPECT_NEAR(c[1], 102, 1);
  EXPECT_NEAR(c[2], 153, 1);
}

TEST_F(Picture, TransparentFaceOverABlueOneBlends) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = black");
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("no lighting");
  ZC_Open_Segment("back");
  ZC_Set_Color("faces = blue");
  square(0.6f, 0.5f);
  ZC_Close_Segment();
  ZC_Open_Segment("front");
  ZC_Set_Color("faces = (diffuse = red, transmission = (r=0.5 g=0.5 b=0.5))");
  square(0.3f, -0.5f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  update();
  const Px c = at(32, 24);
  EXPECT_NEAR(c[0], 128, 2);
  EXPECT_EQ(c[1], 0);
  EXPECT_NEAR(c[2], 128, 2);
  EXPECT_EQ(at(32 + 11, 24)[2], 255);  // only the blue face there
}

// A grey face, four fifths clear, lit past full by two lights facing it: its colour is white, not
// brighter, when a fifth of it is laid over the window.
TEST_F(Picture, ColourPastFullIsClampedBeforeItIsBlended) {
  const struct {
    const char* window;
    int red;  // 0.2 of white over the window's red
  } cases[] = {{"black", 51}, {"(r=0.85 g=0.9 b=1)", 224}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    ZC_Delete_Segment(driver);
    make(64, 48);
    ZC_Open_Segment(driver);
    ZC_Set_Color((std::string("windows = ") + c.window).c_str());
    ZC_Set_Visibility("edges = off");
    ZC_Set_Color("faces = (diffuse = (r=0.8 g=0.8 b=0.8), specular = black, transmission = (r=0.8 g=0.8 b=0.8))");
    ZC_Insert_Distant_Light(0, 0, -1);
    ZC_Insert_Distant_Light(0, 0, -1);
    square(0.5f);
    ZC_Close_Segment();
    update();
    EXPECT_NEAR(c.red, at(32, 24)[0], 2);
  }
}

TEST_F(Picture, HiddenLineDrawsTheFrontEdgesOfACubeOnly) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, edges = black, faces = red");
  ZC_Set_Rendering_Options("hsra = hidden line");
  // A cube turned so that its back edges would cross the front face's interior.
  const float c = 0.4f;
  const float pts[] = {-c, -c, -c, c, -c, -c, c, c, -c, -c, c, -c, -c, -c, c, c, -c, c, c, c, c, -c, c, c};
  const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 2, 3, 7, 6, 4, 1, 2, 6, 5, 4, 0, 4, 7, 3};
  const float rot[16] = {0.8660254f, 0, 0.5f, 0, 0, 1, 0, 0, -0.5f, 0, 0.8660254f, 0, 0, 0, 0, 1};
  ZC_Open_Segment("cube");
  ZC_Set_Modelling_Matrix(rot);
  ZC_Append_Modelling_Matrix(std::array<float, 16>{1, 0, 0, 0, 0, 0.8660254f, 0.5f, 0, 0, -0.5f, 0.8660254f, 0, 0, 0, 0, 1}.data());
  ZC_Insert_Shell(8, pts, 30, faces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  update();
  // No face colour anywhere; some black edges; the centre (inside the front faces) shows no back edge.
  int black = 0, red = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Px p = at(x, y);
      black += p[0] < 64 && p[1] < 64;
      red += p[0] > 200 && p[1] < 64;
    }
  EXPECT_EQ(red, 0);
  EXPECT_GT(black, 40);
  EXPECT_EQ(at(32, 24)[0], 255);
}

TEST_F(Picture, CuttingPlaneRemovesHalfASphereAndCapsIt) {
  auto render = [&](bool caps) {
    ZC_Delete_Segment(driver);
    make(64, 48);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = black, faces = red, cut faces = green");
    ZC_Set_Visibility(caps ? "edges = off, cut geometry = (faces = on)" : "edges = off");
    ZC_Set_Rendering_Options("no lighting");
    const float centre[] = {0, 0, 0}, axis[] = {0, 1, 0}, ortho[] = {1, 0, 0};
    ZC_Insert_Sphere(centre, 0.8f, axis, ortho);
    ZC_Insert_Cutting_Plane(1, 0, 0, 0);  // x > 0 goes
    ZC_Close_Segment();
    update();
  };
  render(false);
  EXPECT_GT(at(20, 24)[0], 200);  // left half stays
  // Right half is cut away: through the open cut we see the inside of the far half (red, no cap)
  // or, with caps, the green cap on the plane x = 0 seen edge-on does not cover the right half.
  EXPECT_EQ(at(50, 24)[0], 0);
  render(true);
  EXPECT_GT(at(20, 24)[0], 200);
  EXPECT_EQ(at(50, 24)[0], 0);
}

TEST_F(Picture, SubscreenPlacesTheWindowInsideTheDevice) {
  // The right half of the device: the window, its background and a centred square go there only.
  ZC_QSet_Driver_Options(driver, "subscreen = (0, 1, -1, 1)");
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = red, faces = blue");
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("no lighting");
  ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
  square(0.25f);
  ZC_Close_Segment();
  update();
  EXPECT_EQ(at(5, 24), (Px{255, 255, 255, 255}));  // left half blank paper
  EXPECT_EQ(at(36, 24)[0], 255);                  // window background
  EXPECT_EQ(at(48, 24), (Px{0, 0, 255, 255}));    // the square at the window's centre
  EXPECT_EQ(at(60, 24)[0], 255);
  // The identity subscreen is the whole device.
  ZC_QSet_Driver_Options(driver, "subscreen = (-1, 1, -1, 1)");
  update();
  EXPECT_EQ(at(5, 24), (Px{255, 0, 0, 255}));
  EXPECT_EQ(at(32, 24), (Px{0, 0, 255, 255}));
}

TEST_F(Picture, TexturesDefinedFromImagesDrawAndReadBack) {
  // A 2 × 2 texture: red, green / blue, white.
  const unsigned char texels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ZC_Open_Segment("/driver/null/textures");
  const ZC_KEY src = ZC_Insert_Image(0, 0, 0, "rgb, name = quads", 2, 2, texels);
  ZC_Close_Segment();
  ZC_Define_Texture("quad texture", "source = quads, no interpolation filter, tiling = clamp");
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = quad texture");
  ZC_Close_Segment();
  update();
  EXPECT_EQ(at(2, 2), (Px{255, 0, 0, 255}));
  EXPECT_EQ(at(61, 2), (Px{0, 255, 0, 255}));
  EXPECT_EQ(at(2, 45), (Px{0, 0, 255, 255}));
  EXPECT_EQ(at(61, 45), (Px{255, 255, 255, 255}));

  char def[256] = "";
  ZC_KEY image = -1;
  ZC_Open_Segment(driver);
  EXPECT_TRUE(ZC_PShow_Net_Texture(0, nullptr, "Quad Texture", def, &image));
  EXPECT_STREQ(def, "source = quads, no interpolation filter, tiling = clamp");
  EXPECT_EQ(image, src);
  char value[64] = "";
  EXPECT_TRUE(ZC_PShow_One_Net_Texture(0, nullptr, "quad texture", "tiling", value));
  EXPECT_STREQ(value, "clamp");
  ZC_Define_Local_Texture("local one", "source = quads");
  std::vector<std::string> names;
  char name[256];
  ZC_Begin_Texture_Search();
  while (ZC_Find_Texture(name)) names.emplace_back(name);
  ZC_End_Texture_Search();
  ZC_Close_Segment();
  EXPECT_EQ(names, (std::vector<std::string>{"quad texture", "local one"}));

  // Gone: the window falls back to its plain colour (white, the texture's base).
  ZC_UnDefine_Texture("quad texture");
  ZC_Open_Segment(driver);
  EXPECT_FALSE(ZC_PShow_Net_Texture(0, nullptr, "quad texture", def, &image));
  ZC_Close_Segment();
  // Image names are kept without blanks; a source naming one with blanks finds it all the same.
  ZC_Open_Segment("/driver/null/textures");
  const ZC_KEY spaced = ZC_Insert_Image(0, 0, 0, "rgb, name = print image 7", 2, 2, texels);
  ZC_Close_Segment();
  ZC_Define_Texture("spaced", "source = Print Image 7");
  EXPECT_TRUE(ZC_PShow_Net_Texture(0, nullptr, "spaced", def, &image));
  EXPECT_EQ(image, spaced);
  zvtest::RecordingErrorHandler errors;
  ZC_Define_Texture("broken", "source = (quads");
  EXPECT_EQ(errors.errors().size(), 1u);
}

TEST_F(Picture, LineStyleStartCapDrawsItsGlyphAtTheFirstPoint) {
  // An arrow head: size 10, origin (0, 0), one filled figure of four points.
  const char arrow[] = {10, 0, 0, -1, 4, 0, 0, 16, 8, 16, -8, 0, 0, 0};
  ZC_Define_Glyph("arrow", sizeof arrow, arrow);
  ZC_Define_Line_Style("leader", "start cap = arrow");
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, lines = black");
  ZC_Set_Line_Pattern("leader");
  const float pts[] = {-0.5f, 0, 0, 1, 0, 0};
  ZC_Insert_Polyline(2, pts);
  ZC_Close_Segment();
  update();
  // The start is at pixel x = 32 - 12 = 20; the head spreads 8 pixels either side, 16 along the line.
  EXPECT_EQ(at(30, 24 - 4)[0], 0);
  EXPECT_EQ(at(30, 24 + 4)[0], 0);
  EXPECT_EQ(at(44, 24 - 4)[0], 255);  // beyond the head only the line itself
  EXPECT_EQ(at(44, 24)[0], 0);
}

// Faces that instancing multiplies past covering the picture 256 times over, and four times more for
// each include that draws them (the nearest on their path): the first that does not fit and
// everything after it are left out, with one note, and what was drawn before stands. Squares larger
// than the window each count two pictures (a triangle counts no more than the window holds); an
// item's first instance is free, as stored faces are drawn whole. Ten uses of the square, used
// `count / 10` times, multiply.
TEST_F(Picture, FacesPastTheFillBoundAreLeftOutWithOneNote) {
  const ZC_KEY big = ZC_Open_Segment("/parts/big");
  square(2, 0.5f);
  ZC_Close_Segment();
  const ZC_KEY ten = ZC_Open_Segment("/parts/ten");
  for (int i = 0; i < 10; ++i) ZC_Include_Segment_By_Key(big);
  ZC_Close_Segment();
  auto squares = [ten](int count) {
    for (int i = 0; i < count / 10; ++i) ZC_Include_Segment_By_Key(ten);
  };
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white");
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("no lighting");
  ZC_Open_Segment("front");
  ZC_Set_Color("faces = red");
  square(0.5f, -0.5f);
  ZC_Close_Segment();
  ZC_Open_Segment("many");
  ZC_Set_Color("faces = green");
  squares(300);
  ZC_Close_Segment();
  ZC_Open_Segment("late");
  ZC_Set_Color("faces = blue");
  square(0.2f, -0.9f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  auto notes = [](const zvtest::RecordingErrorHandler& errors) {
    return notesSaying(errors, "more than 256 times over");
  };
  {
    zvtest::RecordingErrorHandler errors;
    update();
    EXPECT_EQ(at(32, 24), (Px{255, 0, 0, 255}));  // the blue face came too late
    EXPECT_EQ(at(2, 2), (Px{0, 255, 0, 255}));
    EXPECT_EQ(notes(errors), 1);
    EXPECT_EQ(errors.size(), 1u);
    update();  // said once, not on every frame
    EXPECT_EQ(errors.size(), 1u);
  }
  // Fewer large faces fit: everything is drawn, with no note.
  ZC_Open_Segment(driver);
  ZC_Open_Segment("many");
  ZC_Flush_Contents(".", "includes");
  squares(100);
  ZC_Close_Segment();
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  update();
  EXPECT_EQ(at(32, 24), (Px{0, 0, 255, 255}));
  EXPECT_TRUE(errors.empty());
}

// Lines count against the same bound as faces, their plotted length by their weight: a line across
// the window used by tens of tens draws whole three levels deep; five levels deep (100,000 lines, some
// 25 pictures of plotting past what the uses credit) the lines past the bound and the rest are left
// out, with the lines' note.
TEST_F(Picture, LinesPastTheFillBoundAreLeftOutWithTheirNote) {
  for (const int levels : {3, 5}) {
    SCOPED_TRACE(levels);
    ZC_KEY part = ZC_Open_Segment("/parts/line");
    ZC_Insert_Line(-2, 0, 0, 2, 0, 0);
    ZC_Close_Segment();
    for (int k = 0; k < levels; ++k) {
      const ZC_KEY up = ZC_Open_Segment(("/parts/level" + std::to_string(k)).c_str());
      for (int i = 0; i < 10; ++i) ZC_Include_Segment_By_Key(part);
      ZC_Close_Segment();
      part = up;
    }
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white, lines = green");
    ZC_Include_Segment_By_Key(part);
    ZC_Open_Segment("late");
    ZC_Set_Color("lines = red");
    ZC_Insert_Line(-1, 0.5f, 0, 1, 0.5f, 0);
    ZC_Close_Segment();
    ZC_Close_Segment();
    zvtest::RecordingErrorHandler errors;
    update();
    EXPECT_EQ(at(32, 24), (Px{0, 255, 0, 255}));
    if (levels == 3) {
      EXPECT_EQ(at(32, 12), (Px{255, 0, 0, 255}));
      EXPECT_TRUE(errors.empty());
      ZC_Delete_Segment("/parts");
      ZC_Delete_Segment(driver);
      make(64, 48);
      continue;
    }
    EXPECT_EQ(at(32, 12), (Px{255, 255, 255, 255}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.errors()[0].messages.at(0),
              "the lines would cover the picture more than 256 times over: the lines past that and the rest "
              "of the scene are left out of it");
  }
}

// Where the faces stop depends on the scene alone: transparent layers, each adding a little red, stop
// at the same one for any number of threads, and the picture is that of the layers kept.
TEST_F(Picture, FacesPastTheFillBoundLeaveThePictureOfThoseBefore) {
  // `count` layers, each in a segment of its own: all in the driver, or, when nested, by tens of tens.
  auto layers = [&](int count, bool nested) {
    ZC_Delete_Segment(driver);
    make(64, 48);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = black, faces = (diffuse = red, transmission = (r=0.995 g=0.995 b=0.995))");
    ZC_Set_Visibility("edges = off");
    ZC_Set_Rendering_Options("no lighting");
    ZC_Close_Segment();
    const ZC_KEY layer = ZC_Open_Segment("/parts/layer");
    ZC_Flush_Contents(".", "geometry");
    square(2, 0.5f);
    ZC_Close_Segment();
    auto uses = [](ZC_KEY part, int n, float step) {
      for (int i = 0; i < n; ++i) {
        ZC_Open_Segment("");
        ZC_Translate_Object(0, 0, -step * static_cast<float>(i));
        ZC_Include_Segment_By_Key(part);
        ZC_Close_Segment();
      }
    };
    if (!nested) {
      ZC_Open_Segment(driver);
      uses(layer, count, 0.001f);
      ZC_Close_Segment();
      return;
    }
    const ZC_KEY ten = ZC_Open_Segment("/parts/ten");
    ZC_Flush_Contents(".", "everything");
    uses(layer, 10, 0.001f);
    ZC_Close_Segment();
    const ZC_KEY hundred = ZC_Open_Segment("/parts/hundred");
    ZC_Flush_Contents(".", "everything");
    uses(ten, 10, 0.01f);
    ZC_Close_Segment();
    ZC_Open_Segment(driver);
    uses(hundred, count / 100, 0.1f);
    ZC_Close_Segment();
  };
  // The first layer is free; 256 pictures, and 4 for each include through which layers are drawn
  // (the ten of the layer, the ten of the tens and one of the top's a hundred layers), fill the bound
  // after 737 layers of half a picture each. Direct uses are each an include of their own, so they
  // draw whole.
  layers(737, false);
  zvtest::RecordingErrorHandler errors;
  const auto kept = grab();
  EXPECT_TRUE(errors.empty());
  const int red = kept[24 * 64 + 32][0];
  layers(3000, true);
  zelvar::render::setWorkerThreads(1);
  const auto one = grab();
  zelvar::render::setWorkerThreads(3);
  const auto three = grab();
  zelvar::render::setWorkerThreads(0);
  EXPECT_EQ(one, kept);
  EXPECT_EQ(three, kept);
  EXPECT_EQ(errors.size(), 1u);
  // Each layer kept adds a little red (until the picture's bytes stop taking a layer's share).
  EXPECT_GT(red, 60);
  EXPECT_LT(red, 200);
}

// The fill bound bounds what instancing multiplies: a thousand plates stored one over the other, the
// nearest red and the last of them, draw whole, with no note.
TEST_F(Picture, StoredFacesAreDrawnWholeHoweverManyTimesTheyCoverThePicture) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, faces = grey");
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("no lighting");
  for (int i = 0; i < 1000; ++i) {
    ZC_Open_Segment("");
    if (i == 999) ZC_Set_Color("faces = red");
    square(2, 0.5f - 0.0009f * static_cast<float>(i));
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  update();
  EXPECT_EQ(at(32, 24), (Px{255, 0, 0, 255}));
  EXPECT_EQ(at(1, 1), (Px{255, 0, 0, 255}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(Picture, RenderingTwiceGivesTheSameBytes) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, faces = orange, edges = blue, lines = green");
  const float centre[] = {0, 0, 0}, axis[] = {0, 1, 0}, ortho[] = {1, 0, 0};
  ZC_Insert_Sphere(centre, 0.6f, axis, ortho);
  ZC_Insert_Line(-1, -1, 0, 1, 1, 0);
  ZC_Insert_Text(0, -0.8f, 0, "Zelvar");
  ZC_Close_Segment();
  zelvar::render::setWorkerThreads(1);
  const auto one = grab();
  zelvar::render::setWorkerThreads(3);
  const auto three = grab();
  zelvar::render::setWorkerThreads(0);
  int diff = 0;
  for (size_t i = 0; i < one.size(); ++i)
    if (one[i] != three[i] && diff++ < 5) ADD_FAILURE() << "pixel " << i % width << "," << i / width;
  EXPECT_EQ(one, three);
}

// A drawn shell's tessellation reads the shell's own points: after an edit that moves them in place,
// grows them into new storage or drops some, the shell draws as one inserted that way would: faces,
// edges and vertices alike.
TEST_F(Picture, AShellEditedAfterItsFirstDrawDrawsAsOneInsertedThatWay) {
  const float pts[] = {-0.6f, -0.6f, 0, 0.2f, -0.6f, 0, 0.2f, 0.2f, 0, -0.6f, 0.2f, 0};
  const int faces[] = {3, 0, 1, 2, 3, 0, 2, 3};
  std::vector<float> many;
  for (int i = 0; i < 300; ++i) many.insert(many.end(), {0.7f, -0.7f + 0.004f * i, 0});
  struct Case {
    const char* name;
    int offset, del;
    std::vector<float> values;
  };
  const Case cases[] = {
      {"moved in place", 0, 4, {-0.2f, -0.7f, 0, 0.7f, -0.5f, 0, 0.6f, 0.6f, 0, -0.5f, 0.4f, 0}},
      {"grown", 4, 0, many},
      {"one dropped", 3, 1, {}},
  };
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, faces = orange, edges = blue");
  ZC_Set_Visibility("edges = on, vertices = on");
  ZC_Close_Segment();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZC_Open_Segment(driver);
    ZC_Flush_Contents(".", "geometry");
    const ZC_KEY shell = ZC_Insert_Shell(4, pts, 8, faces);
    ZC_Close_Segment();
    const auto before = grab();
    const int ins = static_cast<int>(c.values.size() / 3);
    ZC_Edit_Shell_Points(shell, c.offset, c.del, ins, c.values.data());
    const auto edited = grab();
    int n = 0, length = 0;
    ZC_Show_Shell_Size(shell, &n, &length);
    std::vector<float> p(static_cast<size_t>(n) * 3);
    std::vector<int> f(static_cast<size_t>(length));
    ZC_Show_Shell(shell, &n, p.data(), &length, f.data());
    ZC_Open_Segment(driver);
    ZC_Flush_Contents(".", "geometry");
    ZC_Insert_Shell(n, p.data(), length, f.data());
    ZC_Close_Segment();
    EXPECT_NE(before, edited);
    EXPECT_EQ(grab(), edited);
  }
}

// A shell's tessellation holds normals, edges and vertices only once a draw shows them: switched on
// above its segment after a first draw without (the shell's own segment unchanged), they show as in a
// scene drawn with them from the start.
TEST_F(Picture, WhatIsSwitchedOnAfterAFirstDrawShowsAsIfOnFromTheStart) {
  auto show = [&](bool on) {
    ZC_Open_Segment(driver);
    ZC_Set_Visibility(on ? "edges = on, vertices = on" : "edges = off, vertices = off");
    ZC_Set_Rendering_Options(on ? "lighting interpolation" : "no lighting interpolation");
    ZC_Close_Segment();
  };
  auto scene = [&] {
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white, faces = orange, edges = blue, markers = red");
    ZC_Flush_Contents("model", "geometry");
    ZC_Open_Segment("model");
    // A sphere made into a shell.
    const float centre[] = {0, 0, 0}, axis[] = {0, 1, 0}, ortho[] = {1, 0, 0};
    const ZC_KEY sphere = ZC_Insert_Sphere(centre, 0.5f, axis, ortho);
    ASSERT_NE(ZC_Generate_Shell_From_Geometry(sphere, ""), -1);
    ZC_Delete_By_Key(sphere);
    ZC_Close_Segment();
    ZC_Close_Segment();
  };
  show(false);
  scene();
  const auto off = grab();
  show(true);
  const auto switched = grab();
  scene();
  EXPECT_NE(off, switched);
  EXPECT_EQ(grab(), switched);
}

// ---- edge kinds ------------------------------------------------------------------------------------

// True when a pixel within one of (x, y) is dark: edges land a pixel either way of the exact place.
bool darkNear(const std::vector<Px>& img, int w, int h, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      const Px& p = img[static_cast<size_t>(py) * w + px];
      if (p[0] < 96 && p[1] < 96 && p[2] < 96) return true;
    }
  return false;
}

class EdgeKinds : public Picture {
 protected:
  // Dark pixels inside the disc of `radius` pixels about the centre, and whether the circle of that
  // radius is dark at its left, right, top and bottom.
  void disc(const std::vector<Px>& img, float radius, int& inside, int& rim) {
    inside = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float dx = x - 31.5f, dy = y - 23.5f;
        const Px& p = img[static_cast<size_t>(y) * width + x];
        if (dx * dx + dy * dy < radius * radius * 0.6f && p[0] < 96) ++inside;
      }
    rim = 0;
    const int r = static_cast<int>(radius + 0.5f);
    for (auto xy : {std::array<int, 2>{32 - r, 24}, {31 + r, 24}, {32, 24 - r}, {32, 23 + r}})
      rim += darkNear(img, width, height, xy[0], xy[1]) ? 1 : 0;
  }
};

// Three quads side by side, facing the camera: the middle one meets the left one flat (a generic edge
// at x = -0.2) and the right one at 60 degrees (a hard edge at x = 0.2); the outline is the perimeter.
TEST_F(EdgeKinds, SubKindsPickPerimetersHardEdgesAndGenerics) {
  struct Case {
    const char* visibility;
    bool perimeter, generic, hard;
  };
  const Case cases[] = {
      {"edges = on", true, true, true},
      {"edges = off, edges = (perimeters = on)", true, false, false},
      {"edges = (everything = off, hard = on)", false, false, true},
      {"edges = (everything = off, generics = on)", false, true, false},
      {"everything = off, faces = on, edges = (perimeters, hard)", true, false, true},
      {"edges = off", false, false, false},
  };
  const float s60 = 0.8660254f;
  const float pts[] = {-0.6f, -0.4f, 0, -0.2f, -0.4f, 0, 0.2f, -0.4f, 0, 0.4f, -0.4f, -0.4f * s60,
                       -0.6f, 0.4f, 0,  -0.2f, 0.4f, 0,  0.2f, 0.4f, 0,  0.4f, 0.4f, -0.4f * s60};
  const int faces[] = {4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visibility);
    ZC_Delete_Segment(driver);
    make(64, 48);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white, faces = white, edges = black");
    ZC_Set_Rendering_Options("no lighting");
    ZC_Set_Visibility("markers = off, vertices = off");
    ZC_Set_Visibility(c.visibility);
    ZC_Insert_Shell(8, pts, 15, faces);
    ZC_Close_Segment();
    const std::vector<Px> img = grab();
    // Columns: x = -0.6 at 17.5, -0.2 at 27, 0.2 at 36.5 (24 pixels a unit about 31.5).
    EXPECT_EQ(darkNear(img, width, height, 17, 24), c.perimeter);
    EXPECT_EQ(darkNear(img, width, height, 27, 24), c.generic);
    EXPECT_EQ(darkNear(img, width, height, 36, 24), c.hard);
    EXPECT_FALSE(darkNear(img, width, height, 22, 24));  // inside the left face
  }
}

// A sphere as a shell of quads and as a sphere item, seen along its axis: with silhouettes only,
// hidden-line drawing shows its outline (the equator) and nothing of its tessellation inside.
TEST_F(EdgeKinds, SilhouettesOfCurvedSurfacesOutlineThemInHiddenLine) {
  const float R = 0.6f;
  std::vector<float> pts;
  std::vector<int> faces;
  const int rings = 12, sides = 16;
  for (int i = 0; i <= rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const double v = 3.14159265358979 * i / rings, u = 6.28318530717959 * j / sides;
      pts.insert(pts.end(), {static_cast<float>(R * std::sin(v) * std::cos(u)),
                             static_cast<float>(R * std::sin(v) * std::sin(u)), static_cast<float>(R * std::cos(v))});
    }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const int a = i * sides + j, b = i * sides + (j + 1) % sides;
      faces.insert(faces.end(), {4, a, b, b + sides, a + sides});
    }
  struct Mode {
    const char* visibility;
    const char* hsra;
    bool allEdges;
    bool outline = true;
  };
  const Mode modes[] = {
      {"everything = off, faces = on, edges = (everything = off, interior silhouettes = on)", "hsra = hidden line", false},
      {"everything = off, faces = on, edges = on", "hsra = hidden line", true},
      // Nothing but the silhouettes visible: the item is drawn all the same.
      {"everything = off, edges = (interior silhouettes)", "hsra = hardware z-buffer", false},
      // Edges without silhouettes: the sphere item has none of the other kinds to show (the shell's
      // collapsed quads at the poles are perimeters).
      {"everything = off, faces = on, edges = (everything = off, perimeters = on)", "hsra = hidden line", false, false},
  };
  for (bool shell : {true, false}) {
    for (const Mode& m : modes) {
      if (shell && !m.outline) continue;
      SCOPED_TRACE(std::string(shell ? "shell, " : "sphere, ") + m.visibility + ", " + m.hsra);
      ZC_Delete_Segment(driver);
      make(64, 48);
      ZC_Open_Segment(driver);
      ZC_Set_Color("windows = white, faces = red, edges = black");
      ZC_Set_Rendering_Options(m.hsra);
      ZC_Set_Visibility(m.visibility);
      if (shell) {
        ZC_Insert_Shell(static_cast<int>(pts.size() / 3), pts.data(), static_cast<int>(faces.size()), faces.data());
      } else {
        const float centre[] = {0, 0, 0}, axis[] = {0, 0, 1}, ortho[] = {1, 0, 0};
        ZC_Insert_Sphere(centre, R, axis, ortho);
      }
      ZC_Close_Segment();
      int inside = 0, rim = 0;
      disc(grab(), R * 24, inside, rim);
      EXPECT_EQ(rim, m.outline ? 4 : 0);
      // The whole tessellation only where the shell's own edges are all asked for.
      if (shell && m.allEdges)
        EXPECT_GT(inside, 20);
      else
        EXPECT_EQ(inside, 0);
    }
  }
}

// ---- painter's and priority drawing ------------------------------------------------------------------

// Two faces over the probe pixel (48, 24), red inserted first, blue second. "near first": red lies in
// front everywhere. "tilted": blue is behind red at the probe, but its triangles are nearer on the
// whole, so a sort by depth draws it last.
TEST_F(Picture, HiddenSurfaceModesDecideWhichOfTwoFacesShows) {
  struct Case {
    const char* scene;
    const char* hsra;
    bool redShows;
  };
  const Case cases[] = {
      {"near first", "hsra = hardware z-buffer", true}, {"near first", "hsra = painters", true},
      {"near first", "hsra = z-sort only", true},       {"near first", "hsra = priority", false},
      {"tilted", "hsra = hardware z-buffer", true},     {"tilted", "hsra = painters", false},
      {"tilted", "hsra = z-sort only", false},          {"tilted", "hsra = priority", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + ", " + c.hsra);
    ZC_Delete_Segment(driver);
    make(64, 48);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white");
    ZC_Set_Rendering_Options("no lighting");
    ZC_Set_Rendering_Options(c.hsra);
    ZC_Set_Visibility("edges = off, markers = off");
    const int quad[] = {4, 0, 1, 2, 3};
    ZC_Open_Segment("red");
    ZC_Set_Color("faces = red");
    const float red[] = {0.6f, -0.2f, 0, 1, -0.2f, 0, 1, 0.2f, 0, 0.6f, 0.2f, 0};
    ZC_Insert_Shell(4, red, 5, quad);
    ZC_Close_Segment();
    ZC_Open_Segment("blue");
    ZC_Set_Color("faces = blue");
    if (std::string(c.scene) == "near first") {
      const float blue[] = {0.4f, -0.4f, 1, 1.2f, -0.4f, 1, 1.2f, 0.4f, 1, 0.4f, 0.4f, 1};
      ZC_Insert_Shell(4, blue, 5, quad);
    } else {
      // Depth -1.5 + 2x: 0.2 behind red at the probe (x = 0.85), far nearer at its left end.
      const float blue[] = {-0.9f, -0.9f, -3.3f, 0.9f, -0.9f, 0.3f, 0.9f, 0.9f, 0.3f, -0.9f, 0.9f, -3.3f};
      ZC_Insert_Shell(4, blue, 5, quad);
    }
    ZC_Close_Segment();
    ZC_Close_Segment();
    update();
    const Px p = at(52, 24);
    if (c.redShows) {
      EXPECT_GT(p[0], 200);
      EXPECT_LT(p[2], 60);
    } else {
      EXPECT_LT(p[0], 60);
      EXPECT_GT(p[2], 200);
    }
  }
}

// ---- textures fed by an image-source function ------------------------------------------------------

struct Feeder {
  int width = 3, height = 300;
  std::vector<unsigned char> row;
  std::vector<int> asked;  // rows asked for, in order
  void* data = nullptr;
};
Feeder* g_feeder = nullptr;

// Rows 0-149 red, 150-299 blue; green in the last column.
void feed(int row, int* width, int* height, int* hasData, void** rowData, void* data) {
  Feeder& f = *g_feeder;
  f.data = data;
  if (width) *width = f.width;
  if (height) *height = f.height;
  if (hasData) *hasData = 0;
  if (!rowData) return;
  f.asked.push_back(row);
  f.row.assign(static_cast<size_t>(f.width) * 4, 255);
  for (int x = 0; x < f.width; ++x) {
    unsigned char* p = &f.row[static_cast<size_t>(x) * 4];
    p[0] = x + 1 == f.width ? 0 : row < 150 ? 255 : 0;
    p[1] = x + 1 == f.width ? 255 : 0;
    p[2] = x + 1 == f.width ? 0 : row < 150 ? 0 : 255;
  }
  *rowData = f.row.data();
  if (hasData) *hasData = 1;
}

TEST_F(Picture, WindowTextureFromAnImageSourcePullsOnlyTheRowsShown) {
  Feeder feeder;
  g_feeder = &feeder;
  ZC_Define_Callback_Name("feeder", reinterpret_cast<ZC_Void_Routine>(&feed));
  char def[256];
  std::snprintf(def, sizeof def, "source callback = feeder, source callback data = %p, no interpolation filter",
                static_cast<void*>(&feeder));
  ZC_Define_Texture("fed", def);
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = fed");
  ZC_Close_Segment();
  update();
  EXPECT_EQ(feeder.data, static_cast<void*>(&feeder));
  EXPECT_EQ(at(5, 2), (Px{255, 0, 0, 255}));
  EXPECT_EQ(at(5, 45), (Px{0, 0, 255, 255}));
  EXPECT_EQ(at(62, 10), (Px{0, 255, 0, 255}));
  // One texel row per picture row at most, asked for top to bottom.
  EXPECT_LE(feeder.asked.size(), 48u);
  EXPECT_GT(feeder.asked.size(), 1u);
  EXPECT_TRUE(std::is_sorted(feeder.asked.begin(), feeder.asked.end()));

  // On a face, parameters may reach any texel row: the whole texture is pulled.
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, faces = fed");
  ZC_Set_Rendering_Options("no lighting");
  ZC_Set_Visibility("edges = off, markers = off");
  const ZC_KEY face = square(0.5f);
  const float uv[] = {0, 1, 1, 1, 1, 0, 0, 0};
  ZC_MSet_Vertex_Parameters(face, 0, 4, 2, uv);
  ZC_Close_Segment();
  feeder.asked.clear();
  update();
  EXPECT_EQ(feeder.asked.size(), 300u);
  EXPECT_EQ(at(30, 18), (Px{255, 0, 0, 255}));  // upper half: the first rows
  EXPECT_EQ(at(30, 30), (Px{0, 0, 255, 255}));
  ZC_Open_Segment(driver);
  ZC_Flush_Contents(".", "geometry");
  ZC_UnSet_Color();
  ZC_Set_Color("windows = fed");
  ZC_Close_Segment();

  // The function named by its address works only because it is registered.
  std::snprintf(def, sizeof def, "source callback = %p, no interpolation filter", reinterpret_cast<void*>(&feed));
  ZC_Define_Texture("fed", def);
  feeder.asked.clear();
  update();
  EXPECT_EQ(at(5, 45), (Px{0, 0, 255, 255}));
  ZC_UnDefine_Callback_Name("feeder");
  feeder.asked.clear();
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = black");
  ZC_Set_Color("windows = fed");
  ZC_Close_Segment();
  update();
  EXPECT_TRUE(feeder.asked.empty());
  EXPECT_EQ(at(5, 45)[2], 255);  // the plain window colour (white) instead
  EXPECT_EQ(at(5, 45)[0], 255);
  g_feeder = nullptr;
}

// ---- texels below full alpha ----------------------------------------------------------------------

TEST_F(Picture, TexelsBelowFullAlphaBlendAsTransparentFacesDo) {
  // Three texels: red but clear, red at half alpha, opaque green; the textured square comes first in
  // the tree, before the blue one behind it.
  const unsigned char texels[] = {255, 0, 0, 0, 255, 0, 0, 128, 0, 255, 0, 255};
  ZC_Open_Segment("/driver/null/textures");
  ZC_Insert_Image(0, 0, 0, "rgba, name = veil", 3, 1, texels);
  ZC_Close_Segment();
  ZC_Define_Texture("veil texture", "source = veil, no interpolation filter, tiling = clamp");
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = black");
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("no lighting");
  ZC_Open_Segment("front");
  ZC_Set_Color("faces = veil texture");
  const ZC_KEY face = square(0.6f, -0.5f);
  const float uv[] = {0, 1, 1, 1, 1, 0, 0, 0};
  ZC_MSet_Vertex_Parameters(face, 0, 4, 2, uv);
  ZC_Close_Segment();
  ZC_Open_Segment("back");
  ZC_Set_Color("faces = blue");
  square(0.6f, 0.5f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  update();
  EXPECT_EQ(at(22, 24), (Px{0, 0, 255, 255}));
  const Px half = at(32, 24);
  EXPECT_NEAR(half[0], 128, 2);
  EXPECT_EQ(half[1], 0);
  EXPECT_NEAR(half[2], 127, 2);
  EXPECT_EQ(at(42, 24), (Px{0, 255, 0, 255}));
}

}  // namespace

// ---- text beyond ASCII -----------------------------------------------------------------------------

namespace {

// Chooses the font of raster text for one test and puts the default back after.
struct FontChoice {
  explicit FontChoice(const char* file) { ZCX_Set_Text_Font(file); }
  ~FontChoice() { ZCX_Set_Text_Font(nullptr); }
};

class TextPicture : public Picture {
 protected:
  void SetUp() override {
    Picture::SetUp();
    make(200, 48);
  }
  // Black text of 24 pixels to the em, starting at the window's left edge on row 30; the dark pixels
  // of the picture.
  std::vector<bool> draw(const char* utf8) {
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white, text = black");
    ZC_Set_Text_Font("size = 24 pixels");
    ZC_Set_Text_Alignment("<v");
    ZC_Open_Segment("text");
    ZC_Flush_Contents(".", "everything");
    ZC_Insert_Text(-1, -0.25f, 0, utf8);
    ZC_Close_Segment();
    ZC_Close_Segment();
    update();
    std::vector<bool> dark;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) dark.push_back(at(x, y)[0] < 128);
    return dark;
  }
  static int count(const std::vector<bool>& d) { return static_cast<int>(std::count(d.begin(), d.end(), true)); }
  // Columns from the first to the last with a dark pixel.
  int inkWidth(const std::vector<bool>& d) const {
    int first = width, last = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (d[static_cast<size_t>(y) * width + x]) first = std::min(first, x), last = std::max(last, x);
    return last < first ? 0 : last - first + 1;
  }
  float extent(const char* utf8) {
    float x = 0, y = 0;
    ZC_Open_Segment(driver);
    ZC_Set_Text_Font("size = 24 pixels");
    ZC_Compute_Text_Extent(".", utf8, &x, &y);
    ZC_Close_Segment();
    return x * static_cast<float>(width);
  }
};

TEST_F(TextPicture, TextBeyondAsciiDrawsAsLettersWithExtentsOfTheSameMetrics) {
  // U+E000 has no glyph in any font: it draws as the missing-glyph box, as the stroke font draws
  // every character outside ASCII.
  const char* omega = "\xCE\xA9";
  const char* noGlyph = "\xEE\x80\x80";
  EXPECT_NE(draw(omega), draw(noGlyph));
  const auto o = draw("o"), oUmlaut = draw("\xC3\xB6");
  EXPECT_GT(count(oUmlaut), count(o));  // the dots above
  const std::string text = "Gr\xC3\xB6\xC3\x9F" "e \xCE\xA9";  // "Größe Ω"
  const auto picture = draw(text.c_str());
  EXPECT_GT(count(picture), 100);
  // The layout's advances are the font's: narrow letters are narrow, and the ink spans the extent.
  EXPECT_LT(extent("iiii"), 0.6f * extent("WWWW"));
  const float wide = extent(text.c_str());
  EXPECT_NEAR(static_cast<float>(inkWidth(picture)), wide, 0.1f * wide);
}

// Text a hostile file places far beyond the window is clipped away before any pixel index is made of
// it (the instrumented build checks the conversions).
TEST_F(TextPicture, TextFarBeyondTheWindowDrawsNothing) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, text = black");
  ZC_Set_Text_Font("size = 24 pixels");
  ZC_Insert_Text(3e15f, 0, 0, "far");
  ZC_Insert_Text(-3e15f, 2e15f, 0, "far");
  ZC_Close_Segment();
  update();
  int dark = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) dark += at(x, y)[0] < 128;
  EXPECT_EQ(0, dark);
}

TEST_F(TextPicture, AFontThatCannotBeLoadedFallsBackToTheStrokeFontWithOneWarning) {
  zvtest::RecordingErrorHandler errors;
  {
    FontChoice missing("/nonexistent/font.ttf");
    const auto box = draw("\xEE\x80\x80");
    EXPECT_EQ(draw("\xCE\xA9"), box);  // both the stroke font's box
    EXPECT_EQ(extent("iiii"), extent("WWWW"));
    draw("more text");
  }
  EXPECT_EQ(errors.count(1), 1u);
  {
    errors.clear();
    FontChoice off("off");
    EXPECT_EQ(draw("\xCE\xA9"), draw("\xEE\x80\x80"));
    EXPECT_TRUE(errors.empty());  // chosen, not failed
  }
}

// The stroke font's mirror-symmetric letters draw mirror-symmetric: a leg or bar that ends in the wrong
// place breaks the symmetry (an 'A' whose right leg stopped at the cap height did).
TEST_F(TextPicture, StrokeLettersThatAreSymmetricDrawSymmetric) {
  FontChoice off("off");
  for (const char* letter : {"A", "H", "I", "M", "O", "T", "U", "V", "W", "X", "Y", "o", "v", "w", "x", "8", "+"}) {
    const auto d = draw(letter);
    int first = width, last = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (d[static_cast<size_t>(y) * width + x]) first = std::min(first, x), last = std::max(last, x);
    ASSERT_LE(first, last) << letter;
    // Each dark pixel has a dark mirror image within a pixel.
    int unmatched = 0;
    for (int y = 0; y < height; ++y)
      for (int x = first; x <= last; ++x) {
        if (!d[static_cast<size_t>(y) * width + x]) continue;
        const int mx = first + last - x;
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
          for (int dx = -1; dx <= 1 && !found; ++dx) {
            const int yy = y + dy, xx = mx + dx;
            found = yy >= 0 && yy < height && xx >= first && xx <= last && d[static_cast<size_t>(yy) * width + xx];
          }
        unmatched += !found;
      }
    EXPECT_EQ(unmatched, 0) << letter;
  }
}

// The lines of a text facing the screen stack one line spacing of its size apart, as the size is
// converted to pixels, whatever the camera: "I" of 24 pixels on its own, then as two lines.
TEST_F(TextPicture, LinesOfATextStackByItsSizeOnTheScreen) {
  make(80, 120);
  for (const double spacing : {1.0, 1.5}) {
    SCOPED_TRACE(spacing);
    ZC_Open_Segment(driver);
    ZC_Set_Text_Font(("line spacing = " + std::to_string(spacing)).c_str());
    ZC_Close_Segment();
    const std::vector<bool> one = draw("I"), two = draw("I\nI");
    auto rows = [&](const std::vector<bool>& d) {
      std::vector<unsigned char> rgb;
      for (bool b : d) rgb.insert(rgb.end(), {static_cast<unsigned char>(b ? 0 : 255), 0, 0});
      return zvtest::WindowPixels(rgb.data(), width, height, 3).rowRuns([](const zvtest::Rgb& c) { return c[0] == 0; });
    };
    const auto first = rows(one), both = rows(two);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], first[0]);
    EXPECT_NEAR(both[1][0] - both[0][0], 24 * spacing, 1);
    EXPECT_EQ(inkWidth(two), inkWidth(one));
  }
}

}  // namespace

// ---- text laid in 3-D ------------------------------------------------------------------------------

// Text with "transforms = on" lies in the x-y plane of its segment, one unit to the em ("oru"), moved
// by the modelling matrices and the camera. The camera looks down -z at the origin over a white
// window, +x to the right; orthographic pictures show the square from -half to half.
class SolidTextPicture : public Picture {
 protected:
  static constexpr int kSize = 300;
  void SetUp() override {
    Picture::SetUp();
    make(kSize, kSize);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white");
    ZC_Set_Handedness("right");
    ZC_Set_Visibility("edges = off");
    ZC_Set_Text_Font("transforms = on, size = 1 oru");
    ZC_Set_Text_Alignment("<v");
    ZC_Close_Segment();
    view("orthographic", 5, 10);
  }
  void view(const char* projection, float half, float eyeZ) {
    const float position[3] = {0, 0, eyeZ}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    ZC_Open_Segment(driver);
    ZC_Set_Camera(position, target, up, 2 * half, 2 * half, projection);
    ZC_Close_Segment();
  }
  // A segment of the scene with one text in one colour, its matrix set by `place` while it is open.
  template <class Place>
  void label(const char* name, const char* color, const char* text, Place place) {
    ZC_Open_Segment(driver);
    ZC_Open_Segment("scene");
    ZC_Open_Segment(name);
    ZC_Flush_Contents(".", "everything");
    ZC_Set_Color((std::string("text = ") + color).c_str());
    place();
    ZC_Insert_Text(0, 0, 0, text);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  // The scene: a blue bar 8 units wide, a red "TILT" turned 0.5 rad about z, a green "SMALL"
  // scaled by `small`, a black "FLAT".
  void fixture(float small) {
    ZC_Open_Segment(driver);
    ZC_Open_Segment("scene");
    ZC_Open_Segment("bar");
    ZC_Set_Color("faces = blue");
    const float bar[] = {-4, -4.6f, 0, 4, -4.6f, 0, 4, -4.2f, 0, -4, -4.2f, 0};
    const int quad[] = {4, 0, 1, 2, 3};
    ZC_Insert_Shell(4, bar, 5, quad);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Close_Segment();
    label("tilt", "red", "TILT", [] {
      ZC_Rotate_Object(0, 0, static_cast<float>(0.5 * 180 / M_PI));
      ZC_Translate_Object(-3, 1, 0);
    });
    label("small", "green", "SMALL", [small] {
      ZC_Scale_Object(small, small, small);
      ZC_Translate_Object(-3, -1.5f, 0);
    });
    label("flat", "black", "FLAT", [] { ZC_Translate_Object(-3, -3.5f, 0); });
  }
  zvtest::WindowPixels picture() {
    update();
    pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    float x, y, z;
    char format[256];
    int w = 0, h = 0;
    ZC_Show_Image(image, &x, &y, &z, format, &w, &h, pixels.data());
    return {pixels.data(), width, height, 4};
  }
  static int columns(const std::array<int, 4>& span) { return span[0] < 0 ? 0 : span[2] - span[0] + 1; }
  static bool dark(const zvtest::Rgb& c) { return c[0] < 80 && c[1] < 80 && c[2] < 80; }
  std::vector<unsigned char> pixels;
};

// With the outline font and with the stroke font alike.
TEST_F(SolidTextPicture, TurnedTextSlopesAndScaledTextShrinks) {
  using P = zvtest::WindowPixels;
  for (const char* file : {static_cast<const char*>(nullptr), "off"}) {
    SCOPED_TRACE(file ? file : "outline font");
    FontChoice font(file);
    fixture(1);
    const P full = picture();
    const int fullWidth = columns(full.span(P::greenish));
    EXPECT_NEAR(full.slope(P::reddish), std::tan(0.5), 0.06);
    EXPECT_NEAR(full.slope(dark), 0, 0.03);
    EXPECT_GT(full.count(P::bluish), 1000);
    fixture(0.4f);
    const P small = picture();
    ASSERT_GT(fullWidth, 50);
    EXPECT_NEAR(static_cast<double>(columns(small.span(P::greenish))) / fullWidth, 0.4, 0.04);
    EXPECT_NEAR(small.slope(P::reddish), std::tan(0.5), 0.06);
  }
}

// A line of letters running away from the eye narrows with distance, and a face it passes through
// hides its far half.
TEST_F(SolidTextPicture, PerspectiveShrinksTheFarEndAndAFaceHidesIt) {
  using P = zvtest::WindowPixels;
  view("perspective", 3, 8);
  ZC_Open_Segment(driver);
  ZC_Set_Text_Alignment("**");
  ZC_Close_Segment();
  // Turned about y: the end of the line lies behind the origin, its start in front.
  label("away", "red", "MMMMMM", [] { ZC_Rotate_Object(0, 60, 0); });
  const P open = picture();
  const std::array<int, 4> span = open.span(P::reddish);
  ASSERT_GT(columns(span), 60);
  // The height of the letters over a fifth of the line at its start and at its end.
  auto height = [&](int from, int to) {
    int top = kSize, bottom = -1;
    for (int y = 0; y < kSize; ++y)
      for (int x = from; x <= to; ++x)
        if (P::reddish(open.at(x, y))) top = std::min(top, y), bottom = std::max(bottom, y);
    return bottom - top;
  };
  const int fifth = columns(span) / 5;
  EXPECT_GT(height(span[0], span[0] + fifth), 1.5 * height(span[2] - fifth, span[2]));

  ZC_Open_Segment(driver);
  ZC_Open_Segment("scene");
  ZC_Set_Color("faces = blue");
  const float wall[] = {-3, -3, 0, 3, -3, 0, 3, 3, 0, -3, 3, 0};
  const int quad[] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, wall, 5, quad);
  ZC_Close_Segment();
  ZC_Close_Segment();
  const P walled = picture();
  const std::array<int, 4> front = walled.span(P::reddish);
  EXPECT_EQ(front[0], span[0]);
  EXPECT_LT(front[2], kSize / 2 + 3);
}

// The bounding of a turned, scaled or redirected text holds the letters drawn, and they fill it.
TEST_F(SolidTextPicture, BoundingHoldsTheLettersAsDrawn) {
  using P = zvtest::WindowPixels;
  struct Case {
    const char* name;
    void (*place)();
  };
  const Case cases[] = {
      {"turned and scaled", [] {
         ZC_Scale_Object(0.4f, 0.4f, 0.4f);
         ZC_Rotate_Object(0, 0, static_cast<float>(0.5 * 180 / M_PI));
       }},
      {"path up", [] { ZC_Set_Text_Path(0, 1, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    label("label", "green", "SMALL", c.place);
    float lo[3], hi[3];
    ASSERT_TRUE(ZC_Compute_Circumcuboid((std::string(driver) + "/scene").c_str(), lo, hi));
    // The box in pixels: 5 units each side of the middle.
    auto column = [](float x) { return (x / 5 + 1) / 2 * (kSize - 1); };
    auto row = [](float y) { return (1 - y / 5) / 2 * (kSize - 1); };
    const std::array<int, 4> ink = picture().span(P::greenish);
    ASSERT_GE(ink[0], 0);
    EXPECT_GE(ink[0], column(lo[0]) - 2);
    EXPECT_LE(ink[2], column(hi[0]) + 2);
    EXPECT_GE(ink[1], row(hi[1]) - 2);
    EXPECT_LE(ink[3], row(lo[1]) + 2);
    EXPECT_GT(ink[2] - ink[0], 0.7 * (column(hi[0]) - column(lo[0])));
    EXPECT_GT(ink[3] - ink[1], 0.7 * (row(lo[1]) - row(hi[1])));
  }
}

// The lines of a text laid in 3-D stack downwards in its plane, line spacing ems apart, and its
// bounding holds them all.
TEST_F(SolidTextPicture, LinesStackInTheTextsPlaneInsideItsBounding) {
  using P = zvtest::WindowPixels;
  label("lines", "green", "SMALL\nSMALL", [] { ZC_Set_Text_Font("line spacing = 1.5"); });
  const P ink = picture();
  const auto runs = ink.rowRuns(P::greenish);
  ASSERT_EQ(runs.size(), 2u);
  // 30 pixels to the unit (and em).
  EXPECT_NEAR(runs[1][0] - runs[0][0], 45, 2);
  float lo[3], hi[3];
  ASSERT_TRUE(ZC_Compute_Circumcuboid((std::string(driver) + "/scene").c_str(), lo, hi));
  EXPECT_NEAR(lo[1], -1.5f - 2.0f / 9, 0.01);
  EXPECT_NEAR(hi[1], 7.0f / 9, 0.01);
}

// A 20 x 20 white image at the centre of a black 64 x 48 window, with rendering options on its segment.
class ImageOptions : public Picture {
 protected:
  void drawWith(const char* options) {
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = black");
    ZC_Open_Segment("picture");
    ZC_Flush_Contents(".", "everything");
    if (options) ZC_Set_Rendering_Options(options);
    const std::vector<unsigned char> white(20 * 20 * 4, 255);
    ZC_Insert_Image(0, 0, 0, "rgba", 20, 20, white.data());
    ZC_Close_Segment();
    ZC_Close_Segment();
    update();
  }
  // Lit pixels along the middle row.
  int litWidth() {
    int n = 0;
    for (int x = 0; x < width; ++x) n += at(x, 24)[0] > 128;
    return n;
  }
};

TEST_F(ImageOptions, ImageScaleDrawsTheImageScaledAboutItsAnchor) {
  drawWith(nullptr);
  EXPECT_EQ(litWidth(), 20);
  drawWith("image scale = 0.5");
  EXPECT_EQ(litWidth(), 10);
  // Centred where the unscaled image was.
  EXPECT_GT(at(32, 24)[0], 128);
  EXPECT_EQ(at(25, 24)[0], 0);
}

TEST_F(ImageOptions, ImageScaleZeroDrawsNothing) {
  drawWith("image scale = 0.0");
  EXPECT_EQ(litWidth(), 0);
}

TEST_F(ImageOptions, ImageTintMultipliesThePixelsByTheColour) {
  struct Case {
    const char* options;
    Px expected;
  };
  for (const Case& c : {Case{"image tint = (r=1 g=0 b=0)", Px{255, 0, 0, 255}},
                        Case{"image tint = (r=0 g=0.5 b=1)", Px{0, 128, 255, 255}}}) {
    SCOPED_TRACE(c.options);
    drawWith(c.options);
    const Px p = at(32, 24);
    EXPECT_EQ(p[0], c.expected[0]);
    EXPECT_NEAR(p[1], c.expected[1], 1);
    EXPECT_EQ(p[2], c.expected[2]);
  }
}

TEST_F(ImageOptions, MappedPixelsDrawThroughTheNetColourMap) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = black");
  ZC_Open_Segment("picture");
  ZC_Set_Color_Map("black, red, (r=0 g=0 b=1)");
  // Indices 1, 2 and 5 (beyond the map, wrapping round it as colour indices do) in three bands.
  std::vector<unsigned char> indices(20 * 20);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = (i % 20) < 7 ? 1 : (i % 20) < 14 ? 2 : 5;
  ZC_Insert_Image(0, 0, 0, "mapped 8", 20, 20, indices.data());
  ZC_Close_Segment();
  ZC_Close_Segment();
  update();
  EXPECT_EQ(at(25, 24), (Px{255, 0, 0, 255}));
  EXPECT_EQ(at(32, 24), (Px{0, 0, 255, 255}));
  EXPECT_EQ(at(39, 24), (Px{0, 0, 255, 255}));
}

namespace {

// The bounds on what a draw holds, set lower for a test and put back however it ends.
struct HeldBytes {
  HeldBytes(size_t opaque, size_t transparent) { zelvar::render::setDefaultHeldBytes(opaque, transparent); }
  ~HeldBytes() { zelvar::render::setDefaultHeldBytes(0, 0); }
};

// A grid of n × n quads over [x0, x0 + size]², tilted in depth, in the open segment.
void tiltedGrid(int n, float x0, float y0, float size, float tilt) {
  std::vector<float> pts;
  std::vector<int> faces;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      pts.insert(pts.end(), {x0 + size * i / n, y0 + size * j / n, tilt * (i - j) / n});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      faces.insert(faces.end(), {4, a, a + 1, a + n + 2, a + n + 1});
    }
  ZC_Insert_Shell(static_cast<int>(pts.size() / 3), pts.data(), static_cast<int>(faces.size()), faces.data());
}

}  // namespace

// What is recorded and final is drawn into the frame as soon as anything is held: the picture is that
// of drawing it all at the end, byte for byte, with faces overlapping across meshes, blended faces
// sorted with those of other meshes, lines, markers, text, subwindows (one turned grey, one drawn as
// hidden lines) and faces of the outer window after them.
TEST_F(Picture, DrawingWhatIsHeldEarlyKeepsEveryPixel) {
  make(120, 90);
  ZC_Open_Segment(driver);
  ZC_Set_Camera_By_Volume("orthographic", -1, 1, -1, 1);
  ZC_Set_Color("windows = (r=0.1 g=0.2 b=0.3), lines = yellow, markers = red, text = white");
  for (int k = 0; k < 12; ++k) {
    ZC_Open_Segment(("opaque" + std::to_string(k)).c_str());
    ZC_Set_Color(k % 2 ? "faces = (r=1 g=0.5 b=0)" : "faces = (r=0.2 g=0.8 b=0.4)");
    tiltedGrid(6 + k, -0.9f + 0.1f * k, -0.8f + 0.05f * k, 0.6f, k % 3 ? 0.5f : -0.5f);
    ZC_Close_Segment();
  }
  for (int k = 0; k < 4; ++k) {
    ZC_Open_Segment(("blended" + std::to_string(k)).c_str());
    ZC_Set_Color("faces = (diffuse = (r=0.3 g=0.3 b=1), transmission = (r=0.5 g=0.5 b=0.5))");
    tiltedGrid(5, -0.5f + 0.15f * k, -0.4f, 0.7f, k % 2 ? 0.8f : -0.8f);
    ZC_Close_Segment();
  }
  const float line[] = {-1, -1, 0.2f, 1, 1, -0.2f};
  ZC_Insert_Polyline(2, line);
  ZC_Insert_Marker(0.5f, -0.5f, 0);
  ZC_Insert_Text(0, 0.8f, 0, "held");
  ZC_Open_Segment("inset");
  ZC_Set_Window(0.3f, 0.9f, 0.3f, 0.9f);
  ZC_Set_Color("windows = (r=0.9 g=0.9 b=0.2), faces = blue");
  tiltedGrid(8, -0.8f, -0.8f, 1.2f, 0.3f);
  ZC_Open_Segment("grey");
  ZC_Set_Window(-0.5f, 0.5f, -0.5f, 0.5f);
  ZC_Set_Rendering_Options("force grayscale");
  ZC_Set_Color("faces = red");
  tiltedGrid(4, -0.6f, -0.6f, 1.0f, 0.2f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  for (int k = 0; k < 4; ++k) {
    ZC_Open_Segment(("after" + std::to_string(k)).c_str());
    ZC_Set_Color("faces = (r=0.9 g=0.1 b=0.9)");
    tiltedGrid(7, 0.1f + 0.15f * k, 0.3f, 0.5f, 0.4f);
    ZC_Close_Segment();
  }
  ZC_Open_Segment("hidden lines");
  ZC_Set_Window(-1, -0.4f, -1, -0.4f);
  ZC_Set_Rendering_Options("hidden surface removal algorithm = hidden line");
  ZC_Set_Visibility("edges = on");
  tiltedGrid(3, -0.5f, -0.5f, 1.0f, 0.5f);
  tiltedGrid(3, -0.2f, -0.3f, 1.0f, -0.5f);
  ZC_Close_Segment();
  ZC_Close_Segment();

  zvtest::RecordingErrorHandler errors;
  const auto whole = grab();
  std::vector<Px> early;
  {
    const HeldBytes held(1, 0);
    early = grab();
  }
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(early, whole);
  // The scene shows what it is made of: orange faces, and grey ones in the grey window.
  auto count = [&](bool (*pred)(const Px&)) { return std::count_if(whole.begin(), whole.end(), pred); };
  EXPECT_GT(count([](const Px& p) { return p[0] > 200 && p[1] > 80 && p[1] < 170 && p[2] < 60; }), 50);
  EXPECT_GT(count([](const Px& p) { return p[0] == p[1] && p[1] == p[2] && p[0] > 20 && p[0] < 230; }), 50);
}

// Blended faces held past their bound are sorted and drawn as a run of their own, a mesh's together:
// two overlapping faces of one mesh still blend in depth order whichever of them comes first.
TEST_F(Picture, BlendedFacesOfOneMeshStaySortedPastTheirBound) {
  const HeldBytes held(1, 1);
  std::vector<std::vector<Px>> pictures;
  for (bool nearFirst : {true, false}) {
    ZC_Open_Segment(driver);
    ZC_Set_Camera_By_Volume("orthographic", -1, 1, -1, 1);
    ZC_Flush_Contents("pair", "everything");
    ZC_Open_Segment("pair");
    ZC_Set_Color("windows = black, faces = (diffuse = white, transmission = (r=0.5 g=0.5 b=0.5))");
    ZC_Set_Rendering_Options("no lighting");
    const float pts[] = {-0.6f, -0.6f, 0.5f, 0.4f, -0.6f, 0.5f, 0.4f, 0.4f, 0.5f, -0.6f, 0.4f, 0.5f,
                         -0.4f, -0.4f, -0.5f, 0.6f, -0.4f, -0.5f, 0.6f, 0.6f, -0.5f, -0.4f, 0.6f, -0.5f};
    const int faces[] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7};
    const int swapped[] = {4, 4, 5, 6, 7, 4, 0, 1, 2, 3};
    const float colors[] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    const ZC_KEY shell = ZC_Insert_Shell(8, pts, 10, nearFirst ? faces : swapped);
    ZC_MSet_Vertex_Colors_By_Value(shell, "faces", 0, "rgb", 8, colors);
    ZC_Close_Segment();
    ZC_Close_Segment();
    pictures.push_back(grab());
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  // Where the two overlap, the one in front shows more of itself than the one behind.
  const Px mid = pictures[0][24 * 64 + 32];
  EXPECT_NE(mid[0], mid[1]);
}

namespace {

// $TMPDIR set for a test and put back however it ends.
struct TempDirectoryIs {
  explicit TempDirectoryIs(const std::string& dir) {
    if (const char* was = std::getenv("TMPDIR")) old = was, had = true;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TempDirectoryIs() {
    if (had) setenv("TMPDIR", old.c_str(), 1);
    else unsetenv("TMPDIR");
  }
  std::string old;
  bool had = false;
};

}  // namespace

// Blended faces held past their bound are written out in sorted runs (a file of no name, gone with
// the draw) and merged back at the window's end: the picture is that of one sort, byte for byte,
// whatever the bound (one byte: a run an item, merged again and again), with opaque faces between,
// painter's and priority drawing, and a subwindow recorded among them. Where the runs cannot be
// written (no folder, or past the process's file-size limit), each is drawn as it is, with a note,
// and the picture still comes.
TEST_F(Picture, BlendedFacesPastTheirBoundAreDrawnAsOneSortDrawsThem) {
  make(120, 90);
  ZC_Open_Segment(driver);
  ZC_Set_Camera_By_Volume("orthographic", -1, 1, -1, 1);
  ZC_Set_Color("windows = (r=0.1 g=0.2 b=0.3)");
  const char* const colours[] = {"(r=0.3 g=0.3 b=1)", "(r=1 g=0.4 b=0.2)", "(r=0.2 g=1 b=0.5)"};
  auto items = [&](const std::string& name, int count, const char* hsra, int from) {
    ZC_Open_Segment(name.c_str());
    if (hsra) ZC_Set_Rendering_Options(hsra);
    for (int c = 0; c < 3; ++c) {
      ZC_Open_Segment(std::to_string(c).c_str());
      ZC_Set_Color(("faces = (diffuse = " + std::string(colours[c]) +
                    (c == 2 && hsra ? ")" : ", transmission = (r=0.6 g=0.5 b=0.4))"))
                       .c_str());
      for (int k = from; k < from + count; ++k)
        tiltedGrid(2, -0.9f + std::fmod(k * 0.37f, 1.2f), -0.9f + std::fmod(k * 0.53f, 1.2f), 0.5f,
                   0.3f * (k % 5 - 2));
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  };
  items("first", 60, nullptr, 0);
  ZC_Open_Segment("opaque");
  ZC_Set_Color("faces = (r=0.9 g=0.9 b=0.1)");
  tiltedGrid(5, -0.4f, -0.6f, 0.9f, 0.6f);
  ZC_Close_Segment();
  ZC_Open_Segment("inset");
  ZC_Set_Window(0.2f, 0.9f, 0.2f, 0.9f);
  items("blended", 10, nullptr, 7);
  ZC_Close_Segment();
  items("painted", 20, "hsra = painters", 60);
  items("ranked", 20, "hsra = priority", 80);
  items("last", 40, nullptr, 100);
  ZC_Close_Segment();

  std::vector<Px> whole;
  {
    const HeldBytes held(0, SIZE_MAX);
    whole = grab();
  }
  zvtest::TempDir dir;
  const TempDirectoryIs tmp(dir.path());
  for (size_t bound : {size_t(1), size_t(4096)}) {
    SCOPED_TRACE(bound);
    zvtest::RecordingErrorHandler errors;
    const HeldBytes held(bound, bound);
    EXPECT_EQ(grab(), whole);
    EXPECT_TRUE(errors.empty());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // A draw whose runs cannot be written, and the one after it once they can.
  struct Drawn {
    bool whole = false, wholeAgain = false;
    int notes = 0;
    size_t errors = 0, errorsAgain = 0;
  };
  const auto drawUnwritten = [&](const std::function<void()>& prevent, const std::function<void()>& allow) {
    Drawn d;
    zvtest::RecordingErrorHandler errors;
    const HeldBytes held(4096, 4096);
    prevent();
    d.whole = grab() == whole;
    allow();
    d.notes = notesSaying(errors, "could not be written out");
    d.errors = errors.size();
    errors.clear();
    d.wholeAgain = grab() == whole;
    d.errorsAgain = errors.size();
    return d;
  };
  for (bool noDirectory : {true, false}) {
    SCOPED_TRACE(noDirectory ? "no directory" : "a file-size limit");
    Drawn d;
    if (noDirectory) {
      std::unique_ptr<TempDirectoryIs> missing;
      d = drawUnwritten([&] { missing = std::make_unique<TempDirectoryIs>(dir.file("missing")); },
                        [&] { missing.reset(); });
    } else {
      // In a child that keeps SIGXFSZ as it comes: a write past the limit would end it.
      int channel[2];
      ASSERT_EQ(pipe(channel), 0);
      const pid_t child = fork();
      ASSERT_NE(child, -1);
      if (child == 0) {
        alarm(120);
        close(channel[0]);
        rlimit was{};
        getrlimit(RLIMIT_FSIZE, &was);
        const Drawn got = drawUnwritten(
            [&] {
              rlimit small = was;
              small.rlim_cur = 64 << 10;
              setrlimit(RLIMIT_FSIZE, &small);
            },
            [&] { setrlimit(RLIMIT_FSIZE, &was); });
        _exit(::write(channel[1], &got, sizeof got) == ssize_t(sizeof got) ? 0 : 1);
      }
      close(channel[1]);
      const bool told = ::read(channel[0], &d, sizeof d) == ssize_t(sizeof d);
      close(channel[0]);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : std::to_string(status));
      ASSERT_TRUE(told);
    }
    EXPECT_FALSE(d.whole);
    EXPECT_EQ(d.notes, 1);
    EXPECT_EQ(d.errors, 1u);
    // Written out again, the picture is whole and the note is not given.
    EXPECT_TRUE(d.wholeAgain);
    EXPECT_EQ(d.errorsAgain, 0u);
  }

  // Runs that would come to more than the file may take: those past it are drawn run by run, with
  // their own note, and the file is gone.
  zvtest::RecordingErrorHandler errors;
  std::vector<Px> runs;
  {
    const HeldBytes held(4096, 4096);
    zelvar::render::TransparentRuns::setMostBytes(16 << 10);
    runs = grab();
    zelvar::render::TransparentRuns::setMostBytes(0);
  }
  EXPECT_NE(runs, whole);
  EXPECT_EQ(notesSaying(errors,
                        "the blended faces came to more than 16384 bytes written out to be sorted together: "
                        "those past that are drawn sorted in runs of 4096 bytes, each over the one before"),
            1);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
