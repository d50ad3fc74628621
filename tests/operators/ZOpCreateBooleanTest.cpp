// The boolean operator: two picked shells become one, and the segments they leave empty go.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SelectionFixture.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "operators/ZOpCreateBoolean.h"
#include "support/ShellContents.h"
#include "utility/ZUtility.h"
#include "utility/ZUtilityGeometryCreation.h"

namespace {

class Boolean : public ZOpCreateBoolean {
 public:
  using ZOpCreateBoolean::ZOpCreateBoolean;
  long tool() const { return m_ToolKey; }
  long target() const { return m_TargetKey; }
};

// A shell as sorted points and faces written with their corner points, so that two shells compare
// equal up to the order of points and faces.
using Face = std::vector<std::array<float, 3>>;
struct Canonical {
  std::vector<std::array<float, 3>> points;
  std::vector<Face> faces;
  bool operator==(const Canonical& o) const { return points == o.points && faces == o.faces; }
};

Canonical canonical(long key) {
  const zvtest::ShellContents shell = zvtest::ReadShell(key);
  auto at = [&](int i) {
    // Rounded so that float noise of the two routes does not count.
    const ZPoint& p = shell.points[static_cast<size_t>(i)];
    return std::array<float, 3>{std::round(p.x * 1e4f) / 1e4f, std::round(p.y * 1e4f) / 1e4f,
                                std::round(p.z * 1e4f) / 1e4f};
  };
  const std::vector<int>& f = shell.faces;
  const int count = static_cast<int>(shell.points.size()), length = static_cast<int>(f.size());
  Canonical c;
  for (int i = 0; i < count; ++i) c.points.push_back(at(i));
  for (int i = 0; i < length;) {
    const int n = std::abs(f[size_t(i)]);
    Face face;
    for (int k = 1; k <= n; ++k) face.push_back(at(f[size_t(i + k)]));
    std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
    c.faces.push_back(face);
    i += n + 1;
  }
  std::sort(c.points.begin(), c.points.end());
  std::sort(c.faces.begin(), c.faces.end());
  return c;
}

bool live(long key) {
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  return std::string(status) != "invalid";
}

class CreateBooleanTest : public zvtest::SelectionOperatorTest {
 protected:
  void SetUp() override {
    SelectionOperatorTest::SetUp();
    view->SetVisibilitySelectionMode(true);
  }
  long modelKey() const { return model->GetModelKey(); }
  // A segment below the model ("" is the model itself) or below the given segment.
  static long segment(long owner, const char* path) {
    ZC_Open_Segment_By_Key(owner);
    const long key = *path ? ZC_Open_Segment(path) : owner;
    if (*path) ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  // A box from lo to hi in the segment.
  static long box(long in, ZPoint lo, ZPoint hi) {
    ZC_Open_Segment_By_Key(in);
    const long key = ZUtilityGeometryCreation::CreateCuboid(&lo, &hi);
    ZC_Close_Segment();
    return key;
  }
  // Box A from (-1, -1, -1) to (0.5, 0.5, 0.5) and B from (-0.5, -0.5, -0.5) to (1, 1, 1); a place
  // on the front of each that the other does not cover.
  void pickA() { pick(ZPoint(-0.8f, -0.8f, 0.5f)); }
  void pickB() { pick(ZPoint(0.8f, 0.8f, 1)); }
  void pick(const ZPoint& world) {
    const ZPoint p = pixelOf(world);
    press(int(std::lround(p.x)), int(std::lround(p.y)));
    release(int(std::lround(p.x)), int(std::lround(p.y)));
  }
  std::vector<long> shellsBelow(long key) {
    std::vector<long> keys;
    char type[64];
    long k;
    ZC_Open_Segment_By_Key(key);
    ZC_Begin_Contents_Search("...", "shells");
    while (ZC_Find_Contents(type, &k)) keys.push_back(k);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return keys;
  }
  ZSelectionSet* selection() { return view->GetSelection(); }
};

TEST_F(CreateBooleanTest, UnionLeavesOneShellInTheToolsSegmentAndPrunesTheTargets) {
  const long a = segment(modelKey(), "a"), c = segment(modelKey(), "b/c");
  const long boxA = box(a, ZPoint(-1, -1, -1), ZPoint(0.5f, 0.5f, 0.5f));
  const long boxB = box(c, ZPoint(-0.5f, -0.5f, -0.5f), ZPoint(1, 1, 1));
  Boolean op(view.get(), 3);
  view->SetCurrentOperator(&op);
  pickA();
  EXPECT_EQ(boxA, op.tool());
  EXPECT_TRUE(selection()->IsSelected(boxA));
  pickB();
  view->SetCurrentOperator(nullptr);

  EXPECT_EQ(0, selection()->GetSize());
  EXPECT_EQ(0, op.tool());
  EXPECT_EQ(0, op.target());
  EXPECT_FALSE(live(boxA));
  EXPECT_FALSE(live(boxB));
  const std::vector<long> shells = shellsBelow(modelKey());
  ASSERT_EQ(1u, shells.size());
  EXPECT_EQ(shells, shellsBelow(a));
  ZPoint lo, hi;
  ASSERT_TRUE(ZC_Compute_Circumcuboid_By_Key(shells[0], &lo.x, &hi.x));
  EXPECT_TRUE(lo.Equal(ZPoint(-1, -1, -1), 1e-4f) && hi.Equal(ZPoint(1, 1, 1), 1e-4f));
  EXPECT_FALSE(live(c));
  ZC_Open_Segment_By_Key(modelKey());
  EXPECT_FALSE(ZUtility::SegmentExists("b"));
  ZC_Close_Segment();
}

TEST_F(CreateBooleanTest, SubtractTakesTheFirstPickFromTheSecondAsCreateBooleanDoes) {
  // A placed by its segment's matrix, in the view and in a reference tree outside it.
  auto build = [this](long root, long& boxA, long& boxB) {
    const long a = segment(root, "a");
    ZC_Open_Segment_By_Key(a);
    ZC_Translate_Object(0.25f, 0, 0);
    ZC_Close_Segment();
    boxA = box(a, ZPoint(-1.25f, -1, -1), ZPoint(0.25f, 0.5f, 0.5f));
    boxB = box(segment(root, "b"), ZPoint(-0.5f, -0.5f, -0.5f), ZPoint(1, 1, 1));
  };
  long refA, refB, boxA, boxB;
  build(ZC_Create_Segment("/reference"), refA, refB);
  const long expected = ZUtilityGeometryCreation::CreateBoolean(refA, refB, 2);
  ASSERT_NE(-1, expected);
  build(modelKey(), boxA, boxB);

  Boolean op(view.get(), 2);
  view->SetCurrentOperator(&op);
  pickA();
  pickB();
  view->SetCurrentOperator(nullptr);
  const std::vector<long> shells = shellsBelow(modelKey());
  ASSERT_EQ(1u, shells.size());
  EXPECT_TRUE(canonical(expected) == canonical(shells[0]));
  EXPECT_FALSE(live(boxA));
  EXPECT_FALSE(live(boxB));
}

// The emptied segments go up to the model segment, never the model itself nor anything outside it.
TEST_F(CreateBooleanTest, PruningStaysStrictlyBelowTheModel) {
  struct Case {
    const char* name;
    bool toolOutside, targetOutside;
    const char* toolPath;
    const char* targetPath;
  } cases[] = {
      {"tool in the model itself", false, false, "", "b/c"},
      {"target in the model itself, tool outside", true, false, "outside", ""},
      {"target outside", false, true, "a", "outside"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Outside: a tree of its own that the view shows beside the model.
    const long modelSegment = modelKey(), outside = ZC_Create_Segment("/outside");
    ZC_Open_Segment_By_Key(view->GetOverwriteKey());
    ZC_Include_Segment_By_Key(outside);
    ZC_Close_Segment();
    const long toolSegment = segment(k.toolOutside ? outside : modelSegment, k.toolPath);
    const long targetSegment = segment(k.targetOutside ? outside : modelSegment, k.targetPath);
    const long boxA = box(toolSegment, ZPoint(-1, -1, -1), ZPoint(0.5f, 0.5f, 0.5f));
    const long boxB = box(targetSegment, ZPoint(-0.5f, -0.5f, -0.5f), ZPoint(1, 1, 1));
    {
      Boolean op(view.get(), 3);
      view->SetCurrentOperator(&op);
      pickA();
      pickB();
      view->SetCurrentOperator(nullptr);
    }
    EXPECT_FALSE(live(boxA) || live(boxB));  // the boolean took place
    EXPECT_TRUE(live(modelSegment));
    EXPECT_TRUE(live(outside));
    EXPECT_EQ(1u, shellsBelow(toolSegment).size());
    EXPECT_EQ(k.targetOutside, live(targetSegment) && targetSegment != modelSegment);
    TearDown();  // a fresh scene for the next case
    SetUp();
  }
}

TEST_F(CreateBooleanTest, PickingTheSameShellTwiceDeselectsIt) {
  const long boxA = box(segment(modelKey(), "a"), ZPoint(-1, -1, -1), ZPoint(0.5f, 0.5f, 0.5f));
  Boolean op(view.get(), 1);
  view->SetCurrentOperator(&op);
  pickA();
  EXPECT_TRUE(selection()->IsSelected(boxA));
  pickA();
  view->SetCurrentOperator(nullptr);
  EXPECT_EQ(0, selection()->GetSize());
  EXPECT_EQ(0, op.tool());
  EXPECT_TRUE(live(boxA));
}

TEST_F(CreateBooleanTest, WithoutVisibilitySelectionOnlyTheFirstHitCounts) {
  // A polyline just beside box A, in front, near enough to the pick to be a further hit; weighed
  // with every hit it outranks the shell.
  const long boxA = box(segment(modelKey(), "a"), ZPoint(-1, -1, -1), ZPoint(0.5f, 0.5f, 0.5f));
  ZC_Open_Segment_By_Key(segment(modelKey(), "line"));
  const float line[] = {-1.03f, -3, 1, -1.03f, 3, 1};
  ZC_Insert_Polyline(2, line);
  ZC_Close_Segment();
  const ZPoint onBoth(-0.99f, 0, 0.5f);
  for (const bool all : {true, false}) {
    SCOPED_TRACE(all);
    view->SetVisibilitySelectionMode(all);
    Boolean op(view.get(), 3);
    view->SetCurrentOperator(&op);
    pick(onBoth);
    view->SetCurrentOperator(nullptr);
    EXPECT_EQ(!all, selection()->IsSelected(boxA));
  }
}

// Only two shells the operator picked itself are combined: an item the host selected meanwhile, or
// a sphere, makes the second pick end without a result.
TEST_F(CreateBooleanTest, PicksThatAreNotTwoShellsCombineNothing) {
  const long boxA = box(segment(modelKey(), "a"), ZPoint(-1, -1, -1), ZPoint(0.5f, 0.5f, 0.5f));
  const long boxB = box(segment(modelKey(), "b"), ZPoint(-0.5f, -0.5f, -0.5f), ZPoint(1, 1, 1));
  Boolean op(view.get(), 3);
  view->SetCurrentOperator(&op);
  selection()->Select(boxB, 0, nullptr, false);
  pickA();
  EXPECT_EQ(0, selection()->GetSize());
  EXPECT_TRUE(live(boxA) && live(boxB));

  ZC_Open_Segment_By_Key(segment(modelKey(), "ball"));
  const float centre[3] = {-0.8f, -0.8f, 3}, axis[3] = {0, 1, 0}, ortho[3] = {1, 0, 0};
  const long ball = ZC_Insert_Sphere(centre, 0.1f, axis, ortho);
  ZC_Close_Segment();
  pick(ZPoint(-0.8f, -0.8f, 3.1f));
  EXPECT_EQ(ball, op.tool());
  pickB();
  view->SetCurrentOperator(nullptr);
  EXPECT_EQ(0, selection()->GetSize());
  EXPECT_TRUE(live(ball) && live(boxA) && live(boxB));
}

TEST_F(CreateBooleanTest, ATypeOutsideOneToThreeDoesNothing) {
  const long boxA = box(segment(modelKey(), "a"), ZPoint(-1, -1, -1), ZPoint(0.5f, 0.5f, 0.5f));
  selection()->Select(boxA, 0, nullptr, false);
  for (const int type : {0, 4, -1}) {
    Boolean op(view.get(), type);
    EXPECT_EQ(0, selection()->GetSize());  // every boolean operator starts from an empty selection
    const ZPoint p = pixelOf(ZPoint(-0.8f, -0.8f, 0.5f));
    ZEventInfo e(view.get());
    e.SetPoint(1, int(p.x), int(p.y), kLeft);
    EXPECT_EQ(3, op.OnLButtonDown(e));
    EXPECT_EQ(0, selection()->GetSize());
    std::unique_ptr<ZBaseOperator> clone(op.Clone());
    EXPECT_EQ(3, clone->OnLButtonDown(e));
  }
  EXPECT_EQ(0, selection()->GetSize());
}

}  // namespace
