/*
 * Checks that optimizing a segment tree changes its structure but not what it draws, and that keys
 * taken beforehand can still be traced afterwards. Each test builds a small tree, keeps the keys
 * the inserts return, runs the optimizer with an option string and reads the tree back. Old keys
 * are then looked up through the mapping, which is meaningful only after the optimize call. The
 * last test covers refused input, which must leave the tree as it was.
 */
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

using TreeOptimize = GraphicsTest;

const float kTriangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// A face is its corner count followed by that many point indices, so this one triangle takes four
// ints, the length passed with each insert.
const int kFace[] = {3, 0, 1, 2};

struct Mapped {
  // Starts at -2 because -1 is a real answer of the lookup: a field still at -2 was never written.
  ZC_KEY owner = -2, key = -2;
  int region = -2;
};

// "forward" leads from a key held before optimizing to where it is now; "backward" leads from a
// present key and region to the earlier key.
Mapped mapped(const char* direction, ZC_KEY key, int region = 0) {
  Mapped m;
  ZC_Show_Optimized_Mapping(".", direction, -1, key, region, &m.owner, &m.key, &m.region);
  return m;
}

// Asks for the sizes first so that both buffers can be allocated before the second call fills
// them. Each point takes three floats, so a lone triangle gives 9.
std::vector<float> shellPoints(ZC_KEY key) {
  int n = 0, len = 0;
  ZC_Show_Shell_Size(key, &n, &len);
  std::vector<float> points(3 * n);
  std::vector<int> faces(len);
  ZC_Show_Shell(key, &n, points.data(), &len, faces.data());
  return points;
}

std::vector<ZC_KEY> keysOf(const std::vector<std::pair<std::string, ZC_KEY>>& found) {
  std::vector<ZC_KEY> keys;
  for (const auto& f : found) keys.push_back(f.second);
  return keys;
}

TEST_F(TreeOptimize, ExpandedIncludesAndCollapsedMatricesDrawTheSame) {
  ZC_Open_Segment("/lib/part");
  ZC_Translate_Object(5, 0, 0);
  const ZC_KEY libShell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  const ZC_KEY model = ZC_Open_Segment("/model");
  ZC_Scale_Object(2, 2, 2);
  const ZC_KEY include = ZC_Include_Segment("/lib/part");
  ZC_Close_Segment();

  ZC_Optimize_Segment_Tree("/model", "collapse matrices, expand includes");

  EXPECT_TRUE(contents("/model/...", "includes").empty());
  const auto shells = keysOf(contents("/model/...", "shells"));
  ASSERT_EQ(shells.size(), 1u);
  // The part's translation applies first, then the model's scale: (1,0,0) moves to (6,0,0) and
  // doubles to (12,0,0). In the other order it would end at (7,0,0).
  EXPECT_EQ(shellPoints(shells[0]), (std::vector<float>{10, 0, 0, 12, 0, 0, 10, 2, 0}));
  float m[16];
  ZC_Open_Segment("/model");
  EXPECT_FALSE(ZC_Show_Modelling_Matrix(m));
  ZC_Close_Segment();
  // The library is untouched.
  EXPECT_EQ(shellPoints(libShell), (std::vector<float>(kTriangle, kTriangle + 9)));

  // The include's key now leads to a segment under the model, and that segment owns the copied
  // shell.
  const Mapped inc = mapped("forward", include);
  EXPECT_EQ(typeOf(inc.key), "segment");
  EXPECT_EQ(inc.owner, model);
  ZC_KEY shellOwner = -1;
  ZC_Show_Owner_By_Key(shells[0], &shellOwner);
  EXPECT_EQ(shellOwner, inc.key);
  EXPECT_EQ(mapped("forward", libShell).key, libShell);  // left alone: itself
  EXPECT_EQ(mapped("forward", model).key, model);
}

