// The general draw-time callbacks, seen through the pictures they leave and the draw-time calls they
// make.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "rendering/ZImManager.h"
#include "rendering/ZImUtility.h"
#include "support/DrawRecorder.h"
#include "support/ModelTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

using zvtest::DrawCall;
using zvtest::DrawRecorder;

// A view whose gradient percentage a test can set.
class GradientView : public ZBaseView {
 public:
  GradientView(ZBaseModel* model, void* window) : ZBaseView(model, nullptr, "image", "gradient", window) {}
  void SetPercentage(int p) { m_WindowColorPercentage = p; }
};

// Each test calls open() first: it creates the view, fills in the window size that at() needs for
// its pixel arithmetic, and sets the gradient pointer.
class ImUtilityTest : public zvtest::ModelTest {
 protected:
  void open(int width, int height) {
    // The window is registered before the view is built, because the view is handed its address
    // and draws into it.
    ZCX_Register_Window(&window, width, height);
    windowRegistered = true;
    m_Width = width;
    m_Height = height;
    auto* v = new GradientView(model.get(), &window);
    view.reset(v);
    view->Init();
    // The same object seen by its own type; view owns it, so this pointer is valid just as long as
    // view holds that object.
    gradient = v;
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    // With this volume a square window maps world x to pixel (x + 1) / 2 * width, which the pixel
    // positions in the tests below are worked out from.
    ZC_Set_Camera_By_Volume("orthographic", -1, 1, -1, 1);
    ZC_Close_Segment();
  }
  // A square shell from -s to s in x and y at depth z, in a new subsegment of the model.
  long square(const char* name, float s, float z, const char* color) {
    const float p[] = {-s, -s, z, s, -s, z, s, s, z, -s, s, z};
    // The face list holds the corner count followed by the four indices, hence the length 5 passed
    // to the shell.
    const int f[] = {4, 0, 1, 2, 3};
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long seg = ZC_Open_Segment(name);
    ZC_Insert_Shell(4, p, 5, f);
    ZC_Set_Color((std::string("faces = ") + color).c_str());
    // Without lighting the face keeps its exact colour, which lets the tests compare pixels with a
    // tolerance of 0.
    ZC_Set_Rendering_Options("no lighting");
    ZC_Set_Visibility("edges = off, lights = off");
    ZC_Close_Segment();
    ZC_Close_Segment();
    return seg;
  }
  void attach(long key, const char* callbacks) {
    ZC_Open_Segment_By_Key(key);
    ZC_Set_Callback(callbacks);
    ZC_Close_Segment();
  }
  // RGB at (x, y) with y counted from the bottom row.
  std::vector<int> at(int x, int y) const {
    // The cast is needed because at() is const and the call takes a mutable address; the pixels
    // are just read here.
    const unsigned char* p = ZCX_Window_Pixels(const_cast<unsigned char*>(&window));
    // Rows are stored from the top, so y is flipped. In a 200 x 100 window at(100, 0) reads row
    // 99, which starts at byte (99 * 200) * 4, plus 100 * 4 for the column: 79600.
    const unsigned char* q = p + (static_cast<size_t>(m_Height - 1 - y) * m_Width + x) * 4;
    return {q[0], q[1], q[2]};
  }
  void gradientBackground(const char* top, const char* bottom) {
    ZC_Open_Segment_By_Key(view->GetViewKey());
    // The "windows" colour is the top end of the gradient and "window contrast" the bottom end.
    ZC_Set_Color((std::string("windows = ") + top + ", window contrast = " + bottom).c_str());
    ZC_Set_Callback("draw window = ZImUtility_draw_gradiated_window_background");
    ZC_Close_Segment();
  }

  GradientView* gradient = nullptr;
  int m_Width = 0, m_Height = 0;
};

void expectNear(const std::vector<int>& want, const std::vector<int>& got, int tolerance, const char* where) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(want[i], got[i], tolerance) << where << " channel " << i;
}

