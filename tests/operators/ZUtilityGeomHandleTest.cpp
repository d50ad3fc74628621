// Geometry handles: which handle a key belongs to, removing handles, the constraint maths, the
// handle sets and reading constraints back from the segment tree.
#include "operators/ZUtilityGeomHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ZObjectManager.h"
#include "operators/ViewFixture.h"
#include "support/DecimalCommaLocale.h"
#include "support/ModelTest.h"
#include "support/RecordingErrorHandler.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

bool Exists(long key) { return ZC_Show_Existence_By_Key(key, "self") > 0; }
// Looks for the mark set on the segment itself, which tells the code that handles were put there.
bool Marked(long key) { return ZC_Show_Existence_By_Key(key, "user options = hashandles") > 0; }

class GeomHandleTest : public zvtest::ModelTest {
 protected:
  // An unnamed handle segment with one marker in the open segment, written as the handle code does.
  static long Handle() {
    const long key = ZC_Open_Segment("");
    // The level counts owners upwards from the handle to the segment whose matrix it changes: 0 is
    // the handle itself, 1 its owner, 2 the owner above that. Type 0 means no constraint.
    ZC_Set_User_Options("GeomHandle = true, Z_HANDLE_C_TYPE = 0, Z_HANDLE_C_PARAM = 0, Z_HANDLE_C_MMLEVEL = 2");
    ZC_Insert_Marker(0, 0, 0);
    ZC_Close_Segment();
    return key;
  }
  static long Child(const char* name) {
    const long key = ZC_Open_Segment(name);
    ZC_Close_Segment();
    return key;
  }
};

TEST_F(GeomHandleTest, KeysInsideAHandleBelongToIt) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long handle = Handle();
  ZC_Open_Segment_By_Key(handle);
  const long inner = Child("zobjects");
  ZC_KEY marker = -1;
  char type[64];
  // Handle() does not return the marker's key, so a contents search in the handle segment fetches
  // it.
  ZC_Begin_Contents_Search(".", "markers");
  ZC_Find_Contents(type, &marker);
  ZC_End_Contents_Search();
  const long text = ZC_Insert_Text(0, 0, 0, "DEL");
  ZC_Close_Segment();
  const long plain = Child("plain");
  ZC_Close_Segment();

  EXPECT_EQ(handle, ZUtilityGeomHandle::IsGeomHandle(handle));
  EXPECT_EQ(handle, ZUtilityGeomHandle::IsGeomHandle(marker));
  EXPECT_EQ(handle, ZUtilityGeomHandle::IsGeomHandle(inner));
  // Text does not count as part of a handle, although it lies in the same segment as the marker,
  // which does.
  EXPECT_EQ(-1, ZUtilityGeomHandle::IsGeomHandle(text));
  EXPECT_EQ(-1, ZUtilityGeomHandle::IsGeomHandle(plain));
  EXPECT_EQ(-1, ZUtilityGeomHandle::IsGeomHandle(-1));
}

TEST_F(GeomHandleTest, ClearingWithAViewTakesHandlesFromSceneAndModel) {
  makeView("handles");
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  const long sceneHandle = Handle();
  const long moved = Child("moved");
  ZC_Open_Segment_By_Key(moved);
  ZC_Set_User_Options("hashandles");
  ZC_Close_Segment();
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long object = Child("object");
  ZC_Open_Segment_By_Key(object);
  ZC_Set_User_Options("hashandles");
  const long box = ZC_Open_Segment("cpbox");
  // This handle sits inside the cpbox segment, so both must go. The segment kept beside them is
  // ordinary and must survive.
  const long boxHandle = Handle();
  ZC_Close_Segment();
  const long kept = Child("kept");
  const long hostKeyed = Handle();
  ZC_Renumber_Key(hostKeyed, 77, "global");  // the host's own key: not ours to delete
  ZC_Close_Segment();
  ZC_Close_Segment();

  // Asking for the key of "." before and after the call shows that clearing leaves the same
  // segment open as it found.
  const long before = ZC_Create_Segment(".");
  ZUtilityGeomHandle::ClearAllHandles(view.get());
  EXPECT_EQ(before, ZC_Create_Segment("."));
  EXPECT_FALSE(Exists(sceneHandle));
  EXPECT_FALSE(Exists(box));
  EXPECT_FALSE(Exists(boxHandle));
  EXPECT_TRUE(Exists(kept));
  EXPECT_TRUE(Exists(77));
  EXPECT_TRUE(Exists(moved));
  EXPECT_FALSE(Marked(moved));
  EXPECT_TRUE(Marked(object));  // marks go only below the scene
}

