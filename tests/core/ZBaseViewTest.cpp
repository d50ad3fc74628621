// Views: paths, the segment tree they build, their lifetime, update modes and signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseOperator.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZTManager.h"
#include "rendering/ZConstantFrameRate.h"
#include "support/ModelTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

// Builds views on one model and checks the segments they leave, when they draw, and what remains
// once they are gone. Time is faked: g_clock feeds the graphics system's time source, and the
// fixture's tick() moves it on and runs the timers, so a timed update happens only when a test
// asks for it. A subclass counts the calls that draw. Several tests destroy a view in an inner
// block so that they can look at the tree and the handles afterwards.
double g_clock = 0;
double fakeClock() { return g_clock; }

// Counts display updates; draws like the base view.
class CountingView : public ZBaseView {
 public:
  using ZBaseView::ZBaseView;
  // Counts before the base class decides whether to draw, so a direct call on a suppressed view
  // adds one as well.
  void InternalUpdate() override {
    ++draws;
    ZBaseView::InternalUpdate();
  }
  int draws = 0;
};

class ViewTest : public zvtest::ModelTest {
 protected:
  // The fake clock is installed before the base class sets anything up, so whatever reads the time
  // during set-up already gets 1.0.
  void SetUp() override {
    g_clock = 1.0;
    ZCX_Set_Time_Source(&fakeClock);
    ModelTest::SetUp();
  }
  // The real time source returns only after the base class has torn down, so anything destroyed
  // there still sees the fake clock.
  void TearDown() override {
    ModelTest::TearDown();
    ZCX_Set_Time_Source(nullptr);
  }
  // Advances the clock and ticks the timers once.
  void tick() {
    g_clock += 0.05;  // a few slots of the timer wheel: each tick calls the view once
    ZTManager::GetCurrentZTManager()->Tick(static_cast<float>(g_clock));
  }
  static std::string path(long key) {
    char buf[1024] = "";
    ZC_Show_Segment(key, buf);
    return buf;
  }
};

TEST_F(ViewTest, ViewsWithoutPathNumberTheirDriverSegments) {
  const std::string prefix = std::string("/driver/") + ZDB::GetDriverType() + "/" + ZDB::GetInstanceBase() + "+";
  // Read before the views exist, because each view without a path takes the next number: if it is
  // 5, the paths end in "+5" and "+6".
  const int next = ZDB::m_nextUID;
  ZBaseView a(model.get());
  ZBaseView b(model.get());
  EXPECT_EQ(prefix + std::to_string(next), a.GetDriverPath());
  EXPECT_EQ(prefix + std::to_string(next + 1), b.GetDriverPath());
  EXPECT_TRUE(a.OwnsDriverPath());
  EXPECT_EQ(2, ZDB::GetInstanceCount());
}

// Reads one attribute of the segment at path (below the driver segment).
std::string attribute(const std::string& path, const std::string& kind, const char* name) {
  char value[4096] = "";
  // Opening by path creates a segment that is not there yet, so a mistyped path shows up as an
  // unset value and not as a missing segment.
  ZC_Open_Segment(path.c_str());
  if (kind == "heuristic") ZC_Show_One_Heuristic(name, value);
  if (kind == "visibility") ZC_Show_One_Visibility(name, value);
  if (kind == "rendering") ZC_Show_One_Rendering_Option(name, value);
  if (kind == "selectability") ZC_Show_One_Selectability(name, value);
  if (kind == "driver") ZC_Show_One_Driver_Option(name, value);
  if (kind == "color") ZC_Show_One_Color(name, value);
  if (kind == "handedness") ZC_Show_Handedness(value);
  if (kind == "alignment") ZC_Show_Text_Alignment(value);
  if (kind == "font") ZC_Show_One_Text_Font(name, value);
  if (kind == "marker symbol") ZC_Show_Marker_Symbol(value);
  if (kind == "window frame") ZC_Show_Window_Frame(value);
  if (kind == "line weight" || kind == "marker size") {
    float w = 0;
    // A false result means the segment holds no value of its own, which reads as "unset" and
    // cannot be mistaken for 0. The %g format drops trailing zeros, so 2.0 compares as "2".
    const bool set = kind == "line weight" ? ZC_Show_Line_Weight(&w) : ZC_Show_Marker_Size(&w);
    std::snprintf(value, sizeof value, set ? "%g" : "unset", w);
  }
  ZC_Close_Segment();
  return value;
}

