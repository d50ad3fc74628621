/*
 * Builds one small segment tree before each test and checks what content searches, existence
 * queries and segment path searches answer about it. The fixture keeps the key of each item it
 * makes, so a test can compare a search's type and key pairs, in order, with those keys. Content
 * searches run between a begin and an end call, and the open ones form a stack; existence queries
 * return a count for the same filter texts. Later tests add what the shared tree lacks: a vertex
 * normal, a wide tree for patterns that climb back, and malformed input.
 */
#include "attrs/attribute_set.h"
#include "core/database.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

using Contents = std::vector<std::pair<std::string, ZC_KEY>>;

const float kTriangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// A face is its vertex count followed by that many point indices, so one triangle takes the 4
// entries passed as the list length.
const int kFace[] = {3, 0, 1, 2};

// /s: shell, a/(marker, text), include, b/(light), polyline — with a modelling matrix on /s/a.
class Search : public GraphicsTest {
 protected:
  // The order of the insertions matters: the tests expect results in this order. "a" and "b" are
  // relative paths, so they land under /s only because it is still open.
  void SetUp() override {
    GraphicsTest::SetUp();
    s = ZC_Open_Segment("/s");
    shell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
    a = ZC_Open_Segment("a");
    marker = ZC_Insert_Marker(0, 0, 0);
    text = ZC_Insert_Text(0, 0, 0, "t");
    ZC_Close_Segment();
    inc = ZC_Include_Segment("/lib");
    b = ZC_Open_Segment("b");
    light = ZC_Insert_Distant_Light(0, 0, 1);
    ZC_Close_Segment();
    const float line[] = {0, 0, 0, 1, 1, 1};
    polyline = ZC_Insert_Polyline(2, line);
    ZC_Close_Segment();
    // The matrix is written straight into the item's attributes. It is the identity, yet it is
    // found by the filter, since being set is what counts, not its value.
    zelvar::Item* item = zelvar::Database::get().resolve(static_cast<zelvar::Key>(a));
    zelvar::EnsureAttributes(*item).modellingMatrix = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0,
                                                                            0, 0, 1, 0, 0, 0, 0, 1};
  }
  ZC_KEY s = -1, shell = -1, a = -1, marker = -1, text = -1, inc = -1, b = -1, light = -1, polyline = -1;
};

TEST_F(Search, SubtreeSearchYieldsDocumentOrder) {
  // The matrix entry carries the key of a, the segment that holds it, and comes after that segment
  // but before its contents.
  Contents expected = {{"shell", shell},    {"segment", a}, {"modelling matrix", a},
                       {"marker", marker},  {"text", text}, {"include", inc},
                       {"segment", b},      {"light", light}, {"polyline", polyline}};
  ZC_Open_Segment_By_Key(s);
  EXPECT_EQ(contents("...", "everything, modelling matrix"), expected);
  ZC_Close_Segment();
  EXPECT_EQ(contents("/s/...", "everything, modelling matrix"), expected);
  // Without "..." only what lies directly in /s is searched, so the marker and text in a and the
  // light in b are left out.
  EXPECT_EQ(contents("/s", "geometry"), (Contents{{"shell", shell}, {"polyline", polyline}}));
  EXPECT_EQ(contents("/s/...", "geometry, no text, no lights"),
            (Contents{{"shell", shell}, {"marker", marker}, {"polyline", polyline}}));
  EXPECT_EQ(contents("/s", "subsegments"), (Contents{{"segment", a}, {"segment", b}}));
  EXPECT_EQ(contents("/s/...", "lights"), (Contents{{"light", light}}));
}

TEST_F(Search, ResultsAreFixedAtBeginAndSkipItemsDeletedSince) {
  ZC_Begin_Contents_Search("/s/...", "segments, geometry");
  int count = 0;
  ZC_Show_Contents_Count(&count);
  // The shell, a, marker, text, b, light and polyline make 7; the include matches neither word of
  // the filter.
  EXPECT_EQ(count, 7);
  char type[64];
  ZC_KEY key = -1;
  Contents seen;
  while (ZC_Find_Contents(type, &key)) {
    seen.emplace_back(type, key);
    // The shell comes first, so a, marker and text are still ahead when they are deleted: 7
    // results less those 3 leave the 4 expected below.
    if (key == shell) {
      ZC_Delete_Segment("/s/a");          // marker and text go with it
      ZC_Create_Segment("/s/late");       // made after the begin: not yielded
      ZC_Open_Segment("/s");
      ZC_Insert_Marker(1, 1, 1);
      ZC_Close_Segment();
    }
  }
  ZC_End_Contents_Search();
  EXPECT_EQ(seen, (Contents{{"shell", shell}, {"segment", b}, {"light", light}, {"polyline", polyline}}));
}