TEST_F(GeomHandleTest, ClearingWithoutAViewWorksBelowTheOpenSegment) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long a = Child("a");
  const long b = Child("b");
  ZC_Open_Segment_By_Key(a);
  const long inA = Handle();
  const long boxA = Child("cpbox");
  // One call makes both x and y and returns the key of y. The mark two levels down must go while
  // the segment itself stays.
  const long nested = Child("x/y");
  ZC_Open_Segment_By_Key(nested);
  ZC_Set_User_Options("hashandles");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(b);
  const long inB = Handle();
  ZC_Close_Segment();

  // Without a view the open segment sets the limits: everything is cleared below a, and the handle
  // in its neighbour b is left alone.
  ZC_Open_Segment_By_Key(a);
  ZUtilityGeomHandle::ClearAllHandles(nullptr);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_FALSE(Exists(inA));
  EXPECT_FALSE(Exists(boxA));
  EXPECT_TRUE(Exists(nested));
  EXPECT_FALSE(Marked(nested));
  EXPECT_TRUE(Exists(inB));
}

// Whatever lies inside a handle is a handle's too: below one that the host keyed, below one above
// the open segment, and deep inside one.
TEST_F(GeomHandleTest, ClearingTakesWhatLiesInsideHandles) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long hostKeyed = Handle();
  // Renumbering replaces the old key, so from here on the handle is known as 78. It survives the
  // clearing, but the segment inside it has a system key and goes.
  ZC_Renumber_Key(hostKeyed, 78, "global");
  ZC_Open_Segment_By_Key(hostKeyed);
  const long inHostKeyed = Child("inner");
  ZC_Close_Segment();
  const long outer = Handle();
  ZC_Open_Segment_By_Key(outer);
  const long deep = Child("a/b/c");
  ZC_Close_Segment();
  const long plain = Child("plain/x/y");
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZUtilityGeomHandle::ClearAllHandles(nullptr);
  ZC_Close_Segment();
  EXPECT_TRUE(Exists(78));
  EXPECT_FALSE(Exists(inHostKeyed));
  EXPECT_FALSE(Exists(outer));
  EXPECT_FALSE(Exists(deep));
  EXPECT_TRUE(Exists(plain));

  ZC_Open_Segment_By_Key(78);
  const long below = Child("d/e");
  // The open segment d is no handle, but its owner 78 is one. Clearing must therefore look upwards
  // too and treat e, below d, as part of a handle.
  ZC_Open_Segment("d");
  ZUtilityGeomHandle::ClearAllHandles(nullptr);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_FALSE(Exists(below));
}

// ---- constraint maths ----

void expectNear(const ZPoint& want, const ZPoint& got, float tolerance = 1e-4f) {
  EXPECT_NEAR(want.x, got.x, tolerance);
  EXPECT_NEAR(want.y, got.y, tolerance);
  EXPECT_NEAR(want.z, got.z, tolerance);
}

// A handle that moves the segment open when it is made (level 1), at position.
class HandleMathTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    ZC_Open_Segment_By_Key(model->GetModelKey());
    object = ZC_Open_Segment("object");
    // Level 1 makes the object, the handle's direct owner, the segment that moves. The handle sits
    // at (1, 0, 0), away from the object's origin.
    handle = h.Insert(ZPoint(1, 0, 0), false, 1);
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  // The object point p in world coordinates after the handle changed the object's matrix.
  ZPoint placed(const ZPoint& p) {
    float m[16];
    ZC_Open_Segment_By_Key(object);
    ZUtility::ShowModellingMatrix(m);
    ZC_Close_Segment();
    ZPoint out;
    // Passing the address of x relies on x, y and z lying one after the other in a ZPoint.
    ZC_Compute_Transformed_Points(1, &p.x, m, &out.x);
    return out;
  }
  ZUtilityGeomHandle h;
  long object = -1, handle = -1;
};