TEST_F(TreeOptimize, AMatrixStaysWhereGeometryCannotTakeIt) {
  ZC_Open_Segment("/m");
  ZC_Scale_Object(2, 2, 2);
  ZC_Open_Segment("text");
  ZC_Translate_Object(1, 0, 0);
  ZC_Insert_Text(0, 0, 0, "label");
  ZC_Close_Segment();
  ZC_Open_Segment("shell");
  const ZC_KEY shell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  ZC_Close_Segment();

  ZC_Optimize_Segment_Tree("/m", "collapse matrices");

  float m[16];
  ZC_Open_Segment("/m");
  EXPECT_FALSE(ZC_Show_Modelling_Matrix(m));
  ZC_Close_Segment();
  ZC_Open_Segment("/m/text");
  ASSERT_TRUE(ZC_Show_Modelling_Matrix(m));
  ZC_Close_Segment();
  EXPECT_FLOAT_EQ(m[0], 2);
  // The scale of /m was pushed down into the text's own matrix: x offset 1 times 2 gives 2, where
  // scaling before translating would leave 1.
  EXPECT_FLOAT_EQ(m[12], 2);  // translated, then scaled
  EXPECT_EQ(shellPoints(shell), (std::vector<float>{0, 0, 0, 2, 0, 0, 0, 2, 0}));
}

TEST_F(TreeOptimize, MergedShellsMapToRegionsOfTheFirst) {
  ZC_Open_Segment("/s");
  const ZC_KEY a = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  const ZC_KEY b = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  const ZC_KEY c = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  // Its own colour sets this shell apart, so it must survive the merge under its own key.
  const ZC_KEY coloured = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Open_Geometry(coloured);
  ZC_Set_Color("red");
  ZC_Close_Geometry();
  ZC_Close_Segment();

  ZC_Optimize_Segment_Tree("/s", "merge shells = off");
  EXPECT_EQ(contents("/s", "shells").size(), 4u);

  ZC_Optimize_Segment_Tree("/s", "merge shells = on");
  EXPECT_EQ(keysOf(contents("/s", "shells")), (std::vector<ZC_KEY>{a, coloured}));
  int faces = 0;
  ZC_Show_Shell_Face_Count(a, &faces);
  EXPECT_EQ(faces, 3);
  const std::vector<float> points = shellPoints(a);
  // Points are appended without joining equal ones: 3 shells of 3 points make 9 points, or 27
  // floats.
  EXPECT_EQ(points.size(), 27u);
  // Has room for all three faces, so a region that wrongly held the whole shell would show in the
  // count and not overrun the array.
  int regionFaces[3] = {-1, -1, -1}, count = 0;
  ZC_MShow_Region_Faces(a, 2, &count, regionFaces);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(regionFaces[0], 2);

  const Mapped mb = mapped("forward", b), mc = mapped("forward", c);
  EXPECT_EQ(mb.key, a);
  EXPECT_EQ(mb.region, 1);
  EXPECT_EQ(mc.key, a);
  EXPECT_EQ(mc.region, 2);
  // Three old shells now share key a, so only the region number tells them apart on the way back.
  EXPECT_EQ(mapped("backward", a, 2).key, c);
  EXPECT_EQ(mapped("forward", coloured).key, coloured);
}

TEST_F(TreeOptimize, ExpandingIncludesAfterARefusedCycleEnds) {
  ZC_Open_Segment("/b");
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  ZC_Open_Segment("/a");
  ZC_Include_Segment("/b");
  ZC_Close_Segment();
  {
    // Scoped so that the one expected error is counted here and the handler below starts from
    // zero.
    RecordingErrorHandler errors;
    ZC_Open_Segment("/b");
    EXPECT_EQ(ZC_Include_Segment("/a"), -1);
    ZC_Close_Segment();
    EXPECT_EQ(errors.size(), 1u);
  }
  RecordingErrorHandler errors;
  ZC_Optimize_Segment_Tree("/a", "expand includes");
  EXPECT_EQ(errors.size(), 0u);
  EXPECT_TRUE(contents("/a/...", "includes").empty());
  EXPECT_EQ(contents("/a/...", "shells").size(), 1u);
  // Expansion copies the included shell, so /b must keep its own.
  EXPECT_EQ(contents("/b/...", "shells").size(), 1u);
}

