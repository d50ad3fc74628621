#include "attrs/attribute_set.h"
#include "core/database.h"
#include "support/ImagePicture.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace zelvar;

namespace {

const float kSquare[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
const int kSquareFaces[] = {4, 0, 1, 2, 3};
const float kCube[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
const int kCubeFaces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
const char* kDisplay = "/driver/image/pick";
const char* kAll = "v, visual selection = off, no related selection limit";

class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    ZC_Reset_System();
    display = ZC_Create_Segment(kDisplay);
  }
  void TearDown() override { ZC_Reset_System(); }
  ZC_KEY display = -1;
};

void setSelectability(ZC_KEY key, const char* text) {
  Item* item = Database::get().resolve(static_cast<Key>(key));
  ASSERT_NE(item, nullptr);
  auto& selectability = EnsureAttributes(*item).EditRare().selectability;
  selectability.emplace();
  ASSERT_TRUE(selectability->SetText(text));
}

ZC_KEY insertSquareAt(const char* segment, float z) {
  ZC_Open_Segment(segment);
  ZC_Translate_Object(0, 0, z);
  ZC_KEY k = ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  ZC_Close_Segment();
  return k;
}

// Picks at a world point of the open display: the key of the first item hit, 0 when none is.
ZC_KEY pickAtWorld(const float* point) {
  float window[3];
  if (!ZC_Compute_Coordinates(".", "world", point, "outer window", window) ||
      ZC_Compute_Selection(".", "", kAll, window[0], window[1]) < 1)
    return 0;
  ZC_KEY key;
  int o1, o2, o3;
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  return key;
}

std::vector<ZC_KEY> keysOfCurrent() {
  int n = 0;
  ZC_Show_Selection_Keys_Count(&n);
  std::vector<ZC_KEY> keys(n);
  ZC_Show_Selection_Keys(&n, keys.data());
  return keys;
}

}  // namespace

TEST_F(Selection, PointOverAnIncludedShellFaceReportsElementPathAndHitPoint) {
  ZC_KEY part = ZC_Open_Segment("?Include Library/Part");
  ZC_KEY shell = ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  ZC_Close_Segment();
  ZC_Open_Segment(kDisplay);
  ZC_KEY scene = ZC_Open_Segment("Scene");
  ZC_KEY include = ZC_Include_Segment("?Include Library/Part");
  ZC_Close_Segment();
  ZC_Close_Segment();

  ZC_Open_Segment(kDisplay);
  ASSERT_EQ(ZC_Compute_Selection(".", "./scene", "v", 0.1f, 0.05f), 1);
  ZC_Close_Segment();
  ZC_KEY key;
  int o1, o2, o3;
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(key, shell);
  EXPECT_EQ(o3, 0);
  EXPECT_EQ(o2, -1);
  EXPECT_EQ(o1, 2);  // the corner nearest the hit
  EXPECT_EQ(keysOfCurrent(), (std::vector<ZC_KEY>{shell, part, include, scene, display}));
  float wx, wy, wz, x, y, z;
  ZC_Show_Selection_Position(&wx, &wy, &wz, &x, &y, &z);
  EXPECT_NEAR(wx, 0.1f, 1e-5);
  EXPECT_NEAR(z, 0, 1e-5);
  // Window and world agree through the coordinate conversion.
  float win[3] = {wx, wy, wz}, back[3];
  ZC_Open_Segment(kDisplay);
  ASSERT_TRUE(ZC_Compute_Coordinates(".", "outer window", win, "world", back));
  ZC_Close_Segment();
  EXPECT_NEAR(back[0], x, 1e-4);
  EXPECT_NEAR(back[1], y, 1e-4);
  char path[1024];
  ZC_Show_Selection_Pathname(path);
  EXPECT_EQ(std::string(path), "/scene/</include library/part");
  EXPECT_FALSE(ZC_Find_Related_Selection());
}

TEST_F(Selection, NearerShellComesFirstAndLimitsAndSelectabilityApply) {
  ZC_Open_Segment(kDisplay);
  // A view switches its own window off for picking; what lies below stays selectable.
  ZC_Set_Selectability("everything = off");
  ZC_KEY far = insertSquareAt("far", 1);
  ZC_KEY near = insertSquareAt("near", -1);
  ASSERT_EQ(ZC_Compute_Selection(".", "", kAll, 0, 0), 2);
  ZC_KEY key;
  int o1, o2, o3;
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(key, near);
  ASSERT_TRUE(ZC_Find_Related_Selection());
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(key, far);
  // "related selection limit = 0" keeps one; visual selection hides the far one as well.
  EXPECT_EQ(ZC_Compute_Selection(".", "", "v, visual selection = off, related selection limit = 0", 0, 0), 1);
  EXPECT_EQ(ZC_Compute_Selection(".", "", "v, no related selection limit", 0, 0), 1);
  // Selectability off excludes the near one.
  setSelectability(near, "everything = off");
  ASSERT_EQ(ZC_Compute_Selection(".", "", kAll, 0, 0), 1);
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(key, far);
  // With visual selection the unselectable near square still hides the far one.
  EXPECT_EQ(ZC_Compute_Selection(".", "", "v, visual selection = on", 0, 0), 0);
  // Outside both squares nothing is hit.
  EXPECT_EQ(ZC_Compute_Selection(".", "", kAll, 0.9f, 0.9f), 0);
  ZC_Close_Segment();
}

