// Axis rotations, colours, switches, instances, moves and trails write the scene; paths from keyframes
// stay inside the model and the scene.
#include <cmath>
#include <cstring>
#include <string>

#include "AnimationTest.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZKeyframe.h"
#include "support/RecordingErrorHandler.h"

namespace {

using zvanim::AnimationTest;

// Most tests add keyframes by animation name through the manager, call Animate with a chosen tick,
// and then read the result back from the segments. makeView() comes first in each, since the paths
// may lie in the model or the scene.
class InterpolatorKindsTest : public AnimationTest {
 protected:
  std::string modelPath() {
    char path[4096];
    ZC_Show_Segment(model->GetModelKey(), path);
    return path;
  }
  // A new animation on the target with ticks 0, 10, 20, ... for n keyframes.
  ZBhvAnimation* animation(const char* name, const char* target, const ZPoint* pivot = nullptr) {
    return manager()->AddAnimation(name, target, pivot);
  }
  static std::string visibility(const std::string& path) {
    char text[256] = "";
    // An empty result means that the segment has no visibility of its own, or that it does not
    // exist. Asking first avoids reading an attribute that is not set.
    if (!ZC_QShow_Existence(path.c_str(), "visibility")) return "";
    ZC_Open_Segment(path.c_str());
    ZC_Show_Visibility(text);
    ZC_Close_Segment();
    return text;
  }
};

TEST_F(InterpolatorKindsTest, AxisRotationTurnsAboutThePivotWithoutMoving) {
  makeView();
  const ZPoint pivot(1, 2, 0), z(0, 0, 1);
  animation("spin", "SPATH:MODEL/box", &pivot);
  // The axis is given with the first keyframe only; the second adds just its angle.
  manager()->AddAxisRotateKeyframe("spin", 0, 0, &z);
  ZBhvInterpolator* in = manager()->AddAxisRotateKeyframe("spin", 10, 90);
  ZBhvAnimation* a = manager()->FindAnimationByName("spin");
  // Tick 5 is halfway between 0 and 90 degrees, so the box is turned by 45, and both the cosine
  // and the sine are the root of 0.5.
  a->Animate(5);
  float m[16];
  ASSERT_TRUE(matrixOf(segment(model.get(), "box"), m));
  EXPECT_NEAR(m[0], std::sqrt(0.5f), 1e-5);
  // Only the size is compared, because the sign of the sine depends on the matrix convention.
  EXPECT_NEAR(std::fabs(m[1]), std::sqrt(0.5f), 1e-5);
  // The position, read back as the matrix applied to -pivot plus the pivot, stays at the origin.
  const ZPoint back = pivot * -1.0f;
  ZPoint moved;
  // The call reads and writes plain triples of floats, so it is given the address of x in each
  // point. The matrix has to leave (-1, -2, 0) in place for the sums below to be 0.
  ZC_Compute_Transformed_Points(1, &back.x, m, &moved.x);
  EXPECT_NEAR(moved.x + pivot.x, 0, 1e-5);
  EXPECT_NEAR(moved.y + pivot.y, 0, 1e-5);

  bool hasPos = false, hasRot = false, hasScale = false;
  ZPoint pos, scale;
  ZQuat q;
  // Interval 0 at its half is again 45 degrees. A quaternion holds half the angle, 22.5 degrees or
  // pi / 8, in its sine and cosine. The sign is dropped, since q and -q are the same rotation.
  in->Evaluate(0, 0.5f, hasPos, pos, hasRot, q, hasScale, scale);
  EXPECT_TRUE(hasRot);
  EXPECT_FALSE(hasPos);
  EXPECT_NEAR(std::fabs(q.z), std::sin(3.14159265f / 8), 1e-5);
  EXPECT_NEAR(std::fabs(q.w), std::cos(3.14159265f / 8), 1e-5);
}

TEST_F(InterpolatorKindsTest, ColourSetsEachGeometryWord) {
  makeView();
  animation("paint", "SPATH:MODEL/box");
  // The colour channel and the list of geometry words come with the first keyframe, and the second
  // leaves them out. The list has to be split at the comma for both words to be set.
  manager()->AddColorKeyframe("paint", 0, ZPoint(0, 0, 0), "diffuse", "faces,lines");
  manager()->AddColorKeyframe("paint", 10, ZPoint(1, 1, 1));
  // A quarter of the way from black to white gives 0.25 in each component, which is the text
  // searched for below.
  manager()->FindAnimationByName("paint")->Animate(2.5f);
  ZC_Open_Segment_By_Key(segment(model.get(), "box"));
  char faces[256] = "", lines[256] = "", markers[256] = "";
  ZC_Show_One_Color("faces", faces);
  ZC_Show_One_Color("lines", lines);
  ZC_Show_One_Color("markers", markers);
  ZC_Close_Segment();
  EXPECT_NE(std::string(faces).find("0.25"), std::string::npos) << faces;
  EXPECT_NE(std::string(lines).find("0.25"), std::string::npos) << lines;
  // Markers are not in the list, so their colour must not have taken the animated value.
  EXPECT_EQ(std::string(markers).find("0.25"), std::string::npos) << markers;
}

TEST_F(InterpolatorKindsTest, SegmentSwitchShowsOnlyTheCurrentSegment) {
  makeView();
  animation("switch", "SPATH:MODEL/box");
  const std::string base = modelPath() + "/s";
  for (int k = 0; k < 3; ++k)
    manager()->AddSegmentSwitchKeyframe("switch", 10 * k, ("SPATH:MODEL/s" + std::to_string(k)).c_str());
  // The keyframes lie at 0, 10 and 20. Tick 15 is past the second but short of the third, so s1 is
  // the current one.
  manager()->FindAnimationByName("switch")->Animate(15);
  EXPECT_NE(visibility(base + "0").find("off"), std::string::npos);
  // The current segment has no visibility set on it at all, so it still follows its parents.
  EXPECT_EQ(visibility(base + "1"), "");
  EXPECT_NE(visibility(base + "2").find("off"), std::string::npos);
}

TEST_F(InterpolatorKindsTest, InstanceCreateKeepsOnlyTheCurrentInstance) {
  makeView();
  animation("inst", "SPATH:MODEL/box");
  // The segment to be included has to exist before an instance can refer to it.
  ZC_Create_Segment((modelPath() + "/parts/b").c_str());
  // The text has three parts separated by "$$": the segment to make, the segment it includes, and
  // the attributes it gets.
  manager()->AddInstanceCreateKeyframe("inst", 0, "SPATH:MODEL/A$$SPATH:MODEL/parts/b$$faces = red");
  manager()->AddInstanceCreateKeyframe("inst", 10, "SPATH:MODEL/B$$SPATH:MODEL/parts/b$$faces = blue");
  ZBhvAnimation* a = manager()->FindAnimationByName("inst");
  a->Animate(5);
  EXPECT_TRUE(ZC_QShow_Existence((modelPath() + "/A").c_str(), "self"));
  // Tick 12 lies past the second keyframe, so B replaces A, and A has to be deleted and not just
  // hidden.
  a->Animate(12);
  EXPECT_FALSE(ZC_QShow_Existence((modelPath() + "/A").c_str(), "self"));
  ASSERT_TRUE(ZC_QShow_Existence((modelPath() + "/B").c_str(), "self"));
  EXPECT_TRUE(ZC_QShow_Existence((modelPath() + "/B").c_str(), "includes"));
}

TEST_F(InterpolatorKindsTest, SegmentPathsOutsideTheModelAndSceneAreRefused) {
  makeView();
  zvtest::RecordingErrorHandler errors;
  char driver[4096];
  ZC_Show_Segment(view->GetViewKey(), driver);
  const std::string model_ = modelPath();

  // A move whose destination is the target's own owner would delete the target.
  const long wheel = segment(model.get(), "car/wheel");
  ZC_Open_Segment_By_Key(wheel);
  ZC_Insert_Marker(0, 0, 0);
  ZC_Close_Segment();
  animation("move", "SPATH:MODEL/car/wheel");
  manager()->AddSegmentMoveKeyframe("move", 0, "SPATH:MODEL/car/wheel");
  manager()->AddSegmentMoveKeyframe("move", 10, ("SPATH:" + model_ + "/car").c_str());
  // Past tick 10 the second keyframe applies, the one whose destination is the owner.
  manager()->FindAnimationByName("move")->Animate(12);
  EXPECT_TRUE(ZC_Show_Existence_By_Key(wheel, "self"));
  // The key shows that the segment still lives, and the path that it is still in its old place.
  EXPECT_TRUE(ZC_QShow_Existence((model_ + "/car/wheel").c_str(), "self"));

  // Paths at the driver or at the model itself neither move nor delete.
  for (const std::string& place : {std::string(driver), model_}) {
    // Clears the animations of the round before, so that the name "hostile" can be used again.
    manager()->DeleteAllAnimations();
    animation("hostile", "SPATH:MODEL/car/wheel");
    manager()->AddSegmentMoveKeyframe("hostile", 0, ("SPATH:" + place + "/wheel").c_str());
    // The switch and the instance aim at the place itself, where the one could hide it and the
    // other replace it. The move above aims at a child of it.
    manager()->AddSegmentSwitchKeyframe("hostile", 0, ("SPATH:" + place).c_str());
    manager()->AddInstanceCreateKeyframe("hostile", 0, ("SPATH:" + place + "$$x$$").c_str());
    manager()->FindAnimationByName("hostile")->Animate(0);
    // The checks follow Reset, so that both applying the keyframes and undoing them are covered.
    manager()->FindAnimationByName("hostile")->Reset();
    EXPECT_TRUE(ZC_QShow_Existence(place.c_str(), "self")) << place;
    EXPECT_TRUE(ZC_QShow_Existence((model_ + "/car/wheel").c_str(), "self")) << place;
    EXPECT_EQ(visibility(place), "") << place;
  }
  EXPECT_TRUE(ZC_Show_Existence_By_Key(view->GetViewKey(), "self"));
  // A refusal has to be reported as an error and not pass in silence.
  EXPECT_FALSE(errors.empty());
}

TEST_F(InterpolatorKindsTest, ForwardTrailShowsThePointsUpToTheTick) {
  makeView();
  animation("path", "SPATH:MODEL/box");
  manager()->AddTrailKeyframe("path", 0, ZPoint(0, 0, 0), true);
  auto* trail = static_cast<ZBhvInterpolatorTrail*>(manager()->AddTrailKeyframe("path", 10, ZPoint(10, 0, 0), true));
  ASSERT_NE(trail->GetTrailSegmentKey(), -1);
  ZBhvAnimation* a = manager()->FindAnimationByName("path");
  a->Animate(4);
  int count = 0, hidden = 0;
  ZC_Show_Polyline_Count(trail->GetTrailPolylineKey(), &count);
  ZC_Show_Polyline_Ink(trail->GetTrailPolylineKey(), &hidden);
  // The trail is drawn with ten points for the ten ticks between the keyframes, not with one point
  // per keyframe.
  EXPECT_EQ(count, 10);
  // The ink is the number of points held back at the end of the line. At tick 4 six of the ten are
  // hidden and four show.
  EXPECT_EQ(count - hidden, 4);
  a->Animate(30);  // past the end: every point shows, none is rolled back twice
  ZC_Show_Polyline_Ink(trail->GetTrailPolylineKey(), &hidden);
  EXPECT_EQ(hidden, 0);
  // The key is read beforehand, because the trail must not be used once its animation is deleted.
  const long segmentKey = trail->GetTrailSegmentKey();
  manager()->DeleteAllAnimations();
  EXPECT_FALSE(ZC_Show_Existence_By_Key(segmentKey, "self"));
}

}  // namespace