TEST_F(ImUtilityTest, GradientRunsFromBottomToTopOverThePercentageOfTheWindow) {
  open(200, 100);
  gradientBackground("red", "(r=0 g=0 b=1)");
  view->Update();
  // 100 %: the whole window is one gradient.
  expectNear({0, 0, 255}, at(100, 0), 4, "bottom row");
  expectNear({255, 0, 0}, at(100, 99), 4, "top row");
  // Row 49 of 100 lies about halfway, so both colours contribute about half of 255.
  expectNear({128, 0, 127}, at(100, 49), 6, "middle row");
  expectNear(at(0, 30), at(199, 30), 0, "a row is one colour");

  // 0 %: the bottom colour with a two-pixel band at the top.
  gradient->SetPercentage(0);
  // The percentage is a plain member and no scene data has changed, so the redraw is forced.
  view->ForceUpdate();
  expectNear({0, 0, 255}, at(100, 0), 0, "bottom row");
  // Rows 98 and 99 form the band, so row 97 is the first one below it and must be pure bottom
  // colour.
  expectNear({0, 0, 255}, at(100, 97), 0, "below the band");
  const std::vector<int> band = at(100, 99);
  // Red and blue must both be present: the band is a blend of the two ends, not a solid stripe of
  // the top colour.
  EXPECT_GT(band[0], 60);
  EXPECT_GT(band[2], 60);
}

TEST_F(ImUtilityTest, GeometryInFrontOfTheGradientStaysVisible) {
  open(200, 100);
  gradientBackground("red", "(r=0 g=0 b=1)");
  square("face", 0.2f, 0, "(r=0 g=1 b=0)");
  view->Update();
  expectNear({0, 255, 0}, at(100, 50), 0, "the face");
}

TEST_F(ImUtilityTest, GradientPatternsAndForeignHandles) {
  struct Case {
    const char* pattern;
    long index;  // 0: the view's own handle
    bool gradient, window;
  };
  const Case cases[] = {
      {"solid", 0, true, false},
      {"clear", 0, false, false},  // pattern 17: nothing at all
      {"##", 0, false, true},      // any other pattern: the plain window
      {"solid", 0x1234, false, true},
  };
  open(40, 20);
  gradientBackground("red", "(r=0 g=0 b=1)");
  // The last case needs a handle that belongs to no view; if 0x1234 were a live one, the gradient
  // would be expected instead.
  ASSERT_EQ(nullptr, ZBaseView::FromHandle(0x1234));
  for (const Case& c : cases) {
    ZC_Open_Segment_By_Key(view->GetViewKey());
    ZC_Set_Window_Pattern(c.pattern);
    // The index is written in every round, so a foreign handle cannot carry over into a later
    // case.
    ZC_Set_User_Index(ZBaseView::ViewIndexTag, c.index ? c.index : view->GetHandle());
    ZC_Close_Segment();
    DrawRecorder rec;
    view->ForceUpdate();
    // A drawn gradient consists of four triangles, and the window call is counted separately
    // because a callback may draw either one, or neither.
    EXPECT_EQ(c.gradient ? 4u : 0u, rec.calls("ZIC_Draw_DC_Gouraud_Triangle").size()) << c.pattern << c.index;
    EXPECT_EQ(c.window ? 1u : 0u, rec.calls("ZIC_Draw_Window").size()) << c.pattern << c.index;
  }
  // The plain window of a foreign handle is the "windows" colour.
  expectNear({255, 0, 0}, at(20, 2), 0, "plain window");
}

TEST_F(ImUtilityTest, ClipRectangleClipsTheSegmentAndNestedOnesSetNoClipOfTheirOwn) {
  open(64, 64);
  const long outer = square("outer", 1, 0, "(r=1 g=0 b=0)");
  ZC_Open_Segment_By_Key(outer);
  // The four sides are given in world units and are read from the segment's user options by the
  // callback.
  ZC_Set_User_Options("left = -0.5, bottom = -0.25, right = 0.5, top = 0.75");
  ZC_Set_Callback("draw segment = SetClipRectangle");
  const long inner = ZC_Open_Segment("inner");
  // This rectangle covers the whole volume. If the nested callback set a clip of its own, the
  // recorded one would widen to the full 64 pixels.
  ZC_Set_User_Options("left = -1, bottom = -1, right = 1, top = 1");
  // The outer segment names the callback SetClipRectangle and this one uses the longer name, so
  // both registered names are exercised.
  ZC_Set_Callback("draw segment = ZImUtility_set_clip_rectangle");
  ZC_Close_Segment();
  ZC_Close_Segment();

  DrawRecorder rec;
  view->Update();
  const std::vector<DrawCall> segments = rec.calls("ZIC_Draw_Segment");
  ASSERT_EQ(2u, segments.size());
  EXPECT_EQ(outer, segments[0].key);
  ASSERT_TRUE(segments[0].clipped);
  // World -1 … 1 spans the 64 pixels.
  const int want[4] = {16, 48, 24, 56};
  // The order is left, right, bottom, top: left -0.5 gives (-0.5 + 1) / 2 * 64 = 16, right 0.5
  // gives 48, bottom -0.25 gives 24 and top 0.75 gives 56. One pixel of rounding is allowed.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(want[i], segments[0].clip[i], 1) << i;
  EXPECT_EQ(inner, segments[1].key);
  ASSERT_TRUE(segments[1].clipped);
  // The inner segment is compared with the outer one exactly, since it has to inherit the very
  // same rectangle.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(segments[0].clip[i], segments[1].clip[i]) << i;

  // Pixels: red inside the rectangle only.
  const std::vector<int> window = at(2, 2);
  // The square fills the whole view, so the rectangle alone decides what is red. Pixel (32, 40) is
  // inside it, row 10 is below its bottom at 24, and column 5 is left of its edge at 16.
  expectNear({255, 0, 0}, at(32, 40), 0, "inside");
  expectNear(window, at(32, 10), 0, "below");
  expectNear(window, at(5, 40), 0, "left");
}

