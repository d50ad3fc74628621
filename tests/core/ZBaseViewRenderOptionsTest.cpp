// The view's rendering options, window gradients, shadow settings and cutting-plane switches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "support/BoxShadow.h"
#include "support/ModelTest.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

// Sets one view option after another and reads the result back from the graphics system, so that
// both the setter and the text it leaves behind are checked. The free readers ask a ZC_Show
// function for one value, and the first fixture wraps them for the scene and view segments.
// Messages the view emits collect in a shared vector, which that fixture empties before each test.
// The cutting-plane fixture can insert and remove a plane, because some switches act differently
// once one exists. The gradient test checks the pixels of an image window instead of option texts.
std::string local(long key, void (*show)(const char*, char*), const char* name) {
  char value[4096] = "";
  ZC_Open_Segment_By_Key(key);
  show(name, value);
  ZC_Close_Segment();
  return value;
}

// Passes a path made of a single key, so unlike local() it needs no open segment.
std::string driverOption(long key, const char* name) {
  char value[4096] = "";
  ZC_PShow_One_Net_Driver_Option(1, &key, name, value);
  return value;
}

// Filled by record() in the order the view emits, so back() is the newest message. It lives as
// long as the program, which is why SetUp has to clear it.
std::vector<std::string> sent;
void record(const char* text, unsigned int, void*) { sent.push_back(text); }

class RenderOptions : public zvtest::ModelTest {
 protected:
  // The view must exist before its emit function can be set. Since record() is installed last,
  // messages emitted while the view was being made are not in the vector.
  void SetUp() override {
    ModelTest::SetUp();
    makeView("options");
    sent.clear();
    view->SetEmitMessageFunction(&record, nullptr);
  }
  std::string sceneOption(const char* name) { return local(view->GetSceneKey(), ZC_Show_One_Rendering_Option, name); }
  std::string viewOption(const char* name) { return local(view->GetViewKey(), ZC_Show_One_Rendering_Option, name); }
  std::string sceneHeuristic(const char* name) { return local(view->GetSceneKey(), ZC_Show_One_Heuristic, name); }
  std::string viewDriverOption(const char* name) { return driverOption(view->GetViewKey(), name); }
};

