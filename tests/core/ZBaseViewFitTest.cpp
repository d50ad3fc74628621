// Fitting, the initial camera, projection and handedness, recording and the orbit animation, the
// selection options, and what each camera change tells the peer and the listeners.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZEventListener.h"
#include "core/ZUndoManager.h"
#include "io/ZIOHandler.h"
#include "io/ZIOManager.h"
#include "support/DecimalCommaLocale.h"
#include "support/FileBytes.h"
#include "support/RecordingErrorHandler.h"
#include "support/SharedChain.h"
#include "support/TempDir.h"
#include "support/WindowPixels.h"
#include "support/WindowViewTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

float len(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

bool finite(const ZCamera& c) {
  const float v[] = {c.position.x, c.position.y, c.position.z, c.target.x,   c.target.y,   c.target.z,
                     c.up_vector.x, c.up_vector.y, c.up_vector.z, c.field_width, c.field_height};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return true;
}

struct CameraListener : ZUpdateListener {
  int changed = 0, finished = 0;
  int CameraChangedEvent(ZBaseView*) override { return ++changed, 0; }
  int SmoothTransitionFinishedEvent(ZBaseView*) override { return ++finished, 0; }
};

class ViewFitTest : public zvtest::WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
    view->GetEventManager()->RegisterHandler(&listener, ZUpdateListenerType, 1);
    view->SetSignalNotify(2, [](int, void*, void* n) { return ++*static_cast<int*>(n), true; }, &signals);
    sent().clear();
    view->SetEmitMessageFunction([](const char* text, unsigned int, void*) { sent().push_back(text); }, nullptr);
  }
  void TearDown() override {
    view->GetEventManager()->UnRegisterHandler(&listener);
    WindowViewTest::TearDown();
  }
  static std::vector<std::string>& sent() {
    static std::vector<std::string> messages;
    return messages;
  }
  ZCamera camera() {
    ZCamera c;
    view->GetCamera(&c);
    return c;
  }
  int cameraSteps() { return view->GetUndoManager()->Undo(1000, true); }
  // A box in the model segment (or its child at path).
  long box(const ZPoint& min, const ZPoint& max, const char* path = nullptr) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    if (path) ZC_Open_Segment(path);
    const float points[] = {min.x, min.y, min.z, max.x, min.y, min.z, max.x, max.y, min.z, min.x, max.y, min.z,
                            min.x, min.y, max.z, max.x, min.y, max.z, max.x, max.y, max.z, min.x, max.y, max.z};
    const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 2, 3, 7, 6, 4, 1, 2, 6, 5, 4, 0, 4, 7, 3};
    const long key = ZC_Insert_Shell(8, points, 30, faces);
    long segment = key;
    if (path) {
      ZC_Show_Owner_By_Key(key, &segment);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    return path ? segment : key;
  }

  CameraListener listener;
  int signals = 0;
};

TEST_F(ViewFitTest, ZoomToExtentsIsOneAnnouncedUndoableStep) {
  box(ZPoint(-0.5f, -0.5f, -0.5f), ZPoint(0.5f, 0.5f, 0.5f));
  // Numbers go to the peer with a point whatever the host's locale says.
  bool comma = false;
  {
    zvtest::DecimalCommaLocale locale;
    comma = locale.active();
    view->ZoomToExtents();
  }

  const ZCamera c = camera();
  EXPECT_TRUE(c.target == ZPoint(0, 0, 0));
  EXPECT_NEAR(2.5f * std::sqrt(3.0f), len(c.position - c.target), 1e-4);
  EXPECT_NEAR(0, c.position.x, 1e-5);  // still looking along -z
  EXPECT_NEAR(std::sqrt(3.0f), c.field_width, 1e-5);
  EXPECT_NEAR(std::sqrt(3.0f), c.field_height, 1e-5);
  EXPECT_EQ(1, cameraSteps());
  ASSERT_EQ(1u, sent().size());
  EXPECT_EQ(0u, sent()[0].find("Z_SET_CAMERA 0.000000 0.000000 4.330127 0.000000 0.000000 0.000000 "));
  EXPECT_EQ(std::string::npos, sent()[0].find(','));
  EXPECT_EQ(1, listener.changed);
  EXPECT_EQ(1, signals);

  // These change the camera without telling anyone.
  sent().clear();
  view->SetCamera(ZPoint(0, 0, 7), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 3, 3, "perspective");
  view->FitWorld();
  view->Animate(2, 1, 30);
  view->GetUndoManager()->Undo(1, false, false);
  view->GetUndoManager()->Redo(1, false, false);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(1, listener.changed);
  EXPECT_EQ(1, signals);
  if (!comma) GTEST_SKIP() << "no decimal-comma locale: checked in the C locale only";
}

double testClock = 0;
double nextTick() { return testClock += 0.05; }

TEST_F(ViewFitTest, EasedCameraChangesEndOnTheirCamera) {
  ZCX_Set_Time_Source(&nextTick);
  box(ZPoint(-1, -1, -1), ZPoint(1, 1, 1));
  view->SetSmoothTransition(true);
  view->ZoomToExtents();
  EXPECT_NEAR(std::sqrt(12.0f), camera().field_width, 1e-4);
  ASSERT_EQ(1u, sent().size());
  EXPECT_EQ('1', sent()[0].back());  // told as a smooth change
  EXPECT_EQ(1, listener.finished);
  EXPECT_GT(listener.changed, 2);  // every frame, then the change itself

  // The view mode eases from the camera before the fit.
  view->SetViewMode(3, false, true);
  const ZCamera c = camera();
  EXPECT_TRUE(c.up_vector == ZPoint(0, 0, 1));
  EXPECT_NEAR(2.5f * std::sqrt(12.0f), c.position.y, 1e-3);  // a left-handed world
  EXPECT_EQ(2, listener.finished);

  view->SetInitialCamera(ZPoint(0, 0, 9), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 5, 5, "perspective");
  view->ZoomToInitialCamera();
  EXPECT_TRUE(camera().position == ZPoint(0, 0, 9));
  EXPECT_EQ(3, listener.finished);
  EXPECT_EQ(3, cameraSteps());
  ZCX_Set_Time_Source(nullptr);
}