// A panel scaled flat (no depth) is drawn, so it is picked: where it is, and nowhere else.
// A scene built with nothing cached quiets the change hooks; shapes kept by a later pick must still
// go when their shell is edited.
TEST_F(Selection, ShapesKeptAfterAQuietBuildGoWithAnEdit) {
  ZC_Open_Segment(kDisplay);
  const ZC_KEY square = ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  ZC_Close_Segment();
  ZC_Open_Segment(kDisplay);
  ASSERT_EQ(ZC_Compute_Selection(".", "", kAll, 0.25f, 0.1f), 2);
  const float moved[] = {2.5f, -0.5f, 0, 3.5f, -0.5f, 0, 3.5f, 0.5f, 0, 2.5f, 0.5f, 0};
  ZC_Edit_Shell_Points(square, 0, 4, 4, moved);
  EXPECT_EQ(ZC_Compute_Selection(".", "", kAll, 0.25f, 0.1f), 1);
  ZC_Close_Segment();
}

// A pick that tests no faces leaves the shell's shapes without a triangle tree: the face pick that
// follows on the same shapes makes one and finds the face.
TEST_F(Selection, AFacePickOnShapesAVertexPickMadeFindsTheFace) {
  ZC_Open_Segment(kDisplay);
  const ZC_KEY shell = ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  setSelectability(shell, "geometry = on, faces = off");
  EXPECT_EQ(ZC_Compute_Selection(".", "", kAll, 0.1f, 0.05f), 0);
  setSelectability(shell, "everything = on");
  ASSERT_EQ(ZC_Compute_Selection(".", "", kAll, 0.1f, 0.05f), 1);
  ZC_KEY key;
  int o1, o2, o3;
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(std::make_tuple(key, o1, o2, o3), std::make_tuple(shell, 2, -1, 0));
  ZC_Close_Segment();
}

TEST_F(Selection, FaceUnderAFlatteningMatrixIsPicked) {
  ZC_Open_Segment(kDisplay);
  ZC_Open_Segment("panel");
  ZC_Scale_Object(0.5f, 0.5f, 0);
  ZC_Translate_Object(0.2f, 0, 0);
  const ZC_KEY panel = ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  ZC_Close_Segment();
  ASSERT_EQ(ZC_Compute_Selection(".", "", kAll, 0.25f, 0.1f), 1);
  ZC_KEY key;
  int o1, o2, o3;
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(key, panel);
  EXPECT_EQ(o3, 0);
  float wx, wy, wz, x, y, z;
  ZC_Show_Selection_Position(&wx, &wy, &wz, &x, &y, &z);
  float win[3] = {0.25f, 0.1f, wz}, world[3];
  ASSERT_TRUE(ZC_Compute_Coordinates(".", "outer window", win, "world", world));
  EXPECT_NEAR(world[0], x, 1e-4);
  EXPECT_NEAR(world[1], y, 1e-4);
  EXPECT_NEAR(0, z, 1e-5);
  EXPECT_EQ(ZC_Compute_Selection(".", "", kAll, -0.1f, 0.1f), 0);  // beside the scaled square
  ZC_Close_Segment();
}

// Text drawn with the stroke font, whose letters lie on a known grid: the stems of "I" and "T" stand
// 2/9 em past their pens, the stem of "L" at its pen, each letter 6/9 em after the one before.
struct StrokeFont {
  StrokeFont() { ZCX_Set_Text_Font("off"); }
  ~StrokeFont() { ZCX_Set_Text_Font(nullptr); }
};

// In the open display: a square wall of the given side one unit behind the text (the camera looks
// along +z), and a text laid by font, aligned "<v", at (x, y) in a segment turned by `turn` radians
// about z. The wall's key and the text's.
std::pair<ZC_KEY, ZC_KEY> insertWallAndTurnedText(float side, const char* font, float turn, float x, float y,
                                                  const char* text) {
  ZC_Open_Segment("wall");
  ZC_Scale_Object(side, side, 1);
  ZC_Translate_Object(0, 0, 1);
  const ZC_KEY wall = ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  ZC_Close_Segment();
  ZC_Open_Segment("label");
  ZC_Set_Text_Font(font);
  ZC_Set_Text_Alignment("<v");
  ZC_Rotate_Object(0, 0, static_cast<float>(turn * 180 / M_PI));
  const ZC_KEY key = ZC_Insert_Text(x, y, 0, text);
  ZC_Close_Segment();
  return {wall, key};
}

