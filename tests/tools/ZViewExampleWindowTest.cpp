// zview_example --window as a user drives it: under an Xvfb of the test's own, through real X input
// (XTest), with the window's pixels read back from the server.
#include "support/TempDir.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A window that went away between two of our requests is no reason to end the test program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool operator==(const Picture& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
  bool operator!=(const Picture& o) const { return !(*this == o); }
  bool empty() const { return rgb.empty(); }
};

// A binary PPM as the example writes it ("P6", size, 255).
Picture readPpm(const std::string& path) {
  Picture p;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return p;
  int maxval = 0;
  if (std::fscanf(f, "P6 %d %d %d", &p.width, &p.height, &maxval) == 3 && maxval == 255 && std::fgetc(f) != EOF &&
      p.width > 0 && p.height > 0) {
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    if (std::fread(p.rgb.data(), 1, p.rgb.size(), f) != p.rgb.size()) p.rgb.clear();
  }
  std::fclose(f);
  return p;
}

class ExampleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zvtest::XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
    server = std::make_unique<zvtest::XvfbServer>();
    ASSERT_TRUE(server->running()) << "Xvfb did not start";
    display = XOpenDisplay(server->display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(&ignoreXError);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (display) XCloseDisplay(display);
  }

  // Starts the example on our server with these arguments; its output goes to files in the temporary folder.
  void start(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {ZV_EXAMPLE};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"DISPLAY=" + server->display(), "TMPDIR=" + dir.path()};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, dir.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(posix_spawn(&child, argv[0], &files, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
  }
  // The example's exit status once it ends, -1 when it did not within the time.
  int finish(int seconds = 120) {
    for (auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  bool alive() { return child > 0 && waitpid(child, nullptr, WNOHANG) == 0; }
  std::string errors() { return zvtest::slurp(dir.file("err.txt")); }

  // The top-level window whose title holds the text (the example's process being alive meanwhile).
  Window findWindow(const std::string& title) {
    for (auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end && alive();) {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      Window found = 0;
      if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
          char* name = nullptr;
          if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name).find(title) != std::string::npos) found = children[i];
            XFree(name);
          }
        }
        if (children) XFree(children);
      }
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }

  Picture shown() {
    Picture p;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return p;
    XImage* img = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
    if (!img) return p;
    auto channel = [](unsigned long pixel, unsigned long mask) {
      int shift = 0;
      while (mask && !(mask & 1)) mask >>= 1, ++shift;
      return static_cast<uint8_t>((pixel >> shift & mask) * 255 / mask);
    };
    p.width = a.width, p.height = a.height;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const unsigned long v = XGetPixel(img, x, y);
        p.rgb.insert(p.rgb.end(), {channel(v, img->red_mask), channel(v, img->green_mask), channel(v, img->blue_mask)});
      }
    XDestroyImage(img);
    return p;
  }
  // The window's picture once it satisfies the test and then stays the same for a while (the example
  // has drawn what the input asked for); empty when that does not happen in time.
  Picture settled(const std::function<bool(const Picture&)>& wanted) {
    Picture last;
    int same = 0;
    for (auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end && alive();) {
      Picture now = shown();
      if (!now.empty() && wanted(now)) {
        same = now == last ? same + 1 : 0;
        if (same >= 4) return now;
      } else {
        same = 0;
      }
      last = std::move(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }
  Picture changedFrom(const Picture& before) {
    return settled([&](const Picture& p) { return p != before; });
  }
  Picture equalTo(const Picture& target) {
    return settled([&](const Picture& p) { return p == target; });
  }

  // Real input through the server, at window positions.
  void moveTo(int x, int y) {
    int rx, ry;
    Window child_;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child_);
    XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
    XSync(display, False);
  }
  // One new picture per drag, so that no picture in between can be taken for the result: the camera
  // operators start at the first move after the press (which draws the same picture again) and move
  // the camera from there.
  void drag(unsigned button, int x0, int y0, int x1, int y1) {
    moveTo(x0, y0);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    moveTo(x0 + 1, y0);
    moveTo(x1, y1);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
  }
  void click(unsigned button) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
  }
  void key(KeySym sym, bool shift = false) {
    const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
    XSync(display, False);
  }

  zvtest::TempDir dir;
  std::unique_ptr<zvtest::XvfbServer> server;
  Display* display = nullptr;
  Window window = 0;
  pid_t child = -1;
};