TEST_F(HandleMathTest, FittingPointsToRaysAndPlanes) {
  ZPoint p(3, 5, 7);
  // The ray is the y axis, so the point drops straight onto it: (3, 5, 7) keeps its y and loses x
  // and z.
  h.AdjustPositionToRay(handle, p, ZPoint(0, 0, 0), ZPoint(0, 1, 0));
  expectNear(ZPoint(0, 5, 0), p);

  // Skew lines: the x axis and the line through (2, 3, 1) along y.
  ZPoint on1(9, 9, 9), on2(9, 9, 9);
  // The lines pass each other at x = 2 with a gap of 1 in z, so the two nearest points differ: (2,
  // 0, 0) on the first line and (2, 0, 1) on the second.
  ASSERT_TRUE(ZUtilityGeomHandle::ClosestPointsOfLines(ZPoint(0, 0, 0), ZPoint(1, 0, 0), ZPoint(2, 3, 1),
                                                       ZPoint(2, 4, 1), on1, on2));
  expectNear(ZPoint(2, 0, 0), on1);
  expectNear(ZPoint(2, 0, 1), on2);
  struct Bad {
    ZPoint q1, q2, q3, q4;
  };
  const Bad bad[] = {{ZPoint(0, 0, 0), ZPoint(1, 0, 0), ZPoint(0, 1, 0), ZPoint(2, 1, 0)},   // parallel
                     {ZPoint(0, 0, 0), ZPoint(0, 0, 0), ZPoint(0, 1, 0), ZPoint(2, 1, 0)},   // a point
                     {ZPoint(0, 0, 0), ZPoint(1, 0, 0), ZPoint(5, 5, 5), ZPoint(5, 5, 5)}};  // a point
  for (const Bad& b : bad) {
    ZPoint a(7, 7, 7), c(7, 7, 7);
    // Parallel lines have no single nearest pair and a line given by two equal points has no
    // direction. Both are refused, and the caller's point keeps its old value of 7.
    EXPECT_FALSE(ZUtilityGeomHandle::ClosestPointsOfLines(b.q1, b.q2, b.q3, b.q4, a, c));
    expectNear(ZPoint(7, 7, 7), a);
  }

  // The eye sits at (0, 0, 5): a plane in front is met along the eye ray, one behind the eye falls
  // back to the perpendicular projection.
  ZPoint front(1, 2, 0), behind(1, 2, 0);
  // The plane is z + 5 = 0. The line from the eye (0, 0, 5) through (1, 2, 0) falls 5 in z for
  // each step of (1, 2), so it reaches z = -5 after two steps, at (2, 4, -5).
  h.AdjustPositionToPlane(handle, front, 0, 0, 1, 5, view->GetSceneKey());
  expectNear(ZPoint(2, 4, -5), front);
  // The plane z = 10 lies behind the eye, where the eye ray never meets it. The point keeps x and
  // y and moves along the normal to (1, 2, 10).
  h.AdjustPositionToPlane(handle, behind, 0, 0, 1, -10, view->GetSceneKey());
  expectNear(ZPoint(1, 2, 10), behind);
}

TEST_F(HandleMathTest, RayHandleSeenAlongItsOwnLineKeepsThePoint) {
  // The ray runs along the line of sight through the eye: eye line and ray are parallel.
  h.ConstrainToRay(handle, ZPoint(0, 0, 0), ZPoint(0, 0, 1), view.get());
  ZPoint p(0, 0, 2);
  // With eye line and ray parallel no nearest pair can be worked out, so the point must come back
  // as it was, already on the ray.
  h.AdjustPointToRay(handle, p, view->GetSceneKey(), view.get());
  expectNear(ZPoint(0, 0, 2), p);
  // Off the line of sight the point comes onto the ray.
  h.ConstrainToRay(handle, ZPoint(0, 0, 0), ZPoint(1, 0, 0), view.get());
  p = ZPoint(0.5f, 0.3f, 0);
  h.AdjustPointToRay(handle, p, view->GetSceneKey(), view.get());
  expectNear(ZPoint(0.5f, 0, 0), p, 0.01f);  // seen in perspective: a little towards the eye axis
  // The ray runs along x through the origin, so y and z must be exactly 0. Only x depends on the
  // view and needs a tolerance.
  EXPECT_EQ(0, p.y);
  EXPECT_EQ(0, p.z);
}