// A text laid in 3-D is hit over its letters as drawn, turned with its segment, and lies at their
// depth: in front of the face behind it.
TEST_F(Selection, TextLaidIn3DIsHitOverItsTurnedLetters) {
  const StrokeFont strokes;
  ZC_Open_Segment(kDisplay);
  ZC_Set_Camera_By_Volume("orthographic", -4, 4, -4, 4);
  const auto [wall, text] = insertWallAndTurnedText(8, "transforms = on, size = 1 oru", 0.5f, 0, 0, "TILT");
  // Along the turned baseline and up the letters, in world units.
  auto at = [](float along, float up) {
    return std::make_pair(along * std::cos(0.5f) - up * std::sin(0.5f), along * std::sin(0.5f) + up * std::cos(0.5f));
  };
  struct Case {
    float along, up;
    ZC_KEY first;
  };
  // The stem of the I, of the last T, and a point beside the line that the unturned line would cover.
  for (const Case& c : {Case{8 / 9.0f, 0.35f, text}, Case{20 / 9.0f, 0.5f, text}, Case{1.923f, -0.652f, wall}}) {
    const auto world = at(c.along, c.up);
    SCOPED_TRACE(std::to_string(world.first) + ", " + std::to_string(world.second));
    const float point[3] = {world.first, world.second, 0};
    ASSERT_EQ(pickAtWorld(point), c.first);
    float wx, wy, wz, x, y, z;
    ZC_Show_Selection_Position(&wx, &wy, &wz, &x, &y, &z);
    EXPECT_NEAR(x, world.first, 1e-3);
    EXPECT_NEAR(y, world.second, 1e-3);
    EXPECT_NEAR(z, c.first == text ? 0 : 1, 1e-3);
  }
  ZC_Close_Segment();
}

// Each line of a text laid in 3-D is hit where it is drawn, below the first.
TEST_F(Selection, TextLaidIn3DIsHitOnItsSecondLine) {
  const StrokeFont strokes;
  ZC_Open_Segment(kDisplay);
  ZC_Set_Camera_By_Volume("orthographic", -4, 4, -4, 4);
  ZC_Set_Text_Font("transforms = on, size = 1 oru, line spacing = 2");
  ZC_Set_Text_Alignment("<v");
  const ZC_KEY text = ZC_Insert_Text(0, 0, 0, "A\nWIDE LINE");
  // The second line's I, and its L beside the first line, where only the second reaches.
  const float points[2][3] = {{8 / 9.0f, -1.6f, 0}, {30 / 9.0f, -1.6f, 0}};
  for (const float* point : points) EXPECT_EQ(pickAtWorld(point), text);
  ZC_Close_Segment();
}

// A point pick on a text laid in 3-D finds its letters as drawn, with the outline font and with the
// stroke font: each pixel the letters cover picks the text; each pixel clear of them, between two
// letters or beside the short line, picks the wall behind. The picture judges: a pixel and its
// neighbours all white is well inside a letter, all blue well clear of one.
TEST_F(Selection, TextLaidIn3DIsHitOnItsLettersNotBetweenThem) {
  const int size = 160;
  const ZC_KEY image = zvtest::DrawIntoImage(kDisplay, size, size);
  ZC_Open_Segment(kDisplay);
  ZC_Set_Camera_By_Volume("orthographic", -4, 4, -4, 4);
  ZC_Set_Color("windows = black, faces = blue, text = white");
  ZC_Set_Visibility("edges = off");
  const auto [wall, text] =
      insertWallAndTurnedText(10, "transforms = on, size = 2 oru, line spacing = 1.2", 0.3f, -3.2f, 0.8f, "WIDE\nA");
  for (const char* font : {"", "off"}) {
    SCOPED_TRACE(font);
    ZCX_Set_Text_Font(font);
    ZC_Update_One_Display(kDisplay);
    const std::vector<unsigned char> pixels = zvtest::ImagePixels(image, size, size);
    auto white = [&](int px, int py) {
      const unsigned char* p = &pixels[(size_t(py) * size + size_t(px)) * 4];
      return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    auto blue = [&](int px, int py) {
      const unsigned char* p = &pixels[(size_t(py) * size + size_t(px)) * 4];
      return p[2] > p[0] + 40 && p[2] > p[1] + 40;
    };
    auto around = [&](int px, int py, auto&& test) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (!test(px + dx, py + dy)) return false;
      return true;
    };
    // A stroke is a pixel wide: each of its pixels is judged, not only inner ones.
    const bool strokes = font[0] != 0;
    int letters = 0, clear = 0, wrong = 0;
    for (int py = 1; py + 1 < size; ++py)
      for (int px = 1; px + 1 < size; ++px) {
        const bool onText = strokes ? white(px, py) : around(px, py, white);
        const bool onWall = around(px, py, blue);
        if (!onText && !onWall) continue;
        const float window[2] = {2.0f * px / (size - 1) - 1, 1 - 2.0f * py / (size - 1)};
        ZC_KEY key = 0;
        int o1, o2, o3;
        if (ZC_Compute_Selection(".", "", kAll, window[0], window[1]) > 0) ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
        (onText ? letters : clear) += 1;
        if (key != (onText ? text : wall) && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << px << ", " << py << (onText ? " on a letter" : " clear of the letters");
      }
    EXPECT_GT(letters, strokes ? 100 : 60);
    EXPECT_GT(clear, 1000);
    EXPECT_EQ(0, wrong);
  }
  ZCX_Set_Text_Font(nullptr);
  ZC_Close_Segment();
}

TEST_F(Selection, AreaOverAGridOfMarkersReturnsExactlyThoseInside) {
  ZC_Open_Segment(kDisplay);
  ZC_Set_Camera_By_Volume("orthographic", -5, 5, -5, 5);
  std::vector<ZC_KEY> inside;
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j) {
      ZC_KEY k = ZC_Insert_Marker(float(i), float(j), 0);
      // Field 10 x 10 fitted into 640 x 480: window x = i / 5 · 0.75, y = j / 5.
      double wx = i / 5.0 * 0.75, wy = j / 5.0;
      if (wx >= -0.35 && wx <= 0.5 && wy >= -0.1 && wy <= 0.7) inside.push_back(k);
    }
  int n = ZC_Compute_Selection_By_Area(".", "", kAll, -0.35f, 0.5f, -0.1f, 0.7f);
  ASSERT_EQ(n, int(inside.size()));
  std::vector<ZC_KEY> got;
  do {
    ZC_KEY key;
    int o1, o2, o3;
    ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
    got.push_back(key);
  } while (ZC_Find_Related_Selection());
  std::sort(got.begin(), got.end());
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(got, inside);
  ZC_Close_Segment();
}