TEST_F(Search, SearchesNestAndEndPopsTheInnermost) {
  ZC_Begin_Contents_Search("/s", "segments");
  char type[64];
  ZC_KEY outer = -1, inner = -1;
  Contents insideA;
  ASSERT_TRUE(ZC_Find_Contents(type, &outer));
  EXPECT_EQ(outer, a);
  ZC_Begin_Contents_Search("/s/a", "geometry");
  while (ZC_Find_Contents(type, &inner)) insideA.emplace_back(type, inner);
  ZC_End_Contents_Search();
  // The outer search resumes after a, where it stood before the inner one began.
  ASSERT_TRUE(ZC_Find_Contents(type, &outer));
  EXPECT_EQ(outer, b);
  EXPECT_FALSE(ZC_Find_Contents(type, &outer));
  ZC_End_Contents_Search();
  EXPECT_EQ(insideA, (Contents{{"marker", marker}, {"text", text}}));
  EXPECT_FALSE(ZC_Find_Contents(type, &outer));  // nothing open any more
}

TEST_F(Search, ExistenceAgreesWithSearchForEachFilter) {
  for (const char* filter : {"geometry", "segments", "includes", "lights", "shells, polylines", "markers",
                             "everything"}) {
    // The query returns a count rather than a yes or no, so it must equal the number of results
    // the search yields.
    EXPECT_EQ(ZC_QShow_Existence("/s", filter), static_cast<int>(contents("/s", filter).size())) << filter;
    EXPECT_EQ(ZC_QShow_Existence("/s/...", filter),
              static_cast<int>(contents("/s/...", filter).size()))
        << filter;
  }
  // "first match" stops the count at one, though the subtree holds several pieces of geometry.
  EXPECT_EQ(ZC_QShow_Existence("/s/...", "first match, geometry"), 1);
  EXPECT_EQ(ZC_Show_Existence_By_Key(a, "modelling matrix"), 1);
  EXPECT_EQ(ZC_Show_Existence_By_Key(b, "modelling matrix"), 0);
  EXPECT_EQ(ZC_QShow_Existence("/lib", "includers"), 1);
  EXPECT_EQ(ZC_Show_Existence_By_Key(shell, "self"), 1);
  EXPECT_EQ(ZC_QShow_Existence("/nowhere", "self"), 0);
  EXPECT_EQ(ZC_QShow_Existence("/nowhere", "self"), 0);  // and not made by asking
  ZC_Open_Segment_By_Key(s);
  // Shell, a, b and polyline: with no path given, the open segment is the one asked.
  EXPECT_EQ(ZC_Show_Existence("segments, geometry"), 4);
  ZC_Close_Segment();
  const unsigned short wide[] = {'s', 'e', 'l', 'f', 0};
  EXPECT_EQ(ZC_Show_Existence_Unicode(wide), 0);  // nothing open
}

