// Building animations in code, numbered scene files and tree snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "AnimationTest.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvSegmentTracker.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZBhvUtility.h"
#include "animation/ZKeyframe.h"
#include "foundation/vlist.h"
#include "io/ZIOHandler.h"
#include "markup/ZDraggerObject.h"
#include "operators/ZUtilityGeomHandle.h"
#include "support/TempDir.h"

namespace {

using zvanim::AnimationTest;

// Helpers that read back what the builders made: the timeline as a vector, an interpolator by its
// type name, and the x value of a keyframe.
class AuthoringTest : public AnimationTest {
 protected:
  static std::vector<int> ticks(ZBhvAnimation* a) {
    ZBhvTimeline* t = a->GetTimeline();
    return std::vector<int>(t->GetTimelineArray(), t->GetTimelineArray() + t->GetTimelineArrayLength());
  }
  // Gives the first interpolator whose type name matches exactly, in list order, and null when
  // there is none, so callers can also check that a kind is present.
  static ZBhvInterpolator* ofType(ZBhvAnimation* a, const char* type) {
    vlist_s* list = a->GetInterpolatorList();
    for (int i = 0; i < static_cast<int>(vlist_count(list)); ++i) {
      auto* in = static_cast<ZBhvInterpolator*>(vlist_nth_item(list, i));
      if (std::string(in->GetType()) == type) return in;
    }
    return nullptr;
  }
  // The cast is unchecked, so the interpolator must hold channel keyframes and i must be below its
  // length.
  static float xAt(ZBhvInterpolator* in, int i) { return static_cast<ZKeyframeChannel*>(in->GetAt(i))->m_cp.x; }
};

TEST_F(AuthoringTest, PositionsGoInTickOrderAndATickAgainReplaces) {
  ZBhvAnimation* a = ZBhvUtility::AddAnimation(model.get(), "a", "SPATH:MODEL/a", nullptr);
  for (int t : {0, 10, 20, 5}) ZBhvUtility::AddPosKeyframe(model.get(), "a", t, ZPoint(float(t), 0, 0), true);
  // Tick 10 is already on the timeline at index 2, so its value changes from 10 to 99 and the
  // timeline keeps its four ticks. The differing last argument must not turn this into an
  // insertion.
  ZBhvUtility::AddPosKeyframe(model.get(), "a", 10, ZPoint(99, 0, 0), false);
  EXPECT_EQ(ticks(a), (std::vector<int>{0, 5, 10, 20}));
  ZBhvInterpolator* pos = a->GetInterpolator();
  ASSERT_EQ(pos->GetArrayLength(), 4);
  EXPECT_EQ(std::vector<float>({xAt(pos, 0), xAt(pos, 1), xAt(pos, 2), xAt(pos, 3)}),
            (std::vector<float>{0, 5, 99, 20}));
  // A missing animation does nothing.
  ZBhvUtility::AddPosKeyframe(model.get(), "none", 0, ZPoint(), true);
  ZBhvUtility::AddRotKeyframe(model.get(), "none", 0, ZQuat(0, 0, 0, 1), true);
  EXPECT_EQ(manager()->FindAnimationByName("none"), nullptr);
}

TEST_F(AuthoringTest, PosRotOnARotationOnlyAnimationKeepsItsTicks) {
  ZBhvAnimation* a = ZBhvUtility::AddAnimation(model.get(), "r", nullptr, nullptr);
  ZBhvUtility::AddRotKeyframe(model.get(), "r", 0, ZQuat(0, 0, 0, 1), true);
  ZBhvUtility::AddRotKeyframe(model.get(), "r", 10, ZQuat(0, 1, 0, 0), false);
  // The animation has rotations at 0 and 10 but no positions yet. Adding both at 20 has to create
  // a position interpolator and fill it for the two earlier ticks as well.
  ZBhvUtility::AddPosRotKeyframe(model.get(), "r", 20, ZPoint(3, 0, 0), true, ZQuat(1, 0, 0, 0), true);
  EXPECT_EQ(ticks(a), (std::vector<int>{0, 10, 20}));
  ZBhvInterpolator* pos = ofType(a, "Pos");
  ZBhvInterpolator* rot = ofType(a, "QuatRot");
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(rot, a->GetInterpolator()) << "the rotation interpolator stays first";
  // Keyframes belong to ticks by index, so both interpolators need three entries for the value 3
  // at index 2 to fall on tick 20.
  EXPECT_EQ(pos->GetArrayLength(), 3);
  EXPECT_EQ(rot->GetArrayLength(), 3);
  EXPECT_EQ(xAt(pos, 2), 3);
  // A matrix: identity gives no translation and the identity rotation, whatever the pivot.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The pivot (5, 6, 7) stays where it is under the identity, so it must not leak into the stored
  // position, whose x has to be 0 and not 5.
  ZBhvUtility::AddPosRotKeyframe(model.get(), "r", 30, ZPoint(5, 6, 7), identity);
  EXPECT_EQ(xAt(pos, 3), 0);
  const ZQuat q = static_cast<ZKeyframeQuatSquad*>(rot->GetAt(3))->m_quat;
  EXPECT_FLOAT_EQ(q.w, 1);
}

// The first interpolator holds matrices, so a builder that simply used it for positions or
// instances would treat its keyframes as the wrong class. Each builder must find or add an
// interpolator of its own kind and leave the matrix one first.
TEST_F(AuthoringTest, AWrongKindFirstInterpolatorGetsOneOfTheBuildersKind) {
  ZBhvAnimation* a = ZBhvUtility::AddAnimation(model.get(), "m", nullptr, nullptr);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ZBhvUtility::AddMatrixKeyframe(model.get(), a, 0, identity);
  ZBhvUtility::AddPosKeyframe(model.get(), "m", 0, ZPoint(1, 0, 0), true);
  ZBhvUtility::AddInstanceCreateKeyframe(model.get(), "m", 0, "SPATH:MODEL/a", "SPATH:MODEL/b", "faces = red");
  EXPECT_STREQ(a->GetInterpolator()->GetType(), "Matrix");
  ASSERT_NE(ofType(a, "Pos"), nullptr);
  ASSERT_NE(ofType(a, "InstanceCreate"), nullptr);
  EXPECT_EQ(ofType(a, "InstanceCreate")->GetArrayLength(), 1);
  // All three keyframes are at tick 0, so they share a single timeline entry.
  EXPECT_EQ(ticks(a), (std::vector<int>{0}));
}

TEST_F(AuthoringTest, CameraUpAlongTheViewDirectionGivesAFiniteRotation) {
  makeView();
  // The camera looks along (0, 0, -1) and up is (0, 0, 1), so the two are parallel and their cross
  // product is zero. Normalizing that without a guard would put NaN into the rotation.
  view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 0, 1), 2, 2, "perspective");
  ZBhvUtility::MakeCameraKeyframe(view.get(), 1, false);
  vlist_s* list = manager()->GetAnimationList();
  bool sawRotation = false;
  for (int i = 0; i < static_cast<int>(vlist_count(list)); ++i) {
    auto* a = static_cast<ZBhvAnimation*>(vlist_nth_item(list, i));
    // The camera keyframe makes several animations, so the one with the rotation is picked by the
    // type of its first interpolator.
    if (std::string(a->GetInterpolator()->GetType()) != "QuatRot") continue;
    sawRotation = true;
    const ZQuat q = static_cast<ZKeyframeQuatSquad*>(a->GetInterpolator()->GetAt(0))->m_quat;
    for (float v : {q.x, q.y, q.z, q.w}) EXPECT_TRUE(std::isfinite(v));
    // Finite numbers alone aren't enough: a rotation quaternion must also have length 1, which an
    // all-zero one would fail.
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-4);
  }
  // Without this the test would pass even if no rotation animation had been made and the loop had
  // checked nothing.
  EXPECT_TRUE(sawRotation);
}