TEST_F(Selection, RayThroughACubeReportsFacesByDistance) {
  ZC_Open_Segment(kDisplay);
  ZC_KEY cube = ZC_Insert_Shell(8, kCube, 30, kCubeFaces);
  float from[3] = {0.5f, 0.25f, -5}, dir[3] = {0, 0, 2};
  ASSERT_EQ(ZC_Compute_Selection_By_Ray("v, no internal selection limit, no related selection limit", ".", from, dir), 2);
  ZC_KEY key;
  int o1, o2, o3;
  float wx, wy, wz, x, y, z;
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  ZC_Show_Selection_Position(&wx, &wy, &wz, &x, &y, &z);
  EXPECT_EQ(key, cube);
  EXPECT_EQ(o3, 0);  // z = 0 face first
  EXPECT_NEAR(z, 0, 1e-5);
  EXPECT_NEAR(wz, 0, 1e-5);  // both triples are world points
  ASSERT_TRUE(ZC_Find_Related_Selection());
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  ZC_Show_Selection_Position(&wx, &wy, &wz, &x, &y, &z);
  EXPECT_EQ(o3, 1);
  EXPECT_NEAR(z, 1, 1e-5);
  // A shell selection with a small box across the cube's top face finds it; one beside it does not.
  std::vector<float> box(kCube, kCube + 24);
  for (size_t i = 0; i < box.size(); ++i) box[i] = 0.4f + 0.2f * box[i] + (i % 3 == 2 ? 0.5f : 0);
  EXPECT_EQ(ZC_Compute_Selection_By_Shell("v", ".", 8, box.data(), 30, kCubeFaces), 1);
  for (size_t i = 0; i < box.size(); i += 3) box[i] += 5;
  EXPECT_EQ(ZC_Compute_Selection_By_Shell("v", ".", 8, box.data(), 30, kCubeFaces), 0);
  // A line through the moved box, with no point inside it, is found.
  const float line[] = {3, 0.5f, 1, 7, 0.5f, 1};
  ZC_KEY polyline = ZC_Insert_Polyline(2, line);
  ASSERT_EQ(ZC_Compute_Selection_By_Shell("v", ".", 8, box.data(), 30, kCubeFaces), 1);
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(key, polyline);
  ZC_Close_Segment();
}

// A small box against a large grid reads the triangle tree: it reports the face a scan of every
// triangle reports, finds a point of the shell on no face, and follows the segment's placement.
TEST_F(Selection, ShellSelectionOnALargeShellFindsWhatAScanFinds) {
  const int n = 100;  // n x n unit quads in z = 0, and one loose point at (150, 150, 0)
  std::vector<float> points;
  std::vector<int> faces;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) points.insert(points.end(), {float(i), float(j), 0});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      faces.insert(faces.end(), {4, a, a + 1, a + n + 2, a + n + 1});
    }
  points.insert(points.end(), {150, 150, 0});
  auto boxAt = [](float x, float y, float half) {
    std::vector<float> box(kCube, kCube + 24);
    for (size_t i = 0; i < box.size(); ++i)
      box[i] = (i % 3 == 0 ? x : i % 3 == 1 ? y : 0) + half * (2 * box[i] - 1);
    return box;
  };
  ZC_Open_Segment(kDisplay);
  ZC_Insert_Shell(int(points.size() / 3), points.data(), int(faces.size()), faces.data());
  ZC_KEY key;
  int o1, o2, o3;
  std::vector<float> box = boxAt(37.5f, 61.5f, 0.1f);
  ASSERT_EQ(ZC_Compute_Selection_By_Shell("v", ".", 8, box.data(), 30, kCubeFaces), 1);
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(o3, 61 * n + 37);
  box = boxAt(150, 150, 0.1f);
  ASSERT_EQ(ZC_Compute_Selection_By_Shell("v", ".", 8, box.data(), 30, kCubeFaces), 1);
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(o1, (n + 1) * (n + 1));
  box = boxAt(-5, -5, 0.1f);
  EXPECT_EQ(ZC_Compute_Selection_By_Shell("v", ".", 8, box.data(), 30, kCubeFaces), 0);
  ZC_Translate_Object(-10, -10, 0);  // the grid now covers (-10, -10) to (90, 90)
  box = boxAt(-5, -5, 0.1f);
  EXPECT_EQ(ZC_Compute_Selection_By_Shell("v", ".", 8, box.data(), 30, kCubeFaces), 1);
  ZC_Close_Segment();
}

