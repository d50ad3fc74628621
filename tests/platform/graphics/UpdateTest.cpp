// Which drivers an update draws, timed updates and their resumption, update control.
#include "core/database.h"
#include "core/segments.h"
#include "render/drivers.h"
#include "support/GraphicsTest.h"
#include "support/JpegEncode.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "zelvar/zic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class Update : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ZCX_Register_Window(&window, 40, 30);
    char opt[128];
    std::snprintf(opt, sizeof opt, "use window id = (default = %p)", static_cast<void*>(&window));
    ZC_QSet_Driver_Options(driver, opt);
  }
  void TearDown() override {
    ZC_Define_System_Options("debug = (segment cost = 0)");
    ZCX_Set_Text_Font(nullptr);
    ZCX_Register_Window(&window, 0, 0);
    GraphicsTest::TearDown();
  }

  uint64_t draws() {
    zelvar::Segment* s = zelvar::findSegmentAt(driver, "test", true);
    zelvar::render::DriverState* st = s ? zelvar::render::driverState(*s) : nullptr;
    return st ? st->draws : 0;
  }
  std::string info(const char* item) {
    char buf[256] = "";
    ZC_Show_Device_Info(driver, item, buf);
    return buf;
  }
  // n subsegments below the driver, each with a marker.
  void segments(int n) {
    ZC_Open_Segment(driver);
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "part %d", i);
      ZC_Open_Segment(name);
      ZC_Insert_Marker(0, 0, 0);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }

  int window = 0;
  const char* driver = "/driver/opengl/window0";
};

TEST_F(Update, UnchangedDriverIsNotRedrawnAndAChangeRedrawsIt) {
  segments(1);
  ZC_Update_Display();
  EXPECT_EQ(draws(), 1u);
  ZC_Update_Display();
  EXPECT_EQ(draws(), 1u);
  ZC_Open_Segment(driver);
  ZC_Insert_Marker(0.5f, 0.5f, 0);
  ZC_Close_Segment();
  ZC_Update_Display();
  EXPECT_EQ(draws(), 2u);
  ZC_Control_Update(driver, "redraw everything");
  ZC_Update_Display();
  EXPECT_EQ(draws(), 3u);
  // An isolated driver is drawn only when asked for by name.
  ZC_QSet_Driver_Options(driver, "isolated");
  ZC_Update_Display();
  EXPECT_EQ(draws(), 3u);
  ZC_Update_One_Display(driver);
  EXPECT_EQ(draws(), 4u);
}

TEST_F(Update, AnAttributeChangeAloneRedrawsTheDriver) {
  segments(1);
  ZC_Update_Display();
  ASSERT_EQ(draws(), 1u);
  ZC_Open_Segment("/driver/opengl/window0/part 0");
  ZC_Set_Color("markers = red");
  ZC_Close_Segment();
  ZC_Update_Display();
  EXPECT_EQ(draws(), 2u);
  ZC_Open_Segment("/driver/opengl/window0/part 0");
  ZC_UnSet_Color();
  ZC_Close_Segment();
  ZC_Update_Display();
  EXPECT_EQ(draws(), 3u);
}

// What the window shows now.
std::vector<unsigned char> shown(void* window, int width, int height) {
  const unsigned char* px = ZCX_Window_Pixels(window);
  return px ? std::vector<unsigned char>(px, px + static_cast<size_t>(width) * height * 4) : std::vector<unsigned char>();
}

// A red square in "part" under the driver, on white, and a word above it.
void squareScene(const char* driver) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = white, text = black");
  ZC_Set_Text_Font("size = 12 pixels");
  ZC_Insert_Text(0, 0.75f, 0, "Wave");
  ZC_Open_Segment("part");
  ZC_Set_Color("faces = red");
  const float square[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
  ZC_Insert_Polygon(4, square);
  ZC_Close_Segment();
  ZC_Close_Segment();
}

