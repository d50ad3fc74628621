// The view's own input handling: event routing, wheel zoom, the axis triad, the key table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZUndoManager.h"
#include "operators/ZOpCameraManipulate.h"
#include "rendering/ZConstantFrameRate.h"
#include "support/WindowViewTest.h"
#include "zelvar/zc.h"

namespace {

float len(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

class ViewInputTest : public zvtest::WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    insertSquare();  // seen from +z
    view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
  }
  ZCamera camera() {
    ZCamera c;
    view->GetCamera(&c);
    return c;
  }
  int cameraSteps() { return view->GetUndoManager()->Undo(1000, true); }
  // The outer-window point where a world point shows.
  ZPoint windowOf(const ZPoint& world) {
    ZPoint w;
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Compute_Coordinates(".", "world", &world.x, "outer window", &w.x);
    ZC_Close_Segment();
    return w;
  }
  int wheel(int delta, unsigned int flags, int x = 300, int y = 60) {
    ZEventInfo e(view.get());
    e.SetPoint(11, x, y, flags);
    e.SetMouseWheelDelta(delta);
    return view->OnMouseWheel(e);
  }
};

TEST_F(ViewInputTest, WheelZoomTable) {
  const struct {
    int delta;
    unsigned int flags;
    bool invert;
    float factor;  // of the field; 0: unchanged
    bool keepsPlace;
  } cases[] = {
      {120, 0, false, 1.125f, false},  {-120, 0, false, 0.875f, false}, {120, 0, true, 0.875f, false},
      {120, 0x4, false, 2.0f, true},   {-120, 0x4, false, 0.5f, true},  {-120, 0x4, true, 2.0f, true},
      {120, 0x4, true, 0.5f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.delta << " flags " << c.flags << " invert " << c.invert);
    view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
    view->SetInvertMouseWheelZoom(c.invert);
    view->GetUndoManager()->Flush();
    // The point of the square under the cursor before the step.
    ZEventInfo probe(view.get());
    probe.SetPoint(11, 300, 60, 0);
    ZPoint picked = probe.GetMouseWorldPos();
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    float window[3] = {probe.GetMouseWindowPos().x, probe.GetMouseWindowPos().y, 0};
    ZC_Compute_Selection("..", ".", "v", window[0], window[1]);
    ZPoint w;
    ZC_Show_Selection_Position(&w.x, &w.y, &w.z, &picked.x, &picked.y, &picked.z);
    ZC_Close_Segment();
    const ZPoint before = windowOf(picked);

    EXPECT_EQ(999, wheel(c.delta, c.flags));
    const ZCamera after = camera();
    EXPECT_NEAR(4 * c.factor, after.field_width, 1e-4);
    EXPECT_NEAR(4 * c.factor, after.field_height, 1e-4);
    EXPECT_EQ(1, cameraSteps());
    if (c.keepsPlace) {
      EXPECT_TRUE(after.position == ZPoint(0, 0, 10));
      EXPECT_TRUE(after.target == ZPoint(0, 0, 0));
    } else {
      // About the picked point: it stays under the cursor.
      const ZPoint now = windowOf(picked);
      EXPECT_NEAR(before.x, now.x, 1e-3);
      EXPECT_NEAR(before.y, now.y, 1e-3);
      EXPECT_NEAR(2.5f * std::sqrt(2.0f) * after.field_width, len(after.position - after.target), 1e-3);
    }
  }
}

TEST_F(ViewInputTest, WheelStepBelowTheZoomLimitChangesNothing) {
  view->SetZoomLimit(3.0f);
  view->Update();
  ASSERT_FALSE(view->GetCameraChanged());
  const ZCamera before = camera();
  EXPECT_EQ(999, wheel(-120, 0x4));
  EXPECT_FALSE(camera().CameraDifferent(before));
  EXPECT_EQ(nullptr, view->GetUndoManager()->Peek());
  EXPECT_FALSE(view->GetCameraChanged());  // nothing announced, nothing to redraw
  // Zooming out is never limited.
  EXPECT_EQ(999, wheel(120, 0x4));
  EXPECT_NEAR(8, camera().field_width, 1e-5);
}

TEST_F(ViewInputTest, ControlWheelMovesTheTargetAlongTheLineOfSight) {
  view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "orthographic");
  EXPECT_EQ(999, wheel(120, 0x2, 200, 100));
  const ZCamera c = camera();
  EXPECT_NEAR(4.5f, c.field_width, 1e-4);
  EXPECT_NEAR(2.5f * std::sqrt(2 * 4.5f * 4.5f), len(c.position - c.target), 1e-3);
}

