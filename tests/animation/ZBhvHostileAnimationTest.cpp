// Hostile animations built in memory play fifty ticks without harm and change no segment outside the
// model and the scene.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "AnimationTest.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZKeyframe.h"
#include "animation/ZBhvBehaviorManager.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"

namespace {

using zvanim::AnimationTest;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One hostile set of inputs. The ticks and the number of keyframes are given separately, so that
// the timeline can be longer or shorter than the interpolators.
struct Case {
  const char* name;
  std::vector<int> ticks;
  int keys;
  float value;
  const char* path;  // keyframe path of the string interpolators
  // When set, the target segment is deleted halfway through the fifty ticks.
  bool deleteTarget;
};

// The test takes the set from outside(), lets build() make the animation, plays it, and expects
// the same set again.
class HostileAnimationTest : public AnimationTest {
 protected:
  // Every segment outside the model and the scene, by path.
  std::set<std::string> outside() {
    char modelPath[4096], scenePath[4096];
    ZC_Show_Segment(model->GetModelKey(), modelPath);
    ZC_Show_Segment(view->GetSceneKey(), scenePath);
    std::set<std::string> found;
    ZC_Begin_Segment_Search("/...");
    char path[4096];
    while (ZC_Find_Segment(path)) {
      const std::string p(path);
      // A search by rfind from position 0 matches only at the start, so this drops the paths that
      // begin with the model's or the scene's.
      if (p.rfind(modelPath, 0) == 0 || p.rfind(scenePath, 0) == 0) continue;
      found.insert(p);
    }
    ZC_End_Segment_Search();
    return found;
  }