// ---- numbered scene files -----------------------------------------------------------------------------

TEST_F(AuthoringTest, NumberedFileNamesSplitAtTheLastDot) {
  EXPECT_EQ(ZBhvUtility::MakeNumberedFileName("walk.zsf", 7), "walk7.zsf");
  // The number goes before the last dot of the file name, not the one in the directory, and the
  // extension comes out in lower case: a.b.ZSF with 12 gives a.b12.zsf.
  EXPECT_EQ(ZBhvUtility::MakeNumberedFileName("dir.v2/a.b.ZSF", 12), "dir.v2/a.b12.zsf");
  // The only dot here is in the directory name, so the file has no extension and the number goes
  // to the very end.
  EXPECT_EQ(ZBhvUtility::MakeNumberedFileName("dir.v2/frames", 3), "dir.v2/frames3");
  // Far longer than a usual path buffer, so any cut to a fixed size would show in the result.
  const std::string longName(5000, 'x');
  EXPECT_EQ(ZBhvUtility::MakeNumberedFileName((longName + ".stl").c_str(), 52), longName + "52.stl");
}

TEST_F(AuthoringTest, FiftyTwoSceneFilesBecomeHiddenFramesSwitchedOnePerTick) {
  zvtest::TempDir dir;
  {
    ZBaseModel frame;
    frame.Init();
    ZC_Open_Segment_By_Key(frame.GetModelKey());
    ZC_Open_Segment("part");
    const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int faces[] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, points, 4, faces);
    // Put on the part so that the file carries a visibility of its own. Left in place it would
    // override what the frame's segment says, so the conversion has to remove it.
    ZC_Set_Visibility("faces = off");
    ZC_Close_Segment();
    ZC_Close_Segment();
    ASSERT_EQ(frame.Write((dir.path() + "/anim1.zsf").c_str()), OutputOK);
  }
  // The other 51 files are byte copies of the first, which saves building and writing a model for
  // each one.
  for (int n = 2; n <= 52; ++n) {
    std::ifstream in(dir.path() + "/anim1.zsf", std::ios::binary);
    std::ofstream out(dir.path() + "/anim" + std::to_string(n) + ".zsf", std::ios::binary);
    out << in.rdbuf();
  }
  // There is no anim.zsf itself: the name is only the pattern from which anim1.zsf, anim2.zsf and
  // so on are made.
  ZBhvUtility::ConvertZSFtoSegSwitch((dir.path() + "/anim.zsf").c_str(), model.get());
  ZBhvAnimation* a = static_cast<ZBhvAnimation*>(vlist_peek_first(manager()->GetAnimationList()));
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->GetInterpolator()->GetType(), "SegSwitch");
  ASSERT_EQ(a->GetTimeline()->GetTimelineArrayLength(), 52);
  EXPECT_EQ(a->GetInterpolator()->GetArrayLength(), 52);
  // Ticks count from 0 and files from 1, so file n is shown at tick n - 1 and file 52 at tick 51.
  EXPECT_EQ(a->GetTimeline()->GetLastTick(), 51);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  for (int n : {1, 2, 52}) {
    char name[32];
    // The number is padded with blanks to three places, so the names are "frame  1" and "frame
    // 52". Opening by a name without the blanks would make a new, empty segment instead.
    std::snprintf(name, sizeof name, "ao/frame%3d", n);
    ZC_Open_Segment(name);
    char visibility[256] = "";
    ZC_Show_Visibility(visibility);
    // The library may report the same state in either of two spellings, so both are accepted.
    EXPECT_TRUE(std::string(visibility) == "off" || std::string(visibility) == "everything=off") << name << visibility;
    // The frame's part lost its visibility.
    EXPECT_TRUE(ZC_QShow_Existence("part", "self")) << name;
    EXPECT_FALSE(ZC_QShow_Existence("part", "visibility")) << name;
    ZC_Close_Segment();
    const std::string path = static_cast<ZKeyframeString*>(a->GetInterpolator()->GetAt(n - 1))->GetTarget();
    // The keyframe's target is a full path, so only its frame name is searched for, with two
    // blanks before a one-digit number and one before a two-digit number.
    EXPECT_NE(path.find(std::string("frame") + (n < 10 ? "  " : " ") + std::to_string(n)), std::string::npos) << path;
  }
  // Nothing but the frame container stays at the top.
  ZC_Begin_Segment_Search("*");
  char path[4096];
  std::vector<std::string> top;
  while (ZC_Find_Segment(path)) top.push_back(path);
  ZC_End_Segment_Search();
  ZC_Close_Segment();
  // Only the last path component is compared, and only its first two letters, so a segment that a
  // scene file left beside the container fails here.
  for (const std::string& p : top) EXPECT_EQ(p.substr(p.find_last_of('/') + 1).compare(0, 2, "ao"), 0) << p;
}