TEST_F(ViewInputTest, BadWheelInputLeavesTheCamera) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    ZPoint world;
    ZPoint window;
    int delta;
  } cases[] = {
      {"nan world", ZPoint(nan, 0, 0), ZPoint(0.5f, 0.5f, 0), 120},
      {"infinite world", ZPoint(inf, inf, inf), ZPoint(0.5f, 0.5f, 0), -120},
      {"nan window", ZPoint(nan, nan, nan), ZPoint(nan, nan, 0), 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZCamera before = camera();
    ZEventInfo e(view.get());
    e.SetPoint(11, 300, 60, 0);
    e.SetMouseWheelDelta(c.delta);
    e.GetMouseWorldPos() = c.world;
    e.GetMouseWindowPos() = c.window;
    EXPECT_EQ(999, view->OnMouseWheel(e));
    EXPECT_FALSE(camera().CameraDifferent(before));
    EXPECT_EQ(nullptr, view->GetUndoManager()->Peek());
  }
  // A sensitivity of 0 is refused; the step keeps its size.
  view->SetMouseWheelSensitivity(0);
  EXPECT_EQ(999, wheel(120, 0x4));
  EXPECT_NEAR(8, camera().field_width, 1e-5);
}

TEST_F(ViewInputTest, InjectEventRoutesByType) {
  struct Recorder : ZBaseOperator {
    explicit Recorder(ZBaseView* v) : ZBaseOperator(v) {}
    std::vector<std::string> calls;
    int OnLButtonDown(ZEventInfo&) override { return calls.push_back("ldown"), 0; }
    int OnLButtonUp(ZEventInfo&) override { return calls.push_back("lup"), 0; }
    int OnRButtonDblClk(ZEventInfo&) override { return calls.push_back("rdbl"), 0; }
    int OnMouseMove(ZEventInfo&) override { return calls.push_back("move"), 0; }
    int OnKeyUp(ZEventInfo&) override { return calls.push_back("keyup"), 0; }
  };
  auto* op = new Recorder(view.get());
  view->SetOperator(op);  // the view deletes it
  // Wheel events stop at the view (999); other types reach the operator.
  for (int type : {1, 2, 9, 10, 11, 14, 16, 99}) {
    ZEventInfo e(view.get());
    e.SetPoint(type, 10, 10, 0);
    view->InjectEvent(e);
  }
  EXPECT_EQ((std::vector<std::string>{"ldown", "lup", "rdbl", "move", "keyup"}), op->calls);
  // SetOperator and SetCurrentOperator are one: a replaced operator no longer hears events.
  view->SetCurrentOperator(nullptr);
  ZEventInfo e(view.get());
  e.SetPoint(1, 10, 10, 0);
  view->InjectEvent(e);
  EXPECT_EQ(5u, op->calls.size());
  delete op;
}

TEST_F(ViewInputTest, KeyTable) {
  auto key = [&](int type, unsigned int character, unsigned int flags) {
    ZEventInfo e(view.get());
    e.SetKey(type, character, 1, flags);
    return type == 15 ? view->OnKeyDown(e) : view->OnKeyUp(e);
  };
  int flags = -1;
  EXPECT_EQ(0, key(15, 300, 0x4));  // beyond the table: nothing changes
  EXPECT_FALSE(view->GetKeyState(300, flags));
  EXPECT_EQ(-1, flags);
  EXPECT_FALSE(view->GetKeyState('a', flags));
  EXPECT_EQ(0, flags);

  key(15, 65, 0x4 | 0x800);
  EXPECT_FALSE(view->GetKeyState(65, flags));  // looked up in lower case
  EXPECT_FALSE(view->GetKeyState(97, flags));
  EXPECT_EQ(0x804, flags);
  key(15, 97, 0x2 | 0x100);
  EXPECT_TRUE(view->GetKeyState(65, flags));
  EXPECT_TRUE(view->GetKeyState(97, flags));
  EXPECT_EQ(0x102, flags);
  key(16, 97, 0);
  EXPECT_FALSE(view->GetKeyState(97, flags));

  // A callback answers instead of the table, which key events still fill.
  view->SetKeyStateCallback([](unsigned int k, int& f) { return f = 7, k == 'q'; });
  key(15, 'z', 0);
  EXPECT_FALSE(view->GetKeyState('z', flags));
  EXPECT_TRUE(view->GetKeyState('q', flags));
  EXPECT_EQ(7, flags);
  view->SetKeyStateCallback(nullptr);
  EXPECT_TRUE(view->GetKeyState('z', flags));
}