TEST_F(ImUtilityTest, ClipRectangleOfNonNumbersDrawsTheSegmentUnclipped) {
  open(32, 32);
  const long seg = square("s", 1, 0, "(r=1 g=0 b=0)");
  attach(seg, "draw segment = ZImUtility_set_clip_rectangle");
  // The C number functions read "nan" and "inf" without an error, and 1e999 overflows to infinity,
  // so a successful parse is not enough: the value must be finite as well.
  for (const char* bad : {"abc", "nan", "inf", "-inf", "1e999", ""}) {
    ZC_Open_Segment_By_Key(seg);
    // One bad side is enough to drop the whole rectangle; the other three stay valid in each
    // round.
    ZC_Set_User_Options((std::string("left = ") + bad + ", bottom = -0.5, right = 0.5, top = 0.5").c_str());
    ZC_Close_Segment();
    DrawRecorder rec;
    view->ForceUpdate();
    const std::vector<DrawCall> drawn = rec.calls("ZIC_Draw_Segment");
    ASSERT_EQ(1u, drawn.size()) << bad;
    EXPECT_FALSE(drawn[0].clipped) << bad;
    // Pixel (1, 1) is about -0.91 in world units, below the valid bottom of -0.5, so red here
    // shows that the good sides are ignored too.
    expectNear({255, 0, 0}, at(1, 1), 0, bad);
  }
}

TEST_F(ImUtilityTest, FrontAndBackDepths) {
  open(32, 32);
  // A polyline and a text behind a face, and a face pushed behind everything.
  const long front = square("front", 0.6f, 0, "(r=0 g=1 b=0)");
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long lines = ZC_Open_Segment("lines");
  // Larger z is farther from the eye, so at z = 1 the line would be hidden by the front face at z
  // = 0 if its callback did not move it forward.
  const float pts[] = {-0.9f, 0, 1, 0.9f, 0, 1};
  ZC_Insert_Polyline(2, pts);
  ZC_Set_Color("lines = red");
  ZC_Set_Callback("draw dc polyline = ZImUtility_draw_dc_polyline_infront");
  ZC_Close_Segment();
  const long text = ZC_Open_Segment("text");
  ZC_Insert_Text(0, 0, 1, "X");
  ZC_Set_Callback("draw text = ZImUtility_draw_text_infront");
  ZC_Close_Segment();
  ZC_Close_Segment();
  // At z = -1 this square is nearer than the front face and larger, so without its callback it
  // would cover the whole of it.
  const long back = square("back", 0.9f, -1, "(r=0 g=0 b=1)");
  attach(back, "draw dc reshaded triangle = ZImUtility_draw_segment_in_background");
  (void)lines, (void)text, (void)front;

  DrawRecorder rec;
  view->Update();
  const std::vector<DrawCall> polylines = rec.calls("ZIC_Draw_DC_Polyline");
  ASSERT_FALSE(polylines.empty());
  // Device depth 0 is the nearest one, and it has to be set on each point, or part of the line
  // could sink behind the face.
  for (int i = 0; i < polylines[0].count(); ++i) EXPECT_EQ(0.0f, polylines[0].points[i * 3 + 2]);
  const std::vector<DrawCall> texts = rec.calls("ZIC_Draw_Text");
  ASSERT_EQ(1u, texts.size());
  EXPECT_EQ(0.0f, texts[0].points[2]);
  const std::vector<DrawCall> tris = rec.calls("ZIC_Draw_DC_Gouraud_Triangle");
  // The background square reaches the device as two triangles; the front face has no callback and
  // adds none to the recording.
  ASSERT_EQ(2u, tris.size());
  // All corners get one depth, 16777191. Whole numbers below 2^24 are exact in a float, so an
  // exact comparison works.
  for (const DrawCall& t : tris)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(16777215.0f - 24, t.points[i * 3 + 2]);
  // The line crosses the front face; the face covers the background square.
  const std::vector<int> red{255, 0, 0};
  // World y = 0 falls on the border between rows 15 and 16 of 32, so either may hold the line.
  // Column 8 is about -0.47 in world units, inside the front face's 0.6.
  EXPECT_TRUE(at(8, 15) == red || at(8, 16) == red) << "line in front";
  // Row 22 is about 0.41 in world units: still on the front face, but clear of the line through
  // the middle.
  expectNear({0, 255, 0}, at(16, 22), 0, "front face over the background one");
  // Pixel (2, 2) is about -0.84 in both directions, outside the front face's 0.6 and inside the
  // background square's 0.9.
  expectNear({0, 0, 255}, at(2, 2), 0, "background face where nothing else is");
}