// Each file has a segment of its own name, f1 to f10, with the same triangle but for its second
// point, whose x is the file's number. After the conversion f10 must still be there and f9 gone.
TEST_F(AuthoringTest, MorphConversionReadsTenFramesAndKeepsTheLast) {
  zvtest::TempDir dir;
  for (int n = 1; n <= 10; ++n) {
    ZBaseModel frame;
    frame.Init();
    ZC_Open_Segment_By_Key(frame.GetModelKey());
    ZC_Open_Segment(("f" + std::to_string(n)).c_str());
    const float points[] = {0, 0, 0, float(n), 0, 0, 0, 1, 0};
    const int faces[] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, points, 4, faces);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ASSERT_EQ(frame.Write((dir.path() + "/m" + std::to_string(n) + ".zsf").c_str()), OutputOK);
  }
  ZBhvUtility::ConvertZSFtoMorph((dir.path() + "/m.zsf").c_str(), model.get());
  ZC_Open_Segment_By_Key(model->GetModelKey());
  EXPECT_TRUE(ZC_QShow_Existence("f10", "self"));
  EXPECT_FALSE(ZC_QShow_Existence("f9", "self"));
  ZC_Close_Segment();
}

// ---- tree snapshots -----------------------------------------------------------------------------------

// Every include path from the segment finishes: no segment includes itself through its subtree.
bool includesFinish(long key, std::set<long>& path, int depth = 0) {
  // The set holds the segments on the route from the start to here, so a failed insert means the
  // segment contains itself. The depth limit ends the walk even if the set should miss a loop.
  if (depth > 64 || !path.insert(key).second) return false;
  std::vector<long> next;
  ZC_Open_Segment_By_Key(key);
  ZC_Begin_Contents_Search(".", "includes, segments");
  char type[64];
  ZC_KEY found;
  while (ZC_Find_Contents(type, &found)) {
    if (std::string(type) == "include") {
      char p[4096];
      // The search gives the key of the include itself. The walk has to go on in the segment it
      // points to, so the key is replaced by that one.
      found = ZC_Show_Include_Segment(found, p);
    }
    next.push_back(found);
  }
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  // The children were gathered first and the segment closed, so no search or segment stays open
  // during the recursion, however deep it goes.
  for (long k : next)
    if (!includesFinish(k, path, depth + 1)) return false;
  // Leaving the segment takes it off the route. Without this, a child shared by two snapshots
  // would be taken for a cycle when it is reached the second time.
  path.erase(key);
  return true;
}