TEST_F(ViewInputTest, ObjectManipulationEvents) {
  EXPECT_EQ(0, view->SetupHandlesEvent(view.get(), view->GetModelKey(), false));  // no handle operator
  ZBaseOperator handles(view.get());
  view->SetHandleOperator(&handles);
  EXPECT_EQ(999, view->SetupHandlesEvent(view.get(), view->GetModelKey(), false));
  view->SetHandleOperator(nullptr);
  view->GetConstantFrameRateObject()->SetActivityType(0);
  EXPECT_EQ(0, view->ObjectMovedEvent(view.get(), view->GetModelKey(), nullptr));
  EXPECT_EQ(1, view->GetConstantFrameRateObject()->GetActivityType());
}

// An axis-manipulate operator that records what the view forwards.
struct RecordingAxisOperator : ZOpCameraManipulate {
  explicit RecordingAxisOperator(ZBaseView* v) : ZOpCameraManipulate(v, 0, 1, nullptr, nullptr, nullptr, nullptr, false) {}
  std::vector<std::string> calls;
  std::vector<ZPoint> points;
  int OnLButtonDown(ZEventInfo& e) override { return record("down", e); }
  int OnLButtonDownAndMove(ZEventInfo& e) override { return record("move", e); }
  int OnLButtonUp(ZEventInfo& e) override { return record("up", e); }
  int record(const char* what, ZEventInfo& e) {
    calls.push_back(what);
    points.push_back(e.GetMousePixelPos());
    return 0;
  }
};

class AxisTriadInputTest : public ViewInputTest {
 protected:
  void SetUp() override {
    ViewInputTest::SetUp();
    op = new RecordingAxisOperator(view.get());
    view->SetAxisManipulateOperator(op);  // owned by the view
  }
  int mouse(int type, int x, int y, unsigned int flags) {
    ZEventInfo e(view.get());
    e.SetPoint(type, x, y, flags);
    if (type == 1) return view->OnLButtonDown(e);
    if (type == 2) return view->OnLButtonUp(e);
    return view->OnMouseMove(e);
  }
  // A pixel where a pick in the triad finds name and nothing of the others, or (-1, -1). The
  // graphics system keeps the triad's "screen range" without applying it: the triad covers the
  // whole window for drawing and picking alike.
  std::pair<int, int> pixelOf(const char* name) {
    const char* names[] = {"xyplane", "xzplane", "yzplane", "isoplane"};
    ZC_Open_Segment_By_Key(view->GetViewKey());
    ZC_Set_Driver_Options("selection proximity = 0.001");
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(view->GetAxisTriadKey());
    ZC_Set_Selectability("geometry = on");
    ZC_Set_Heuristics("no related selection limit");
    std::pair<int, int> found(-1, -1);
    for (int y = 1; y < kHeight && found.first < 0; y += 5)
      for (int x = 1; x < kWidth && found.first < 0; x += 5) {
        ZEventInfo e(view.get());
        e.SetPoint(2, x, y, 0);
        if (ZC_Compute_Selection(view->GetDriverPath(), ".", "v", e.GetMouseWindowPos().x, e.GetMouseWindowPos().y) <= 0)
          continue;
        std::set<std::string> hit;
        do {
          char path[4096] = "";
          ZC_Show_Selection_Pathname(path);
          for (const char* n : names)
            if (std::strstr(path, n)) hit.insert(n);
        } while (ZC_Find_Related_Selection());
        if (hit.size() == 1 && *hit.begin() == name) found = {x, y};
      }
    ZC_Set_Selectability("everything = off");
    ZC_Set_Heuristics("related selection limit = 5");
    ZC_Close_Segment();
    view->SetDefaultSelectionProximity(view->GetDefaultSelectionProximity());
    return found;
  }
  RecordingAxisOperator* op = nullptr;
};

TEST_F(AxisTriadInputTest, PressesOnTheTriadCorner) {
  EXPECT_EQ(0, mouse(1, 0, kHeight, 0x10));  // no triad: presses pass
  mouse(2, 0, kHeight, 0);
  view->SetAxisMode(1);
  EXPECT_EQ(999, mouse(1, 0, kHeight, 0x10));
  mouse(2, 0, kHeight, 0);
  EXPECT_EQ(0, mouse(1, 126, kHeight, 0x10));
  EXPECT_EQ(0, mouse(1, 50, 10, 0x10));
  mouse(2, 50, 10, 0);
  // Releases that were no triad click go to the operator.
  EXPECT_EQ((std::vector<std::string>{"up", "up"}), op->calls);
}