TEST_F(Update, OneDisplayShowsTheKeptFrameAgainUntilSomethingThatDrawsItChanges) {
  squareScene(driver);
  const std::string part = std::string(driver) + "/part";
  const struct {
    const char* what;
    std::function<void()> change;
    int width, height;  // of the window afterwards
  } cases[] = {
      {"geometry",
       [&] {
         ZC_Open_Segment(part.c_str());
         const float corner[] = {-1, -1, 0, -0.6f, -1, 0, -1, -0.6f, 0};
         ZC_Insert_Polygon(3, corner);
         ZC_Close_Segment();
       },
       40, 30},
      {"attribute",
       [&] {
         ZC_Open_Segment(part.c_str());
         ZC_Set_Color("faces = blue");
         ZC_Close_Segment();
       },
       40, 30},
      {"camera",
       [&] {
         ZC_Open_Segment(driver);
         ZC_Set_Camera_By_Volume("stretched", -2, 2, -2, 2);
         ZC_Close_Segment();
       },
       40, 30},
      {"driver options", [&] { ZC_QSet_Driver_Options(driver, "subscreen = (-1, 0, -1, 0)"); }, 40, 30},
      {"text font", [&] { ZCX_Set_Text_Font("off"); }, 40, 30},
      {"window size", [&] { ZCX_Register_Window(&window, 50, 20); }, 50, 20},
      {"window colour",
       [&] {
         ZC_Open_Segment(driver);
         ZC_Set_Color("windows = green");
         ZC_Close_Segment();
       },
       50, 20},
  };
  ZC_Update_One_Display(driver);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t drawn = draws();
    const std::vector<unsigned char> before = shown(&window, c.width, c.height);
    // Unchanged: the kept frame is shown again, no second frame.
    ZC_Update_One_Display(driver);
    EXPECT_EQ(draws(), drawn);
    EXPECT_EQ(shown(&window, c.width, c.height), before);
    c.change();
    ZC_Update_One_Display(driver);
    EXPECT_EQ(draws(), drawn + 1);
    EXPECT_NE(shown(&window, c.width, c.height), before);
  }
}

// A "draw segment" routine of the host: it draws its segment only while the host wants it and the
// segment's user option "shown" is not "no".
bool g_hostShows = true;
void drawWhenShown(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  const ZC_KEY key = ZIC_Show_Segment_Key(info);
  char value[64] = "";
  ZC_PShow_One_Net_User_Option(1, &key, "shown", value);
  if (g_hostShows && std::strcmp(value, "no") != 0) ZIC_Draw_Segment(r, info);
}

TEST_F(Update, AFrameDrawnWithHostRoutinesOrOverTheLastOneIsDrawnOnEveryUpdate) {
  squareScene(driver);
  const std::string part = std::string(driver) + "/part";
  g_hostShows = true;
  // Attached before it is defined: drawn as usual until the host defines it.
  ZC_Open_Segment(part.c_str());
  ZC_Set_Callback("draw segment = when shown");
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  const std::vector<unsigned char> square = shown(&window, 40, 30);
  ZC_Define_Callback_Name("when shown", reinterpret_cast<ZC_Void_Routine>(&drawWhenShown));
  ZC_Update_One_Display(driver);
  EXPECT_EQ(shown(&window, 40, 30), square);
  // Host state alone changes the picture, with nothing in the tree changed.
  g_hostShows = false;
  ZC_Update_One_Display(driver);
  const std::vector<unsigned char> empty = shown(&window, 40, 30);
  EXPECT_NE(empty, square);
  g_hostShows = true;
  ZC_Update_One_Display(driver);
  EXPECT_EQ(shown(&window, 40, 30), square);
  // A user option read by the routine.
  ZC_Open_Segment(part.c_str());
  ZC_Set_User_Options("shown = no");
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  EXPECT_EQ(shown(&window, 40, 30), empty);
  ZC_Open_Segment(part.c_str());
  ZC_UnSet_User_Options();
  ZC_UnSet_One_Callback("draw segment");
  ZC_Close_Segment();
  // "window pattern = clear" draws over the frame before: every update draws.
  ZC_Open_Segment(driver);
  ZC_Set_Window_Pattern("clear");
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  const uint64_t drawn = draws();
  ZC_Update_One_Display(driver);
  EXPECT_EQ(draws(), drawn + 1);
  g_hostShows = true;
}

double frozenClock() { return 0; }