TEST_F(AuthoringTest, SnapshotsShareUnchangedChildrenAndMakeNoIncludeCycle) {
  const long a = segment(model.get(), "a");
  segment(model.get(), "b");
  translate(a, 1, 0, 0);
  ZC_Open_Segment_By_Key(a);
  const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int faces[] = {3, 0, 1, 2};
  ZC_Insert_Shell(3, points, 4, faces);
  ZC_Set_Color("faces = red");
  ZC_Close_Segment();
  {
    ZBhvSegmentTracker tracker(model.get());
    // Nothing changes between the two calls, so the second snapshot has no reason to copy either
    // child.
    tracker.MakeTreeSnapshot();
    tracker.MakeTreeSnapshot();
    std::set<long> path;
    EXPECT_TRUE(includesFinish(model->GetModelKey(), path));
    // The second snapshot includes both children live.
    ZC_Open_Segment_By_Key(tracker.GetTrackerKey());
    ZC_Open_Segment("trees");
    std::vector<long> snapshots;
    ZC_Begin_Contents_Search(".", "segments");
    char type[64];
    ZC_KEY found;
    while (ZC_Find_Contents(type, &found)) snapshots.push_back(found);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    ZC_Close_Segment();
    ASSERT_EQ(snapshots.size(), 2u);
    ZC_Open_Segment_By_Key(snapshots[1]);
    // One include for each of "a" and "b" and no segments of its own, so neither child was copied
    // into the second snapshot.
    EXPECT_EQ(ZC_Show_Existence("includes"), 2);
    EXPECT_EQ(ZC_Show_Existence("segments"), 0);
    ZC_Close_Segment();
  }
}