TEST_F(Selection, BadInputIsReportedAndSelectsNothing) {
  ZC_Open_Segment(kDisplay);
  ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  ASSERT_EQ(ZC_Compute_Selection(".", "", "v", 0, 0), 1);
  EXPECT_EQ(ZC_Compute_Selection(".", "", "v", std::nanf(""), 0), 0);
  ZC_KEY key = 99;
  ZC_Show_Selection_Element(&key, nullptr, nullptr, nullptr);
  EXPECT_EQ(key, 99);  // no current result, nothing written
  float p[3] = {0, 0, -5}, zero[3] = {0, 0, 0};
  EXPECT_EQ(ZC_Compute_Selection_By_Ray("v", ".", p, zero), 0);
  EXPECT_EQ(ZC_Compute_Selection(".", "./no such segment", "v", 0, 0), 0);
  EXPECT_EQ(ZC_Compute_Selection_By_Polygon(".", "", "v", 2, p), 0);
  const int badFaces[] = {3, 0, 1, 9};  // index beyond the points
  EXPECT_EQ(ZC_Compute_Selection_By_Shell("v", ".", 4, kSquare, 4, badFaces), 0);
  const int overrun[] = {-2147483647 - 1, 0};
  EXPECT_EQ(ZC_Compute_Selection_By_Shell("v", ".", 4, kSquare, 2, overrun), 0);
  EXPECT_FALSE(ZC_Find_Related_Selection());
  ZC_End_Shell_Selection();  // without a Begin: harmless
  ZC_Close_Segment();
}

TEST_F(Selection, AreaElementsListEdgesFirstThenVerticesEachWithAVertexAndFace) {
  ZC_Open_Segment(kDisplay);
  ZC_Set_Camera_By_Volume("orthographic", 0, 2, 0, 1);
  const float pts[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0};
  const int faces[] = {4, 0, 1, 4, 3, 4, 1, 2, 5, 4};
  ZC_KEY shell = ZC_Insert_Shell(6, pts, 10, faces);
  ASSERT_EQ(ZC_Compute_Selection_By_Area(".", "", kAll, 0.75f, 1.1f, -1, 1), 1);
  ZC_KEY key;
  int n = 0;
  ZC_Show_Selection_Elements_Coun(&key, &n);
  EXPECT_EQ(key, shell);
  ASSERT_EQ(n, 5);  // edges (1,2), (2,5), (5,4); vertices 2 and 5; face 1 already covered
  std::vector<int> v1(n), v2(n), f(n);
  ZC_Show_Selection_Elements(&key, &n, v1.data(), v2.data(), f.data());
  bool edgesDone = false;
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(v1[i], 0) << i;
    EXPECT_EQ(f[i], 1) << i;
    if (v2[i] < 0) edgesDone = true;
    else EXPECT_FALSE(edgesDone) << "edge entry after a vertex entry at " << i;
  }
  ZC_Close_Segment();
}

// Element lists are made when read: a shell edited or deleted in between still gives those of the
// shell the area hit.
TEST_F(Selection, AreaElementsReadAfterTheShellChangesListWhatThePickHit) {
  const float pts[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0};
  const int faces[] = {4, 0, 1, 4, 3, 4, 1, 2, 5, 4};
  auto elements = [] {
    ZC_KEY key;
    int n = 0;
    ZC_Show_Selection_Elements_Coun(&key, &n);
    std::vector<int> v(3 * static_cast<size_t>(n));
    ZC_Show_Selection_Elements(&key, &n, v.data(), v.data() + n, v.data() + 2 * n);
    return v;
  };
  std::vector<float> far;
  for (int i = 0; i < 500; ++i) far.insert(far.end(), {5, 5 + 0.01f * i, 0});
  for (const char* change : {"grown", "deleted"}) {
    SCOPED_TRACE(change);
    ZC_Reset_System();
    ZC_Open_Segment(kDisplay);
    ZC_Set_Camera_By_Volume("orthographic", 0, 2, 0, 1);
    const ZC_KEY shell = ZC_Insert_Shell(6, pts, 10, faces);
    ASSERT_EQ(ZC_Compute_Selection_By_Area(".", "", kAll, 0.75f, 1.1f, -1, 1), 1);
    const std::vector<int> expected = elements();
    ASSERT_EQ(ZC_Compute_Selection_By_Area(".", "", kAll, 0.75f, 1.1f, -1, 1), 1);
    if (std::string(change) == "grown") ZC_Edit_Shell_Points(shell, 6, 0, 500, far.data());
    else ZC_Delete_By_Key(shell);
    EXPECT_EQ(elements(), expected);
    ZC_Close_Segment();
  }
}