TEST_F(HandleMathTest, RotateAndMoveChangeTheObjectMatrix) {
  // The two points span an axis parallel to z through (1, 0, 0). The point (2, 0, 0) lies 1 to the
  // right of it, so a quarter turn takes it to 1 above, at (1, 1, 0).
  h.ConstrainToRotationVector(handle, ZPoint(1, 0, 0), ZPoint(1, 0, 1), nullptr);
  h.Rotate(handle, 90);
  expectNear(ZPoint(1, 1, 0), placed(ZPoint(2, 0, 0)));

  // A ray handle along y moves the object along y only, wherever the target is.
  const long ray = [&] {
    ZC_Open_Segment_By_Key(object);
    const long key = h.Insert(ZPoint(0, 0, 0), false, 1);
    ZC_Close_Segment();
    return key;
  }();
  h.ConstrainToRay(ray, ZPoint(0, 0, 0), ZPoint(0, 1, 0), view.get());
  ZC_Open_Segment_By_Key(object);
  // The rotation from the first half is still in the object's matrix and would turn the movement
  // that follows.
  ZC_UnSet_Modelling_Matrix();
  ZC_Close_Segment();
  h.Move(ray, ZPoint(0.4f, 2, 0.3f), view->GetSceneKey(), view.get());
  expectNear(ZPoint(0, 2, 0), placed(ZPoint(0, 0, 0)));
  // The target is a place and not a step: from y = 2 the object goes to y = -1, where adding the
  // two would give 1. The x and z of the target are dropped by the ray.
  h.Move(ray, ZPoint(-3, -1, 8), view->GetSceneKey(), view.get());
  expectNear(ZPoint(0, -1, 0), placed(ZPoint(0, 0, 0)));
}

TEST_F(HandleMathTest, ScaleFollowsItsSwitchesAndRefusesCollapse) {
  struct Case {
    ZPoint switches;
    float factor;
    ZPoint corner;  // where (1, 1, 1) goes
  };
  // A switch of 1 lets its axis scale and 0 holds it, so factor 2 with (0, 0, 1) stretches z
  // alone. The factors -0.5 and 0.0001 would mirror or flatten the object, so the matrix must stay
  // as it was.
  const Case cases[] = {{ZPoint(0, 0, 1), 2, ZPoint(1, 1, 2)},     {ZPoint(0, 0, 0), 2, ZPoint(1, 1, 1)},
                        {ZPoint(0, 0, 1), -0.5f, ZPoint(1, 1, 1)}, {ZPoint(0, 0, 1), 1e-4f, ZPoint(1, 1, 1)},
                        {ZPoint(1, 1, 1), 0.5f, ZPoint(0.5f, 0.5f, 0.5f)}};
  for (const Case& c : cases) {
    ZC_Open_Segment_By_Key(object);
    // Scaling adds to the matrix already there, so each case has to start without one.
    ZC_UnSet_Modelling_Matrix();
    ZC_Close_Segment();
    h.ConstrainToScale(handle, ZPoint(0, 0, 0), c.switches, nullptr);
    h.Scale(handle, c.factor, c.factor, c.factor);
    expectNear(c.corner, placed(ZPoint(1, 1, 1)));
  }
}

TEST_F(HandleMathTest, ParametersAreWrittenWithPointsUnderADecimalComma) {
  // While this object lives the C library formats numbers with a comma. Parameters written that
  // way could not be read back as the same numbers elsewhere.
  zvtest::DecimalCommaLocale comma;
  h.ConstrainToRay(handle, ZPoint(0.5f, -1.25f, 2), ZPoint(3.75f, 0, 1), nullptr);
  char text[256] = "";
  ZC_Open_Segment_By_Key(handle);
  ZUtility::ShowOneUserOption("Z_HANDLE_C_PARAM", text, sizeof text);
  ZC_Close_Segment();
  EXPECT_EQ(nullptr, std::strchr(text, ','));
  // A second object has no values of its own from the writing, so what it returns must have been
  // read from the segment, here still under the decimal comma.
  ZUtilityGeomHandle other;
  EXPECT_EQ(ZUtilityGeomHandle::Ray, other.GetConstraintType(handle));
  EXPECT_EQ(ZPoint(0.5f, -1.25f, 2), other.GetP1());
  EXPECT_EQ(ZPoint(3.75f, 0, 1), other.GetP2());
}