TEST_F(AxisTriadInputTest, DragOnTheTriadDrivesTheOperatorAcrossTheWindow) {
  view->SetAxisMode(1);
  ASSERT_EQ(999, mouse(1, 10, kHeight - 10, 0x10));
  EXPECT_EQ(999, mouse(10, 25, kHeight - 25, 0x10));
  EXPECT_EQ(999, mouse(10, 50, kHeight - 50, 0x10));
  EXPECT_EQ(0, mouse(2, 50, kHeight - 50, 0));
  EXPECT_EQ((std::vector<std::string>{"down", "move", "move", "up"}), op->calls);
  // x' = x / 125 * width, y' = height - height * (height - y) / 125.
  EXPECT_EQ(80, op->points[0].x);
  EXPECT_EQ(160, op->points[0].y);
  EXPECT_EQ(160, op->points[2].x);
  EXPECT_EQ(120, op->points[2].y);
  // Released: a move with the button held is the operator's business again.
  op->calls.clear();
  EXPECT_EQ(0, mouse(10, 60, 60, 0x10));
  EXPECT_TRUE(op->calls.empty());
}

TEST_F(AxisTriadInputTest, ClicksOnTheTriadPlanesPickViewModes) {
  view->SetCamera(ZPoint(10, -10, 10), ZPoint(0, 0, 0), ZPoint(0, 0, 1), 4, 4, "perspective");
  view->SetAxisMode(3);
  const struct {
    const char* plane;
    ZPoint a, b;
    int mode;
  } cases[] = {
      {"xyplane", ZPoint(1, 0, 0), ZPoint(0, 0, 1), 24}, {"xyplane", ZPoint(0, 0, 1), ZPoint(0, 1, 0), 20},
      {"xyplane", ZPoint(1, 0, 0), ZPoint(0, 1, 0), 22}, {"xzplane", ZPoint(1, 0, 0), ZPoint(0, 0, 1), 22},
      {"yzplane", ZPoint(1, 0, 0), ZPoint(0, 0, 1), 20}, {"isoplane", ZPoint(1, 0, 0), ZPoint(0, 0, 1), 8},
  };
  std::map<std::string, std::pair<int, int>> pixels;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.plane << " " << c.mode);
    view->SetCamera(ZPoint(10, -10, 10), ZPoint(0, 0, 0), ZPoint(0, 0, 1), 4, 4, "perspective");
    view->RotateOnUpdate("axis");
    if (std::strcmp(c.plane, "isoplane") == 0) {
      // The iso wedges are circular wedges, which the graphics system does not pick: a triangle
      // across the corner (added last, so that the planes were found without it) stands in.
      ZC_Open_Segment_By_Key(view->GetAxisTriadKey());
      ZC_Open_Segment("ISOPLANE");
      const float corner[] = {0.4f, 0, 0, 0, 0.4f, 0, 0, 0, 0.4f};
      const int triangle[] = {3, 0, 1, 2};
      ZC_Insert_Shell(3, corner, 4, triangle);
      const float centre[3] = {0.14f, 0.13f, 0.13f};
      float p[3] = {-1, -1, 0};
      ZC_Compute_Coordinates(".", "object", centre, "local pixels", p);
      ZC_Close_Segment();
      ZC_Close_Segment();
      pixels[c.plane] = {static_cast<int>(p[0]), static_cast<int>(p[1])};
    }
    if (!pixels.count(c.plane)) pixels[c.plane] = pixelOf(c.plane);
    const auto pixel = pixels[c.plane];
    ASSERT_GE(pixel.first, 0);
    view->SetViewAxis(c.a, c.b);
    view->SetViewMode(26);  // a free orientation: the click's mode is not toggled
    ASSERT_EQ(999, mouse(1, 5, kHeight - 5, 0x10));  // the press on the corner, the pick where released
    EXPECT_EQ(999, mouse(2, pixel.first, pixel.second, 0));
    EXPECT_EQ(c.mode, view->GetViewMode());
  }
  // The click's own proximity is given back; the operator heard none of the clicks.
  char text[256] = "";
  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZC_Show_One_Driver_Option("selection proximity", text);
  ZC_Close_Segment();
  EXPECT_NEAR(0.1, std::atof(text), 1e-6) << text;
  EXPECT_TRUE(op->calls.empty());
}

}  // namespace