TEST_F(Selection, LevelsReportSegmentsAndReferencesSitOnTheKeyPath) {
  ZC_Open_Segment(kDisplay);
  ZC_KEY scene = ZC_Open_Segment("scene");
  ZC_KEY group = ZC_Open_Segment("group");
  ZC_KEY leaf = ZC_Open_Segment("leaf");
  ZC_KEY shell = ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  const struct {
    const char* action;
    ZC_KEY element;
  } levels[] = {{"v, selection level = entity", shell},
                {"v, selection level = segment", leaf},
                {"v, selection level = segment tree", group}};
  for (const auto& l : levels) {
    ASSERT_EQ(ZC_Compute_Selection(".", "./scene", l.action, 0, 0), 1) << l.action;
    ZC_KEY key;
    int o1, o2, o3;
    ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
    EXPECT_EQ(key, l.element) << l.action;
    EXPECT_EQ(keysOfCurrent().back(), display);
  }
  // A reference to the shell elsewhere: the referenced geometry first, then the reference and its owner.
  ZC_Delete_By_Key(scene);
  ZC_KEY lib = ZC_Open_Segment("/lib");
  ZC_KEY original = ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  ZC_Close_Segment();
  ZC_KEY holder = ZC_Open_Segment("holder");
  ZC_KEY ref = ZC_Reference_Geometry_By_Key(original);
  ZC_Close_Segment();
  ASSERT_EQ(ZC_Compute_Selection(".", "", "v", 0, 0), 1);
  EXPECT_EQ(keysOfCurrent(), (std::vector<ZC_KEY>{original, ref, holder, display}));
  ZC_KEY orig;
  ZC_Show_Selection_Original_Key(&orig);
  EXPECT_EQ(orig, original);
  (void)lib;
  ZC_Close_Segment();
}

TEST_F(Selection, SortingAndInternalLimitShapeTheList) {
  ZC_Open_Segment(kDisplay);
  ZC_KEY far = insertSquareAt("far", 1);
  ZC_KEY near = insertSquareAt("near", -1);
  // Without sorting the walk's order stays: "far" was made first.
  ASSERT_EQ(ZC_Compute_Selection(".", "", "v, visual selection = off, no related selection limit, no selection sorting",
                                 0, 0), 2);
  ZC_KEY key;
  int o1, o2, o3;
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(key, far);
  // A ray meets the cube twice; the default internal limit keeps one hit per item.
  const float cube[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  ZC_Open_Segment("cube");
  ZC_Translate_Object(5, 0, 0);
  ZC_Insert_Shell(8, cube, 30, kCubeFaces);
  ZC_Close_Segment();
  float from[3] = {5.5f, 0.5f, -5}, dir[3] = {0, 0, 1};
  EXPECT_EQ(ZC_Compute_Selection_By_Ray("v, no related selection limit", ".", from, dir), 1);
  EXPECT_EQ(ZC_Compute_Selection_By_Ray("v, no related selection limit, internal selection limit = 1", ".", from, dir),
            2);
  (void)near;
  ZC_Close_Segment();
}

TEST_F(Selection, OnlyWhatIsSwitchedOnBelowAnOffStartIsPicked) {
  ZC_Open_Segment("/model");
  ZC_KEY other = insertSquareAt("other", 1);
  ZC_KEY target = ZC_Open_Segment("target");
  ZC_Set_Selectability("faces = on, text = on");
  ZC_KEY targetShell = ZC_Insert_Shell(4, kSquare, 5, kSquareFaces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment(kDisplay);
  ZC_Set_Selectability("everything = off");
  ZC_Open_Segment("scene/overwrite");
  ZC_Include_Segment("/model");
  ZC_Set_Selectability("everything = off");
  ZC_Close_Segment();
  ASSERT_EQ(ZC_Compute_Selection(".", "./scene/overwrite", kAll, 0, 0), 1);
  ZC_KEY key;
  int o1, o2, o3;
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(key, targetShell);
  // A world ray from the start below the view meets the target too, and not the switched-off square.
  float from[3] = {0, 0, -5}, dir[3] = {0, 0, 1};
  ASSERT_EQ(ZC_Compute_Selection_By_Ray(kAll, "./scene/overwrite", from, dir), 1);
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(key, targetShell);
  (void)other;
  (void)target;
  ZC_Close_Segment();
}

// A shell large enough for the edge and vertex trees: picks beside faces find the edge a full scan
// would, the vertex under an exact pick, and nothing past the proximity; boxes that reach behind the
// eye of a perspective camera are still searched.
TEST_F(Selection, EdgeAndVertexPicksOnALargeShellMatchAFullScan) {
  ZC_Open_Segment(kDisplay);
  ZC_Set_Selectability("everything = off");
  const int n = 20;  // n x n quads
  std::vector<float> pts;
  std::vector<int> faces;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) pts.insert(pts.end(), {float(i), float(j), 0});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      int v = j * (n + 1) + i;
      faces.insert(faces.end(), {4, v, v + 1, v + n + 2, v + n + 1});
    }
  ZC_KEY shell = ZC_Insert_Shell(int(pts.size() / 3), pts.data(), int(faces.size()), faces.data());
  setSelectability(shell, "geometry = on, faces = off");
  ZC_Set_Camera_By_Volume("orthographic", -1, 21, -1, 21);
  auto windowOf = [](float x, float y) {
    float in[3] = {x, y, 0}, out[3];
    EXPECT_TRUE(ZC_Compute_Coordinates(".", "world", in, "outer window", out));
    return std::pair<float, float>(out[0], out[1]);
  };
  const float px = 1 / 239.5f;  // one pixel in window y (480 rows)
  const struct {
    float x, y, dy;  // world point, then a shift in pixels
    int hits, o1, o2;
  } cases[] = {
      {3.4f, 4, 1, 1, 4 * 21 + 3, 4 * 21 + 4},   // beside an inner edge: its nearer end first
      {7, 9, 0, 1, 9 * 21 + 7, 8 * 21 + 7},      // on a vertex (rounded): an edge from it
      {5.5f, 0, -3, 1, 5, 6},                    // 3 pixels below the border, within reach
      {5.5f, 0, -4.5f, 0, 0, 0},                 // 4.5 pixels below: beyond it
      {-0.9f, 10, 0, 0, 0, 0},                   // beside the shell
  };
  for (const auto& c : cases) {
    auto [wx, wy] = windowOf(c.x, c.y);
    ASSERT_EQ(ZC_Compute_Selection(".", "", kAll, wx, wy + c.dy * px), c.hits) << c.x << "," << c.y;
    if (!c.hits) continue;
    ZC_KEY key;
    int o1, o2, o3;
    ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
    EXPECT_EQ(key, shell);
    EXPECT_EQ(std::make_pair(o1, o2), std::make_pair(c.o1, c.o2)) << c.x << "," << c.y;
  }
  // Eye above the middle of the shell looking at its far edge: half of it lies behind the eye.
  const float eye[3] = {10, 10, 0.5f}, at[3] = {10, 20, 0}, up[3] = {0, 0, 1};
  ZC_Set_Camera(eye, at, up, 1, 1, "perspective");
  ASSERT_EQ(ZC_Compute_Selection(".", "", kAll, 0, 0), 1);
  ZC_KEY key;
  int o1, o2, o3;
  ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
  EXPECT_EQ(std::make_pair(o1, o2), std::make_pair(20 * 21 + 10, -1));
  ZC_Close_Segment();
}

