// The solid constructions: sphere, cone, cylinder and cuboid previews and the sizes they leave.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ViewFixture.h"
#include "core/ZBaseView.h"
#include "operators/ZOpConstructCone.h"
#include "operators/ZOpConstructCuboid.h"
#include "operators/ZOpConstructCylinder.h"
#include "operators/ZOpConstructSphere.h"

namespace {

// Feeds the solid operators with viewpoint positions and checks, stage by stage, the return codes,
// the kinds of geometry in the construction segment and the sizes kept. The sphere is done at the
// release; cone, cylinder and cuboid stay started after it, take a height from moves without a
// button and end at the next press. The derived classes make the sizes readable, and the fixture
// counts the preview by type and converts the cuboid's corners to viewpoint coordinates. One test
// sends a cone through the view instead.
class Sphere : public ZOpConstructSphere {
 public:
  using ZOpConstructSphere::ZOpConstructSphere;
  float radius() const { return m_Radius; }
};
class Cone : public ZOpConstructCone {
 public:
  using ZOpConstructCone::ZOpConstructCone;
  float radius() const { return m_Radius; }
  float height() const { return m_Height; }
};
class Cylinder : public ZOpConstructCylinder {
 public:
  using ZOpConstructCylinder::ZOpConstructCylinder;
  float radius() const { return m_Radius; }
  float height() const { return m_Height; }
};
class Cuboid : public ZOpConstructCuboid {
 public:
  using ZOpConstructCuboid::ZOpConstructCuboid;
  ZPoint corner(int i) const { return m_Corners[i]; }
};

class ConstructSolidTest : public zvtest::OperatorTest {
 protected:
  // The geometry of the construction segment by type ("circle" -> 3 …).
  std::map<std::string, int> preview() {
    // Types that are absent get no entry, so comparing whole maps also catches geometry that was
    // not expected.
    std::map<std::string, int> found;
    char type[64];
    long key;
    ZC_Open_Segment_By_Key(view->GetConstructionKey());
    ZC_Begin_Contents_Search("...", "geometry");
    while (ZC_Find_Contents(type, &key)) ++found[type];
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return found;
  }
  ZEventInfo vp(int type, float x, float y, float z, unsigned flags = 0) {
    ZEventInfo e(view.get());
    e.SetViewpointPos(type, ZPoint(x, y, z), flags);
    return e;
  }
  ZPoint toViewpoint(const ZPoint& world) {
    ZPoint out;
    // The conversion names the open segment with ".", so the scene segment has to be open around
    // it.
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Compute_Coordinates(".", "world", &world.x, "viewpoint", &out.x);
    ZC_Close_Segment();
    return out;
  }
  using Preview = std::map<std::string, int>;