// The setters run in turn on one view, so later expectations can rest on what earlier calls left
// behind, as the merged options below show.
TEST_F(RenderOptions, EachSetterWritesItsOptionAndTheGetterReadsItBack) {
  view->SetLodThreshold(7);
  EXPECT_EQ("7", sceneOption("level of detail options = threshold"));
  EXPECT_EQ(7, view->GetLodThreshold());

  // The arguments end up in one sub-option: true switches obscuration on, false becomes "no use
  // octree" and 12 is the pixel threshold. A substring search is enough, since culling may hold
  // other entries too.
  view->SetOcclusionCullingMode(true, false, 12);
  EXPECT_NE(std::string::npos,
            sceneHeuristic("culling").find("view frustum,obscuration=(no use octree,pixel threshold=12)"))
      << sceneHeuristic("culling");
  view->SetOcclusionCullingMode(false);
  EXPECT_EQ("off", sceneHeuristic("culling = obscuration").substr(0, 3)) << sceneHeuristic("culling");

  view->SetColorInterpolation(true);
  // Merged into what the view set up: faces and markers on, edges off.
  EXPECT_EQ("faces,no edges,markers", sceneOption("color interpolation"));
  view->SetColorInterpolation(false);
  EXPECT_EQ("off", sceneOption("color interpolation").substr(0, 3));

  // Starts out as "stale" so that a getter returning true without writing the buffer would be
  // caught.
  char value[64] = "stale";
  view->SetColorIndexInterpolation(true, true);
  EXPECT_TRUE(view->GetColorIndexInterpolation(value, sizeof value));
  EXPECT_STREQ("isolines", value);
  view->SetColorIndexInterpolation(true, false);
  EXPECT_TRUE(view->GetColorIndexInterpolation(value, sizeof value));
  EXPECT_STREQ("on,faces,no edges", value);
  // A short buffer gets the start of the value, terminated.
  char shortValue[6] = "xxxxx";
  // The size passed is 6, so five characters and the terminator fit: "on,faces,no edges" is cut to
  // "on,fa".
  EXPECT_TRUE(view->GetColorIndexInterpolation(shortValue, sizeof shortValue));
  EXPECT_STREQ("on,fa", shortValue);
  EXPECT_TRUE(view->GetColorIndexInterpolation());

  // Type 7 is neither 0, 1 nor 2. It is expected to write "segment" just as 2 does, while the
  // getter still returns the 7 that was passed in.
  const struct {
    DisplayListType type;
    const char* option;
  } lists[] = {{0, "off"}, {1, "geometry"}, {2, "segment"}, {7, "segment"}};
  for (const auto& c : lists) {
    view->SetDisplayListType(c.type);
    EXPECT_EQ(c.type, view->GetDisplayListType());
    EXPECT_EQ(c.option, viewOption("display lists")) << c.type;
  }

  // The second argument chooses the z-sort quality: false gives nicest and true gives fastest. The
  // spaces around the equals sign are gone when the text is read back.
  view->SetTransparency("style = blended", false);
  EXPECT_EQ("style=blended,zsort options=nicest", viewOption("transparency"));
  view->SetTransparency("style = screen door", true);
  EXPECT_EQ("style=screen door,zsort options=fastest", viewOption("transparency"));

  // Both switches share the one anti-alias option, so the call for text must merge its part and
  // leave "lines" in place.
  view->SetLineAntialiasing(true);
  view->SetTextAntialiasing(false);
  EXPECT_TRUE(view->GetLineAntialiasing());
  EXPECT_FALSE(view->GetTextAntialiasing());
  EXPECT_EQ("lines,no text", viewOption("anti-alias"));

  view->SetDepthOfField(true, 0.5f);
  EXPECT_EQ("on,strength=0.500000", viewDriverOption("depth of field"));
  // The range joins the option already set: near and far are appended, and the strength of 0.5
  // from the call before must survive.
  view->SetDepthOfFieldRange(2, 40);
  EXPECT_EQ("on,strength=0.500000,near=2.000000,far=40.000000", viewDriverOption("depth of field"));

  view->SetDoubleBuffering(false);
  EXPECT_EQ("off", viewDriverOption("double-buffering"));
  view->SetFastMarkerDrawing(false);
  EXPECT_EQ("nicest", viewDriverOption("marker drawing"));
  EXPECT_FALSE(view->GetFastMarkerDrawing());
  view->SetFastMarkerDrawing(true);
  EXPECT_TRUE(view->GetFastMarkerDrawing());

  // The graphics system's window drivers move quickly by spriting.
  EXPECT_EQ(3, view->GetQuickMovesMethod());
}

// Null and empty text take the same route: one reported error, and the style set by the valid call
// stays as it was.
TEST_F(RenderOptions, TransparencyWithoutOptionsIsReportedAndChangesNothing) {
  view->SetTransparency("style = blended", true);
  const std::string before = viewOption("transparency");
  // The cast gives both list elements the type const char*; a bare nullptr next to "" would leave
  // the loop's list type undeducible.
  for (const char* bad : {static_cast<const char*>(nullptr), ""}) {
    zvtest::RecordingErrorHandler errors;
    view->SetTransparency(bad, false);
    ASSERT_EQ(1u, errors.size());
    ASSERT_FALSE(errors.errors()[0].messages.empty());
    EXPECT_EQ("Null or empty string passed to ZBaseView::SetTransparency", errors.errors()[0].messages[0]);
    EXPECT_EQ(before, viewOption("transparency"));
  }
}

// A range of 0, 0 asks the view to derive the limits from the model: near is a thousandth of the
// bounding diagonal and far is the whole of it. A diagonal of 5 would give 0.005 and 5.
TEST_F(RenderOptions, DepthOfFieldRangeComesFromTheModelBounding) {
  // Without bounding nothing is set.
  view->SetDepthOfFieldRange(0, 0);
  // An empty answer means the view segment holds no depth of field at all, not even "off".
  EXPECT_EQ("", local(view->GetViewKey(), ZC_Show_One_Driver_Option, "depth of field"));

  zvtest::InsertBox(model->GetModelKey(), 0, 3);
  view->SetDepthOfFieldRange(0, 0);
  float lo[3], hi[3];
  ASSERT_TRUE(ZC_Show_Bounding_Cuboid_By_Key(model->GetModelKey(), lo, hi));
  const float r = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                            (hi[2] - lo[2]) * (hi[2] - lo[2]));
  float nearLimit = 0, farLimit = 0;
  const std::string text = viewDriverOption("depth of field");
  // The scan starts at "near=" because other entries, such as "on", can stand before it in the
  // option.
  const size_t at = text.find("near=");
  ASSERT_NE(std::string::npos, at) << text;
  ASSERT_EQ(2, std::sscanf(text.c_str() + at, "near=%f,far=%f", &nearLimit, &farLimit)) << text;
  EXPECT_NEAR(0.001f * r, nearLimit, 1e-5f);
  EXPECT_NEAR(r, farLimit, 1e-4f);
}