// ---- reading back what a scene holds ----

TEST_F(GeomHandleTest, StoredLevelsAndParametersAreBounded) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("a/b/c");
  const long deep = Handle();
  const long scale = Handle();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(deep);
  ZC_Set_User_Options("Z_HANDLE_C_MMLEVEL = 1000000");
  ZC_Close_Segment();
  // A level beyond the depth of the tree stops at the root instead of running past it.
  EXPECT_EQ(ZC_Create_Segment("/"), ZUtilityGeomHandle::GetMMSegment(deep));
  ZC_Open_Segment_By_Key(deep);
  ZC_Set_User_Options("Z_HANDLE_C_MMLEVEL = lots");
  ZC_Close_Segment();
  // A level that is no number counts as 0, which makes the handle its own target.
  EXPECT_EQ(deep, ZUtilityGeomHandle::GetMMSegment(deep));

  // A full scale handle read first leaves its switches in the object; a short one must not use them.
  ZUtilityGeomHandle h;
  h.ConstrainToScale(scale, ZPoint(0, 0, 0), ZPoint(1, 1, 1), nullptr);
  ZC_Open_Segment_By_Key(deep);
  // Four numbers are too few for a scale handle, which needs a centre and three switches. Level 1
  // would let a wrongly accepted handle scale its owner.
  ZC_Set_User_Options("Z_HANDLE_C_TYPE = 5, Z_HANDLE_C_PARAM = 0 0 0 1, Z_HANDLE_C_MMLEVEL = 1");
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  EXPECT_EQ(ZUtilityGeomHandle::Scaling, h.GetConstraintType(scale));
  EXPECT_EQ(ZUtilityGeomHandle::NoConstraint, h.GetConstraintType(deep));
  EXPECT_EQ(ZUtilityGeomHandle::NoConstraint, h.GetConstraintType(deep));
  // The bad handle is asked for its type twice but is reported once.
  EXPECT_EQ(1u, errors.size());
  long owner = -1;
  ZC_Show_Owner_By_Key(deep, &owner);
  h.Scale(deep, 3, 3, 3);
  // Scaling through the rejected handle must do nothing, so its owner still has no matrix.
  // Switches left over from the full handle would have given it one.
  EXPECT_EQ(0, ZC_Show_Existence_By_Key(owner, "modelling matrix"));
}

TEST_F(GeomHandleTest, ATruncatedParameterTextIsNeverHalfRead) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long full = Handle();
  const long cut = Handle();
  ZC_Close_Segment();
  const std::string text = "0.500000 -1.250000 2.000000 3.750000 0.000000 1.000000";
  ZUtilityGeomHandle h;
  // These points differ from those in the text in every coordinate, so a single number taken from
  // a cut text would show.
  h.ConstrainToRay(full, ZPoint(9, 8, 7), ZPoint(6, 5, 4), nullptr);
  zvtest::RecordingErrorHandler quiet;
  for (size_t length = 0; length <= text.size(); ++length) {
    ZC_Open_Segment_By_Key(cut);
    ZC_Set_User_Options(("Z_HANDLE_C_TYPE = 1, Z_HANDLE_C_PARAM = " + text.substr(0, length)).c_str());
    ZC_Close_Segment();
    // The full handle is read again before each cut one, which resets the points that a failed
    // read must leave untouched.
    h.GetConstraintParameters(full);
    const int type = h.GetConstraintType(cut);
    if (type == ZUtilityGeomHandle::Ray) {
      // The last space is at index 45, so 47 characters are the least that hold a digit of the
      // sixth number. That digit is already the whole value 1, and longer prefixes only add zeros.
      EXPECT_GE(length, text.rfind(' ') + 2);
      EXPECT_EQ(ZPoint(0.5f, -1.25f, 2), h.GetP1());
      EXPECT_EQ(ZPoint(3.75f, 0, 1), h.GetP2());
    } else {
      EXPECT_EQ(ZUtilityGeomHandle::NoConstraint, type) << length;
      EXPECT_EQ(ZPoint(9, 8, 7), h.GetP1()) << length;  // still the full handle's
      EXPECT_EQ(ZPoint(6, 5, 4), h.GetP2()) << length;
    }
  }
}