  // One animation with an interpolator of every kind, c.keys keyframes each.
  void build(const Case& c) {
    ZBhvAnimation* a = manager()->AddAnimation(c.name, "SPATH:MODEL/target", nullptr);
    a->GetTarget()->SetCollision(true);
    // The timeline is filled directly and not through keyframe calls, which is what lets its
    // length disagree with c.keys.
    auto* timeline = new ZBhvTimeline(a);
    timeline->SetTimeline(c.ticks.data(), static_cast<int>(c.ticks.size()));
    a->SetTimeline(timeline);
    const float v = c.value;
    // The value is the scale on the diagonal and the translation in the last row. With 0 the
    // matrix cannot be inverted, and NaN spreads to whatever is computed from it.
    const float m[16] = {v, 0, 0, 0, 0, v, 0, 0, 0, 0, v, 0, v, v, v, 1};
    auto* pos = new ZBhvInterpolatorPosition(a);
    auto* trail = new ZBhvInterpolatorTrail(a);
    auto* scale = new ZBhvInterpolatorScale(a);
    auto* quat = new ZBhvInterpolatorQuatSquad(a);
    auto* axis = new ZBhvInterpolatorAxisRotate(a);
    auto* matrix = new ZBhvInterpolatorMatrix(a);
    auto* color = new ZBhvInterpolatorColor(a);
    auto* att = new ZBhvInterpolatorAttSwitch(a);
    auto* sw = new ZBhvInterpolatorSegSwitch(a);
    auto* move = new ZBhvInterpolatorSegMove(a);
    auto* inst = new ZBhvInterpolatorInstanceCreate(a);
    auto* vm = new ZBhvInterpolatorVertexMorph(a, "v");
    auto* cm = new ZBhvInterpolatorColorMorph(a, "c");
    for (int k = 0; k < c.keys; ++k) {
      const ZPoint p(v * k, v, -v);
      // Odd keys are curves and even keys follow a path, so one interpolator has to pass between
      // keyframes of different kinds.
      if (k % 2) pos->InsertCurve(p, k); else pos->Insert(new ZKeyframeChannelFollowPath(p.x, p.y, p.z), k);
      trail->InsertLinear(p, k);
      scale->Insert(p, k);
      // The length of this quaternion is the value itself: 2 is not a unit quaternion, and 0 has
      // no direction to normalise.
      quat->Insert(ZQuat(0, 0, v == 0 ? 0 : v, 0), k);
      axis->Insert(v * 30, k);
      matrix->Insert(m, k);
      color->Insert(p, k);
      att->Insert(c.path, k);
      sw->Insert(c.path, k);
      move->Insert(c.path, k);
      inst->Insert(c.path, c.path, "faces = red", k);
      vm->Insert(std::to_string(k * 7).c_str(), k);  // morph indices without arrays
      cm->InsertDiscrete("3", k);
    }
    cm->AddMorphData(m, 1, model.get(), 3);  // shorter than the target's shell
    // The element type is written out because the pointers have thirteen different types, from
    // which no common one can be deduced.
    for (ZBhvInterpolator* i : std::initializer_list<ZBhvInterpolator*>{pos, trail, scale, quat, axis, matrix, color,
                                                                        att, sw, move, inst, vm, cm})
      a->AddInterpolator(i);
  }
};

TEST_F(HostileAnimationTest, PlaysFiftyTicksTouchingOnlyTheModelAndTheScene) {
  makeView();
  zvtest::RecordingErrorHandler errors;
  char driver[4096];
  ZC_Show_Segment(view->GetViewKey(), driver);
  // Case keeps bare pointers, so this string and the driver buffer have to outlive the table
  // below.
  const std::string driverChild = std::string(driver) + "/x";
  // The first four vary the lengths: no keyframes, five for two ticks, one for four ticks, and two
  // ticks that leave an interval of zero. Then come odd values, a vanishing target, and paths that
  // lead out of the model and the scene.
  const Case cases[] = {
      {"empty", {0, 10}, 0, 1, "", false},
      {"longer", {0, 10}, 5, 1, "MODEL-relative", false},
      {"shorter", {0, 10, 20, 30}, 1, 2, "", false},
      {"equal ticks", {5, 5}, 2, 1, "", false},
      {"zero", {0, 20}, 2, 0, "", false},
      {"nan", {0, 20}, 3, kNaN, "", false},
      {"deleted target", {0, 40}, 2, 1, "", true},
      {"driver", {0, 10}, 2, 1, driver, false},
      {"below driver", {0, 10}, 2, 1, driverChild.c_str(), false},
      {"library", {0, 10}, 2, 1, "/include library", false},
      {"wildcard", {0, 10}, 2, 1, "/...", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long target = segment(model.get(), "target");
    ZC_Open_Segment_By_Key(target);
    // A single triangle, its face list being the count 3 and then the three indices. It gives the
    // morph interpolators a real shell to work on.
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int faces[4] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, points, 4, faces);
    ZC_Close_Segment();
    const std::set<std::string> before = outside();
    // Two empty sets would compare equal and prove nothing, so there must be something outside to
    // begin with.
    EXPECT_FALSE(before.empty());
    build(c);
    manager()->ScheduleAllAnimations(true);
    // The longest timeline ends at 40, so the run up to 49 also covers ticks past the end in each
    // case.
    for (int tick = 0; tick < 50; ++tick) {
      // Tick 25 lies inside that case's timeline of 0 to 40, so the interpolators have already
      // worked on the segment when its key goes stale.
      if (c.deleteTarget && tick == 25) ZC_Delete_By_Key(target);
      manager()->ExecuteAnimations(static_cast<float>(tick), -1);
    }
    manager()->Rewind();
    manager()->DeleteAllAnimations();
    // Compared only after Rewind and DeleteAllAnimations, so that what these two change or remove
    // is covered as well.
    EXPECT_EQ(outside(), before);
    EXPECT_TRUE(ZC_Show_Existence_By_Key(view->GetViewKey(), "self"));
    // The model is left out of the set by outside(), so its survival needs a check of its own.
    EXPECT_TRUE(ZC_Show_Existence_By_Key(model->GetModelKey(), "self"));
    // The segment is already gone in the case that deletes it. In the others it is removed here,
    // so that the next case starts with a new one.
    if (ZC_Show_Existence_By_Key(target, "self")) ZC_Delete_By_Key(target);
  }
}

}  // namespace

namespace {

// A document that is a FIFO, a folder or a device behind a link is refused at once, not waited on or
// read without end.
TEST_F(HostileAnimationTest, DocumentsThatAreNotRegularFilesAreRefused) {
  zvtest::TempDir dir;
  // Opening a FIFO that has no writer normally blocks, so a reader that did not look at the kind
  // of file first would hang here and not just fail.
  ASSERT_EQ(0, ::mkfifo(dir.file("fifo.xml").c_str(), 0600));
  // The link itself has an ordinary name, so the kind has to be taken from what it points to.
  // Reading /dev/zero never comes to an end.
  ASSERT_EQ(0, ::symlink("/dev/zero", dir.file("zero.xml").c_str()));
  ASSERT_EQ(0, ::mkdir(dir.file("folder.xml").c_str(), 0700));
  // All three names end in .xml, so a refusal cannot be put down to the extension.
  for (const char* name : {"fifo.xml", "zero.xml", "folder.xml"})
    EXPECT_FALSE(ZBhvBehaviorManager::ReadFromFile(model.get(), dir.file(name).c_str())) << name;
}

}  // namespace