// ---- path plot ----------------------------------------------------------------------------------------

struct PlotCounts {
  // The count of -1 stands for no polyline found, which sets it apart from an empty one.
  int markers = 0, polylinePoints = -1;
  std::vector<std::string> handles;
};

// Counts the markers and polyline points in the "temp" segment below key and takes the other child
// segments as handles, named by their tick. With several polylines the last one found gives the
// count.
PlotCounts plotCounts(long key) {
  PlotCounts c;
  ZC_Open_Segment_By_Key(key);
  ZC_Open_Segment("temp");
  ZC_Begin_Contents_Search(".", "markers, polylines");
  char type[64];
  ZC_KEY found;
  while (ZC_Find_Contents(type, &found)) {
    if (std::string(type) == "marker") ++c.markers;
    if (std::string(type) == "polyline") ZC_Show_Polyline_Count(found, &c.polylinePoints);
  }
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  ZC_Begin_Segment_Search("*");
  char path[4096];
  while (ZC_Find_Segment(path)) {
    // The search gives full paths, so the name is cut out after the last slash.
    const std::string name = std::string(path).substr(std::string(path).find_last_of('/') + 1);
    if (name != "temp") c.handles.push_back(name);
  }
  ZC_End_Segment_Search();
  ZC_Close_Segment();
  return c;
}

TEST_F(AuthoringTest, PlotCurveMarksEveryTickWithAValueAndPutsHandlesOnKeyframes) {
  makeView();
  ZBhvAnimation* a = ZBhvUtility::AddAnimation(model.get(), "p", "SPATH:MODEL/p", nullptr);
  ZBhvUtility::AddPosKeyframe(model.get(), "p", 0, ZPoint(0, 0, 0), true);
  ZBhvUtility::AddPosKeyframe(model.get(), "p", 30, ZPoint(3, 0, 0), true);
  const long plot = segment(model.get(), "plot");
  ZC_Open_Segment_By_Key(plot);
  a->PlotCurve(false);
  ZC_Close_Segment();
  PlotCounts c = plotCounts(plot);
  // Ticks 0 to 30 with both ends counted give 31 markers, one for each tick and not just for each
  // keyframe.
  EXPECT_EQ(c.markers, 31);
  EXPECT_EQ(c.polylinePoints, 30);
  EXPECT_EQ(c.handles, (std::vector<std::string>{"0", "30"}));
  // The handle names its animation by serial number.
  ZC_Open_Segment_By_Key(plot);
  ZC_Open_Segment("30");
  long handle = -1;
  ZC_Begin_Contents_Search(".", "segments");
  char type[64];
  // The tick's segment holds the handle as its child, so the first segment found is taken; handle
  // stays -1 if there is none.
  ZC_Find_Contents(type, &handle);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(handle);
  long serial = 0;
  // User index 999 of the handle carries the animation's serial number and not a pointer, so a
  // handle can outlive its animation without leading to freed memory.
  ASSERT_TRUE(ZC_Show_One_User_Index(999, &serial));
  ZC_Close_Segment();
  EXPECT_EQ(manager()->FindAnimationBySerial(serial), a);

  // Ticks before the first keyframe have no value and no marker.
  ZBhvAnimation* late = ZBhvUtility::AddAnimation(model.get(), "q", "SPATH:MODEL/q", nullptr);
  ZBhvUtility::AddPosKeyframe(model.get(), "q", 5, ZPoint(0, 0, 0), true);
  ZBhvUtility::AddPosKeyframe(model.get(), "q", 30, ZPoint(0, 3, 0), true);
  const long plot2 = segment(model.get(), "plot2");
  ZC_Open_Segment_By_Key(plot2);
  late->PlotCurve(false);
  ZC_Close_Segment();
  // Ticks 5 to 30 have a value, which makes 26 markers.
  EXPECT_EQ(plotCounts(plot2).markers, 26);
  // A serial stays with its animation: once deleted, it names nothing.
  manager()->DeleteAllAnimations();
  EXPECT_EQ(manager()->FindAnimationBySerial(serial), nullptr);
  EXPECT_EQ(manager()->FindAnimationBySerial(0x41414141), nullptr);
}