// Checks the tree in two steps: first the exact set of segments, then a table of attributes set on
// them.
TEST_F(ViewTest, InitBuildsTheSegmentTree) {
  ZBaseView view(model.get(), nullptr, "image", "tree");
  view.Init();
  const std::string d = view.GetDriverPath();

  std::vector<std::string> segments;
  // The "/..." pattern finds every segment below the driver segment. The driver path is cut from
  // each result, so the expected names do not depend on the view's number.
  ZC_Begin_Segment_Search((d + "/...").c_str());
  char found[1024];
  while (ZC_Find_Segment(found)) segments.push_back(std::string(found).substr(d.size()));
  ZC_End_Segment_Search();
  const std::vector<std::string> expected = {"/windowspace",
                                             "/scene",
                                             "/scene/axis",
                                             "/scene/overwrite",
                                             "/scene/overwrite/construction",
                                             "/scene/overwrite/lights",
                                             "/scene/overwrite/cutting planes",
                                             "/scene/overwrite/cutting plane geometry",
                                             "/scene/overwrite/intersection polylines",
                                             "/scene/overwrite/bbx geometry",
                                             "/scene/overwrite/progress bar geometry",
                                             "/scene/overwrite/selectionconditionincluder"};
  std::vector<std::string> lower;
  for (std::string s : segments) {
    // Names are compared in lower case, so the capitals the search reports do not matter.
    // std::tolower needs a value in the unsigned char range, hence the inner cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lower.push_back(s);
  }
  for (const std::string& e : expected)
    EXPECT_NE(lower.end(), std::find(lower.begin(), lower.end(), e)) << "missing segment " << e;
  // All expected names were looked up above, so equal counts now rule out extra segments.
  EXPECT_EQ(expected.size(), lower.size());

  EXPECT_EQ(d, path(view.GetViewKey()));
  EXPECT_EQ(d + "/scene", path(view.GetSceneKey()));
  EXPECT_EQ(d + "/scene/overwrite", path(view.GetOverwriteKey()));
  EXPECT_EQ(d + "/scene/axis", path(view.GetAxisTriadKey()));
  EXPECT_EQ(d + "/windowspace", path(view.GetWindowspaceKey()));
  EXPECT_EQ(d + "/scene/overwrite/progress bar geometry", path(view.GetProgressBarKey()));

  // The model is included below the overwrite segment.
  char included[1024] = "";
  // The include link is a key of its own; asking which segment it includes must lead to the
  // model's.
  EXPECT_EQ(model->GetModelKey(), ZC_Show_Include_Segment(view.GetIncludeLinkKey(), included));
  EXPECT_TRUE(view.GetViewActive());

  struct Row {
    const char* segment;
    const char* kind;
    const char* name;
    const char* value;
  };
  // An empty segment means the driver segment itself. An empty name goes with kinds that have a
  // single value, such as line weight. A new kind also needs its own line in attribute(), or it
  // reads as empty.
  const Row rows[] = {
      {"", "selectability", "everything", "off"},
      {"", "heuristic", "hidden surfaces", "on"},
      {"", "heuristic", "related selection limit", "5"},
      {"", "heuristic", "selection level", "entity"},
      {"", "window frame", "", "off"},
      {"", "driver", "marker drawing", "fastest"},
      {"", "driver", "fixed colors", "216"},
      {"", "driver", "gamma correction", "off"},
      {"", "rendering", "hsra", "szb"},
      {"", "rendering", "technology", "sfb"},
      {"", "rendering", "display lists", "geometry"},
      {"/scene", "visibility", "markers", "off"},
      {"/scene", "selectability", "faces", "on"},
      {"/scene", "alignment", "", "v*"},
      {"/scene", "font", "size", "12 pts"},
      {"/scene", "font", "name", "sans serif"},
      {"/scene", "marker symbol", "", "(*)"},
      {"/scene", "marker size", "", "0.3"},
      {"/scene", "rendering", "lod", "off"},
      {"/scene", "heuristic", "culling", "maximum extent mode=none"},
      {"/windowspace", "handedness", "", "left"},
      {"/windowspace", "line weight", "", "1"},
      {"/windowspace", "visibility", "faces", "off"},
      {"/windowspace", "visibility", "text", "on"},
      {"/windowspace", "heuristic", "exclude bounding", "on"},
      {"/scene/overwrite/construction", "heuristic", "backplane culling", "off"},
      {"/scene/overwrite/construction", "visibility", "markers", "off"},
      {"/scene/overwrite/progress bar geometry", "handedness", "", "left"},
      {"/scene/overwrite/bbx geometry", "line weight", "", "2"},
      {"/scene/overwrite/bbx geometry", "visibility", "faces", "off"},
      {"/scene/overwrite/cutting planes", "selectability", "edges", "on"},
      {"/scene/overwrite/cutting plane geometry", "rendering", "face displacement", "2"},
      {"/scene/overwrite/cutting plane geometry", "heuristic", "concave polygons", "on"},
      {"/scene/overwrite/intersection polylines", "line weight", "", "2"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.value, attribute(d + r.segment, r.kind, r.name)) << r.segment << " " << r.kind << " " << r.name;

  // The driver segment names its view by handle.
  EXPECT_EQ(&view, ZBaseView::FromSegment(view.GetSceneKey()));
}

int g_silhouetteReports = 0;
// Counts messages and not reports: one report whose messages mention interior silhouettes twice
// adds 2.
void countSilhouetteReports(int, int, int, int count, const char* const* msgs, int, const char* const*) {
  for (int i = 0; i < count; ++i)
    if (std::strstr(msgs[i], "interior silhouettes")) ++g_silhouetteReports;
}

TEST_F(ViewTest, FakeHiddenLineStyleFollowsTheDriverType) {
  const struct {
    const char* type;
    bool silhouettes;
  } cases[] = {{"opengl2", false}, {"DX9", false}, {"image", true}, {"OPENGL", true}};
  // Installed before the views are built. Init is not called in this test, so the style, and any
  // complaint about it, comes from the constructor.
  ZC_Define_Error_Handler(&countSilhouetteReports);
  for (const auto& c : cases) {
    g_silhouetteReports = 0;
    ZBaseView view(model.get(), nullptr, c.type, "hlr");
    char value[4096] = "";
    ZC_Open_Segment_By_Key(view.GetFakeHLRStyleKey());
    ZC_Show_Visibility(value);
    ZC_Close_Segment();
    // Asked for: either kept, or refused by a graphics system that does not know it.
    const bool asked = std::strstr(value, "interior silhouettes") != nullptr || g_silhouetteReports > 0;
    EXPECT_EQ(c.silhouettes, asked) << c.type << ": " << value;
    EXPECT_NE(nullptr, std::strstr(value, "faces=on")) << c.type;
  }
  // The handler is a plain function and would otherwise stay registered and keep counting in later
  // tests.
  ZC_UnDefine_Error_Handler(&countSilhouetteReports);
  EXPECT_TRUE(ZBaseView::IsHardwareDriver("OpenGL"));
  EXPECT_FALSE(ZBaseView::IsHardwareDriver("image"));
}

TEST_F(ViewTest, HardwareDriverWithAntialiasing) {
  for (int level : {0, 4}) {
    ZBaseView view(model.get(), nullptr, "opengl", "aa");
    // The level is set before Init, so that it is known when the driver segment gets its options.
    view.SetHardwareAntialiasing(level);
    view.Init();
    const std::string d = view.GetDriverPath();
    EXPECT_EQ("hardware z-buffer", attribute(d, "rendering", "hsra"));
    // Level 0 must leave the option unset rather than write "0", hence the empty text expected for
    // it.
    EXPECT_EQ(level ? "4" : "", attribute(d, "driver", "anti-alias")) << level;
  }
}

// The user pointer is the caller's counter. Signal 1 comes while the view is being destroyed, so
// the counter has to be declared outside the view's block.
bool countSignal(int, void*, void* user) {
  ++*static_cast<int*>(user);
  return true;
}

// Ownership decides what goes with the view: a driver segment it built is deleted, and one the
// host named in the last constructor argument stays.
TEST_F(ViewTest, DeletingTheViewRemovesOnlyTheSegmentItBuilt) {
  int destroyed = 0;
  std::string built;
  {
    ZBaseView view(model.get(), "?myview", "image", "life");
    view.Init();
    // Copied out, because the path is tested after the view is gone.
    built = view.GetDriverPath();
    view.SetSignalNotify(1, &countSignal, &destroyed);
    view.SetSignalNotify(2, &countSignal, &destroyed);  // another signal: not raised
    EXPECT_TRUE(ZC_QShow_Existence("?myview", "self"));
    EXPECT_EQ(&view, ZBaseView::FromHandle(view.GetHandle()));
  }
  EXPECT_EQ(1, destroyed);
  EXPECT_FALSE(ZC_QShow_Existence(built.c_str(), "self"));
  EXPECT_EQ(0, ZDB::GetInstanceCount());

  long handle = 0;
  {
    ZBaseView view(model.get(), nullptr, "image", "host", nullptr, nullptr, nullptr, nullptr, "/driver/image/host");
    view.Init();
    EXPECT_FALSE(view.OwnsDriverPath());
    handle = view.GetHandle();
  }
  EXPECT_TRUE(ZC_QShow_Existence("/driver/image/host", "self"));
  // The scene still names the deleted view: the handle finds nothing.
  long key = ZC_Create_Segment("/driver/image/host");
  EXPECT_EQ(nullptr, ZBaseView::FromSegment(key));
  EXPECT_EQ(nullptr, ZBaseView::FromHandle(handle));
  ZC_Delete_By_Key(key);  // the host's own segment goes before the model it includes
}

TEST_F(ViewTest, ALoadedScenesViewIndexIsNeverAnAddress) {
  ZBaseView view(model.get(), nullptr, "image", "forged");
  view.Init();
  // A scene naming a view by its address, or by a number no view has, finds none.
  const long forged[] = {reinterpret_cast<long>(&view), 0, -1, 123456789};
  long key = ZC_Create_Segment("/forged");
  for (long value : forged) {
    ZC_Open_Segment_By_Key(key);
    ZC_Set_User_Index(ZBaseView::ViewIndexTag, value);
    ZC_Close_Segment();
    EXPECT_EQ(nullptr, ZBaseView::FromSegment(key)) << value;
  }
}

// A view becomes the active one as soon as it is constructed, without Init. Deleting the active
// view must leave null, or the behaviour manager would keep a dangling pointer.
TEST_F(ViewTest, DeletedViewIsNoLongerTheActiveViewOfTheBehaviours) {
  auto first = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "bhv");
  EXPECT_EQ(first.get(), model->GetBhvBehaviorManager()->GetActiveView());
  auto second = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "bhv");
  EXPECT_EQ(second.get(), model->GetBhvBehaviorManager()->GetActiveView());
  first.reset();  // not the active one: the active view stays
  EXPECT_EQ(second.get(), model->GetBhvBehaviorManager()->GetActiveView());
  second.reset();
  EXPECT_EQ(nullptr, model->GetBhvBehaviorManager()->GetActiveView());
}