  // Takes one round solid from press to final press. Op has to offer radius() and height(), and
  // solid is the preview expected once there is a height; the base preview of one circle and two
  // lines is the same for both solids.
  template <class Op>
  void roundStages(const Preview& solid) {
    Op op(view.get());
    // Drag and release lie in different directions but both 0.5 from the press, so the radius is a
    // distance and not an offset along x.
    ZEventInfo press = vp(1, 0, 0, 5, kLeft), drag = vp(10, 0.5f, 0, 5, kLeft), up = vp(2, 0, 0.5f, 5);
    op.OnLButtonDown(press);
    EXPECT_EQ(0, op.OnLButtonDownAndMove(drag));
    EXPECT_EQ((Preview{{"circle", 1}, {"line", 2}}), preview());
    EXPECT_EQ(3, op.OnLButtonUp(up));
    EXPECT_TRUE(op.OperatorStarted());
    EXPECT_NEAR(0.5f, op.radius(), 1e-5);
    EXPECT_TRUE(preview().empty());

    // The height is the y offset from the press, not from the release: with the press at y 0 and
    // the release at y 0.5, a pointer at y -0.25 gives -0.25 rather than -0.75. At y 0 the height
    // is zero and nothing is drawn, whatever x is.
    ZEventInfo sideways = vp(10, 0.7f, 0, 5), downwards = vp(10, 0.7f, -0.25f, 5);
    EXPECT_EQ(0, op.OnNoButtonDownAndMove(sideways));
    EXPECT_EQ(0.0f, op.height());
    EXPECT_TRUE(preview().empty());
    EXPECT_EQ(0, op.OnNoButtonDownAndMove(downwards));
    EXPECT_NEAR(-0.25f, op.height(), 1e-6);
    EXPECT_EQ(solid, preview());

    ZEventInfo end = vp(1, 0.7f, -0.25f, 5, kLeft);
    EXPECT_EQ(0, op.OnLButtonDown(end));
    EXPECT_FALSE(op.OperatorStarted());
    EXPECT_TRUE(preview().empty());
    // With the entry over, the same move that was accepted before gives 1.
    EXPECT_EQ(1, op.OnNoButtonDownAndMove(downwards));
  }
};

TEST_F(ConstructSolidTest, SphereDragShowsCirclesAndAxesAndReleaseKeepsTheLastRadius) {
  Sphere op(view.get());
  // The drag is sqrt(0.09 + 0.16) = 0.5 from the centre and the release 1.0, so the two possible
  // radii can be told apart.
  ZEventInfo down = vp(1, 0, 0, 5, kLeft), drag = vp(10, 0.3f, 0.4f, 5, kLeft), up = vp(2, 0.6f, 0.8f, 5);
  op.OnLButtonDown(down);
  EXPECT_EQ(0, op.OnLButtonDownAndMove(drag));
  EXPECT_EQ((Preview{{"circle", 3}, {"line", 3}}), preview());
  EXPECT_NEAR(0.5f, op.radius(), 1e-5);
  EXPECT_EQ(3, op.OnLButtonUp(up));
  EXPECT_TRUE(preview().empty());
  EXPECT_NEAR(0.5f, op.radius(), 1e-5);  // the release itself measures nothing
  // A click without a drag: still 3, the earlier radius stays.
  op.OnLButtonDown(down);
  EXPECT_EQ(3, op.OnLButtonUp(down));
  EXPECT_NEAR(0.5f, op.radius(), 1e-5);
  EXPECT_EQ(1, op.OnLButtonUp(up));
}

// The two round solids share their stages; they differ in the preview of the whole solid.
TEST_F(ConstructSolidTest, ConeAndCylinderStages) {
  roundStages<Cone>({{"circle", 1}, {"line", 10}});
  roundStages<Cylinder>({{"circle", 2}, {"line", 12}});
}

TEST_F(ConstructSolidTest, ATinyReleaseEndsTheConeButSizesTheCylinder) {
  Cone cone(view.get());
  Cylinder cylinder(view.get());
  // The release is about 1e-6 from the press: the cone takes that as the same point and ends with
  // 2, while the cylinder accepts it as a radius and goes on to the height.
  ZEventInfo down = vp(1, 0.2f, 0.2f, 5, kLeft), up = vp(2, 0.2f + 1e-6f, 0.2f, 5);
  cone.OnLButtonDown(down);
  EXPECT_EQ(2, cone.OnLButtonUp(up));
  EXPECT_FALSE(cone.OperatorStarted());
  cylinder.OnLButtonDown(down);
  EXPECT_EQ(3, cylinder.OnLButtonUp(up));
  EXPECT_TRUE(cylinder.OperatorStarted());
  EXPECT_NEAR(1e-6f, cylinder.radius(), 2e-7);
}

TEST_F(ConstructSolidTest, CuboidBaseGoesAwayForALeftDragAndTowardsTheViewerForARightOne) {
  for (const float dx : {-0.5f, 0.5f}) {
    SCOPED_TRACE(dx);
    Cuboid op(view.get());
    ZEventInfo down = vp(1, 0, 0, 5, kLeft), drag = vp(10, dx, 0.1f, 5, kLeft), up = vp(2, dx, 0.1f, 5);
    op.OnLButtonDown(down);
    EXPECT_EQ(0, op.OnLButtonDownAndMove(drag));
    EXPECT_EQ((Preview{{"marker", 4}}), preview());
    EXPECT_EQ(3, op.OnLButtonUp(up));
    EXPECT_EQ((Preview{{"marker", 4}}), preview());  // the base stays shown for the height
    // The corners are compared in viewpoint coordinates, where the drag was given. For dx = -0.5,
    // corner 1 lies at x -0.5 and corner 3 at z +0.5 from corner 0; for dx = 0.5 both signs turn
    // round. The drag's 0.1 in y plays no part in either.
    const ZPoint c0 = toViewpoint(op.corner(0)), c1 = toViewpoint(op.corner(1)), c3 = toViewpoint(op.corner(3));
    EXPECT_NEAR(dx, c1.x - c0.x, 1e-4);
    EXPECT_NEAR(-dx, c3.z - c0.z, 1e-4);  // the square's side is the horizontal drag

    // Level means the y of the press, 0, not the 0.1 of the release; without a height only the
    // four base corners are marked.
    ZEventInfo level = vp(10, 0.3f, 0, 5);
    EXPECT_EQ(0, op.OnNoButtonDownAndMove(level));
    EXPECT_EQ((Preview{{"marker", 4}}), preview());
    ZEventInfo up2 = vp(10, 0.3f, 0.4f, 5);
    EXPECT_EQ(0, op.OnNoButtonDownAndMove(up2));
    EXPECT_EQ((Preview{{"marker", 8}}), preview());
    EXPECT_NEAR(0.4f, toViewpoint(op.corner(4)).y - c0.y, 1e-4);
    EXPECT_NEAR(toViewpoint(op.corner(6)).z, c3.z, 1e-4);

    EXPECT_EQ(0, op.OnLButtonDown(up2));
    EXPECT_FALSE(op.OperatorStarted());
    EXPECT_TRUE(preview().empty());
  }
}

TEST_F(ConstructSolidTest, CuboidReleaseOnThePressEndsAndADragOntoItDrawsNothing) {
  Cuboid op(view.get());
  // The pointer is 1e-6 from the press: the drag is still accepted with 0, but there is no base to
  // draw and the release ends the entry.
  ZEventInfo down = vp(1, 0.1f, 0.1f, 5, kLeft), back = vp(10, 0.1f, 0.1f + 1e-6f, 5, kLeft);
  op.OnLButtonDown(down);
  EXPECT_EQ(0, op.OnLButtonDownAndMove(back));
  EXPECT_TRUE(preview().empty());
  EXPECT_EQ(2, op.OnLButtonUp(back));
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_EQ(1, op.OnNoButtonDownAndMove(back));
}

TEST_F(ConstructSolidTest, InjectedConeThroughTheView) {
  Cone op(view.get());
  view->SetCurrentOperator(&op);
  drag({{300, 240}, {340, 240}, {360, 240}});
  EXPECT_TRUE(op.OperatorStarted());
  move(360, 300);
  // Pixel y grows downwards, so moving from 240 to 300 lowers the pointer and makes the height
  // negative.
  EXPECT_LT(op.height(), 0.0f);
  EXPECT_EQ((Preview{{"circle", 1}, {"line", 10}}), preview());
  press(360, 300);
  release(360, 300);
  EXPECT_FALSE(op.OperatorStarted());
  EXPECT_TRUE(preview().empty());
  view->SetCurrentOperator(nullptr);
  // The clones belong to the caller, so the loop deletes each one.
  for (ZBaseOperator* clone : {Sphere(view.get()).Clone(), Cone(view.get()).Clone(), Cylinder(view.get()).Clone(),
                               Cuboid(view.get()).Clone()}) {
    const std::string name = clone->GetName();
    EXPECT_EQ(0u, name.find("ZOpConstruct"));
    delete clone;
  }
}

}  // namespace