TEST_F(Update, TimedUpdateRunsOutOfVirtualTimeAndTheNextOneCompletes) {
  segments(4);  // the driver and four below it: five segments
  ZC_Define_System_Options("debug = (segment cost = 1)");
  // Only the virtual cost counts, however slowly the machine draws.
  ZCX_Set_Time_Source(&frozenClock);
  struct RealClock {
    ~RealClock() { ZCX_Set_Time_Source(nullptr); }
  } restore;
  EXPECT_FALSE(ZC_Update_Display_Timed(2.5));
  EXPECT_EQ(info("segments"), "3");
  EXPECT_TRUE(ZC_Update_Display_Timed(100));
  EXPECT_EQ(info("segments"), "5");
  // Nothing changed and the last draw finished: nothing to do, finished at once.
  EXPECT_TRUE(ZC_Update_Display_Timed(0.5));
  EXPECT_FALSE(ZC_Update_One_Display_Timed(driver, 0.5));
  ZC_Update_Display();
  EXPECT_EQ(info("segments"), "5");
}

int g_checks = 0;
void interruptingChecker(const zic_rendition_s*) {
  ++g_checks;
  ZCX_Interrupt_Update();
}

TEST_F(Update, EventCheckerCanInterruptAndTheNextUpdateCompletes) {
  segments(149);  // 150 with the driver: the checker runs after the 100th
  ZC_Define_Callback_Name("checker", reinterpret_cast<ZC_Void_Routine>(&interruptingChecker));
  ZC_Define_System_Options("event checker = checker");
  g_checks = 0;
  EXPECT_FALSE(ZC_Update_Display_Timed(1000));
  EXPECT_EQ(g_checks, 1);
  EXPECT_EQ(info("segments"), "100");
  ZC_Define_System_Options("no event checker");
  EXPECT_TRUE(ZC_Update_Display_Timed(1000));
  EXPECT_EQ(info("segments"), "150");
  // A pointer that is no registered function is never called.
  char opt[64];
  std::snprintf(opt, sizeof opt, "event checker = %p", reinterpret_cast<void*>(&g_checks));
  ZC_Define_System_Options(opt);
  ZC_Control_Update(driver, "redraw everything");
  EXPECT_TRUE(ZC_Update_Display_Timed(1000));
  ZC_Define_System_Options("no event checker");
}

TEST_F(Update, WindowDriverDrawsIntoTheRegisteredWindowAndReportsItsDevice) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = green");
  ZC_Close_Segment();
  ZC_Update_Display();
  const unsigned char* px = ZCX_Window_Pixels(&window);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[(15 * 40 + 20) * 4 + 1], 255);
  EXPECT_EQ(px[(15 * 40 + 20) * 4 + 0], 0);
  EXPECT_EQ(info("pixels"), "40,30");
  EXPECT_EQ(info("phong lighting"), "yes");
  EXPECT_EQ(info("alive"), "yes");
  EXPECT_EQ(info("driver type"), "opengl");
  char buf[64] = "";
  ZC_Create_Segment("/driver/msw/other");
  ZC_Show_Device_Info("/driver/msw/other", "phong lighting", buf);
  EXPECT_STREQ(buf, "no");
  ZC_Show_Device_Info("/driver/msw/other", "pixels", buf);
  EXPECT_STREQ(buf, "640,480");
  // A path below the driver answers for the driver.
  ZC_Open_Segment("/driver/opengl/window0/scene");
  ZC_Close_Segment();
  ZC_Show_Device_Info("/driver/opengl/window0/scene", "pixels", buf);
  EXPECT_STREQ(buf, "40,30");
}