// Asked in turn, more texts than are kept parsed: each answer stays its own, and a malformed text is
// reported every time it is asked.
TEST_F(Search, ExistenceAnswersEachFilterAlikeWhenTheyAreAskedInTurn) {
  // The counts are for /s alone, hence 0 for the marker, light and matrix that sit one level down.
  const std::vector<std::pair<const char*, int>> cases = {
      {"geometry", 2}, {"segments", 2}, {"includes", 1}, {"shells", 1}, {"polylines", 1}, {"markers", 0},
      {"lights", 0}, {"self", 1}, {"modelling matrix", 0}, {"segments, geometry", 4}, {"first match, geometry", 1}};
  // Eleven texts are asked in each round, so a text comes round again only after ten others.
  for (int round = 0; round < 3; ++round)
    for (const auto& c : cases) EXPECT_EQ(ZC_QShow_Existence("/s", c.first), c.second) << c.first;
  RecordingErrorHandler errors;
  for (int round = 0; round < 2; ++round) EXPECT_EQ(ZC_QShow_Existence("/s", "geometry, ("), 0);
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(Search, ExistenceOfAnOpenVertexAsksForItsOwnNormal) {
  ZC_Open_Segment_By_Key(s);
  ZC_Open_Geometry(shell);
  EXPECT_EQ(ZC_Show_Existence("vertex normals"), 0);
  // With the vertex open, "normal" asks about vertex 1 alone; "vertex normals" is asked of the
  // whole shell, before and after.
  ZC_Open_Vertex(1);
  EXPECT_EQ(ZC_Show_Existence("normal"), 0);
  ZC_Set_Normal(0, 0, 1);
  EXPECT_EQ(ZC_Show_Existence("normal"), 1);
  ZC_Close_Vertex();
  EXPECT_EQ(ZC_Show_Existence("vertex normals"), 1);
  ZC_Close_Geometry();
  ZC_Close_Segment();
}

// The paths a segment search yields, in order.
std::vector<std::string> find(const char* pattern) {
  std::vector<std::string> out;
  ZC_Begin_Segment_Search(pattern);
  // Each path must fit in this buffer; the longest made for these tests, such as /wide/w399/leaf,
  // has 15 characters.
  char path[100];
  while (ZC_Find_Segment(path)) out.emplace_back(path);
  ZC_End_Segment_Search();
  return out;
}

TEST_F(Search, SegmentSearchMatchesPatterns) {
  EXPECT_EQ(find("/driver/pdf"), std::vector<std::string>{"/driver/pdf"});
  EXPECT_EQ(find("/DRIVER/PDF"), std::vector<std::string>{"/driver/pdf"});
  EXPECT_TRUE(find("/driver/nothing").empty());
  EXPECT_EQ(find("/s/*"), (std::vector<std::string>{"/s/a", "/s/b"}));
  EXPECT_EQ(find("/driver/*gl*"), (std::vector<std::string>{"/driver/hpgl2"}));
  EXPECT_EQ(find("/s/..."), (std::vector<std::string>{"/s/a", "/s/b"}));
  ZC_Open_Segment("/s");
  // A relative pattern starts at the open segment, but the paths yielded are still absolute.
  EXPECT_EQ(find("*"), (std::vector<std::string>{"/s/a", "/s/b"}));
  ZC_Close_Segment();
}

// "*/.." steps lead many segments back to one owner: each segment is found once, in tree order, at
// any number of such steps.
TEST_F(Search, SegmentSearchClimbingBackFindsEachSegmentOnce) {
  std::vector<std::string> children;
  for (int i = 0; i < 400; ++i) {
    children.push_back("/wide/w" + std::to_string(i));
    // Creating the leaf also makes the wN segment above it, which gives 400 children and 400
    // leaves, the 800 counted at the end.
    ZC_Create_Segment((children.back() + "/leaf").c_str());
  }
  EXPECT_EQ(find("/wide/*/.."), std::vector<std::string>{"/wide"});
  EXPECT_EQ(find("/wide/*/../*/../*/../*/../*"), children);
  EXPECT_EQ(find("/wide/*/*/../.."), std::vector<std::string>{"/wide"});
  // The pattern w1* matches w1, w10 to w19 and w100 to w199, 111 segments that climb back to the
  // same /wide.
  EXPECT_EQ(find("/wide/w1*/leaf/../..").size(), 1u);
  const std::vector<std::string> below = find("/wide/...");
  EXPECT_EQ(find("/wide/*/../..."), below);
  EXPECT_EQ(below.size(), 800u);
}

TEST_F(Search, BadFiltersAndPathsAreReportedAndYieldNothing) {
  RecordingErrorHandler errors;
  EXPECT_TRUE(contents("/s", "geometry, (").empty());
  EXPECT_TRUE(contents("/s//x", "geometry").empty());
  EXPECT_EQ(errors.size(), 2u);
  // The errors are kept in the order they were raised: the unclosed filter first, then the path
  // with an empty step.
  EXPECT_EQ(errors.errors()[0].category, 4);
  EXPECT_EQ(errors.errors()[1].severity, 2);
  errors.clear();
  // An unknown word is reported; the known ones still work.
  EXPECT_EQ(contents("/s", "wombats, shells").size(), 1u);
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