TEST_F(TreeOptimize, ReorganizingByColorLeavesNoStreamingMode) {
  const ZC_KEY top = ZC_Open_Segment("/c");
  ZC_Set_Streaming_Mode("on");
  ZC_KEY shells[3];
  const char* colours[3] = {"red", "blue", "red"};
  for (int i = 0; i < 3; ++i) {
    shells[i] = ZC_Insert_Shell(3, kTriangle, 4, kFace);
    ZC_Open_Geometry(shells[i]);
    ZC_Set_Color(colours[i]);
    ZC_Close_Geometry();
  }
  ZC_Close_Segment();

  ZC_Optimize_Segment_Tree_By_Key(top, "reorganize = (color = on)");

  ZC_Open_Segment("/c");
  EXPECT_FALSE(ZC_Show_Existence("streaming mode"));
  ZC_Close_Segment();
  EXPECT_TRUE(contents("/c", "shells").empty());
  const Mapped red0 = mapped("forward", shells[0]), blue = mapped("forward", shells[1]),
               red2 = mapped("forward", shells[2]);
  EXPECT_EQ(red0.key, shells[0]);  // moved, not remade
  EXPECT_EQ(red0.owner, red2.owner);
  EXPECT_NE(red0.owner, blue.owner);
  char colour[256] = "";
  ZC_Open_Segment_By_Key(red0.owner);
  ZC_Show_Color(colour);
  ZC_Close_Segment();
  EXPECT_NE(std::string(colour).find("red"), std::string::npos);
  // The colour now sits on the owning segment, so the shell no longer carries one itself.
  ZC_Open_Geometry(shells[0]);
  EXPECT_FALSE(ZC_Show_Existence("color"));
  ZC_Close_Geometry();
}

TEST_F(TreeOptimize, SpatialReorganizationSplitsCrowdedSegments) {
  ZC_Open_Segment("/cloud");
  std::vector<ZC_KEY> markers;
  // Lays a 20 by 20 grid with z cycling through 0 to 6, so no two markers coincide: i = 45 lands
  // at (5, 2, 3).
  for (int i = 0; i < 400; ++i)
    markers.push_back(ZC_Insert_Marker(static_cast<float>(i % 20), static_cast<float>(i / 20), static_cast<float>(i % 7)));
  ZC_Close_Segment();

  ZC_Optimize_Segment_Tree("/cloud", "reorganize = spatial");

  EXPECT_TRUE(contents("/cloud", "markers").empty());
  // The total shows that no marker was lost or doubled on its way into the subsegments.
  EXPECT_EQ(contents("/cloud/...", "markers").size(), 400u);
  for (ZC_KEY key : markers) EXPECT_EQ(mapped("forward", key).key, key);
}

TEST_F(TreeOptimize, BadOptionsAndArgumentsChangeNothing) {
  ZC_Open_Segment("/s");
  ZC_Include_Segment("/other");
  ZC_Close_Segment();
  RecordingErrorHandler errors;
  // The valid option comes first, yet the include must survive: one unknown word refuses the whole
  // string.
  ZC_Optimize_Segment_Tree("/s", "expand includes, frobnicate");
  ZC_Optimize_Segment_Tree("/s", "reorganize = sideways");
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(contents("/s", "includes").size(), 1u);
  Mapped m;
  ZC_Show_Optimized_Mapping(".", "sideways", -1, -5, 0, &m.owner, &m.key, &m.region);
  EXPECT_EQ(m.key, -1);
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_EQ(mapped("forward", 12345).key, -1);  // names nothing
}

}  // namespace