TEST_F(ViewTest, OnDemandUpdatesDrawAtOnceAndOnlyWhenActive) {
  CountingView view(model.get(), nullptr, "image", "demand");
  view.Update();  // before Init: no include, nothing drawn
  EXPECT_EQ(0, view.draws);
  view.Init();
  view.Update();
  EXPECT_EQ(1, view.draws);
  EXPECT_TRUE(view.GetFirstUpdate());

  view.SetSuppressUpdate(true);
  view.Update();
  view.ForceUpdate();
  EXPECT_EQ(1, view.draws);
  // The suppressed calls drew nothing, but the request is remembered.
  EXPECT_TRUE(view.GetUpdateRequested());
  // Suppression is a count that true raises and false lowers. If the second false took it to -1,
  // the next true would only bring it back to 0 and suppress nothing.
  view.SetSuppressUpdate(false);
  view.SetSuppressUpdate(false);  // never below zero
  EXPECT_FALSE(view.GetSuppressUpdate());
  // Lifting the suppression does not draw by itself; the count goes from 1 to 2 only with this
  // call.
  view.Update();
  EXPECT_EQ(2, view.draws);

  // The model asks its views to update.
  model->Update();
  EXPECT_EQ(3, view.draws);
}

TEST_F(ViewTest, TimerModeDrawsOnTheNextTick) {
  CountingView view(model.get(), nullptr, "image", "timer");
  view.Init();
  // The interval of 0.01 is shorter than the 0.05 that tick() adds, so each tick finds it elapsed.
  view.SetViewUpdateMode(1, 0.01f);
  view.Update();
  EXPECT_EQ(0, view.draws);
  EXPECT_TRUE(view.GetUpdateRequested());
  // The tick serves the request and clears it, which is why the two ticks after it add nothing.
  tick();
  EXPECT_EQ(1, view.draws);
  tick();
  tick();
  EXPECT_EQ(1, view.draws);  // nothing requested since

  // While a file loads, requests draw at once even in the timer modes; ticks draw nothing.
  model->SetFileLoadComplete(false);
  view.ForceUpdate();
  EXPECT_EQ(2, view.draws);
  // RequestUpdate only marks the request. With the file still loading the tick passes it over, so
  // the count stays at 2.
  view.RequestUpdate();
  tick();
  EXPECT_EQ(2, view.draws);
  model->SetFileLoadComplete(true);

  // A suppressed tick count keeps the timer from drawing.
  view.SetSuppressUpdateTick(true);
  view.Update();
  tick();
  EXPECT_EQ(2, view.draws);
  // The request made while ticks were suppressed is kept, so the first tick after the count drops
  // serves it.
  view.SetSuppressUpdateTick(false);
  tick();
  EXPECT_EQ(3, view.draws);

  // In mode 0 the timer no longer serves requests, and RequestUpdate does not draw by itself, so
  // the count stays at 3.
  view.SetViewUpdateMode(0, 0.01f);
  view.RequestUpdate();
  tick();
  EXPECT_EQ(3, view.draws);
}

