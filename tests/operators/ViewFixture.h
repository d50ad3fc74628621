#pragma once
// A model and an initialised view on a host window of 640 x 480 pixels on a fresh graphics system,
// with the clock driven by the test. Events are built as a host builds them (pixels, keys, wheel
// deltas) and handed to the view; the peer messages the view emits are recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "core/ZTManager.h"
#include "core/ZUndoManager.h"
#include "support/ModelTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zvtest {

// Counts how often the view's selection is emptied.
class CountingSelection : public ZSelectionSet {
 public:
  using ZSelectionSet::ZSelectionSet;
  void DeSelectAll() override {
    ++cleared;
    ZSelectionSet::DeSelectAll();
  }
  int cleared = 0;
};

class OperatorTest : public ModelTest {
 protected:
  static constexpr int kWidth = 640, kHeight = 480;
  static constexpr unsigned kControl = 0x2, kShift = 0x4, kLeft = 0x10, kMiddle = 0x20, kRight = 0x40;
  enum Button { Left = 0, Middle = 1, Right = 2 };

  void SetUp() override {
    clock() = 1.0;
    clockStep() = 0;
    ZCX_Set_Time_Source(&readClock);
    ModelTest::SetUp();
    makeView("ops", kWidth, kHeight);
    // Camera on +z looking at the origin, y up.
    view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, "perspective");
    view->SetEmitMessageFunction(&recordMessage, &messages);
  }
  void TearDown() override {
    ModelTest::TearDown();
    ZCX_Set_Time_Source(nullptr);
  }
  static double& clock() {
    static double t = 0;
    return t;
  }
  // Added to the clock at every reading: a blocking transition then ends on the test clock.
  static double& clockStep() {
    static double step = 0;
    return step;
  }
  static double readClock() { return clock() += clockStep(); }

  // An event at a window position (the other spaces follow through the view's scene).
  ZEventInfo at(int type, float x, float y, unsigned flags) {
    ZEventInfo e(view.get());
    e.SetWindowPos(type, ZPoint(x, y, 0), flags);
    return e;
  }

  // Host events at a pixel, through the view's listeners.
  void inject(int type, int x, int y, unsigned flags) {
    ZEventInfo e(view.get());
    e.SetPoint(type, x, y, flags);
    view->InjectEvent(e);
  }
  static unsigned buttonFlag(Button b) { return b == Left ? kLeft : b == Middle ? kMiddle : kRight; }
  void press(int x, int y, unsigned flags = 0, Button b = Left) { inject(1 + 3 * b, x, y, flags | buttonFlag(b)); }
  void release(int x, int y, unsigned flags = 0, Button b = Left) { inject(2 + 3 * b, x, y, flags); }
  void dblclk(int x, int y, unsigned flags = 0, Button b = Left) { inject(3 + 3 * b, x, y, flags | buttonFlag(b)); }
  void click(int x, int y, unsigned flags = 0, Button b = Left) {
    press(x, y, flags, b);
    release(x, y, flags, b);
  }
  // flags holds the buttons down (kLeft…).
  void move(int x, int y, unsigned flags = 0) { inject(10, x, y, flags); }
  void wheel(int x, int y, int delta, unsigned flags = 0) {
    ZEventInfo e(view.get());
    e.SetPoint(11, x, y, flags);
    e.SetMouseWheelDelta(delta);
    view->InjectEvent(e);
  }
  void key(unsigned character, unsigned flags = 0, bool down = true) {
    ZEventInfo e(view.get());
    e.SetKey(down ? 15 : 16, character, 1, flags);
    view->InjectEvent(e);
  }
  // A press, one drag step per point and the release at the last point.
  void drag(std::vector<std::pair<int, int>> path, unsigned flags = 0) {
    press(path.front().first, path.front().second, flags);
    for (const auto& p : path) move(p.first, p.second, flags | kLeft);
    release(path.back().first, path.back().second, flags);
  }
  // Moves the clock on in steps of at most 0.01 s and lets the timers run at each.
  void tick(double seconds) {
    for (double end = clock() + seconds; clock() < end - 1e-9;) {
      clock() = std::fmin(end, clock() + 0.01);
      ZTManager::GetCurrentZTManager()->Tick(static_cast<float>(clock()));
    }
  }

  // The window position a host pixel gives (pixel centres: the last pixel is at 1).
  ZPoint windowOf(int x, int y) {
    ZEventInfo e(view.get());
    e.SetPoint(10, x, y, 0);
    return e.GetMouseWindowPos();
  }
  int undoDepth() { return view->GetUndoManager()->Undo(1000, true); }
  // The pixel where a world point shows (y down, as the host counts).
  ZPoint pixelOf(const ZPoint& world) {
    ZPoint p;
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Compute_Coordinates(".", "world", &world.x, "local pixels", &p.x);
    ZC_Close_Segment();
    return p;
  }
  // The messages of one kind ("Z_SET_CAMERA") the view sent since the last clear.
  std::vector<std::string> sent(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& m : messages)
      if (m.compare(0, kind.size() + 1, kind + " ") == 0 || m == kind) out.push_back(m);
    return out;
  }

  ZCamera camera() {
    ZCamera c;
    view->GetCamera(&c);
    return c;
  }
  // Bit for bit, the projection text included.
  static bool sameCamera(const ZCamera& a, const ZCamera& b) {
    const float fa[11] = {a.position.x, a.position.y, a.position.z, a.target.x, a.target.y, a.target.z,
                          a.up_vector.x, a.up_vector.y, a.up_vector.z, a.field_width, a.field_height};
    const float fb[11] = {b.position.x, b.position.y, b.position.z, b.target.x, b.target.y, b.target.z,
                          b.up_vector.x, b.up_vector.y, b.up_vector.z, b.field_width, b.field_height};
    return std::memcmp(fa, fb, sizeof fa) == 0 && std::strcmp(a.projection, b.projection) == 0;
  }
  static float length(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
  static float angleDegrees(const ZPoint& a, const ZPoint& b) {
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (length(a) * length(b));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
  }

  std::vector<std::string> messages;

 private:
  static void recordMessage(const char* text, unsigned int, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(text ? text : "");
  }
};

}  // namespace zvtest