TEST_F(AuthoringTest, PlotCurveWithoutAPositionInterpolatorDrawsNothing) {
  ZBhvAnimation* r = ZBhvUtility::AddAnimation(model.get(), "r", nullptr, nullptr);
  ZBhvUtility::AddRotKeyframe(model.get(), "r", 0, ZQuat(0, 0, 0, 1), true);
  const long plot = segment(model.get(), "plot");
  ZC_Open_Segment_By_Key(plot);
  r->PlotCurve(true);
  // Not even an empty "temp" segment may be left behind when there are no positions to plot.
  EXPECT_FALSE(ZC_QShow_Existence("temp", "self"));
  ZC_Close_Segment();
}

}  // namespace

// ---- dragging keyframe handles ------------------------------------------------------------------------

class DraggerTest : public AuthoringTest {
 protected:
  // The base fixture must run first, because the view, the animation and the plot segment all need
  // its model. The animation goes from x = 0 at tick 0 to x = 3 at tick 30.
  void SetUp() override {
    AuthoringTest::SetUp();
    makeView();
    a = ZBhvUtility::AddAnimation(model.get(), "p", "SPATH:MODEL/p", nullptr);
    ZBhvUtility::AddPosKeyframe(model.get(), "p", 0, ZPoint(0, 0, 0), true);
    ZBhvUtility::AddPosKeyframe(model.get(), "p", 30, ZPoint(3, 0, 0), true);
    plot = segment(model.get(), "tempplot");
  }
  void draw() {
    ZC_Open_Segment_By_Key(plot);
    a->PlotCurve(true);
    ZC_Close_Segment();
  }
  // The dragger handle the plot put at a tick.
  long handleAt(int tick) {
    // Stays -1 when the tick has no handle. Opening by name makes a missing tick segment, so
    // asking for a tick that was never plotted leaves an empty one behind.
    long handle = -1;
    ZC_Open_Segment_By_Key(plot);
    ZC_Open_Segment(std::to_string(tick).c_str());
    ZC_Begin_Contents_Search(".", "segments");
    char type[64];
    ZC_Find_Contents(type, &handle);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    ZC_Close_Segment();
    return handle;
  }
  ZDraggerObject* dragger() { return static_cast<ZDraggerObject*>(view->GetZObjectManager()->GetZObject("dragger")); }
  // Places a handle as a drag would and tells the dragger.
  int moveTo(long handle, const float* m) {
    // The matrix has to be on the handle before the event is sent, since the call passes only the
    // handle's key and no matrix.
    ZC_Open_Segment_By_Key(handle);
    ZC_Set_Modelling_Matrix(m);
    ZC_Close_Segment();
    return dragger()->ObjectMovedEvent(view.get(), handle, nullptr);
  }
  // Lists the constraint types of the geometry handles anywhere below key. The keys are collected
  // first, so the search and the segment are closed before each one is examined; an empty result
  // means that no manipulator is set up.
  static std::vector<int> handleKinds(long key) {
    std::vector<int> kinds;
    ZUtilityGeomHandle h;
    std::vector<long> keys;
    ZC_Open_Segment_By_Key(key);
    ZC_Begin_Contents_Search("...", "segments");
    char type[64];
    ZC_KEY k;
    while (ZC_Find_Contents(type, &k)) keys.push_back(k);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    // IsGeomHandle gives back a key, and a segment counts only when that key is its own. A segment
    // for which it names another key is thus left out.
    for (long k2 : keys)
      if (ZUtilityGeomHandle::IsGeomHandle(k2) == k2) kinds.push_back(h.GetConstraintType(k2));
    return kinds;
  }
  static bool has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