TEST_F(ViewTest, UnfinishedUpdateResumesFromTheTenthQuietTick) {
  CountingView view(model.get(), nullptr, "image", "defer");
  view.Init();
  view.SetViewUpdateMode(2, 0.01f);
  // No update is requested here; the flag alone makes the deferred mode draw, once ten ticks have
  // passed without a request.
  view.SetUpdateNotFinished(true);
  for (int i = 1; i <= 9; ++i) {
    tick();
    EXPECT_EQ(0, view.draws) << "tick " << i;
  }
  tick();
  EXPECT_EQ(1, view.draws);
  // The resumed update clears the flag, so the next tick has nothing left to do.
  EXPECT_FALSE(view.GetUpdateNotFinished());
  tick();
  EXPECT_EQ(1, view.draws);

  // A request is served at the next tick and restarts the count of quiet ticks.
  view.Update();
  EXPECT_EQ(1, view.draws);
  tick();
  EXPECT_EQ(2, view.draws);
  view.SetUpdateNotFinished(true);
  // Counted from the tick that served the request. Had the count carried on from before, one of
  // these nine ticks would already have drawn.
  for (int i = 1; i <= 9; ++i) tick();
  EXPECT_EQ(2, view.draws);
  tick();
  EXPECT_EQ(3, view.draws);
}