// The getter reads the open segment, so the view segment stays open while options are set and
// read.
TEST_F(RenderOptions, FrameBufferEffectsAreListedWithTheirLevel) {
  int level = -1;
  char out[256] = "stale";
  ZC_Open_Segment_By_Key(view->GetViewKey());
  // With no effect set, the getter must still overwrite both outputs: the stale text becomes empty
  // and the level goes from -1 to 0.
  EXPECT_FALSE(view->GetFrameBufferEffectsOptions(out, sizeof out, &level));
  EXPECT_STREQ("", out);
  EXPECT_EQ(0, level);

  // Three effects are set but only the two that are on are listed. A plain "on" comes back in
  // brackets, like the one with a strength.
  ZC_Set_Driver_Options("fast silhouette edges = on, bloom = (on, strength = 2), ambient occlusion = off");
  EXPECT_TRUE(view->GetFrameBufferEffectsOptions(out, sizeof out, &level));
  EXPECT_STREQ("fast silhouette edges = (on),bloom = (on,strength=2)", out);
  EXPECT_EQ(64, level);

  // A small buffer is cut, never overrun.
  char small[16 + 8];
  // The getter is told of 16 bytes and eight more follow as a guard. Fifteen characters and the
  // terminator fill its share, and bytes 16 to 23 must still hold '#'.
  std::memset(small, '#', sizeof small);
  EXPECT_TRUE(view->GetFrameBufferEffectsOptions(small, 16, nullptr));
  EXPECT_EQ(15u, std::strlen(small));
  for (size_t i = 16; i < sizeof small; ++i) EXPECT_EQ('#', small[i]);
  // Text and level are both optional: the call before passes no level, this one no buffer.
  EXPECT_TRUE(view->GetFrameBufferEffectsOptions(nullptr, 0, &level));
  ZC_Close_Segment();
}

// Splats borrow the scene's marker size and symbol while they are on, so the host's own values
// must come back when they go off.
TEST_F(RenderOptions, SplatsSizeMarkersByTheSceneExtentAndGiveTheHostsBack) {
  zvtest::InsertBox(model->GetModelKey(), 0, 4);
  ZPoint min, max;
  view->GetSceneExtents(min, max);
  // e is the larger of the extents in x and y; depth is not counted.
  const float e = std::fabs(std::fmax(max.x - min.x, max.y - min.y));
  ASSERT_GT(e, 0);
  const long scene = view->GetSceneKey();
  // Does what local() does, for ZC_Show functions that take no option name.
  auto shown = [&](void (*show)(char*)) {
    char text[256] = "";
    ZC_Open_Segment_By_Key(scene);
    show(text);
    ZC_Close_Segment();
    return std::string(text);
  };
  auto markerSize = [&] { return shown(ZC_Show_Variable_Marker_Size); };
  auto symbol = [&] { return shown(ZC_Show_Marker_Symbol); };
  // Read before any splat call, because these are the values that switching splats off has to
  // restore.
  const std::string hostSize = markerSize(), hostSymbol = symbol();

  view->SetSplatSize(100);
  EXPECT_EQ(hostSize, markerSize());  // stored only while splats are off
  view->SetSplatSymbol(1);
  view->SetSplatRendering(true);
  float size = 0;
  ASSERT_EQ(1, std::sscanf(markerSize().c_str(), "%f", &size)) << markerSize();
  EXPECT_NEAR(e, size, 1e-3f * e);
  EXPECT_NE(std::string::npos, markerSize().find("wsu"));
  EXPECT_EQ("[*]", symbol());
  EXPECT_EQ("marker size,marker symbol", local(scene, ZC_Show_One_Rendering_Option, "attribute lock"));

  // One step up from 100 adds a tenth of the extent, not a hundredth: with e = 4 the marker grows
  // from 4 to 4.4.
  view->SetSplatSize(101);
  ASSERT_EQ(1, std::sscanf(markerSize().c_str(), "%f", &size));
  EXPECT_NEAR(1.1f * e, size, 1e-3f * e);
  view->SetSplatSymbol(0);
  EXPECT_EQ("(*)", symbol());
  view->SetSplatSymbol(1);

  // Switching off restores the host's size and symbol and removes the attribute lock. The splat's
  // own settings, 101 and 1, stay stored and can still be read.
  view->SetSplatRendering(false);
  EXPECT_EQ(hostSize, markerSize());
  EXPECT_EQ(hostSymbol, symbol());
  EXPECT_EQ("", local(scene, ZC_Show_One_Rendering_Option, "attribute lock"));
  EXPECT_EQ(100 + 1, view->GetSplatSize());
  EXPECT_EQ(1, view->GetSplatSymbol());
}

