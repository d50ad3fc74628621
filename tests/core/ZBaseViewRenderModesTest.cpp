/*
 * Checks what a change of render mode leaves in the graphics segment tree, in the message to the
 * peer and, in the last test, on the screen. A test builds a view, switches mode through
 * SetRenderMode or a Render call, then opens the view, scene or overwrite segment by key and
 * compares the attribute text it finds there. Messages arrive through a callback that overwrites
 * one shared string, which make() empties, so a test that reads it has to build its view with
 * make() first. Several tests enter a mode and then leave it, because what a mode writes has to be
 * removed or restored on the way out.
 */
#include <string>
#include <vector>

#include "core/ZBaseOperator.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "support/ModelTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/WindowPixels.h"

namespace {

// Runs one of the graphics system's "show one" queries inside the segment with this key. The
// buffer starts empty, so a query that writes nothing yields "", which is how the mode table
// expresses "not set". Values must fit in 1024 characters.
std::string local(long key, void (*show)(const char*, char*), const char* name) {
  char value[1024] = "";
  ZC_Open_Segment_By_Key(key);
  show(name, value);
  ZC_Close_Segment();
  return value;
}

// Turns the match count into a yes or no. Tests use it where an attribute must be absent, which
// differs from being present with the value "off".
bool exists(long key, const char* filter) { return ZC_Show_Existence_By_Key(key, filter) > 0; }

// At namespace scope because the callback is a plain function. It outlives a test, so make()
// clears it.
std::string sent;
// Keeps the latest message only; an earlier one is overwritten, so a test has to compare before it
// triggers the next.
void record(const char* text, unsigned int, void*) { sent = text; }

// The readers below differ only in the segment they open: hidden surface options sit on the view
// segment, visibility and lighting interpolation on the scene, level of detail and simple shadow
// on the overwrite segment.
class RenderModes : public zvtest::ModelTest {
 protected:
  // Clears the shared string before hooking up the callback, so a test starts without the previous
  // test's message. The returned pointer is a convenience; the fixture's view member is what the
  // tests use.
  ZBaseView* make() {
    ZBaseView* v = makeView("modes");
    sent.clear();
    v->SetEmitMessageFunction(&record, nullptr);
    return v;
  }
  std::string driverOption(const char* name) { return local(view->GetViewKey(), ZC_Show_One_Rendering_Option, name); }
  std::string sceneVisibility(const char* name) { return local(view->GetSceneKey(), ZC_Show_One_Visibility, name); }
  std::string sceneOption(const char* name) { return local(view->GetSceneKey(), ZC_Show_One_Rendering_Option, name); }
  std::string overwriteOption(const char* name) {
    return local(view->GetOverwriteKey(), ZC_Show_One_Rendering_Option, name);
  }
};

// Table test: a row names a mode and whether the model is BRep, then lists what must stand on the
// view segment, on the scene and in the message.
TEST_F(RenderModes, EachModeWritesItsSegments) {
  struct Case {
    int mode;
    // Matters for modes 1 and 21, whose rows differ only in this flag and the visibility: BRep
    // wireframe leaves out edges=on, and BRep fast hidden line shows lines in place of hard and
    // perimeter edges.
    bool brep;
    const char* hsra;      // on the driver segment
    const char* visibility;  // part of the scene's visibility
    const char* faces;
    const char* lines;
    const char* interpolation;  // scene "lighting interpolation"
    const char* message;
  } cases[] = {
      {1, false, "szb", "text=on,edges=on,lines=on,lights=on", "off", "on", "", "Z_SET_RENDERMODE Wireframe"},
      {1, true, "szb", "text=on,lines=on,lights=on", "off", "on", "", "Z_SET_RENDERMODE Wireframe"},
      {4, false, "hidden line", "faces=on,lines=on,edges=on", "on", "on", "", "Z_SET_RENDERMODE HiddenLine"},
      {7, true, "szb", "text=on,faces=on,lights=on", "on", "off", "off", "Z_SET_RENDERMODE Flat"},
      {8, false, "szb", "everything=off,faces=on", "on", "off", "faces", "Z_SET_RENDERMODE Gouraud"},
      {21, false, "fast hidden line", "edges=(hard=on),edges=(perimeters=on),edges=(interior silhouettes=on)", "on",
       "on", "", "Z_SET_RENDERMODE BRepHiddenLineFast"},
      {21, true, "fast hidden line", "lines=on,edges=(interior silhouettes=on)", "on", "on", "",
       "Z_SET_RENDERMODE BRepHiddenLineFast"},
      {23, false, "szb", "everything=off,faces=on,cutting planes=on", "on", "off", "gooch", "Z_SET_RENDERMODE GoochShaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.brep);
    // Rerunning the fixture by hand gives the row a fresh start; otherwise attributes written by
    // the previous row's mode could satisfy this one.
    TearDown();
    SetUp();
    // Set before the mode is applied, since the visibility a mode writes depends on it.
    model->SetBRepGeometry(c.brep);
    make();
    // Clear what the tree starts with, so only what the mode wrote is seen.
    ZC_Open_Segment_By_Key(view->GetViewKey());
    ZC_UnSet_One_Rendering_Option("hsra");
    ZC_Close_Segment();
    // Created after the setup, so the emptiness check below concerns the mode change and not the
    // clearing above.
    zvtest::RecordingErrorHandler errors;
    view->SetRenderMode(c.mode, true);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(view->GetRenderMode(), c.mode);
    EXPECT_EQ(driverOption("hsra"), c.hsra);
    EXPECT_EQ(local(view->GetViewKey(), ZC_Show_One_Heuristic, "hidden surfaces"), "on");
    char all[1024] = "";
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Show_Visibility(all);
    ZC_Close_Segment();
    // A plain substring search, so the listed parts must appear next to each other and in the same
    // order as in the table.
    EXPECT_NE(std::string(all).find(c.visibility), std::string::npos) << all;
    EXPECT_EQ(sceneVisibility("faces"), c.faces);
    EXPECT_EQ(sceneVisibility("lines"), c.lines);
    // Holds for the rows with everything=off too: text has to be switched on again after it.
    EXPECT_EQ(sceneVisibility("text"), "on");
    EXPECT_EQ(sceneOption("lighting interpolation"), c.interpolation);
    EXPECT_EQ(sent, c.message);
  }
}

// Walks modes 1 to 24 upwards and then back down, so neighbouring modes are entered from both
// sides and leftovers of one would show up as errors in the next.
TEST_F(RenderModes, EveryModeAppliesCleanlyAndIsKept) {
  make();
  zvtest::RecordingErrorHandler errors;
  for (int mode = 1; mode <= 24; ++mode) {
    SCOPED_TRACE(mode);
    view->SetRenderMode(mode, false);
    EXPECT_EQ(view->GetRenderMode(), mode);
    for (const auto& e : errors.errors())
      for (const auto& m : e.messages) ADD_FAILURE() << m;
    // Emptied per mode so that a message is reported under the mode that caused it.
    errors.clear();
  }
  // Starts by applying 24 while 24 is already current, so re-entering a mode is covered as well.
  for (int mode = 24; mode >= 1; --mode) view->SetRenderMode(mode, false);
  EXPECT_EQ(errors.size(), 0u);
  // Out of range: only recorded and announced, with no name.
  view->SetRenderMode(99, true);
  EXPECT_EQ(view->GetRenderMode(), 99);
  EXPECT_EQ(sent, "Z_SET_RENDERMODE ");
}

// Init is never called on this view. Mode 24 changes host colours on entry and gives them back on
// exit, so going from 24 to 12 tries both directions without a segment tree.
TEST_F(RenderModes, ViewWithoutItsTreeOnlyRecordsTheMode) {
  ZBaseView unbuilt(model.get(), nullptr, "image", "unbuilt");
  unbuilt.SetRenderMode(24, false);
  unbuilt.SetRenderMode(12, false);
  EXPECT_EQ(unbuilt.GetRenderMode(), 12);
}

// A highlight is a copy that takes its visibility from the scene when it is built, so a mode
// change has to build it again or it would keep showing faces the scene now hides.
TEST_F(RenderModes, ReferenceHighlightsAreRebuiltWithWhatTheyInheritNow) {
  make();
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("a");
  const float points[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0};
  // One face: its vertex count, 3, followed by three point indices, which makes the list 4
  // integers long.
  const int faces[] = {3, 0, 1, 2};
  const long shell = ZC_Insert_Shell(3, points, 4, faces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  auto set = std::make_unique<ZSelectionSet>(view.get(), true);
  set->Init();
  view->SetSelection(set.get());
  // The selected path is this single key, the view's include link to the model.
  const long link = view->GetIncludeLinkKey();
  set->Select(shell, 1, &link, false);
  ASSERT_EQ(set->GetSize(), 1);
  // The visibility the highlighted copy took from the scene when it was built.
  auto highlightFaces = [&] {
    // Finds an include below the selection segment, then reads the visibility on the segment that
    // owns it.
    ZC_Open_Segment_By_Key(set->GetSelectionSegment());
    ZC_Begin_Contents_Search("...", "includes");
    char type[64];
    ZC_KEY include = -1;
    const bool found = ZC_Find_Contents(type, &include);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    EXPECT_TRUE(found);
    ZC_KEY holder = -1;
    ZC_Show_Owner_By_Key(include, &holder);
    return local(holder, ZC_Show_One_Visibility, "faces");
  };
  EXPECT_EQ(highlightFaces(), "on");
  view->RenderWireframe();
  EXPECT_EQ(highlightFaces(), "off");
  // The rebuild must not drop or duplicate the selected item.
  EXPECT_EQ(set->GetSize(), 1);
  // The view was given a raw pointer, and the set dies at the end of this test, so it is detached
  // first.
  view->SetSelection(nullptr);
}

// Vertices mode locks the marker symbol on the scene and turns cut faces off; a shaded mode has to
// turn them on again.
TEST_F(RenderModes, VerticesLockDotMarkersAndHideCutFaces) {
  make();
  view->RenderVertices();
  EXPECT_EQ(sceneVisibility("vertices"), "on");
  EXPECT_NE(sceneOption("attribute lock").find("marker symbol"), std::string::npos);
  EXPECT_FALSE(view->GetCPFaceVisibility());
  view->RenderGouraud();
  EXPECT_TRUE(view->GetCPFaceVisibility());
}

// Leaving must remove both the level of detail and the lighting interpolation from the overwrite
// segment.
TEST_F(RenderModes, LevelsOfDetailLiveOnTheOverwriteSegmentUntilLeft) {
  make();
  view->RenderLOD2();
  EXPECT_EQ(overwriteOption("lod"), "on");
  EXPECT_NE(overwriteOption("lodo").find("clamp"), std::string::npos);
  view->RenderGouraud();
  EXPECT_FALSE(exists(view->GetOverwriteKey(), "rendering options = lod"));
  EXPECT_FALSE(exists(view->GetOverwriteKey(), "rendering options = lighting interpolation"));
}

// The flag changes the algorithm and the announced name but not the stored mode: hidden line stays
// 4 and BRep hidden line stays 20, although the peer hears the "Fast" names.
TEST_F(RenderModes, ForceFastHiddenLine) {
  make();
  view->SetForceFastHiddenLine(true);
  EXPECT_TRUE(view->GetForceFastHiddenLine());
  view->RenderHiddenLine();
  EXPECT_EQ(driverOption("hsra"), "fast hidden line");
  EXPECT_EQ(sent, "Z_SET_RENDERMODE HiddenLineFast");
  EXPECT_EQ(view->GetRenderMode(), 4);
  view->RenderBRepHiddenLine();
  EXPECT_EQ(sent, "Z_SET_RENDERMODE BRepHiddenLineFast");
  EXPECT_EQ(view->GetRenderMode(), 20);
  view->SetForceFastHiddenLine(false);
  // The mode is applied again before checking, because the algorithm is read from what the mode
  // writes.
  view->RenderBRepHiddenLine();
  EXPECT_EQ(driverOption("hsra"), "hidden line");
  EXPECT_EQ(sent, "Z_SET_RENDERMODE BRepHiddenLine");
}

// Hidden line writes an explicit "off"; a shaded mode removes the option altogether instead of
// writing "on".
TEST_F(RenderModes, SimpleShadowFollowsHiddenLineModes) {
  make();
  view->RenderGouraud();
  EXPECT_FALSE(exists(view->GetOverwriteKey(), "rendering options = simple shadow"));
  view->RenderHiddenLine();
  EXPECT_EQ(overwriteOption("simple shadow"), "off");
  view->RenderGouraud();
  EXPECT_FALSE(exists(view->GetOverwriteKey(), "rendering options = simple shadow"));
}

TEST_F(RenderModes, FakeHiddenLineRestoresWhatItChanged) {
  // An opengl2 window turns fast silhouettes on for the mode and must give back the host's own.
  view = std::make_unique<ZBaseView>(model.get(), nullptr, "opengl2", "fake");
  view->Init();
  ZBaseView* v = view.get();
  ZC_Open_Segment_By_Key(v->GetViewKey());
  ZC_Set_Color("windows=(r=0.2 g=0.3 b=0.4), window contrast=red, edge=blue");
  ZC_Set_Driver_Options("fast silhouette edges=(tolerance=2)");
  ZC_Close_Segment();
  // The host's settings are kept as text before the mode is entered, for comparison after it is
  // left.
  const std::string windows = local(v->GetViewKey(), ZC_Show_One_Color, "windows");
  const std::string contrast = local(v->GetViewKey(), ZC_Show_One_Color, "window contrast");
  const std::string edge = local(v->GetViewKey(), ZC_Show_One_Color, "edge");
  const std::string silhouette = local(v->GetViewKey(), ZC_Show_One_Driver_Option, "fast silhouette edges");

  zvtest::RecordingErrorHandler errors;
  v->SetFakeHLRColor(ZPoint(0.1f, 0.1f, 0.1f));
  v->RenderFakeHiddenLine();
  EXPECT_NE(local(v->GetViewKey(), ZC_Show_One_Color, "windows"), windows);
  EXPECT_EQ(local(v->GetViewKey(), ZC_Show_One_Color, "edge"), "white");  // dark background
  // Tests for a value that begins with "on", so further text after it is accepted.
  EXPECT_EQ(local(v->GetViewKey(), ZC_Show_One_Driver_Option, "fast silhouette edges").rfind("on", 0), 0u);
  EXPECT_EQ(local(v->GetViewKey(), ZC_Show_One_Rendering_Option, "hsra"), "hardware z-buffer");
  EXPECT_EQ(local(v->GetFakeHLRStyleKey(), ZC_Show_One_Color, "lines"), "white");
  // The style is attached to the segment that owns the include link, so that segment is looked up
  // here and checked again after leaving.
  long owner = -1;
  ZC_Show_Owner_Original_Key(v->GetIncludeLinkKey(), &owner);
  EXPECT_TRUE(exists(owner, "style"));

  v->RenderGouraud();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(local(v->GetViewKey(), ZC_Show_One_Color, "windows"), windows);
  EXPECT_EQ(local(v->GetViewKey(), ZC_Show_One_Color, "window contrast"), contrast);
  EXPECT_EQ(local(v->GetViewKey(), ZC_Show_One_Color, "edge"), edge);
  EXPECT_EQ(local(v->GetViewKey(), ZC_Show_One_Driver_Option, "fast silhouette edges"), silhouette);
  EXPECT_FALSE(exists(v->GetViewKey(), "user options"));
  EXPECT_FALSE(exists(owner, "style"));
}

// Out-of-range components are clamped one by one: 1.5 becomes 1, -0.2 becomes 0 and 0.5 stays.
TEST_F(RenderModes, FakeHLRColorIsClampedAndReappliedInItsMode) {
  make();
  view->SetFakeHLRColor(ZPoint(1.5f, -0.2f, 0.5f));
  const ZPoint c = view->GetFakeHLRColor();
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.y, 0.0f);
  EXPECT_FLOAT_EQ(c.z, 0.5f);
  view->RenderFakeHiddenLine();
  // Set while mode 24 is current, so it must take effect without entering the mode again: a bright
  // background gives black lines.
  view->SetFakeHLRColor(ZPoint(0.9f, 0.9f, 0.9f));
  EXPECT_EQ(local(view->GetFakeHLRStyleKey(), ZC_Show_One_Color, "lines"), "black");
  EXPECT_EQ(view->GetRenderMode(), 24);
  // Left once, the colours come back as they were before the first entry.
  view->RenderGouraud();
  char space[32];
  float r = 0, g = 0, b = 0;
  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZC_Show_One_Color_By_Value("windows", space, &r, &g, &b);
  ZC_Close_Segment();
  // White is the window colour from before the mode. The second SetFakeHLRColor must not replace
  // that remembered value with the mode's own background.
  EXPECT_EQ(ZPoint(r, g, b), ZPoint(1, 1, 1));
}

TEST_F(RenderModes, SignalEightOncePerCall) {
  make();
  int raised = 0;
  // Counts through the user pointer; the comma expression then returns whether the signal came
  // without data.
  view->SetSignalNotify(8, [](int, void* data, void* n) { return ++*static_cast<int*>(n), data == nullptr; },
                        &raised);
  view->RenderWireframe();
  EXPECT_EQ(raised, 1);
  view->SetRenderMode(4, false);
  EXPECT_EQ(raised, 2);
  // The signal is raised even without emit, but the peer's last message is still the one from
  // RenderWireframe.
  EXPECT_EQ(sent, "Z_SET_RENDERMODE Wireframe");  // no message without emit
}

// Mode 11 is accepted before the first update, which then falls back to 8 and writes that mode's
// attributes again.
TEST_F(RenderModes, FirstUpdateTurnsShadedIntoGouraudWithoutPhong) {
  makeView("first", 32, 32);
  view->RenderShaded();
  EXPECT_EQ(view->GetRenderMode(), 11);
  // Wipe what the mode wrote: the first update must write it again.
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_UnSet_One_Rendering_Option("lighting interpolation");
  ZC_UnSet_One_Visibility("faces");
  ZC_Close_Segment();
  view->Update();
  ASSERT_TRUE(view->GetFirstUpdate());
  EXPECT_EQ(view->GetRenderMode(), 8);
  EXPECT_EQ(sceneOption("lighting interpolation"), "faces");
  EXPECT_EQ(sceneVisibility("faces"), "on");
}

TEST_F(RenderModes, ShadedModesAskAnOpenGLWindowForPhong) {
  view = std::make_unique<ZBaseView>(model.get(), nullptr, "opengl", "gl");
  view->Init();
  view->RenderShaded();  // before the first update: Gouraud
  EXPECT_EQ(sceneOption("lighting interpolation"), "faces");
  view->RenderShadedWithLines();  // before the first update it trusts the window with Phong
  EXPECT_EQ(sceneOption("lighting interpolation"), "faces=phong");
  EXPECT_EQ(sceneVisibility("lines"), "on");
  EXPECT_EQ(view->GetRenderMode(), 12);
  // RenderShaded gives a different result on either side of this call: faces before it,
  // faces=phong after it.
  view->Update();
  ASSERT_TRUE(view->GetFirstUpdate());
  view->RenderShaded();  // the window reports Phong lighting
  EXPECT_EQ(sceneOption("lighting interpolation"), "faces=phong");
  EXPECT_EQ(view->GetRenderMode(), 11);
}

TEST_F(RenderModes, CutFacesFollowTheModeAndCullingComesBack) {
  make();
  ZC_Open_Segment_By_Key(view->GetCuttingPlanesKey());
  ZC_Open_Segment("cp");
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  ZC_Insert_Polygon(3, pts);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ASSERT_TRUE(view->GetCuttingPlanesExist());
  EXPECT_TRUE(view->GetCuttingPlanesExist("cp"));
  EXPECT_FALSE(view->GetCuttingPlanesExist("missing"));
  // Only "cp" is there, so the query for "missing" did not create the segment it looked for.
  EXPECT_EQ(ZC_Show_Existence_By_Key(view->GetCuttingPlanesKey(), "segments"), 1);  // asking made nothing
  // The host's wish, which has to survive the wireframe mode that suspends it.
  view->SetBackplaneCulling(true);
  view->RenderWireframe();  // cut faces off while planes cut: the inside must show
  EXPECT_FALSE(view->GetBackplaneCulling());
  view->RenderGouraud();
  EXPECT_TRUE(view->GetBackplaneCulling());
  // Culling the host turned off stays off.
  view->SetBackplaneCulling(false);
  view->RenderWireframe();
  view->RenderGouraud();
  EXPECT_FALSE(view->GetBackplaneCulling());
}

// Only some segments are touched: "a/cp" itself, but for "twosection/cp" its "temp" child in place
// of the segment, and "cp2" not at all, since a name merely starting with "cp" does not match.
TEST_F(RenderModes, PlanesShowEdgesInLineModesAndFacesOtherwise) {
  make();
  const long planes = view->GetCuttingPlanesKey();
  ZC_Open_Segment_By_Key(planes);
  const long plain = ZC_Create_Segment("a/cp");
  const long section = ZC_Create_Segment("twosection/cp");
  const long sectionTemp = ZC_Create_Segment("twosection/cp/temp");
  const long other = ZC_Create_Segment("cp2");
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(plain);
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  ZC_Insert_Polygon(3, pts);
  ZC_Close_Segment();
  // Planes with geometry count only while an operator (one that may move them) is current.
  view->RenderHiddenLine();
  EXPECT_FALSE(exists(plain, "visibility"));
  // Lives on the stack, so the view has to let go of it before the test ends.
  ZBaseOperator op(view.get());
  view->SetOperator(&op);
  view->RenderHiddenLine();
  EXPECT_EQ(local(plain, ZC_Show_One_Visibility, "faces"), "off");
  EXPECT_EQ(local(plain, ZC_Show_One_Visibility, "edges"), "on");
  EXPECT_EQ(local(sectionTemp, ZC_Show_One_Visibility, "edges"), "on");
  EXPECT_FALSE(exists(section, "visibility"));
  EXPECT_FALSE(exists(other, "visibility"));
  view->RenderGouraud();
  EXPECT_EQ(local(plain, ZC_Show_One_Visibility, "faces"), "on");
  EXPECT_EQ(local(sectionTemp, ZC_Show_One_Visibility, "edges"), "off");
  view->SetOperator(nullptr);
}

// Checks real pixels. The camera shows 2.5 units across 64 pixels, or 25.6 pixels per unit, so the
// unit square covers about 655 pixels, above the 512 asked for below.
TEST_F(RenderModes, ANewViewDrawsItsModesFacesWithoutEdgesAndKeepsLinesAndText) {
  const int size = 64;
  makeView("edges", size, size);
  // A green square with red edges in the middle, a line above it and a text below it (both blue).
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Set_Color("faces = green, edges = red, lines = text = blue");
  const float points[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
  const int faces[] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, points, 5, faces);
  ZC_Insert_Line(-1, 0.8f, 0, 1, 0.8f, 0);
  ZC_Insert_Text(0, -0.8f, 0, "W");
  // A point cloud at the left: a shell of points whose vertices are shown, in magenta.
  ZC_Open_Segment("cloud");
  ZC_Set_Visibility("vertices = on");
  ZC_Set_Color("markers = (r=1 g=0 b=1)");
  const float cloud[] = {-1, 0.2f, 0, -1, 0, 0, -1, -0.2f, 0};
  // No face list, so the shell consists of points alone.
  ZC_Insert_Shell(3, cloud, 0, nullptr);
  ZC_Close_Segment();
  ZC_Close_Segment();
  view->SetCamera(ZPoint(0, 0, -5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2.5f, 2.5f, "orthographic");
  const auto red = zvtest::WindowPixels::reddish, blue = zvtest::WindowPixels::bluish;

  view->Update();
  EXPECT_EQ(8, view->GetRenderMode());
  const zvtest::WindowPixels shaded(&window, size, size);
  // The magenta cloud is in the picture too, so this zero also relies on the colour test not
  // taking magenta for red.
  EXPECT_EQ(0, shaded.count(red));
  EXPECT_GT(shaded.count(zvtest::WindowPixels::greenish), size * size / 8);
  const std::array<int, 4> lines = shaded.span(blue);
  // The line at y = 0.8 falls near row (1.25 - 0.8) * 25.6, about 11.5, inside the top 16 rows.
  // The text at -0.8 lands near row 52, below 48.
  EXPECT_LT(lines[1], size / 4);      // the line
  EXPECT_GT(lines[3], 3 * size / 4);  // the text
  const std::array<int, 4> cloudSpan =
      shaded.span([](const zvtest::Rgb& c) { return c[0] > 150 && c[2] > 150 && c[1] < 80; });
  // Checked as well as the upper bound, which a negative value would pass on its own.
  EXPECT_GE(cloudSpan[0], 0);
  EXPECT_LT(cloudSpan[2], size / 4);

  // A host that wants edges asks for them.
  view->SetRenderMode(9, false);
  view->Update();
  // Four edges of about 25 pixels give roughly 100 red pixels, above the 64 required. The window
  // is read afresh after the second update.
  EXPECT_GT(zvtest::WindowPixels(&window, size, size).count(red), size);
}

}  // namespace