  ZBhvAnimation* a = nullptr;
  long plot = -1;
};

TEST_F(DraggerTest, MovingAPositionHandleWritesItsKeyframe) {
  *a->GetTarget()->GetPivot() = ZPoint(1, 0, 0);
  draw();
  const long handle = handleAt(30);
  float m[16];
  ZC_Compute_Translation_Matrix(4, 1, 0, m);
  EXPECT_EQ(999, moveTo(handle, m));
  ZBhvInterpolator* pos = ofType(a, "Pos");
  // The keyframe stores where the pivot ends up: the pivot (1, 0, 0) moved by (4, 1, 0) gives (5,
  // 1, 0). The keyframe at tick 0 must stay as it was.
  EXPECT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(1))->m_cp, ZPoint(5, 1, 0));
  EXPECT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(0))->m_cp, ZPoint(0, 0, 0));
  // The handles' manipulator: axis and view-plane moves, no turns without a rotation animation.
  EXPECT_EQ(999, dragger()->SetupHandlesEvent(view.get(), handle, false));
  const std::vector<int> kinds = handleKinds(handle);
  EXPECT_TRUE(has(kinds, ZUtilityGeomHandle::Ray));
  EXPECT_TRUE(has(kinds, ZUtilityGeomHandle::Viewplane));
  EXPECT_FALSE(has(kinds, ZUtilityGeomHandle::RotationVector));
  // Other segments are not the dragger's.
  EXPECT_EQ(0, dragger()->ObjectMovedEvent(view.get(), plot, nullptr));
  // The dragger answers 999 for its own handles and 0 for a segment that isn't one, so other code
  // can still deal with the event.
  EXPECT_EQ(0, dragger()->SetupHandlesEvent(view.get(), segment(model.get(), "other"), false));
}

TEST_F(DraggerTest, AHandleNamingNoLiveAnimationOrKeyframeChangesNothing) {
  draw();
  const long handle = handleAt(30);
  float m[16];
  ZC_Compute_Translation_Matrix(4, 1, 0, m);
  ZBhvInterpolator* pos = ofType(a, "Pos");
  // As a scene file could carry it: an address-like index and a keyframe far out of range.
  ZC_Open_Segment_By_Key(handle);
  ZC_Set_User_Options("kfr = 99999");
  ZC_Close_Segment();
  // The segment is still a dragger handle, so the event counts as handled, but index 99999 is
  // beyond the two keyframes and nothing may be written.
  EXPECT_EQ(999, moveTo(handle, m));
  EXPECT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(1))->m_cp, ZPoint(3, 0, 0));
  ZC_Open_Segment_By_Key(handle);
  // The keyframe index is made valid again before the serial is spoiled, so the second case fails
  // for the serial alone.
  ZC_Set_User_Options("kfr = 1");
  ZC_Set_User_Index(999, 0x41414141);
  ZC_Close_Segment();
  EXPECT_EQ(999, moveTo(handle, m));
  EXPECT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(1))->m_cp, ZPoint(3, 0, 0));
  // A deleted animation's serial names nothing either.
  ZC_Open_Segment_By_Key(handle);
  // The serial has to be read while the animation still exists, as the deletion below leaves a and
  // pos dangling. For that reason only the return value is checked after the last move.
  ZC_Set_User_Index(999, a->GetSerial());
  ZC_Close_Segment();
  manager()->DeleteAllAnimations();
  EXPECT_EQ(999, moveTo(handle, m));
}