// SetWindowColorRange installs the drawing callback for two different colours. SetWindowColor
// removes it, whether it is given one colour or two.
TEST_F(RenderOptions, WindowColoursSetTheGradientCallbackOnlyForTwoColours) {
  const long key = view->GetViewKey();
  auto callback = [&] {
    char name[4096] = "";
    ZC_Open_Segment_By_Key(key);
    // The callback is asked for only if the segment has any, so an empty name stands for "no
    // callback".
    if (ZC_Show_Existence("callbacks") > 0) ZC_Show_One_Callback("draw window", name);
    ZC_Close_Segment();
    return std::string(name);
  };
  const ZPoint red(1, 0, 0), blue(0, 0, 1), grey(0.5f, 0.5f, 0.5f);
  view->SetWindowColorRange(red, blue, 40);
  EXPECT_EQ("ZImUtility_draw_gradiated_window_background", callback());
  // The message holds the top colour, the bottom colour and then the percentage: red, blue and 40.
  EXPECT_EQ("Z_SET_WINDOW_COLOR 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 40", sent.back());
  ZPoint top, bottom;
  int percentage = 0;
  view->GetWindowColor(top, bottom, percentage);
  EXPECT_EQ(red, top);
  EXPECT_EQ(blue, bottom);
  EXPECT_EQ(40, percentage);
  // ZC_Show_Window_Pattern takes no name, so a lambda without captures adapts it to the function
  // pointer that local() expects.
  EXPECT_EQ("solid", local(key, [](const char*, char* out) { ZC_Show_Window_Pattern(out); }, ""));

  // Equal colours keep the earlier callback; one colour removes it.
  view->SetWindowColorRange(grey, grey, 100);
  EXPECT_EQ("ZImUtility_draw_gradiated_window_background", callback());
  view->SetWindowColor(grey);
  EXPECT_EQ("", callback());

  // Two colours as a plain gradient: the pattern, no callback, the fake hidden line's colour.
  view->SetWindowColorRange(red, blue, 40);
  // Emptied so that the count below covers the next call alone.
  sent.clear();
  view->SetWindowColor(blue, red);
  EXPECT_EQ("", callback());
  EXPECT_EQ("Down", local(key, [](const char*, char* out) { ZC_Show_Window_Pattern(out); }, ""));
  ASSERT_EQ(1u, sent.size());
  // SetWindowColor takes no percentage, yet the message ends in 40: the value from the range call
  // is kept.
  EXPECT_EQ("Z_SET_WINDOW_COLOR 0.000000 0.000000 1.000000 1.000000 0.000000 0.000000 40", sent[0]);
  char faces[4096] = "";
  ZC_Open_Segment_By_Key(view->GetFakeHLRStyleKey());
  ZC_Show_One_Color("faces", faces);
  ZC_Close_Segment();
  // Red was passed second, as the bottom colour, and this is the one the fake hidden line faces
  // take.
  EXPECT_NE(std::string::npos, std::string(faces).find("r=1")) << faces;
}