const std::string kScene = std::string(ZV_SOURCE_DIR) + "/fuzz/seeds/fuzz_model_file_read/scene.zsf";

// Every step of the camera shows in the window; undo and redo bring back the very pictures, and the
// picture written offscreen after the window closes is the window's last one.
TEST_F(ExampleWindow, DragsWheelAndKeysMoveTheCameraAndTheWindowShowsWhatOffscreenDrawingDoes) {
  start({"--window", "-q", "-s", "320x240", "-o", dir.file("after.ppm")});
  window = findWindow("two cubes");
  ASSERT_NE(window, 0u) << errors();
  const Picture first = settled([](const Picture& p) {
    for (size_t i = 3; i < p.rgb.size(); ++i)
      if (p.rgb[i] != p.rgb[i % 3]) return true;  // not one colour: the model is drawn
    return false;
  });
  ASSERT_FALSE(first.empty()) << errors();
  EXPECT_EQ(first.width, 320);
  EXPECT_EQ(first.height, 240);
  moveTo(160, 120);
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);

  drag(Button1, 160, 120, 220, 150);
  const Picture orbited = changedFrom(first);
  ASSERT_FALSE(orbited.empty()) << "a left drag did not turn the camera";
  key(XK_z);
  EXPECT_FALSE(equalTo(first).empty()) << "z did not undo the turn";
  key(XK_Z, true);
  EXPECT_FALSE(equalTo(orbited).empty()) << "Z did not redo the turn";

  drag(Button2, 160, 120, 190, 100);
  const Picture panned = changedFrom(orbited);
  ASSERT_FALSE(panned.empty()) << "a middle drag did not pan";
  click(Button4);
  const Picture zoomed = changedFrom(panned);
  ASSERT_FALSE(zoomed.empty()) << "the wheel did not zoom";
  key(XK_f);
  const Picture fitted = changedFrom(zoomed);
  ASSERT_FALSE(fitted.empty()) << "f did not fit";
  key(XK_z);
  EXPECT_FALSE(equalTo(zoomed).empty()) << "z did not undo the fit";

  const Picture last = shown();
  key(XK_q);
  ASSERT_EQ(finish(), 0) << errors();
  const Picture offscreen = readPpm(dir.file("after.ppm"));
  ASSERT_FALSE(offscreen.empty());
  EXPECT_TRUE(offscreen == last) << "the window showed other pixels than the offscreen picture of its camera";
}

// The window follows its size, and closing it like a window manager does ends the example, which then
// writes nothing it was not asked for.
TEST_F(ExampleWindow, FollowsResizesAndQuitsWhenClosedWithoutWritingFiles) {
  start({"--window", "-q", "-s", "200x150", kScene});
  window = findWindow("scene.zsf");
  ASSERT_NE(window, 0u) << errors();
  const Picture small = settled([](const Picture& p) { return p.width == 200; });
  ASSERT_FALSE(small.empty()) << errors();

  XResizeWindow(display, window, 300, 260);
  XSync(display, False);
  const Picture large = settled([](const Picture& p) { return p.width == 300 && p.height == 260; });
  ASSERT_FALSE(large.empty()) << "no picture of the new size";
  // Drawn at the new size: the corner the window gained has the example's window colour (0.85, 0.9, 1).
  const uint8_t* corner = &large.rgb[(static_cast<size_t>(255) * 300 + 295) * 3];
  EXPECT_NEAR(corner[0], 217, 2);
  EXPECT_NEAR(corner[1], 230, 2);
  EXPECT_EQ(corner[2], 255);

  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &close);
  XSync(display, False);
  EXPECT_EQ(finish(), 0) << errors();
  // Its $TMPDIR holds only the output and errors this test gave it.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"err.txt", "out.txt"}));
}

}  // namespace