TEST_F(ViewFitTest, HandednessOtherThanLeftOrRightIsOnlyReported) {
  zvtest::RecordingErrorHandler errors;
  view->SetHandedness(5, true);
  EXPECT_EQ(1u, errors.size());
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(0, view->GetHandedness());
  view->SetAxisMode(1);
  view->SetHandedness(1, true);
  EXPECT_EQ(1, view->GetHandedness());
  ASSERT_EQ(1u, sent().size());
  EXPECT_EQ("Z_SET_HANDEDNESS right", sent()[0]);
  char text[64] = "";
  ZC_KEY axis = view->GetAxisTriadKey();
  ZC_PShow_Net_Handedness(1, &axis, text);
  EXPECT_STREQ("right", text);
  view->SetHandedness(0, false);
  EXPECT_EQ(0, view->GetHandedness());
  EXPECT_EQ(1u, sent().size());
}

TEST_F(ViewFitTest, ProjectionModes) {
  EXPECT_EQ(1, view->GetProjMode());
  view->SetProjMode(1);  // unchanged: nothing announced
  EXPECT_EQ(0, signals);
  const struct {
    int mode;
    const char* text;
  } cases[] = {{2, "orthographic"}, {3, "stretched"}, {1, "perspective"}};
  for (const auto& c : cases) {
    view->SetProjMode(c.mode);
    EXPECT_STREQ(c.text, camera().projection);
    EXPECT_EQ(c.mode, view->GetProjMode());
  }
  EXPECT_EQ(3, signals);
  EXPECT_EQ(3u, sent().size());
  view->SetProjMode(0);  // the graphics system has no camera without a projection
  EXPECT_EQ(1, view->GetProjMode());
  EXPECT_EQ(nullptr, view->GetUndoManager()->Peek());
  // A projection the view has no mode for reads as 0, which asking for 0 then leaves alone.
  view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "oblique perspective = (10, 10)");
  EXPECT_EQ(0, view->GetProjMode());
  view->SetProjMode(0);
  EXPECT_STREQ("oblique perspective = (10, 10)", camera().projection);
  view->SetProjMode(9);
  EXPECT_EQ(0, view->GetProjMode());
}

TEST_F(ViewFitTest, PolygonHandedness) {
  EXPECT_EQ(2, view->GetPolygonHandednessMode());
  for (int mode : {0, 1, 2}) {
    view->SetPolygonHandednessMode(mode);
    EXPECT_EQ(mode, view->GetPolygonHandednessMode());
  }
  view->SetPolygonHandednessMode(1);
  view->SetPolygonHandednessMode(7);
  EXPECT_EQ(1, view->GetPolygonHandednessMode());
}

TEST_F(ViewFitTest, InitialCamera) {
  // Without one: the extents, announced once.
  box(ZPoint(-1, -1, -1), ZPoint(1, 1, 1));
  view->ZoomToInitialCamera();
  EXPECT_NEAR(2 * std::sqrt(12.0f) / 2, camera().field_width, 1e-4);
  EXPECT_EQ(1u, sent().size());
  EXPECT_EQ(1, cameraSteps());

  // A projection text is kept to the 127 characters the record holds.
  const std::string longText = "perspective" + std::string(200, ' ');
  view->SetInitialCamera(ZPoint(5, 0, 0), ZPoint(0, 0, 0), ZPoint(0, 0, 1), 2, 3, longText.c_str());
  EXPECT_TRUE(view->GetInitialCameraSet());
  view->ZoomToInitialCamera();
  const ZCamera c = camera();
  EXPECT_TRUE(c.position == ZPoint(5, 0, 0));
  EXPECT_TRUE(c.up_vector == ZPoint(0, 0, 1));
  EXPECT_EQ(2, c.field_width);
  EXPECT_EQ(3, c.field_height);
  EXPECT_EQ(0, std::strncmp(c.projection, "perspective", 11));
  EXPECT_EQ(2, cameraSteps());
  EXPECT_EQ(2u, sent().size());
}

TEST_F(ViewFitTest, FitItemOnAPointUsesTheSmallestSize) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long marker = ZC_Insert_Marker(3, 4, 5);
  ZC_Close_Segment();
  // A marker is no framable item: the camera stays.
  view->FitItemByPath(marker, 0, nullptr);
  EXPECT_TRUE(camera().position == ZPoint(0, 0, 10));

  const long segment = box(ZPoint(3, 4, 5), ZPoint(3, 4, 5), "point");
  long path[] = {segment, model->GetModelKey(), view->GetSceneKey()};
  view->FitItemByPath(segment, 3, path);
  const ZCamera c = camera();
  EXPECT_TRUE(c.target == ZPoint(3, 4, 5));
  EXPECT_NEAR(0.001f, c.field_width, 1e-7);
  EXPECT_NEAR(0.0025f, len(c.position - c.target), 1e-6);
  EXPECT_EQ(1u, sent().size());
}