TEST_F(DraggerTest, RotationsGoOnlyIntoAQuatRotInterpolator) {
  // Rotations at the same two ticks as the positions, so the handle at tick 30 stands for a
  // keyframe with both and offers turns as well as moves.
  ZBhvUtility::AddRotKeyframe(model.get(), "p", 0, ZQuat(0, 0, 0, 1), false);
  ZBhvUtility::AddRotKeyframe(model.get(), "p", 30, ZQuat(0, 0, 0, 1), false);
  draw();
  const long handle = handleAt(30);
  EXPECT_EQ(999, dragger()->SetupHandlesEvent(view.get(), handle, false));
  EXPECT_TRUE(has(handleKinds(handle), ZUtilityGeomHandle::RotationVector));
  // A quarter turn about z at (3, 0, 0).
  const ZQuat turn(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
  float r[16], t[16], m[16];
  turn.ToMatrix(r);
  ZC_Compute_Translation_Matrix(3, 0, 0, t);
  // Rotation first and translation second, so the translation isn't turned and the handle stays at
  // (3, 0, 0).
  ZC_Compute_Matrix_Product(r, t, m);
  EXPECT_EQ(999, moveTo(handle, m));
  const ZQuat q = static_cast<ZKeyframeQuatSquad*>(ofType(a, "QuatRot")->GetAt(1))->m_quat;
  // A quaternion and its negative are the same turn, so the absolute dot product is compared with
  // 1 instead of the four components.
  EXPECT_NEAR(std::fabs(q.x * turn.x + q.y * turn.y + q.z * turn.z + q.w * turn.w), 1, 1e-4);
  EXPECT_EQ(static_cast<ZKeyframeChannel*>(ofType(a, "Pos")->GetAt(1))->m_cp, ZPoint(3, 0, 0));
}

TEST_F(DraggerTest, RotationKeysOfAnotherAnimationGetHandlesThatKeepTheirManipulatorOnReplot) {
  ZBhvUtility::AddPosKeyframe(model.get(), "p", 40, ZPoint(4, 0, 0), true);
  ZBhvUtility::AddAnimation(model.get(), "r", nullptr, nullptr);
  for (int tick : {0, 15, 35}) ZBhvUtility::AddRotKeyframe(model.get(), "r", tick, ZQuat(0, 0, 0, 1), true);
  // Positions are at 0, 30 and 40 in "p" and rotations at 0, 15 and 35 in "r". The plot of "p"
  // must show the union of both, with the shared tick 0 only once.
  draw();
  // Every rotation key gets a handle, the inner and the last one too.
  EXPECT_EQ(plotCounts(plot).handles, (std::vector<std::string>{"0", "15", "30", "35", "40"}));
  const long handle = handleAt(15);
  ASSERT_NE(handle, -1);
  // Plotting makes the bare handle; its manipulator comes only with SetupHandlesEvent.
  EXPECT_TRUE(handleKinds(handle).empty());
  EXPECT_EQ(999, dragger()->SetupHandlesEvent(view.get(), handle, false));
  EXPECT_TRUE(has(handleKinds(handle), ZUtilityGeomHandle::RotationVector));
  // Plotting again rebuilds the rotation handle and sets its manipulator up again.
  draw();
  // The handle is looked up again because the replot rebuilt it, so the key taken before can't be
  // relied on. Tick 15 has no position key, so turns are offered but no moves along an axis.
  const std::vector<int> kinds = handleKinds(handleAt(15));
  EXPECT_TRUE(has(kinds, ZUtilityGeomHandle::RotationVector));
  EXPECT_FALSE(has(kinds, ZUtilityGeomHandle::Ray));
  // A rebuilt rotation handle that had no manipulator gets none.
  EXPECT_TRUE(handleKinds(handleAt(35)).empty());
}