// ---- handle sets ----

int handleCount(long key, std::vector<ZPoint>* positions = nullptr) {
  ZC_Open_Segment_By_Key(key);
  // The keys are gathered first and the search is closed before any of the segments found is
  // opened. The search goes through all levels below the given segment.
  ZC_Begin_Contents_Search("...", "segments");
  std::vector<long> keys;
  char type[64];
  ZC_KEY k;
  while (ZC_Find_Contents(type, &k)) keys.push_back(k);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  int n = 0;
  ZUtilityGeomHandle h;
  for (long k2 : keys) {
    ZC_Open_Segment_By_Key(k2);
    const bool handle = ZUtility::ShowOneUserOption("geomhandle");
    ZC_Close_Segment();
    if (!handle) continue;
    ++n;
    if (positions) {
      ZPoint p;
      // Positions are kept in the order in which the search found the handles, and a caller may
      // compare them one by one.
      h.ShowBasePosition(k2, p);
      positions->push_back(p);
    }
  }
  return n;
}

TEST_F(HandleMathTest, ObjectHandleSetsSitOnTheScaledBox) {
  struct Case {
    bool empty;
    float factor;
    ZPoint m, M;
  };
  // A box (0, 0, 0)-(2, 4, 6), and an empty object.
  const Case cases[] = {{false, 1.5f, ZPoint(-0.5f, -1, -1.5f), ZPoint(2.5f, 5, 7.5f)},
                        {true, 1, ZPoint(-0.1f, -0.1f, -0.1f), ZPoint(0.1f, 0.1f, 0.1f)}};
  for (const Case& c : cases) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long target = ZC_Open_Segment("");
    if (!c.empty) {
      // Two points are enough, as the line between opposite corners spans the whole bounding box.
      const float line[6] = {0, 0, 0, 2, 4, 6};
      ZC_Insert_Polyline(2, line);
    }
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZUtilityGeomHandle::SetupObject(target, view.get(), c.factor);
    ZC_Open_Segment_By_Key(target);
    EXPECT_TRUE(ZUtility::SegmentExists("cpbox"));
    ZC_Close_Segment();
    std::vector<ZPoint> at;
    EXPECT_EQ(9, handleCount(target, &at));
    const ZPoint m = c.m, M = c.M, mid = (m + M) * 0.5f;
    // Five of the handles sit on corners and four in the middle of faces. The order matters, since
    // each entry is compared with the handle at the same index.
    const ZPoint want[9] = {M, ZPoint(M.x, m.y, M.z), ZPoint(m.x, M.y, M.z), m, ZPoint(M.x, mid.y, mid.z),
                            ZPoint(mid.x, mid.y, m.z), ZPoint(mid.x, m.y, mid.z), ZPoint(mid.x, M.y, mid.z),
                            ZPoint(m.x, M.y, m.z)};
    ASSERT_EQ(9u, at.size());
    for (int i = 0; i < 9; ++i) expectNear(want[i], at[i], 1e-4f);
  }
}