// A hilly field of 128 x 128 quads seen at a slant, so that hills hide what lies behind them: every
// point pick reports the face and point a plain test of the ray against every triangle finds nearest,
// the first (which builds the tree) as much as the later ones. A small shell beside the pointer, far
// from every ray, is never reported.
TEST_F(Selection, PointPicksOnALargeShellMatchABruteForceRayTest) {
  const int n = 128;
  std::vector<float> pts;
  std::vector<int> faces;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      pts.insert(pts.end(), {float(i), float(j), float(6 * std::sin(i * 0.21) * std::cos(j * 0.17))});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int v = j * (n + 1) + i;
      faces.insert(faces.end(), {4, v, v + 1, v + n + 2, v + n + 1});
    }
  ZC_Open_Segment(kDisplay);
  ZC_Set_Visibility("edges = off, vertices = off");  // faces only: no hits within reach of a miss
  ZC_KEY field = ZC_Insert_Shell(int(pts.size() / 3), pts.data(), int(faces.size()), faces.data());
  const float far[] = {1000, 1000, 0, 1001, 1000, 0, 1001, 1001, 0, 1000, 1001, 0};
  ZC_Insert_Shell(4, far, 5, kSquareFaces);
  const float eye[3] = {-30, -40, 25}, at[3] = {64, 64, 0}, up[3] = {0, 0, 1};
  ZC_Set_Camera(eye, at, up, 60, 60, "perspective");

  // The nearest crossing of the ray from the eye through q: its distance along the ray and every face
  // crossed there (a ray through a shared border crosses two).
  auto bruteForce = [&](const double* q, double& best, std::vector<int>& nearest) {
    const double d[3] = {q[0] - eye[0], q[1] - eye[1], q[2] - eye[2]};
    std::vector<std::pair<double, int>> crossings;
    for (int f = 0; f < n * n; ++f) {
      const int* c = &faces[5 * size_t(f) + 1];
      for (const auto& t : {std::make_tuple(c[0], c[1], c[2]), std::make_tuple(c[0], c[2], c[3])}) {
        const float* a = &pts[3 * size_t(std::get<0>(t))];
        const float* b = &pts[3 * size_t(std::get<1>(t))];
        const float* e = &pts[3 * size_t(std::get<2>(t))];
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {e[0] - a[0], e[1] - a[1], e[2] - a[2]};
        const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        if (det == 0) continue;
        const double s[3] = {eye[0] - a[0], eye[1] - a[1], eye[2] - a[2]};
        const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        const double r[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        const double w = (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / det;
        const double tt = (e2[0] * r[0] + e2[1] * r[1] + e2[2] * r[2]) / det;
        if (u >= -1e-9 && w >= -1e-9 && u + w <= 1 + 1e-9 && tt > 0) crossings.push_back({tt, f});
      }
    }
    best = INFINITY;
    for (const auto& c : crossings) best = std::min(best, c.first);
    nearest.clear();
    for (const auto& c : crossings)
      if (c.first <= best * (1 + 1e-6)) nearest.push_back(c.second);
  };
  int hitCount = 0, missCount = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (float wy = -0.9f; wy < 0.95f; wy += 0.3f)
      for (float wx = -0.9f; wx < 0.95f; wx += 0.3f) {
        const float win[3] = {wx, wy, 0};
        float onRay[3];
        ASSERT_TRUE(ZC_Compute_Coordinates(".", "outer window", win, "world", onRay));
        const double q[3] = {onRay[0], onRay[1], onRay[2]};
        double best;
        std::vector<int> nearest;
        bruteForce(q, best, nearest);
        const int hits = ZC_Compute_Selection(".", "", kAll, wx, wy);
        ASSERT_EQ(hits, nearest.empty() ? 0 : 1) << wx << "," << wy;
        if (!hits) {
          ++missCount;
          continue;
        }
        ++hitCount;
        ZC_KEY key;
        int o1, o2, o3;
        ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
        EXPECT_EQ(key, field);
        EXPECT_NE(std::find(nearest.begin(), nearest.end(), o3), nearest.end()) << wx << "," << wy << ": " << o3;
        float sx, sy, sz, x, y, z;
        ZC_Show_Selection_Position(&sx, &sy, &sz, &x, &y, &z);
        const double len = std::sqrt((q[0] - eye[0]) * (q[0] - eye[0]) + (q[1] - eye[1]) * (q[1] - eye[1]) +
                                     (q[2] - eye[2]) * (q[2] - eye[2]));
        const float got[3] = {x, y, z};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], eye[k] + (q[k] - eye[k]) * best, 1e-3 * len) << wx << "," << wy;
      }
  ZC_Close_Segment();
  // Both kinds of ray occur: over the field and past its edge.
  EXPECT_GT(hitCount, 0);
  EXPECT_GT(missCount, 0);
}