TEST_F(ViewFitTest, FitSegmentWidensTheBoxAwayFromTheOrigin) {
  const long segment = box(ZPoint(2, -1, 0), ZPoint(4, 1, 1), "right");
  const ZCamera before = camera();
  view->FitSegment(segment);
  const ZCamera c = camera();
  // x from 2 * 0.9 to 4 * 1.1, y from -1.1 to 1.1.
  EXPECT_NEAR(4.4f - 1.8f, c.field_width, 1e-5);
  EXPECT_NEAR(2.2f, c.field_height, 1e-5);
  EXPECT_NEAR((1.8f + 4.4f) / 2, c.target.x, 1e-5);
  EXPECT_EQ(nullptr, view->GetUndoManager()->Peek());
  EXPECT_TRUE(sent().empty());
  // Keys that are no segment change nothing.
  view->SetCamera(before);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long line = ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  for (long key : {line, -1L, 123456L}) {
    view->FitSegment(key);
    EXPECT_FALSE(camera().CameraDifferent(before));
  }
}

TEST_F(ViewFitTest, FitWorldExactFillsTheWindowsAspect) {
  box(ZPoint(-1, -1, -1), ZPoint(1, 1, 1));
  ZPoint centre(9, 9, 9);
  view->FitWorldExact(&centre);
  const ZCamera c = camera();
  ASSERT_TRUE(finite(c));
  EXPECT_NEAR(0, centre.x, 1e-3);
  EXPECT_NEAR(0, centre.z, 1e-6);
  // The window is 400 x 200 pixels: the field takes the window's shape.
  EXPECT_NEAR(199.0f / 399.0f, c.field_height / c.field_width, 1e-3);
  EXPECT_EQ(nullptr, view->GetUndoManager()->Peek());
}

TEST_F(ViewFitTest, ZoomLimitAnimationAndRecording) {
  box(ZPoint(0, 0, 0), ZPoint(3, 4, 12));
  view->SetZoomLimit();
  EXPECT_NEAR(13 * 0.002f, view->GetZoomLimit(), 1e-6);

  view->Animate(4, 1, 90);
  const ZCamera c = camera();
  EXPECT_NEAR(10, std::fabs(c.position.x), 1e-3);  // a quarter turn about the target
  EXPECT_NEAR(0, c.position.z, 1e-3);
  EXPECT_EQ(nullptr, view->GetUndoManager()->Peek());
  view->Animate(0, 1, 90);
  view->Animate(3, 2, 90);  // no orbit bit
  EXPECT_FALSE(camera().CameraDifferent(c));

  view->SetViewUpdateMode(2);
  view->SetRecordCamera(true);
  EXPECT_TRUE(view->GetRecordMode());
  EXPECT_EQ(2, view->GetViewUpdateMode());
  view->SetRecordCamera(false);
  view->SetViewUpdateMode(0);
  view->SetRecordCamera(true);
  EXPECT_EQ(1, view->GetViewUpdateMode());
  view->SetRecordCamera(false);
  EXPECT_FALSE(view->GetRecordMode());
  EXPECT_EQ(1, view->GetViewUpdateMode());
  view->SetViewUpdateMode(0);
}

TEST_F(ViewFitTest, VisualizeBoundingDrawsTheCuboidAndClears) {
  const long segment = box(ZPoint(0, 0, 0), ZPoint(1, 2, 3), "part");
  long path[] = {segment, model->GetModelKey(), view->GetSceneKey()};
  view->VisualizeBounding(true, segment, 3, path);
  auto shells = [&] {
    ZC_Open_Segment_By_Key(view->GetOverwriteKey());
    ZC_Begin_Contents_Search("bounding/...", "shells");
    int n = 0;
    char type[64];
    ZC_KEY key;
    while (ZC_Find_Contents(type, &key)) ++n;
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return n;
  };
  EXPECT_EQ(2, shells());
  view->VisualizeBounding(true, segment, 0, nullptr);  // cleared first: still one volume
  EXPECT_EQ(2, shells());
  view->VisualizeBounding(false, segment, 3, path);
  EXPECT_EQ(0, shells());
}

TEST_F(ViewFitTest, RemoveTransformsUnsetsTheScenesMatrix) {
  zvtest::RecordingErrorHandler errors;
  view->RemoveTransforms();  // none there: nothing to report
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Translate_Object(1, 2, 3);
  ZC_Close_Segment();
  view->RemoveTransforms();
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  EXPECT_EQ(0, ZC_Show_Existence("modelling matrix"));
  ZC_Close_Segment();
  EXPECT_TRUE(errors.empty());
}

TEST_F(ViewFitTest, SelectionOptions) {
  view->SetRelatedSelectionLimit(-1);
  EXPECT_EQ(-1, view->GetRelatedSelectionLimit());
  view->SetRelatedSelectionLimit(0);
  EXPECT_EQ(0, view->GetRelatedSelectionLimit());
  view->SetRelatedSelectionLimit(12);
  EXPECT_EQ(12, view->GetRelatedSelectionLimit());
  for (bool on : {true, false}) {
    view->SetVisibilitySelectionMode(on);
    EXPECT_EQ(on, view->GetVisibilitySelectionMode());
    view->SetDetailSelection(on);
    EXPECT_EQ(on, view->GetDetailSelectionMode());
  }
  // The bracket opens once, whatever the calls.
  view->BeginShellSelection();
  view->BeginShellSelection();
  view->EndShellSelection();
  view->EndShellSelection();
}