TEST_F(ViewTest, SuppressedViewDoesNotDraw) {
  CountingView view(model.get(), nullptr, "image", "quiet");
  view.Init();
  view.SetSuppressUpdate(true);
  view.SetSuppressUpdate(true);
  // Two raises and one lowering leave the count at 1, so the view is still suppressed for the rest
  // of the test.
  view.SetSuppressUpdate(false);
  view.ForceUpdate();
  view.InternalUpdate();  // counted, but the base draws nothing while suppressed
  EXPECT_FALSE(view.GetFirstUpdate());
  for (int mode : {1, 2}) {
    view.SetViewUpdateMode(mode, 0.01f);
    view.Update();
    tick();
  }
  // The single count is the direct InternalUpdate call; ForceUpdate and the ticks in modes 1 and 2
  // add none.
  EXPECT_EQ(1, view.draws);
}

// User data for recordOrder(): the shared log and the number that tells one registration from
// another.
struct Order {
  std::vector<int>* calls;
  int id;
};
bool recordOrder(int signal, void* data, void* user) {
  auto* o = static_cast<Order*>(user);
  EXPECT_EQ(nullptr, data);
  // Packs the signal and the registration into one number: signal 9 with id 3 logs 93. This works
  // only while ids stay below 10.
  o->calls->push_back(signal * 10 + o->id);
  return true;
}

