// Windows on an X server: each update shows the driver's picture in the X window, with and without
// shared memory, at every size the host registers, again on exposure, and a window that went away
// behind the system's back is reported, not fatal.
#ifdef ZV_TEST_X11
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/XvfbServer.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct ServerCase {
  const char* name;
  std::vector<std::string> arguments;
  bool shared;  // the server offers MIT-SHM
};

class X11Window : public zvtest::GraphicsTest, public ::testing::WithParamInterface<ServerCase> {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    if (!zvtest::XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
    server = std::make_unique<zvtest::XvfbServer>(GetParam().arguments);
    ASSERT_TRUE(server->running()) << "Xvfb did not start";
    display = XOpenDisplay(server->display().c_str());
    ASSERT_NE(display, nullptr);
    int opcode, event, error;
    ASSERT_EQ(XQueryExtension(display, "MIT-SHM", &opcode, &event, &error) != 0, GetParam().shared);
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 48, 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent ev;
    do XWindowEvent(display, window, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
    handle = reinterpret_cast<void*>(static_cast<uintptr_t>(window));
    ZCX_Register_Window(handle, 64, 48);
    char option[128];
    std::snprintf(option, sizeof option, "use window id = (default = 0x%lx)", static_cast<unsigned long>(window));
    ZC_QSet_Driver_Options(driver, option);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = (r=0.2 g=0.4 b=0.6), faces = (r=1 g=0.5 b=0)");
    ZC_Set_Visibility("edges = off");
    ZC_Set_Rendering_Options("no lighting");
    const float square[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    ZC_Insert_Polygon(4, square);
    ZC_Close_Segment();
  }
  void TearDown() override {
    if (handle) ZCX_Register_Window(handle, 0, 0);
    if (display) XCloseDisplay(display);
    GraphicsTest::TearDown();
  }

  // The window's pixels as RGBA, alpha 255, read back from the server.
  std::vector<uint8_t> shown(int width, int height) {
    std::vector<uint8_t> out;
    XImage* img = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
    if (!img) return out;
    auto channel = [](unsigned long pixel, unsigned long mask) {
      int shift = 0;
      while (mask && !(mask & 1)) mask >>= 1, ++shift;
      return static_cast<uint8_t>((pixel >> shift & mask) * 255 / mask);
    };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        out.insert(out.end(), {channel(p, img->red_mask), channel(p, img->green_mask), channel(p, img->blue_mask), 255});
      }
    XDestroyImage(img);
    return out;
  }
  // The registered window's pixels with alpha made opaque, as the X window shows them.
  std::vector<uint8_t> drawn(int width, int height) {
    const unsigned char* p = ZCX_Window_Pixels(handle);
    if (!p) return {};
    std::vector<uint8_t> out(p, p + static_cast<size_t>(width) * height * 4);
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
  }

  const char* driver = "/driver/x11/window0";
  std::unique_ptr<zvtest::XvfbServer> server;
  Display* display = nullptr;
  Window window = 0;
  void* handle = nullptr;
};

TEST_P(X11Window, EachUpdateShowsThePictureAtTheRegisteredSize) {
  ASSERT_EQ(ZCX_Set_Window_Display(handle, display), 1);
  ZC_Update_Display();
  const std::vector<uint8_t> first = shown(64, 48);
  ASSERT_EQ(first, drawn(64, 48));
  // The square in the middle, the window colour at the corner.
  EXPECT_EQ(first[(24 * 64 + 32) * 4 + 0], 255);
  EXPECT_EQ(first[0 * 4 + 2], 153);

  // The host follows a ConfigureNotify: the window's new size, and an update.
  XResizeWindow(display, window, 80, 40);
  XSync(display, False);
  ZCX_Register_Window(handle, 80, 40);
  ZC_Update_Display();
  const std::vector<uint8_t> resized = shown(80, 40);
  EXPECT_EQ(resized, drawn(80, 40));
  EXPECT_EQ(resized[(20 * 80 + 40) * 4 + 0], 255);

  // An exposed window gets the last picture again without a redraw.
  GC gc = XCreateGC(display, window, 0, nullptr);
  XFillRectangle(display, window, gc, 0, 0, 80, 40);
  XFreeGC(display, gc);
  XSync(display, False);
  ASSERT_NE(shown(80, 40), resized);
  EXPECT_EQ(ZCX_Present_Window(handle), 1);
  EXPECT_EQ(shown(80, 40), resized);

  // A null display stops the showing; the registered pixels are drawn as before.
  ASSERT_EQ(ZCX_Set_Window_Display(handle, nullptr), 1);
  EXPECT_EQ(ZCX_Present_Window(handle), 0);
  ZC_Open_Segment(driver);
  ZC_Set_Color("windows = black");
  ZC_Close_Segment();
  ZC_Update_Display();
  EXPECT_NE(drawn(80, 40), resized);
  EXPECT_EQ(shown(80, 40), resized);
}

TEST_P(X11Window, HandlesThatNameNoXWindowAreRefused) {
  zvtest::RecordingErrorHandler errors;
  EXPECT_EQ(ZCX_Set_Window_Display(reinterpret_cast<void*>(uintptr_t{0x5eed}), display), 0);  // not registered
  static unsigned char offscreen;
  ZCX_Register_Window(&offscreen, 8, 8);
  // Registered, but no window of that server: the process goes on, offscreen as before.
  const void* bogus = reinterpret_cast<void*>(static_cast<uintptr_t>(window) + 0x100000);
  ZCX_Register_Window(const_cast<void*>(bogus), 8, 8);
  EXPECT_EQ(ZCX_Set_Window_Display(const_cast<void*>(bogus), display), 0);
  EXPECT_EQ(ZCX_Present_Window(const_cast<void*>(bogus)), 0);
  ZCX_Register_Window(const_cast<void*>(bogus), 0, 0);
  ZCX_Register_Window(&offscreen, 0, 0);
  EXPECT_EQ(errors.errors().size(), 2u);
}

TEST_P(X11Window, AWindowDestroyedBehindTheSystemsBackIsReportedOnce) {
  ASSERT_EQ(ZCX_Set_Window_Display(handle, display), 1);
  ZC_Update_Display();
  XDestroyWindow(display, window);
  XSync(display, False);
  zvtest::RecordingErrorHandler errors;
  for (const char* colour : {"windows = black", "windows = white"}) {
    ZC_Open_Segment(driver);
    ZC_Set_Color(colour);
    ZC_Close_Segment();
    ZC_Update_Display();
  }
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_NE(errors.errors()[0].messages.at(0).find("gone"), std::string::npos);
  // Still drawn offscreen.
  const unsigned char* p = ZCX_Window_Pixels(handle);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 255);
}

INSTANTIATE_TEST_SUITE_P(Servers, X11Window,
                         ::testing::Values(ServerCase{"SharedMemory", {}, true},
                                           ServerCase{"PutImage", {"-extension", "MIT-SHM"}, false}),
                         [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

}  // namespace
#endif