TEST_F(ImUtilityTest, AnnotationLinesFollowTheLineVisibility) {
  open(32, 32);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long seg = ZC_Open_Segment("note");
  const float pts[] = {-0.9f, 0, 0, 0.9f, 0, 0};
  ZC_Insert_Polyline(2, pts);
  ZC_Set_Callback("draw 3d polyline = ZImUtility_draw_annotation_lines");
  ZC_Close_Segment();
  ZC_Close_Segment();
  for (const char* visibility : {"lines = on", "lines = off"}) {
    ZC_Open_Segment_By_Key(seg);
    ZC_Set_Visibility(visibility);
    ZC_Close_Segment();
    DrawRecorder rec;
    view->ForceUpdate();
    // The callback is attached in both rounds, so the drop from one call to none comes from the
    // line visibility alone.
    EXPECT_EQ(std::string(visibility) == "lines = on" ? 1u : 0u, rec.calls("ZIC_Draw_3D_Polyline").size());
  }
}

TEST_F(ImUtilityTest, DeviceIndependentWeightsScaleByResolution) {
  open(32, 32);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("wide");
  const float pts[] = {-0.9f, 0, 0, 0.9f, 0, 0};
  ZC_Insert_Polyline(2, pts);
  ZC_Set_Line_Weight(200);
  ZC_Set_Callback("draw dc polyline = ZImUtility_device_independent_polyline_weights");
  ZC_Close_Segment();
  ZC_Close_Segment();
  DrawRecorder rec;
  view->Update();
  std::vector<DrawCall> drawn = rec.calls("ZIC_Draw_DC_Polyline");
  ASSERT_EQ(1u, drawn.size());
  // The device's pixels per centimetre, over 40, times the weight, truncated.
  EXPECT_GT(drawn[0].lineWeight, 0.0f);
  // A weight equal to its own floor shows that the fraction was cut off.
  EXPECT_EQ(std::floor(drawn[0].lineWeight), drawn[0].lineWeight);
  // Staying below 200 means the factor is under 1, that is, the device has fewer than 40 pixels
  // per centimetre.
  EXPECT_LT(drawn[0].lineWeight, 200.0f);
}

TEST_F(ImUtilityTest, HiddenLineCaptureStoresWorldPolylinesAndDrawsNothing) {
  open(32, 32);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("edges");
  const float pts[] = {-0.5f, 0, 0, 0, 0.5f, 0, 0.5f, 0, 0};
  ZC_Insert_Polyline(3, pts);
  ZC_Set_Callback("draw dc polyline = ZImUtility_visible_hlr_polyline");
  ZC_Close_Segment();
  ZC_Close_Segment();
  // Counts the segments under the image driver, so that a temporary driver left behind by the
  // capture would show up as a higher number.
  auto drivers = [] {
    int n = 0;
    ZC_Begin_Contents_Search("/driver/image", "segments");
    char type[64];
    ZC_KEY key;
    while (ZC_Find_Contents(type, &key)) ++n;
    ZC_End_Contents_Search();
    return n;
  };
  // Counted after open(), so the view set up there is part of both numbers.
  const int before = drivers();
  view->Update();
  std::vector<ZC_KEY> stored;
  ZC_Begin_Contents_Search("/include library/cachedHiddenLines", "polylines");
  char type[64];
  ZC_KEY key;
  while (ZC_Find_Contents(type, &key)) stored.push_back(key);
  ZC_End_Contents_Search();
  ASSERT_EQ(1u, stored.size());
  int count = 0;
  ZC_Show_Polyline_Count(stored[0], &count);
  // The three points stay together as one polyline instead of being stored as two separate lines.
  EXPECT_EQ(3, count);
  // Pixel (16, 24) is where the polyline's peak at (0, 0.5) would appear; it must match an empty
  // corner of the window.
  expectNear(at(2, 2), at(16, 24), 0, "no line drawn");
  EXPECT_EQ(before, drivers()) << "the temporary drivers are gone";
}

