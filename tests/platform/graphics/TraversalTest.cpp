/*
 * Builds small segment trees through the ZC_ calls, walks them with a Traversal, and compares what
 * reaches the Consumer with what the tree should give. Recorder keeps visits in arrival order, so
 * the expected key lists check order as well as content. The fixture resets the system before and
 * after each test, so absolute paths such as /scene start out fresh and keys from one test mean
 * nothing in the next.
 */
#include "core/database.h"
#include "geom/geometry.h"
#include "attrs/net.h"
#include "traverse/local_attributes.h"
#include "traverse/traversal.h"
#include "zelvar/zc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zelvar;

namespace {

const float kTri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// A face is its vertex count followed by that many point indices, so one triangle takes four ints;
// hence the 3 points and 4 list entries passed to ZC_Insert_Shell.
const int kTriFace[] = {3, 0, 1, 2};

struct Visit {
  Key key;
  // Runs outward from the item's own key at index 0, through its segment at index 1.
  std::vector<Key> path;
  Vec3 origin;  // where the item's (0, 0, 0) lands in world
};

class Recorder : public Consumer {
 public:
  std::function<void(const Geometry&)> onGeometry;
  std::vector<Visit> visits;
  std::vector<Key> entered;
  bool enterSegment(const NetState&, const Segment& s) override {
    entered.push_back(s.key());
    return true;
  }
  // The visit is stored as keys before the hook runs, so a hook may delete segments and the record
  // stays usable.
  void geometry(const NetState& st, const Geometry& item) override {
    visits.push_back({item.key(), st.keyPath(&item), transformPoint(st.objectToWorld, {0, 0, 0})});
    if (onGeometry) onGeometry(item);
  }
};

class Traversing : public ::testing::Test {
 protected:
  void SetUp() override { ZC_Reset_System(); }
  void TearDown() override { ZC_Reset_System(); }
  // The resolved pointer is dereferenced unchecked, so the key must name a live segment.
  static const Segment& segment(ZC_KEY k) { return *Database::get().resolveSegment(static_cast<Key>(k)); }
};

}  // namespace

TEST_F(Traversing, VisitsInCreationOrderThroughIncludesWithNetMatricesAndKeyPaths) {
  ZC_KEY lib = ZC_Open_Segment("/lib");
  ZC_Translate_Object(0, 10, 0);
  ZC_KEY libShell = ZC_Insert_Shell(3, kTri, 4, kTriFace);
  ZC_Close_Segment();
  ZC_KEY root = ZC_Open_Segment("/scene");
  ZC_Translate_Object(1, 0, 0);
  ZC_KEY first = ZC_Insert_Shell(3, kTri, 4, kTriFace);
  ZC_KEY inc = ZC_Include_Segment("/lib");
  ZC_KEY child = ZC_Open_Segment("child");
  ZC_KEY marker = ZC_Insert_Marker(0, 0, 0);
  ZC_Close_Segment();
  ZC_Close_Segment();

  Recorder rec;
  Traversal(rec).walk(segment(root));
  ASSERT_EQ(rec.visits.size(), 3u);
  EXPECT_EQ(rec.visits[0].key, first);
  EXPECT_EQ(rec.visits[0].origin.x, 1);
  // Included geometry: its own segment's matrix, then the includer's.
  EXPECT_EQ(rec.visits[1].key, libShell);
  // The library's own translation takes the origin to (0, 10, 0), then the scene's takes it to (1,
  // 10, 0).
  EXPECT_EQ(rec.visits[1].origin.x, 1);
  EXPECT_EQ(rec.visits[1].origin.y, 10);
  // The include's key stands between the included segment and the segment holding the include.
  // Only the first four keys are compared, so the path must have at least that many.
  std::vector<Key> want{Key(libShell), Key(lib), Key(inc), Key(root)};
  std::vector<Key> got(rec.visits[1].path.begin(), rec.visits[1].path.begin() + 4);
  EXPECT_EQ(got, want);
  EXPECT_EQ(rec.visits[2].key, marker);
  EXPECT_EQ(rec.visits[2].path[1], child);
}