TEST_F(ViewTest, SignalsRunNewestFirstAndOnlyForTheirNumber) {
  ZBaseView view(model.get(), nullptr, "image", "signals");
  std::vector<int> calls;
  Order a{&calls, 1}, b{&calls, 2}, c{&calls, 3}, other{&calls, 4};
  view.SetSignalNotify(9, &recordOrder, &a);
  // The same function is registered several times, so only the returned number can single out this
  // registration for removal.
  const unsigned long cb = view.SetSignalNotify(9, &recordOrder, &b);
  view.SetSignalNotify(9, &recordOrder, &c);
  view.SetSignalNotify(2, &recordOrder, &other);
  view.Notify(9);
  EXPECT_EQ((std::vector<int>{93, 92, 91}), calls);

  calls.clear();
  view.UnSetSignalNotify(cb);
  // An unknown number must be ignored; the log afterwards lacks 92 and nothing else.
  view.UnSetSignalNotify(987654);  // unknown: nothing changes
  view.Notify(9);
  EXPECT_EQ((std::vector<int>{93, 91}), calls);
}

TEST_F(ViewTest, WindowResizeRaisesSignalNine) {
  // Only the address is used, as the window's handle; the size comes from the registration.
  static unsigned char window;
  ZCX_Register_Window(&window, 320, 200);
  ZBaseView view(model.get(), nullptr, "image", "resize", &window);
  view.Init();
  std::vector<int> calls;
  Order o{&calls, 0};
  // Registered after Init, so the log starts with the first update, which takes over the window's
  // 320 by 200.
  view.SetSignalNotify(9, &recordOrder, &o);
  view.Update();
  EXPECT_EQ(320, view.GetXSize());
  EXPECT_EQ(200, view.GetYSize());
  EXPECT_EQ(1u, calls.size());

  // An override is taken once, then the driver is read again.
  view.SetXYSizeOverride(640, 480);
  view.Update();
  EXPECT_EQ(640, view.GetXSize());
  view.Update();
  EXPECT_EQ(320, view.GetXSize());
  // Three changes of size make three signals: the first size, the override to 640 by 480, and the
  // return to 320 by 200.
  EXPECT_EQ(3u, calls.size());
  ZCX_Register_Window(&window, 0, 0);
}

TEST_F(ViewTest, ProgressBarGrowsWithTheRead) {
  ZBaseView view(model.get(), nullptr, "image", "progress");
  view.Init();
  // An expected size of 0 gives no fraction to show, so the callback answers false.
  EXPECT_FALSE(ZBaseView::StreamProgressCallback(1, 0, &view));
  const struct {
    // The values fit a bar from 0.75 to 0.98: a quarter read gives 0.75 + 0.25 * 0.23 = 0.8075.
    // Reading 300 of 200 must stop at the full 0.98 and not run past it.
    unsigned long soFar, expected;
    float right;
  } cases[] = {{50, 200, 0.8075f}, {300, 200, 0.98f}};
  for (const auto& c : cases) {
    EXPECT_TRUE(ZBaseView::StreamProgressCallback(c.soFar, c.expected, &view));
    // The newest shell of "progress" is the bar.
    ZC_Open_Segment_By_Key(view.GetProgressBarKey());
    ZC_Begin_Contents_Search("progress", "shells");
    char type[64];
    // bar is overwritten on each hit, so it ends as the last shell found, and -1 is left only if
    // there was none.
    ZC_KEY key = -1, bar = -1;
    while (ZC_Find_Contents(type, &key)) bar = key;
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    ASSERT_NE(-1, bar);
    float points[12];
    int pointCount = 0, faceLength = 0;
    int faces[16];
    ZC_Show_Shell(bar, &pointCount, points, &faceLength, faces);
    ASSERT_EQ(4, pointCount);
    // Each point takes three floats, so index 6 is the x of the third point, on the bar's right
    // side.
    EXPECT_NEAR(c.right, points[6], 1e-5) << c.soFar;
  }
  view.FlushProgressBar();
  ZC_Open_Segment_By_Key(view.GetProgressBarKey());
  EXPECT_FALSE(ZC_QShow_Existence("progress", "self"));
  ZC_Close_Segment();
}