// Polylines the hidden-line capture stored.
std::vector<long> capturedLines() {
  std::vector<long> out;
  // The segment need not exist until something has been captured, so its absence is reported as an
  // empty list instead of being searched.
  if (!ZC_QShow_Existence("/include library/cachedHiddenLines", "self")) return out;
  ZC_Begin_Contents_Search("/include library/cachedHiddenLines", "polylines");
  char type[64];
  ZC_KEY key;
  while (ZC_Find_Contents(type, &key)) out.push_back(key);
  ZC_End_Contents_Search();
  return out;
}

TEST_F(ImUtilityTest, HiddenLineCaptureOfACubeSeenAlongADiagonalHoldsItsVisibleEdges) {
  // A cube has 12 edges. From this eye the three that meet at the far corner (-0.5, -0.5, -0.5)
  // are hidden, which leaves 9; with hidden lines made visible all 12 are stored.
  struct Case {
    const char* hsra;
    const char* hlro;
    size_t edges;
  };
  const Case cases[] = {{"hidden line", nullptr, 9},
                        {"fast hidden line", nullptr, 9},
                        {"hidden line", "hlro = (visibility = on)", 12}};
  open(96, 96);
  const float p[] = {-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                     -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f};
  const int f[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 2, 3, 7, 6, 4, 0, 4, 7, 3, 4, 1, 2, 6, 5};
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  // The eye is off the centre on all three axes, so three faces are seen and none is edge-on.
  const float eye[] = {3, 2.5f, 2}, target[] = {0, 0, 0}, up[] = {0, 1, 0};
  ZC_Set_Camera(eye, target, up, 2.5f, 2.5f, "orthographic");
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long cube = ZC_Open_Segment("cube");
  ZC_Insert_Shell(8, p, 30, f);
  ZC_Set_Visibility("edges = on, faces = on");
  // The edges of a shell arrive at their own draw point, unlike the polyline of the previous test,
  // but are captured by the same callback.
  ZC_Set_Callback("draw dc edges = ZImUtility_visible_hlr_polyline");
  ZC_Close_Segment();
  ZC_Close_Segment();
  for (const Case& c : cases) {
    ZC_Open_Segment_By_Key(cube);
    // Clears what the previous round set, so a hidden-line option cannot leak into the next case.
    ZC_UnSet_Rendering_Options();
    ZC_Set_Rendering_Options((std::string("hsra = ") + c.hsra).c_str());
    if (c.hlro) ZC_Set_Rendering_Options(c.hlro);
    ZC_Close_Segment();
    // The capture library outlives an update, so lines of the previous round are removed first, or
    // they would be counted again.
    if (ZC_QShow_Existence("/include library/cachedHiddenLines", "self"))
      ZC_Flush_Contents("/include library/cachedHiddenLines", "everything");
    view->ForceUpdate();
    const std::vector<long> lines = capturedLines();
    EXPECT_EQ(c.edges, lines.size()) << c.hsra << " " << (c.hlro ? c.hlro : "");
    for (long key : lines) {
      int count = 0;
      ZC_Show_Polyline_Count(key, &count);
      EXPECT_EQ(2, count) << "an edge is seen whole or not at all";
    }
  }
}


// A scene may attach a callback at a point whose arguments it does not take: the point draws as usual.
TEST_F(ImUtilityTest, CallbacksAttachedAtForeignPointsAreNotCalled) {
  open(32, 32);
  const long seg = square("s", 0.5f, 0, "(r=1 g=0 b=0)");
  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZC_Set_Color("windows = (r=0 g=0 b=1)");
  // This callback belongs to polylines. If it ran here, the window would not be filled with the
  // plain blue checked below.
  ZC_Set_Callback("draw window = ZImUtility_visible_hlr_polyline");
  ZC_Close_Segment();
  attach(seg, "draw segment = ZImUtility_draw_gradiated_window_background, "
              "draw 3d polyhedron = ZFrWireframeBBox_draw_wireframe_bbx, "
              "draw dc reshaded triangle = ZImUtility_set_clip_rectangle, draw text = SetClipRectangle");
  view->Update();
  expectNear({0, 0, 255}, at(1, 1), 0, "the plain window");
  expectNear({255, 0, 0}, at(16, 16), 0, "the square");
  // No library segment means the capture callback attached to the window never ran.
  EXPECT_FALSE(ZC_QShow_Existence("/include library/cachedHiddenLines", "self"));
}

}  // namespace