// The file holds the format its name ends in, whatever the case of the ending; other names get PNG.
TEST_F(Update, DriverPictureIsWrittenInTheFormatItsExtensionNames) {
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = green");
  ZC_Close_Segment();
  ZC_Update_Display();
  zvtest::TempDir dir;
  const struct {
    const char* name;
    std::string magic;
  } cases[] = {
      {"a.png", "\x89PNG"}, {"a.ppm", "P6\n40 30"}, {"a.jpg", "\xFF\xD8\xFF"},
      {"a.JPEG", "\xFF\xD8\xFF"}, {"a", "\x89PNG"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ZCX_Write_Driver_Picture(driver, dir.file(c.name).c_str())) << c.name;
    EXPECT_EQ(zvtest::slurp(dir.file(c.name)).substr(0, c.magic.size()), c.magic) << c.name;
  }
  // The JPEG decodes to the window's size and colour.
  const std::string jpeg = zvtest::slurp(dir.file("a.jpg"));
  const std::vector<unsigned char> rgb = zvtest::DecodeJpeg(std::vector<unsigned char>(jpeg.begin(), jpeg.end()));
  ASSERT_EQ(rgb.size(), 40u * 30u * 3u);
  EXPECT_LT(rgb[(15 * 40 + 20) * 3 + 0], 8);
  EXPECT_GT(rgb[(15 * 40 + 20) * 3 + 1], 247);
  EXPECT_LT(rgb[(15 * 40 + 20) * 3 + 2], 8);
}

TEST_F(Update, BadArgumentsAreReportedAndChangeNothing) {
  zvtest::RecordingErrorHandler errors;
  ZC_Update_One_Display("/not a driver");
  ZC_Update_One_Display(nullptr);
  ZC_Open_Segment("/plain");
  ZC_Close_Segment();
  ZC_Update_One_Display("/plain");
  EXPECT_FALSE(ZC_Update_One_Display_Timed(driver, std::nan("")));
  ZC_Control_Update(driver, "redraw everything, (");
  ZC_QSet_Driver_Options(driver, "use window id = (default");
  char buf[64] = "x";
  ZC_Show_Device_Info(driver, "no such item", buf);
  EXPECT_STREQ(buf, "");
  EXPECT_GE(errors.errors().size(), 5u);
  // The good binding set in SetUp is still there.
  ZC_Update_Display();
  EXPECT_EQ(info("pixels"), "40,30");
}

TEST_F(Update, ImageDriverWithAnUnknownImageKeyDrawsNothingAndSurvives) {
  ZC_QSet_Driver_Options("/driver/image/broken", "use window id = (image key = 0x12345)");
  ZC_Update_One_Display("/driver/image/broken");
  char buf[64] = "";
  ZC_Show_Device_Info("/driver/image/broken", "pixels", buf);
  EXPECT_STREQ(buf, "0,0");
}

// Other drivers may show an image driver's image: its picture is a change of the scene when its
// pixels change, and only then, in each pixel format.
TEST_F(Update, AnImageDriverChangesTheSceneOnlyWhenItsPixelsChange) {
  segments(1);
  for (const char* format : {"rgba", "rgb", "grayscale"}) {
    const std::vector<unsigned char> zeros(8 * 6 * 4, 0);
    ZC_Open_Segment("/driver/null/images");
    const long image = ZC_Insert_Image(0, 0, 0, format, 8, 6, zeros.data());
    ZC_Close_Segment();
    char opt[160];
    std::snprintf(opt, sizeof opt, "isolated, use window id = (image key = %p)", reinterpret_cast<void*>(image));
    const std::string picture = std::string("/driver/image/") + format;
    ZC_QSet_Driver_Options(picture.c_str(), opt);
    ZC_Update_Display();
    const uint64_t before = draws();
    ZC_Update_One_Display(picture.c_str());  // white paper over black
    ZC_Update_Display();
    EXPECT_EQ(draws(), before + 1) << format;
    ZC_Update_One_Display(picture.c_str());  // the same pixels again
    ZC_Update_Display();
    EXPECT_EQ(draws(), before + 1) << format;
  }
}

TEST(DriverTypes, MapToWhatTheyDraw) {
  using zelvar::render::DriverKind;
  using zelvar::render::kindOfType;
  const struct {
    const char* type;
    DriverKind kind;
  } cases[] = {{"opengl", DriverKind::Window}, {"opengl2", DriverKind::Window}, {"dx9", DriverKind::Window},
               {"msw", DriverKind::Window},    {"x11", DriverKind::Window},     {"whatever", DriverKind::Window},
               {"image", DriverKind::Image},   {"null", DriverKind::Null},      {"postscript", DriverKind::Hardcopy},
               {"pdf", DriverKind::Hardcopy}};
  for (const auto& c : cases) EXPECT_EQ(kindOfType(c.type), c.kind) << c.type;
}

}  // namespace