TEST_F(ViewTest, HelpersAreMadeOnceAndHandleOperatorRegistersOnce) {
  ZBaseView view(model.get(), nullptr, "image", "helpers");
  // Asking twice and comparing the pointers shows that the helper is kept after the first call and
  // not built anew.
  EXPECT_EQ(view.GetUndoManager(), view.GetUndoManager());
  EXPECT_EQ(view.GetZObjectManager(), view.GetZObjectManager());
  EXPECT_EQ(view.GetMarkupManager(), view.GetMarkupManager());

  view.SetHasObjects(true);  // no handle operator: nothing
  EXPECT_FALSE(view.GetHasObjects());
  ZBaseOperator handle(&view);
  view.SetHandleOperator(&handle);
  view.SetHasObjects(true);
  view.SetHasObjects(true);
  EXPECT_TRUE(view.GetHasObjects());
  view.SetHasObjects(false);
  EXPECT_FALSE(view.GetHasObjects());
  // The operator is declared after the view and so is destroyed first; the view must drop its
  // pointer before that.
  view.SetHandleOperator(nullptr);
}

TEST_F(ViewTest, TargetFrameRateBuildsItsSimplificationList) {
  ZBaseView view(model.get(), nullptr, "image", "frames");
  view.Init();
  view.SetFramerateMode(2, 20.0f, 30, true, -3, 1);
  EXPECT_TRUE(view.IsFrameRateEnabled());
  ZConstFRSimpType** list = nullptr;
  int count = 0;
  // Null marks the value that is not wanted. The assertions protect list[1] and the cast below
  // from a shorter list.
  ASSERT_TRUE(view.GetConstantFrameRateObject()->GetMode(&list, nullptr, &count));
  ASSERT_EQ(2, count);
  auto* extent = dynamic_cast<ZFrExtent*>(list[1]);
  ASSERT_NE(nullptr, extent);
  EXPECT_EQ(0, extent->m_MaxLevel);
  EXPECT_EQ(30, extent->m_ExtentStep);

  view.EnableTargetFrameRate(false, 20, 30, 2);
  EXPECT_FALSE(view.IsFrameRateEnabled());
  // Switching off through EnableTargetFrameRate also resets the mode that SetFramerateMode had
  // set.
  EXPECT_EQ(0, view.GetFramerateMode());
}

// Leaving a frame-rate mode puts back the update mode, time limit and culling threshold it found,
// "no threshold" included.
TEST_F(ViewTest, FramerateRoundTripsRestoreTheUpdateState) {
  struct Start {
    int threshold;  // -1: none set
    ViewUpdateMode updateMode;
    float timeLimit;
  };
  // The first start state has no threshold and no time limit, the second has values for both and
  // another update mode. Code that merely reset everything would pass the first and fail the
  // second.
  for (const Start start : {Start{-1, ViewUpdateModeOnDemand, 0.0f}, Start{25, ViewUpdateModeTimer, 0.3f}}) {
    for (const bool target : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "threshold " << start.threshold << (target ? ", target" : ", fixed"));
      ZBaseView view(model.get(), nullptr, "image", "roundtrip");
      view.Init();
      // Skipped for -1, so that the threshold really is unset and not set to a special number.
      if (start.threshold != -1) view.SetCullingThreshold(start.threshold);
      view.SetViewUpdateMode(start.updateMode);
      view.SetMaximumUpdateTime(start.timeLimit);
      // The second round shows that leaving the mode also readies the view to save its state
      // again; values kept wrongly from the first round would surface here.
      for (int round = 0; round < 2; ++round) {
        if (target) {
          view.EnableTargetFrameRate(true, 20, 30, 2);
          // While active, the target mode works with a threshold of 1. The fixed mode takes the
          // 150 passed to it and switches to deferred updates.
          EXPECT_EQ(1, view.GetCullingThreshold());
          view.EnableTargetFrameRate(false, 20, 30, 2);
        } else {
          view.SetFramerateMode(FramerateFixed, 0.2f, 150, false, 20, 1);
          EXPECT_EQ(ViewUpdateModeDefer, view.GetViewUpdateMode());
          EXPECT_EQ(150, view.GetCullingThreshold());
          view.SetFramerateMode(FramerateOff, 0.2f, 150, false, 20, 1);
        }
        EXPECT_EQ(FramerateOff, view.GetFramerateMode());
        EXPECT_EQ(start.updateMode, view.GetViewUpdateMode());
        EXPECT_FLOAT_EQ(start.timeLimit, view.GetMaximumUpdateTime());
        EXPECT_EQ(start.threshold, view.GetCullingThreshold());
      }
      view.SetViewUpdateMode(ViewUpdateModeOnDemand);
    }
  }
}