TEST_F(Traversing, DeletingItemsDuringTheWalkIsSafe) {
  ZC_KEY root = ZC_Open_Segment("/scene");
  ZC_KEY a = ZC_Open_Segment("a");
  ZC_KEY shellA = ZC_Insert_Shell(3, kTri, 4, kTriFace);
  ZC_Close_Segment();
  ZC_KEY b = ZC_Open_Segment("b");
  ZC_Insert_Shell(3, kTri, 4, kTriFace);
  ZC_Close_Segment();
  ZC_KEY later = ZC_Insert_Marker(1, 1, 1);
  ZC_Close_Segment();

  Recorder rec;
  rec.onGeometry = [&](const Geometry& g) {
    if (g.key() == later) {
      ZC_Delete_By_Key(b);  // not yet visited: skipped
      ZC_Delete_By_Key(a);  // its subtree is not visited again
    }
  };
  Traversal(rec).walk(segment(root));
  std::vector<Key> keys;
  for (const Visit& v : rec.visits) keys.push_back(v.key);
  // The marker was inserted last yet is expected alone: a segment's own geometry comes before its
  // subsegments, so both shells are still ahead when the hook deletes their segments.
  EXPECT_EQ(keys, (std::vector<Key>{Key(later)}));
  (void)shellA;
  // After the walk the deleted segments are gone.
  EXPECT_EQ(Database::get().resolve(static_cast<Key>(a)), nullptr);
}

TEST_F(Traversing, VisibilitySelectabilityAndExcludedSegmentsFilterTheWalk) {
  ZC_KEY root = ZC_Open_Segment("/scene");
  ZC_Open_Segment("hidden");
  ZC_Set_Visibility("everything = off");
  ZC_KEY hidden = ZC_Insert_Shell(3, kTri, 4, kTriFace);
  ZC_Close_Segment();
  ZC_Open_Segment("forced");
  ZC_Set_Visibility("faces = off, edges = off, vertices = off");
  ZC_Set_Selectability("faces = on!");
  ZC_KEY forced = ZC_Insert_Shell(3, kTri, 4, kTriFace);
  ZC_Close_Segment();
  ZC_Open_Segment("helper");
  ZC_Set_Heuristics("exclude bounding");
  ZC_KEY helper = ZC_Insert_Marker(0, 0, 0);
  ZC_Close_Segment();
  ZC_Close_Segment();

  auto keysOf = [&](TraversalOptions opt) {
    Recorder rec;
    Traversal(rec, opt).walk(segment(root));
    std::vector<Key> keys;
    for (const Visit& v : rec.visits) keys.push_back(v.key);
    return keys;
  };
  EXPECT_EQ(keysOf({}), (std::vector<Key>{Key(helper)}));
  TraversalOptions sel;
  sel.forSelection = true;
  // Forced selectability brings back the shell whose faces are invisible; the one in the hidden
  // segment has no such override and stays out.
  EXPECT_EQ(keysOf(sel), (std::vector<Key>{Key(forced), Key(helper)}));
  TraversalOptions bounding;
  bounding.honourExclude = true;
  // Both shells are already out as invisible, so honouring the exclusion, which drops the marker,
  // leaves nothing.
  EXPECT_TRUE(keysOf(bounding).empty());
  (void)hidden;
}

TEST_F(Traversing, ConditionalPruneLeavesASegmentOutWhileItsConditionHolds) {
  ZC_KEY root = ZC_Open_Segment("/scene");
  ZC_Open_Segment("note");
  ZC_Set_Conditional_Action("prune segment=segment", "quiet");
  ZC_KEY note = ZC_Insert_Marker(0, 0, 0);
  ZC_Close_Segment();
  ZC_Close_Segment();
  auto count = [&] {
    Recorder rec;
    Traversal(rec).walk(segment(root));
    return rec.visits.size();
  };
  EXPECT_EQ(count(), 1u);
  ZC_Open_Segment("/scene");
  // The condition is set on the parent, so the prune in the subsegment has to see inherited
  // conditions.
  ZC_Set_Conditions("quiet");
  ZC_Close_Segment();
  EXPECT_EQ(count(), 0u);
  (void)note;
}