TEST_F(RenderOptions, FontSizeAndLightScaling) {
  view->SetFontSize("14 pts", true);
  EXPECT_EQ("14 pts", local(view->GetSceneKey(), ZC_Show_One_Text_Font, "size"));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ("Z_SET_FONT_SIZE 14 pts", sent.back());

  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZC_Set_Color_By_Value("ambient", "rgb", 0.25f, 0.25f, 0.25f);
  ZC_Close_Segment();
  // The ambient grey of 0.25 set above enters the result: 1.5 + 0.25 = 1.75. A factor of zero does
  // not become 0.25 but switches the option off.
  view->SetLightScaling(1.5f);
  EXPECT_EQ("1.750000", viewDriverOption("light scaling"));
  view->SetLightScaling(0);
  EXPECT_EQ("off", viewDriverOption("light scaling"));
}

TEST_F(RenderOptions, ShadowSettingsWriteTheirTexts) {
  view->SetShadowColor(ZPoint(0.25f, 0.5f, 0.75f));
  view->SetShadowResolution(512);
  view->SetShadowBlurring(3);
  view->SetShadowIgnoresTransparency(false);
  EXPECT_EQ("'( r = 0.250000 g = 0.500000 b = 0.750000)'", sceneOption("simple shadow = color"));
  EXPECT_EQ("512", sceneOption("simple shadow = resolution"));
  EXPECT_EQ("3", sceneOption("simple shadow = blurring"));
  EXPECT_FALSE(view->GetShadowIgnoresTransparency());
  view->SetShadowIgnoresTransparency(true);
  EXPECT_TRUE(view->GetShadowIgnoresTransparency());

  char space[64] = "";
  float rgb[3] = {0, 0, 0};
  // The shadow colour must also reach the faces of the "shadows" segment. That name is relative,
  // so the scene has to be opened first, and two opens need two closes.
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Open_Segment("shadows");
  ZC_Show_One_Color_By_Value("faces", space, &rgb[0], &rgb[1], &rgb[2]);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_FLOAT_EQ(0.5f, rgb[1]);

  const char* const preferences[] = {"software", "hardware", "software opengl"};
  for (int mode = 0; mode < 3; ++mode) {
    view->SetShadowRenderingMode(mode);
    EXPECT_EQ(preferences[mode], viewDriverOption("shadow preference"));
    EXPECT_EQ(mode, view->GetShadowRenderingMode());
  }
  // 7 lies outside the modes 0 to 2 and is expected to end up as 2.
  view->SetShadowRenderingMode(7);
  EXPECT_EQ(2, view->GetShadowRenderingMode());
}

// The helpers change only the geometry. The view is told about it through SetCuttingPlanesExist,
// which a test calls itself where it matters.
class CuttingPlanes : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    makeView("planes");
  }
  void insertPlane() {
    ZC_Open_Segment_By_Key(view->GetCuttingPlanesKey());
    ZC_Open_Segment("plane");
    // The coefficients 1, 0, 0, 0 describe the plane x = 0.
    ZC_Insert_Cutting_Plane(1, 0, 0, 0);
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  void removePlanes() {
    ZC_Open_Segment_By_Key(view->GetCuttingPlanesKey());
    // The "..." pattern reaches into the segments below, so the plane inside "plane" is flushed as
    // well.
    ZC_Flush_Contents("...", "geometry");
    ZC_Close_Segment();
  }
};

// With planes present the view switches culling off by itself, and afterwards it puts back the
// earlier value. Starting once from false and once from true catches a view that would simply
// switch culling on at the end.
TEST_F(CuttingPlanes, CullingTheHostSwitchedOffStaysOff) {
  view->SetBackplaneCulling(false);
  view->SetCutGeometryVisibility(2);
  insertPlane();
  view->SetCuttingPlanesExist(true);
  removePlanes();
  view->SetCuttingPlanesExist(false);
  EXPECT_FALSE(view->GetBackplaneCulling());

  // Culling the view switched off comes back with the planes gone.
  view->SetBackplaneCulling(true);
  insertPlane();
  view->SetCuttingPlanesExist(true);
  EXPECT_FALSE(view->GetBackplaneCulling());
  removePlanes();
  view->SetCuttingPlanesExist(false);
  EXPECT_TRUE(view->GetBackplaneCulling());
}