TEST_F(HandleMathTest, ManipulatorWithoutHandlesHoldsAxisLinesOnly) {
  ZC_Open_Segment_By_Key(object);
  // This removes the handle that SetUp inserted, which would otherwise be counted below.
  ZC_Flush_Contents(".", "everything");
  ZObjectManager::SetZObjectInfo("generic");
  ZC_Close_Segment();
  const long geom = ZUtilityGeomHandle::SetupManipulator(object, view.get(), nullptr, false, false, false, false,
                                                         false, false);
  ASSERT_NE(-1, geom);
  EXPECT_EQ(0, handleCount(object));
  ZC_Open_Segment_By_Key(geom);
  ZC_Begin_Contents_Search(".", "lines");
  std::vector<float> lengths;
  char type[64];
  ZC_KEY k;
  while (ZC_Find_Contents(type, &k)) {
    float a[3], b[3];
    ZC_Show_Line(k, &a[0], &a[1], &a[2], &b[0], &b[1], &b[2]);
    // The length is that of the far end from the origin, where each axis line is taken to start.
    lengths.push_back(std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
  }
  ZC_End_Contents_Search();
  char culling[256] = "";
  ZC_Close_Segment();
  EXPECT_EQ((std::vector<float>{0.1f, 0.1f, 0.1f}), lengths);
  ZC_Open_Segment_By_Key(object);
  ZC_Open_Segment("cpbox");
  char info[256] = "";
  ZUtility::ShowOneUserOption("zobject_type", info, sizeof info);
  ZUtility::ShowOneHeuristic("culling", culling, sizeof culling);
  ZC_Close_Segment();
  ZC_Close_Segment();
  // The helper segment is marked to be passed over as a scene object, so the manipulator does not
  // become an object itself.
  EXPECT_STREQ("skip", info);
  EXPECT_NE(nullptr, std::strstr(culling, "no obscuration"));

  // A segment the scene-object registry passes over lies in no scene object: nothing is built there.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long skipped = ZC_Open_Segment("skipped");
  ZC_Set_User_Options("zobject = skip");
  ZC_Close_Segment();
  ZC_Close_Segment();
  // A key of -1 and a segment outside any scene object are both refused, even with all the handles
  // asked for.
  for (long key : {skipped, -1L})
    EXPECT_EQ(-1, ZUtilityGeomHandle::SetupManipulator(key, view.get(), nullptr, true, true, true, true, true, true));
  EXPECT_EQ(0, handleCount(skipped));
}

TEST_F(HandleMathTest, TurnOffTakesTheHandleAndItsSiblingHandlesOnly) {
  ZC_Open_Segment_By_Key(object);
  // The second handle has the same owner as the first, so switching off one must remove both. The
  // ordinary segment beside them and the owner stay.
  const long sibling = h.Insert(ZPoint(0, 1, 0), false, 1);
  const long plain = ZC_Open_Segment("plain");
  ZC_Close_Segment();
  ZC_Close_Segment();
  h.TurnOff(handle);
  EXPECT_FALSE(Exists(handle));
  EXPECT_FALSE(Exists(sibling));
  EXPECT_TRUE(Exists(plain));
  EXPECT_TRUE(Exists(object));
}

TEST_F(HandleMathTest, ShowingARayHandleAgainRescalesIt) {
  h.ConstrainToRay(handle, ZPoint(0, 0, 0), ZPoint(0, 1, 0), view.get());
  const long tempover = [&] {
    ZC_Open_Segment_By_Key(handle);
    // The path leads to an existing part of the handle's drawing, whose matrix holds the scale.
    // Its key is taken before the contents are listed, so the call cannot upset the comparison.
    const long key = ZC_Create_Segment("zobjects/xxx/contents/geom/tempover");
    ZC_Close_Segment();
    return key;
  }();
  auto contents = [&] {
    ZC_Open_Segment_By_Key(handle);
    const std::vector<long> keys = [] {
      std::vector<long> out;
      ZC_Begin_Contents_Search("...", "everything");
      char type[64];
      ZC_KEY k;
      while (ZC_Find_Contents(type, &k)) out.push_back(k);
      ZC_End_Contents_Search();
      return out;
    }();
    ZC_Close_Segment();
    return keys;
  };
  const std::vector<long> before = contents();
  h.ShowHandle(handle, 1.0f, view.get());
  // The same keys in the same order mean that the drawing was kept and only its matrix changed,
  // not built a second time.
  EXPECT_EQ(before, contents());
  float m[16];
  ZC_Open_Segment_By_Key(tempover);
  ASSERT_TRUE(ZC_Show_Modelling_Matrix(m));
  ZC_Close_Segment();
  // Elements 0 and 10 are the scales along x and z, the two directions across the ray, which runs
  // along y.
  EXPECT_FLOAT_EQ(2, m[0]);
  EXPECT_FLOAT_EQ(2, m[10]);
}

}  // namespace