TEST_F(ViewTest, AliasesAndRebinding) {
  ZBaseView empty(model.get(), "", "image", "alias");
  empty.Init();
  EXPECT_EQ(nullptr, empty.GetAlias());  // an empty alias defines nothing

  CountingView view(model.get(), "?first", "image", "rebind");
  view.Init();
  const std::string before = view.GetDriverPath();
  // The key is taken before the move. Finding it below the new path afterwards proves that the
  // segments were moved and not built again.
  const long scene = view.GetSceneKey();
  static unsigned char window;
  ZCX_Register_Window(&window, 64, 48);
  view.RebindView("?second", "image", "moved", &window, nullptr, nullptr, nullptr, 0);
  const std::string after = view.GetDriverPath();
  // A result of 0 means the path starts with this text; the number after the plus sign is left
  // open.
  EXPECT_EQ(0u, after.find("/driver/image/moved+"));
  EXPECT_FALSE(ZC_QShow_Existence(before.c_str(), "self"));
  // The same tree, now below the new path, drawn once into the new window.
  EXPECT_EQ(after + "/scene", path(scene));
  // The new alias must lead into the moved tree, down to the overwrite segment.
  EXPECT_TRUE(ZC_QShow_Existence("?second/scene/overwrite", "self"));
  EXPECT_EQ(1, view.draws);
  EXPECT_EQ(64, view.GetXSize());
  ZCX_Register_Window(&window, 0, 0);
}

TEST_F(ViewTest, IsolatedDriversUpdateOnlyTheirOwnDisplay) {
  // The switch is global, so it is set before the views are built. The inner block destroys them
  // before it is switched back.
  ZDB::SetIsolatedDrivers(true);
  static unsigned char w1, w2;
  ZCX_Register_Window(&w1, 16, 16);
  ZCX_Register_Window(&w2, 16, 16);
  {
    ZBaseView a(model.get(), nullptr, "image", "iso", &w1);
    ZBaseView b(model.get(), nullptr, "image", "iso", &w2);
    a.Init();
    b.Init();
    EXPECT_EQ("on", attribute(a.GetDriverPath(), "driver", "isolated"));
    // A window that has no pixels yet counts as 0, both here and in the comparison after the
    // update.
    const unsigned char before = ZCX_Window_Pixels(&w2) ? ZCX_Window_Pixels(&w2)[0] : 0;
    a.Update();
    // Both windows are white once drawn; only the first one is.
    ASSERT_NE(nullptr, ZCX_Window_Pixels(&w1));
    EXPECT_EQ(255, ZCX_Window_Pixels(&w1)[0]);
    EXPECT_EQ(before, ZCX_Window_Pixels(&w2) ? ZCX_Window_Pixels(&w2)[0] : 0);
    // Without this check the comparison above would prove little: a second window that was white
    // from the start would look the same whether drawn or not.
    EXPECT_NE(255, before);
  }
  ZDB::SetIsolatedDrivers(false);
  ZCX_Register_Window(&w1, 0, 0);
  ZCX_Register_Window(&w2, 0, 0);
}

TEST_F(ViewTest, ExhaustiveUpdateRestoresModeAndCulling) {
  ZBaseView view(model.get(), nullptr, "image", "exhaustive");
  view.Init();
  // Mode, threshold and time limit each get a value that a new view does not have, so a missing
  // restore would show.
  view.SetViewUpdateMode(1, 0.01f);
  view.SetCullingThreshold(30);
  view.SetMaximumUpdateTime(0.5f);
  view.ExhaustiveUpdate();
  EXPECT_EQ(1, view.GetViewUpdateMode());
  EXPECT_EQ(30, view.GetCullingThreshold());
  EXPECT_FLOAT_EQ(0.5f, view.GetMaximumUpdateTime());
  // Zero means no threshold and reads back as -1, the same answer as on a view where none was set.
  view.SetCullingThreshold(0);
  EXPECT_EQ(-1, view.GetCullingThreshold());
}

}  // namespace