// Host values and loaded scenes that must neither crash nor corrupt the camera.
TEST_F(ViewFitTest, BadInputKeepsTheCameraSound) {
  box(ZPoint(-1, -1, -1), ZPoint(1, 1, 1), "part");
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long gone = ZC_Open_Segment("gone");
  ZC_Close_Segment();
  ZC_Delete_By_Key(gone);
  const long light = ZC_Insert_Distant_Light(1, 1, 1);
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  long junk[] = {light, gone, -1, 77777};
  const struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"fit item by an empty path", [&] { view->FitItemByPath(view->GetModelKey(), 0, nullptr); }},
      {"fit item through non-segments", [&] { view->FitItemByPath(view->GetModelKey(), 4, junk); }},
      {"fit a deleted key", [&] { view->FitItemByPath(gone, 1, &junk[1]); }},
      {"fit a light", [&] { view->FitItemByPath(light, 1, junk); }},
      {"bounding of a deleted key", [&] { view->VisualizeBounding(true, gone, 0, nullptr); }},
      {"bounding through non-segments", [&] { view->VisualizeBounding(true, view->GetModelKey(), 4, junk); }},
      {"segment fit of a deleted key", [&] { view->FitSegment(gone); }},
      {"matrix item of a deleted key", [&] {
         const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
         view->GetUndoManager()->AddUndoItem(new ZUndoItemMatrix(view.get(), 1, &gone, identity));
         view->GetUndoManager()->Undo(1);
       }},
      {"matrix item of no keys", [&] {
         view->GetUndoManager()->AddUndoItem(new ZUndoItemMatrix(view.get(), -3, nullptr, nullptr));
         view->GetUndoManager()->Undo(1);
         view->GetUndoManager()->Reset(view.get());
       }},
      {"non-finite press, move and release", [&] {
         view->SetAxisMode(1);
         for (int type : {1, 10, 2}) {
           ZEventInfo e(view.get());
           e.SetPoint(type, 5, kHeight - 5, 0x10);
           e.GetMouseWindowPos() = ZPoint(nan, nan, nan);
           e.GetMousePixelPos() = ZPoint(nan, -nan, nan);
           view->InjectEvent(e);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    EXPECT_TRUE(finite(camera()));
  }
  // The model itself is intact.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  EXPECT_EQ(1, ZC_QShow_Existence("part", "self"));
  ZC_Close_Segment();
}

TEST(ViewWithoutPixels, FitWorldExactStopsAfterTheFit) {
  ZC_Reset_System();
  {
    ZDB db;
    db.Init();
    ZBaseModel model;
    model.Init();
    ZC_Open_Segment_By_Key(model.GetModelKey());
    ZC_Insert_Line(-1, -1, -1, 1, 1, 1);
    ZC_Close_Segment();
    const int sizes[][2] = {{1, 1}, {1, 300}, {300, 1}};
    for (const auto& size : sizes) {
      SCOPED_TRACE(::testing::Message() << size[0] << " x " << size[1]);
      static unsigned char window;
      ZCX_Register_Window(&window, size[0], size[1]);
      ZBaseView view(&model, nullptr, "image", "tiny", &window);
      view.Init();
      ZPoint centre(7, 7, 7);
      view.FitWorldExact(&centre);
      ZCamera c;
      view.GetCamera(&c);
      EXPECT_TRUE(finite(c));
      EXPECT_NEAR(std::sqrt(12.0f), c.field_width, 1e-4);  // what FitWorld set
      EXPECT_TRUE(centre == ZPoint(7, 7, 7));
      ZCX_Register_Window(&window, 0, 0);
    }
  }
  ZC_Reset_System();
}

// Fits whose camera a float cannot hold say why, and the camera stays.
TEST_F(ViewFitTest, FitsPastAFloatSayWhy) {
  const long key = box(ZPoint(-3e38f, -3e38f, -3e38f), ZPoint(3e38f, 3e38f, 3e38f), "huge");
  const struct {
    const char* name;
    std::function<void()> fit;
  } cases[] = {
      {"world", [&] { view->FitWorld(); }},
      {"item",
       [&] {
         long path[] = {key, model->GetModelKey(), view->GetSceneKey()};
         view->FitItemByPath(key, 3, path);
       }},
      {"selection", [&] { view->FitSelection(key); }},
      {"segment", [&] { view->FitSegment(key); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZCamera before = camera();
    zvtest::RecordingErrorHandler errors;
    c.fit();
    ASSERT_EQ(1u, errors.count(2));
    EXPECT_NE(std::string::npos, errors.errors()[0].messages[0].find("past what a float holds"))
        << errors.errors()[0].messages[0];
    EXPECT_TRUE(camera().position == before.position);
    EXPECT_EQ(before.field_width, camera().field_width);
  }
}

// A host that reads a file into a fresh view and fits it unless the file brought a camera, as the
// example host does; then draws it.
class FirstViewTest : public zvtest::WindowViewTest {
 protected:
  ZFileInputResult open(const std::string& name, const std::string& text = "") {
    if (!text.empty()) zvtest::writeFile(dir.file(name), text);
    const ZFileInputResult result = model->Read(dir.file(name).c_str(), view.get());
    if (!view->HasInitialView()) view->FitWorld();
    view->Update();
    return result;
  }
  zvtest::WindowPixels picture() { return {&window, kWidth, kHeight}; }
  ZCamera camera() {
    ZCamera c;
    view->GetCamera(&c);
    return c;
  }
  // The red square from -1 to 1 (redSquare) in a fresh view: the pixels it spans, and how many.
  std::array<int, 4> unitSquare(bool vrml, int* count = nullptr);
  // A new model and view, as for the next file a user opens; the OBJ files' two materials beside them.
  void fresh() {
    view.reset();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    makeView("first", kWidth, kHeight);
    zvtest::writeFile(dir.file("m.mtl"), "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n");
  }

  zvtest::TempDir dir;
};

// A red square right of the origin, a green one left of it.
const char kObjSides[] =
    "mtllib m.mtl\n"
    "v 0.5 -0.5 0\nv 1.5 -0.5 0\nv 1.5 0.5 0\nv 0.5 0.5 0\n"
    "v -1.5 -0.5 0\nv -0.5 -0.5 0\nv -0.5 0.5 0\nv -1.5 0.5 0\n"
    "usemtl red\nf 1 2 3 4\nusemtl green\nf 5 6 7 8\n";

TEST_F(FirstViewTest, RightHandedFilesOpenFromTheirFront) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"sides.obj", kObjSides},
      {"sides.wrl",
       "#VRML V2.0 utf8\n"
       "Transform { translation 1 0 0 children Shape { appearance Appearance { material Material {"
       " diffuseColor 1 0 0 } } geometry Box { size 1 1 0.1 } } }\n"
       "Transform { translation -1 0 0 children Shape { appearance Appearance { material Material {"
       " diffuseColor 0 1 0 } } geometry Box { size 1 1 0.1 } } }\n"},
      {"sides.iv",
       "#Inventor V2.1 ascii\n"
       "Separator { Translation { translation 1 0 0 } Material { diffuseColor 1 0 0 }"
       " Cube { width 1 height 1 depth 0.1 } }\n"
       "Separator { Translation { translation -1 0 0 } Material { diffuseColor 0 1 0 }"
       " Cube { width 1 height 1 depth 0.1 } }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_EQ(InputOK, open(c.name, c.text));
    const ZCamera front = camera();
    EXPECT_GT(front.position.z, front.target.z);
    EXPECT_NEAR(1, front.up_vector.y, 1e-6);
    // +x reads to the right.
    const zvtest::WindowPixels shown = picture();
    ASSERT_GT(shown.count(zvtest::WindowPixels::reddish), 100);
    ASSERT_GT(shown.count(zvtest::WindowPixels::greenish), 100);
    EXPECT_GT(shown.meanX(zvtest::WindowPixels::reddish), kWidth / 2);
    EXPECT_LT(shown.meanX(zvtest::WindowPixels::greenish), kWidth / 2);
  }

  // A green board at z = -1 behind a small red box at z = +1: the box is in front.
  fresh();
  ASSERT_EQ(InputOK, open("depth.obj",
                          "mtllib m.mtl\n"
                          "v -2 -2 -1\nv 2 -2 -1\nv 2 2 -1\nv -2 2 -1\n"
                          "v -0.5 -0.5 1\nv 0.5 -0.5 1\nv 0.5 0.5 1\nv -0.5 0.5 1\n"
                          "usemtl green\nf 1 2 3 4\nusemtl red\nf 5 6 7 8\n"));
  EXPECT_TRUE(zvtest::WindowPixels::reddish(picture().at(kWidth / 2, kHeight / 2)));
}

// A scene of text sized in world units is fitted to its letters, not to where its lines start: all
// of it shows, clear of the window's edges.
TEST_F(FirstViewTest, TextScenesShowWhole) {
  const std::string whitedune = "/usr/share/doc/whitedune-docs/docs/rendering_bugs/text_textured.wrl";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"lines.wrl",
       "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
       "  geometry Text { string [ \"Red\" \"text\" ] } }\n"},
      {"lines.iv", "#Inventor V2.1 ascii\nSeparator { Font { size 1 } Text3 { string [ \"Solid\" \"text\" ] } }\n"},
      {whitedune.c_str(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The real file comes last.
    if (c.text.empty() && access(c.name, R_OK) != 0) GTEST_SKIP() << "whitedune-docs is not installed";
    fresh();
    if (c.text.empty()) {
      ASSERT_EQ(InputOK, model->Read(c.name, view.get()));
      view->FitWorld();
      view->Update();
    } else {
      ASSERT_EQ(InputOK, open(c.name, c.text));
    }
    // Letters: pixels far from the background at the start of their row.
    const zvtest::WindowPixels shown = picture();
    const auto letter = [&](int x, int y) {
      const zvtest::Rgb p = shown.at(x, y), b = shown.at(0, y);
      return std::abs(p[0] - b[0]) + std::abs(p[1] - b[1]) + std::abs(p[2] - b[2]) > 90;
    };
    int left = kWidth, top = kHeight, right = -1, bottom = -1, count = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (letter(x, y)) ++count, left = std::min(left, x), right = std::max(right, x),
                          top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GT(count, 200);
    EXPECT_GT(left, 2);
    EXPECT_LT(right, kWidth - 3);
    EXPECT_GT(top, 2);
    EXPECT_LT(bottom, kHeight - 3);
  }
}

TEST_F(FirstViewTest, CamerasSomebodySetAndLeftHandedScenesKeepTheirSide) {
  const auto otherModel = [](bool rightHanded, bool withCamera, const std::string& file) {
    ZBaseModel other;
    other.Init();
    ZC_Open_Segment_By_Key(other.GetModelKey());
    if (rightHanded) ZC_Set_Handedness("right");
    ZC_Insert_Line(-1, -1, -1, 1, 1, 1);
    ZC_Close_Segment();
    ZBaseView otherView(&other, nullptr, "image", "writer");
    otherView.Init();
    if (withCamera)
      otherView.SetCamera(ZPoint(0, 0, -8), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 3, 3, "orthographic");
    ASSERT_EQ(OutputOK, other.WriteWithOptions(file.c_str(), &otherView, nullptr));
  };
  const struct {
    const char* name;
    std::function<void()> before;  // what the host does with the new view, and the file it opens
    const char* file;
  } cases[] = {
      {"host camera",
       [&] { view->SetCamera(ZPoint(0, 0, -10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "orthographic"); },
       "sides.obj"},
      {"initial camera",
       [&] {
         view->SetInitialCamera(ZPoint(0, 0, -10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "orthographic");
       },
       "sides.obj"},
      {"undo list",
       [&] {
         ASSERT_EQ(InputOK, model->Read(dir.file("sides.obj").c_str(), view.get()));
         view->ZoomToExtents();
         view->GetUndoManager()->Undo(1, false, false);
       },
       "sides.obj"},
      {"file camera", [&] { otherModel(true, true, dir.file("camera.zsf")); }, "camera.zsf"},
      {"left-handed ZSF", [&] { otherModel(false, false, dir.file("plain.zsf")); }, "plain.zsf"},
      {"STL", [] {}, "facet.stl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    zvtest::writeFile(dir.file("sides.obj"), kObjSides);
    zvtest::writeFile(dir.file("facet.stl"),
                      "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                      "endloop\nendfacet\nendsolid s\n");
    c.before();
    ASSERT_EQ(InputOK, open(c.file));
    view->FitWorld();
    const ZCamera kept = camera();
    EXPECT_LT(kept.position.z, kept.target.z);
  }
}

// A red square from -s to s in x and y, as an Inventor or a VRML file.
std::string redSquare(bool vrml, const char* s) {
  const std::string p = std::string(s), m = "-" + p;
  const std::string points =
      m + " " + m + " 0, " + p + " " + m + " 0, " + p + " " + p + " 0, " + m + " " + p + " 0";
  if (vrml)
    return "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
           "  geometry IndexedFaceSet { coord Coordinate { point [ " +
           points + " ] } coordIndex [ 0 1 2 3 -1 ] } }\n";
  return "#Inventor V2.1 ascii\nSeparator { Material { diffuseColor 1 0 0 }\n"
         "  Coordinate3 { point [ " +
         points + " ] } IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] } }\n";
}

std::array<int, 4> FirstViewTest::unitSquare(bool vrml, int* count) {
  fresh();
  EXPECT_EQ(InputOK, open(vrml ? "square.wrl" : "square.iv", redSquare(vrml, "1")));
  if (count) *count = picture().count(zvtest::WindowPixels::reddish);
  return picture().span(zvtest::WindowPixels::reddish);
}

// Coordinates a float holds are fitted and drawn as the same scene at 1 is; a scene whose extent,
// or the camera that would show it, is past a float is refused with the cause, the camera as it was.
TEST_F(FirstViewTest, HugeCoordinatesFitAndDrawOrSayWhyNot) {
  for (const bool vrml : {false, true}) {
    SCOPED_TRACE(vrml ? "VRML" : "Inventor");
    const char* name = vrml ? "square.wrl" : "square.iv";
    int unitCount = 0;
    const std::array<int, 4> unit = unitSquare(vrml, &unitCount);
    ASSERT_GT(unitCount, kHeight * kHeight / 4);
    for (const char* s : {"1e20", "1e30"}) {
      SCOPED_TRACE(s);
      fresh();
      zvtest::RecordingErrorHandler errors;
      ASSERT_EQ(InputOK, open(name, redSquare(vrml, s)));
      EXPECT_TRUE(errors.empty()) << errors.errors()[0].messages[0];
      EXPECT_EQ(unit, picture().span(zvtest::WindowPixels::reddish));
      EXPECT_EQ(unitCount, picture().count(zvtest::WindowPixels::reddish));
    }
    const struct {
      const char* s;
      const char* cause;
    } past[] = {{"3e38", "extent of the scene"}, {"1e38", "would stand"}};
    for (const auto& c : past) {
      SCOPED_TRACE(c.s);
      fresh();
      const ZCamera before = camera();
      zvtest::RecordingErrorHandler errors;
      ASSERT_EQ(InputOK, open(name, redSquare(vrml, c.s)));
      ASSERT_EQ(1u, errors.count(2));
      const std::string& message = errors.errors()[0].messages[0];
      EXPECT_NE(std::string::npos, message.find(c.cause)) << message;
      EXPECT_NE(std::string::npos, message.find("past what a float holds")) << message;
      EXPECT_TRUE(camera().position == before.position);
      EXPECT_EQ(before.field_width, camera().field_width);
    }
  }
}

// A scene smaller than the zoom limit is fitted to a field of the limit, seen from as far as that field
// needs, and the fit says so: shown at its share of the field, or said where it is too small to see.
TEST_F(FirstViewTest, ScenesBelowTheZoomLimitAreFittedToItAndSaySo) {
  for (const bool vrml : {false, true}) {
    SCOPED_TRACE(vrml ? "VRML" : "Inventor");
    const char* name = vrml ? "square.wrl" : "square.iv";
    const std::array<int, 4> unit = unitSquare(vrml);
    const struct {
      const char *s, *across;
      double share;  // of the unit square's width in pixels
    } cases[] = {{"1e-7", "2.82843e-07", 0.2 / (2 / std::sqrt(8.0))}, {"1e-40", "2.82841e-40", 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.s);
      fresh();
      zvtest::RecordingErrorHandler errors;
      ASSERT_EQ(InputOK, open(name, redSquare(vrml, c.s)));
      ASSERT_EQ(1u, errors.count(1));
      EXPECT_EQ(0u, errors.count(2));
      const std::string& message = errors.errors()[0].messages[0];
      EXPECT_NE(std::string::npos, message.find(std::string("the scene is ") + c.across +
                                                " across, below the smallest field a fit sets (1e-06)"))
          << message;
      const ZCamera fitted = camera();
      EXPECT_FLOAT_EQ(1e-6f, fitted.field_width);
      const double dx = double(fitted.position.x) - fitted.target.x, dy = double(fitted.position.y) - fitted.target.y,
                   dz = double(fitted.position.z) - fitted.target.z;
      EXPECT_NEAR(2.5e-6, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-9);
      const std::array<int, 4> span = picture().span(zvtest::WindowPixels::reddish);
      if (c.share == 0) {
        EXPECT_EQ(0, picture().count(zvtest::WindowPixels::reddish));
        continue;
      }
      EXPECT_NEAR((unit[2] - unit[0]) * c.share, span[2] - span[0], 2);
      EXPECT_NEAR(unit[0] + unit[2], span[0] + span[2], 2);
      EXPECT_NEAR(unit[1] + unit[3], span[1] + span[3], 2);
    }
  }
}

// Fits to an item, the selection or the scene far out are worked out past a float's squares.
TEST_F(ViewFitTest, FitsFarOut) {
  const long key = box(ZPoint(1e30f, 1e30f, 1e30f), ZPoint(3e30f, 3e30f, 3e30f), "far");
  const struct {
    const char* name;
    std::function<void()> fit;
  } cases[] = {
      {"item",
       [&] {
         long path[] = {key, model->GetModelKey(), view->GetSceneKey()};
         view->FitItemByPath(key, 3, path);
       }},
      {"selection", [&] { view->FitSelection(key); }},
      {"view mode", [&] { view->SetViewMode(1, false, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
    zvtest::RecordingErrorHandler errors;
    c.fit();
    EXPECT_TRUE(errors.empty());
    const ZCamera fitted = camera();
    const float size = 2e30f * std::sqrt(3.0f);
    EXPECT_NEAR(1, fitted.field_width / size, 1e-5);
    EXPECT_NEAR(1, fitted.target.x / 2e30f, 1e-5);
    const double dx = double(fitted.position.x) - fitted.target.x,
                 dy = double(fitted.position.y) - fitted.target.y,
                 dz = double(fitted.position.z) - fitted.target.z;
    EXPECT_NEAR(1, std::sqrt(dx * dx + dy * dy + dz * dz) / (2.5 * size), 1e-5);
  }
}

// An assembly of 1,000 uses of a 20,000-triangle part, each use its own segment: the scene's extents
// and the fit take every use, exactly, with no note, however often the part is used.
TEST_F(ViewFitTest, AssembliesOfUsesFitWhole) {
  const long part = ZC_Open_Segment("/include library/plate");
  zvtest::InsertPlate(100);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(model->GetModelKey());
  for (int i = 0; i < 1000; ++i) {
    ZC_Open_Segment("");
    ZC_Translate_Object(float(i % 10), float(i / 10) * 0.75f, 0);
    ZC_Include_Segment_By_Key(part);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  ZPoint min, max;
  view->GetSceneExtents(min, max);
  EXPECT_EQ(min.x, 0);
  EXPECT_EQ(min.y, 0);
  EXPECT_EQ(max.x, 10);
  EXPECT_EQ(max.y, 99 * 0.75f + 1);
  view->FitWorld();
  EXPECT_FLOAT_EQ(camera().target.x, 5);
  EXPECT_FLOAT_EQ(camera().target.y, (99 * 0.75f + 1) / 2);
  EXPECT_TRUE(errors.empty());
}

// A red bar of 4 x 0.2 x 0.2 under nested Transforms (VRML) or Separators (Inventor) turning about z
// by +angle and -angle in turn: the turns cancel, so the scene's extents are the bar's and it is drawn
// as wide as the bar read with no turns at all.
std::string turnedBar(bool vrml, int levels, double angle) {
  std::string text = vrml ? "#VRML V2.0 utf8\n" : "#Inventor V2.1 ascii\n";
  for (int i = 0; i < levels; ++i) {
    const std::string turn = "0 0 1 " + std::to_string(i % 2 ? -angle : angle);
    text += vrml ? "Transform { rotation " + turn + " children [\n" : "Separator { Rotation { rotation " + turn + " }\n";
  }
  text += vrml ? "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }"
                 " geometry Box { size 4 0.2 0.2 } }\n"
               : "Material { diffuseColor 1 0 0 } Cube { width 4 height 0.2 depth 0.2 }\n";
  for (int i = 0; i < levels; ++i) text += vrml ? "] }\n" : "}\n";
  return text;
}

TEST_F(FirstViewTest, BarsUnderNestedTurnsFitTheirExactBox) {
  const double pi = std::acos(-1.0);
  for (const bool vrml : {true, false}) {
    SCOPED_TRACE(vrml ? "VRML" : "Inventor");
    const char* name = vrml ? "bar.wrl" : "bar.iv";
    fresh();
    ASSERT_EQ(InputOK, open(name, turnedBar(vrml, 0, 0)));
    const std::array<int, 4> plain = picture().span(zvtest::WindowPixels::reddish);
    ASSERT_GT(plain[2] - plain[0], kWidth / 3);
    const struct {
      int levels;
      double angle;
    } cases[] = {{2, pi / 4}, {16, 0.3}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.levels);
      fresh();
      ASSERT_EQ(InputOK, open(name, turnedBar(vrml, c.levels, c.angle)));
      ZPoint min, max;
      view->GetSceneExtents(min, max);
      EXPECT_NEAR(min.x, -2, 0.02);
      EXPECT_NEAR(max.x, 2, 0.02);
      EXPECT_NEAR(min.y, -0.1, 0.02);
      EXPECT_NEAR(max.y, 0.1, 0.02);
      const std::array<int, 4> span = picture().span(zvtest::WindowPixels::reddish);
      EXPECT_NEAR(span[0], plain[0], 2);
      EXPECT_NEAR(span[2], plain[2], 2);
    }
  }
}

TEST_F(FirstViewTest, ImagesFillTheWindowWholeAndFollowItsSize) {
  // A small red square, and a large one in a blue frame of which the window's centre shows no blue.
  const struct {
    const char* name;
    int size, frame;
  } cases[] = {{"small.png", 48, 0}, {"large.png", 600, 60}};
  const auto image = [](const zvtest::Rgb& c) { return c != zvtest::Rgb{255, 255, 255}; };
  // Within a pixel: the picture's centre lies between two pixels.
  const auto spans = [](const std::array<int, 4>& want, const std::array<int, 4>& got) {
    for (size_t i = 0; i < want.size(); ++i)
      if (std::abs(want[i] - got[i]) > 1)
        return ::testing::AssertionFailure() << "side " << i << ": " << got[i];
    return ::testing::AssertionSuccess();
  };
  // As high as the window, in its middle.
  const std::array<int, 4> fitted = {kWidth / 2 - kHeight / 2, 0, kWidth / 2 + kHeight / 2 - 1, kHeight - 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    std::vector<unsigned char> pixels(size_t(c.size) * c.size * 3);
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x) {
        const bool frame = std::min(std::min(x, y), std::min(c.size - 1 - x, c.size - 1 - y)) < c.frame;
        unsigned char* p = &pixels[(size_t(y) * c.size + x) * 3];
        p[0] = frame ? 0 : 255, p[2] = frame ? 255 : 0;
      }
    ZC_Open_Segment("/scratch");
    const long key = ZC_Insert_Image(0, 0, 0, "rgb", c.size, c.size, pixels.data());
    ZC_Close_Segment();
    ZOutputHandler* png = ZDB::GetZIOManager()->GetOutputHandler("png");
    ASSERT_NE(nullptr, png);
    ASSERT_EQ(OutputOK, png->FileOutputFromImageKey(dir.file(c.name).c_str(), key, nullptr));
    ZC_Delete_Segment("/scratch");

    ASSERT_EQ(InputOK, open(c.name));
    // Whole, with all four sides of the frame.
    EXPECT_TRUE(spans(fitted, picture().span(image)));
    EXPECT_GT(picture().count(zvtest::WindowPixels::reddish), kHeight * kHeight / 2);
    if (c.frame) {
      EXPECT_TRUE(spans(picture().span(image), picture().span(zvtest::WindowPixels::bluish)));
    }
  }
  // A picture of another shape made from the view is filled as the window is.
  ZOutputHandlerOptions options;
  options.SetWindowWidth(1.2f);
  options.SetWindowHeight(0.6f);
  options.SetImageDpi(100);
  ASSERT_EQ(OutputOK, view->FileOutput(dir.file("export.png").c_str(),
                                       ZDB::GetZIOManager()->GetOutputHandler("png"), &options));
  ZC_Open_Segment("/exported");
  long exported = -1;
  ASSERT_EQ(InputOK, ZDB::GetZIOManager()->GetInputHandler("png")->FileInputToImageKey(
                         dir.file("export.png").c_str(), &exported, ZC_Open_Segment("."), nullptr));
  ZC_Close_Segment();
  ZC_Close_Segment();
  char format[256] = "";
  int w = 0, h = 0;
  ZC_Show_Image_Size(exported, nullptr, nullptr, nullptr, format, &w, &h);
  ASSERT_EQ(120, w);
  ASSERT_EQ(60, h);
  const int bytes = ZCX_Image_Bytes_Per_Pixel(format);
  ASSERT_GE(bytes, 3);
  std::vector<unsigned char> exportPixels(size_t(w) * h * bytes);
  ZC_Show_Image(exported, nullptr, nullptr, nullptr, format, &w, &h, exportPixels.data());
  EXPECT_TRUE(spans({30, 0, 89, 59}, zvtest::WindowPixels(exportPixels.data(), w, h, bytes).span(image)));
  // The window's own picture is fitted to the window again.
  ZC_Control_Update_By_Key(view->GetViewKey(), "redraw everything");
  view->Update();
  EXPECT_TRUE(spans(fitted, picture().span(image)));

  // A window of another shape: the image follows it, as wide as the window now.
  ZCX_Register_Window(&window, 60, 120);
  view->Update();
  const zvtest::WindowPixels narrow(&window, 60, 120);
  EXPECT_TRUE(spans({0, 30, 59, 89}, narrow.span(image)));
  // The model keeps the image as it was read.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  EXPECT_EQ(0, ZC_Show_Existence("rendering options"));
  ZC_Close_Segment();
}

}  // namespace