// An area over a shell large enough for its triangle tree settles whole boxes at once; a polygon of
// the same outline tests every triangle. Both report the same hit point and the same elements, with
// the faces in shuffled order (the first hit is not the tree's first leaf) and cameras that look
// along, across and from above the shell (part of it behind the eye).
TEST_F(Selection, AreaOnALargeShellMatchesAPolygonOfTheSameOutline) {
  ZC_Open_Segment(kDisplay);
  const int n = 40;
  std::vector<float> pts;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) pts.insert(pts.end(), {float(i), float(j), 0.5f * std::sin(0.3f * i + 0.2f * j)});
  std::vector<int> quads(n * n);
  for (int q = 0; q < n * n; ++q) quads[size_t(q)] = (q * 677) % (n * n);  // 677 is prime to 1600
  std::vector<int> faces;
  for (int q : quads) {
    const int v = (q / n) * (n + 1) + q % n;
    faces.insert(faces.end(), {3, v, v + 1, v + n + 2, 3, v, v + n + 2, v + n + 1});
  }
  ZC_KEY shell = ZC_Insert_Shell(int(pts.size() / 3), pts.data(), int(faces.size()), faces.data());
  struct Camera {
    float eye[3], at[3], up[3];
    const char* projection;
  };
  const Camera cameras[] = {{{20, 20, 50}, {20, 20, 0}, {0, 1, 0}, "orthographic"},
                            {{-10, -15, 20}, {20, 20, 0}, {0, 0, 1}, "perspective"},
                            {{20, 20, 1.5f}, {20, 40, 0}, {0, 0, 1}, "perspective"}};
  const float windows[][4] = {{-0.31f, 0.27f, -0.23f, 0.41f}, {-2, 2, -2, 2},          {0.613f, 0.93f, -0.97f, -0.58f},
                              {0.0101f, 0.0113f, 0.0207f, 0.0219f}, {-0.9f, 0.9f, -0.05f, 0.02f}, {1.5f, 1.7f, 1.5f, 1.7f}};
  for (const Camera& cam : cameras) {
    ZC_Set_Camera(cam.eye, cam.at, cam.up, 40, 40, cam.projection);
    for (const auto& w : windows) {
      const float outline[] = {w[0], w[2], 0, w[1], w[2], 0, w[1], w[3], 0, w[0], w[3], 0};
      struct Result {
        int count = 0, o1 = 0, o2 = 0, o3 = 0;
        float x = 0, y = 0, z = 0;
        std::vector<int> v1, v2, f;
      } got[2];
      for (int k = 0; k < 2; ++k) {
        Result& r = got[k];
        r.count = k == 0 ? ZC_Compute_Selection_By_Area(".", "", kAll, w[0], w[1], w[2], w[3])
                         : ZC_Compute_Selection_By_Polygon(".", "", kAll, 4, outline);
        if (r.count != 1) continue;
        ZC_KEY key = -1;
        ZC_Show_Selection_Element(&key, &r.o1, &r.o2, &r.o3);
        EXPECT_EQ(key, shell);
        ZC_Show_Selection_Position(&r.x, &r.y, &r.z, nullptr, nullptr, nullptr);
        int count = 0;
        ZC_Show_Selection_Elements_Coun(&key, &count);
        r.v1.resize(size_t(count)), r.v2.resize(size_t(count)), r.f.resize(size_t(count));
        ZC_Show_Selection_Elements(&key, &count, r.v1.data(), r.v2.data(), r.f.data());
      }
      const std::string where = std::string(cam.projection) + " " + std::to_string(w[0]) + "," + std::to_string(w[2]);
      ASSERT_EQ(got[0].count, got[1].count) << where;
      EXPECT_EQ(std::make_tuple(got[0].o1, got[0].o2, got[0].o3), std::make_tuple(got[1].o1, got[1].o2, got[1].o3))
          << where;
      EXPECT_EQ(std::make_tuple(got[0].x, got[0].y, got[0].z), std::make_tuple(got[1].x, got[1].y, got[1].z)) << where;
      EXPECT_EQ(got[0].v1, got[1].v1) << where;
      EXPECT_EQ(got[0].v2, got[1].v2) << where;
      EXPECT_EQ(got[0].f, got[1].f) << where;
    }
  }
  ZC_Close_Segment();
}