TEST_F(CuttingPlanes, CutGeometryVisibilityShowsEdgesAndHidesFaces) {
  view->SetCutGeometryVisibility(2);
  EXPECT_EQ(2, view->GetCutGeometryVisibility());
  EXPECT_TRUE(view->GetCPLineVisibility());
  EXPECT_FALSE(view->GetCPFaceVisibility());
  EXPECT_EQ("off", local(view->GetSceneKey(), ZC_Show_One_Visibility, "cut geometry = faces"));
  EXPECT_EQ("on", local(view->GetSceneKey(), ZC_Show_One_Visibility, "cut geometry = edges"));
  // The other values are checked only for coming back unchanged from the getter.
  for (int v : {0, 1, 3}) {
    view->SetCutGeometryVisibility(v);
    EXPECT_EQ(v, view->GetCutGeometryVisibility());
  }
}

TEST_F(CuttingPlanes, HiddenPlanesAreLockedOff) {
  const long planes = view->GetCuttingPlanesKey();
  // Without planes only the flag changes.
  view->SetCuttingPlanesVisibility(false);
  EXPECT_FALSE(view->GetCuttingPlanesVisibility());
  EXPECT_EQ("", local(planes, ZC_Show_One_Rendering_Option, "attribute lock"));

  insertPlane();
  // The flag is already false here, but the call must still act now that a plane exists. Skipping
  // it because the value is unchanged would leave the segment unlocked.
  view->SetCuttingPlanesVisibility(false);
  EXPECT_EQ("visibility", local(planes, ZC_Show_One_Rendering_Option, "attribute lock"));
  EXPECT_EQ("off", local(planes, ZC_Show_One_Visibility, "faces"));
  view->SetCuttingPlanesVisibility(true);
  EXPECT_TRUE(view->GetCuttingPlanesVisibility());
  EXPECT_EQ("", local(planes, ZC_Show_One_Rendering_Option, "attribute lock"));

  view->SetAllowInteractiveCutGeometry(false);
  EXPECT_FALSE(view->GetAllowInteractiveCutGeometry());
  view->SetAllowInteractiveShadows(false);
  EXPECT_FALSE(view->GetAllowInteractiveShadows());
}

class WindowGradient : public zvtest::ModelTest {};

TEST_F(WindowGradient, TopColourFadesIntoTheBottomColourAboveTheSplit) {
  const int w = 40, h = 100;
  makeView("gradient", w, h);
  const ZPoint red(1, 0, 0), blue(0, 0, 1);
  auto pixel = [&](int x, int y) {
    // Four bytes per pixel, with rows running from the top: pixel (20, 45) starts at byte (45 * 40
    // + 20) * 4 = 7280.
    const unsigned char* p = ZCX_Window_Pixels(&window) + (static_cast<size_t>(y) * w + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  view->SetWindowColorRange(red, blue, 40);
  ZC_Update_One_Display(view->GetDriverPath());
  // pixel() does not check its pointer, so the test has to stop here if the update made no pixels.
  ASSERT_NE(nullptr, ZCX_Window_Pixels(&window));
  // The top row is the top colour; the lower 60 % lie below the split in the bottom colour.
  const std::vector<int> top = pixel(w / 2, 0);
  // The gradient covers 40 rows, so one row shifts a channel by about 255 / 40, or 6. The slack of
  // 15 lets the first row be slightly mixed.
  EXPECT_GE(top[0], 240);
  EXPECT_LE(top[2], 15);
  EXPECT_EQ(255, top[3]);
  for (int y : {45, 70, h - 1}) EXPECT_EQ((std::vector<int>{0, 0, 255, 255}), pixel(w / 2, y)) << y;
  // Halfway up the gradient both colours mix.
  const std::vector<int> middle = pixel(w / 2, 20);
  // Row 20 is half of the 40 gradient rows, where an even mix would give about 127 in each
  // channel; 60 leaves room for other blends.
  EXPECT_GT(middle[0], 60);
  EXPECT_GT(middle[2], 60);

  // One colour takes the callback away again.
  view->SetWindowColor(ZPoint(0, 1, 0));
  ZC_Update_One_Display(view->GetDriverPath());
  EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), pixel(w / 2, 0));
}

}  // namespace