// Below segments with no styles or locks, a walk keeps the net visibility and selectability and puts
// each level's own switches on top; it must agree with the net of the whole chain everywhere, also
// through includes, styles and locks, for drawing and for selection.
TEST_F(Traversing, KeptSwitchesAgreeWithTheWholeChainsNet) {
  const char* visibility[] = {"", "everything = off", "faces = off, edges = on", "markers = off", "everything = on",
                              "edges = off, lines = off!", "faces = on"};
  const char* selectability[] = {"", "everything = off", "faces = on!", "markers = off", "edges = on"};
  ZC_Open_Segment("/style");
  ZC_Set_Visibility("faces = off");
  ZC_Close_Segment();
  ZC_Open_Segment("/library");
  ZC_Set_Selectability("markers = on!");
  ZC_Insert_Shell(3, kTri, 4, kTriFace);
  ZC_Close_Segment();
  unsigned seed = 7;
  // The fixed seed gives the same tree on every run. Unsigned arithmetic wraps, and the upper bits
  // are used because the low ones of such a generator repeat quickly. The first call turns 7 into
  // 3429651764, whose upper half is 52332, so pick(7) returns 0.
  auto pick = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % unsigned(n));
  };
  std::function<void(int)> fill = [&](int depth) {
    if (const char* v = visibility[pick(7)]; *v) ZC_Set_Visibility(v);
    if (const char* v = selectability[pick(5)]; *v) ZC_Set_Selectability(v);
    // Values 3 to 7 add nothing, so many segments stay free of styles and locks and the kept
    // switches get used.
    switch (pick(8)) {
      case 0: ZC_Style_Segment("/style"); break;
      case 1: ZC_Set_Rendering_Options("attribute lock = (visibility = edges)"); break;
      case 2: ZC_Include_Segment("/library"); break;
      default: break;
    }
    const ZC_KEY marker = ZC_Insert_Marker(0, 0, 0);
    // About a third of the markers get switches of their own, below segment level. The index runs
    // from 1 to 6, so the first table entry is not picked here.
    if (pick(3) == 0) {
      ZC_Open_Geometry(marker);
      ZC_Set_Visibility(visibility[1 + pick(6)]);
      ZC_Close_Geometry();
    }
    ZC_Insert_Shell(3, kTri, 4, kTriFace);
    // Depths 0 to 4 with three children each give 1 + 3 + 9 + 27 + 81 = 121 segments.
    if (depth == 4) return;
    for (int k = 0; k < 3; ++k) {
      ZC_Open_Segment(("s" + std::to_string(k)).c_str());
      fill(depth + 1);
      ZC_Close_Segment();
    }
  };
  ZC_KEY root = ZC_Open_Segment("/scene");
  fill(0);
  ZC_Close_Segment();

  struct Checker : Consumer {
    int seen = 0;
    void geometry(const NetState& st, const Geometry&) override {
      ++seen;
      // The expected value is worked out afresh from the whole chain, independent of what the walk
      // carried down.
      const Net net(st.chain);
      EXPECT_EQ(st.visible, visibilityBits(net.Visibility(), kBitAll));
      EXPECT_EQ(st.selectable, visibilityBits(net.Selectability(), kBitAll));
    }
  };
  for (bool forSelection : {false, true}) {
    Checker checker;
    TraversalOptions options;
    options.forSelection = forSelection;
    // Invisible items must be visited too, or their switches would go unchecked and the count
    // below would fall short.
    options.skipInvisible = false;
    Traversal(checker, options).walk(segment(root));
    // A lower bound, since each include of the library adds another shell.
    EXPECT_GE(checker.seen, 2 * 121);  // a marker and a shell in each of the 121 segments
  }
}
