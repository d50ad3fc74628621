// The one bound on what a walk over shared includes may visit, for the library's own walkers.
// The library side of the walk bound is header-only over the ZCX calls.
#include "../../../foundation/detail/ZSceneWalk.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Segments /chain/L0 … L<levels> below `root`, each including the next twice, the last holding one
// cube: 2^levels cubes drawn from a few hundred bytes stored. Returns L0's key.
ZC_KEY sharedChain(int levels, const char* root = "/chain") {
  ZC_KEY first = 0, last = 0;
  ZC_Open_Segment(root);
  for (int i = levels; i >= 0; --i) {
    const std::string name = "L" + std::to_string(i);
    const ZC_KEY key = ZC_Open_Segment(name.c_str());
    if (i == levels) {
      const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
      const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
      ZC_Insert_Shell(8, pts, 30, faces);
    } else {
      ZC_Include_Segment_By_Key(last);
      ZC_Include_Segment_By_Key(last);
    }
    ZC_Close_Segment();
    last = first = key;
  }
  ZC_Close_Segment();
  return first;
}

class WalkBound : public zvtest::GraphicsTest {};

TEST_F(WalkBound, LibraryWalkIsCutOnceWithOneNoteNamingItsStartAndWhat) {
  const ZC_KEY start = sharedChain(24);
  zvtest::RecordingErrorHandler errors;
  const long walk = ZCX_Begin_Walk(start, "STL export");
  ASSERT_GT(walk, 0);
  long charged = 0;
  while (ZCX_Walk_Segment(walk) && charged < 100000000) ++charged;
  // The floor (2^22) and a little for what the chain stores; far below its 2^25 segments.
  EXPECT_GE(charged, 1L << 22);
  EXPECT_LT(charged, (1L << 22) + 10000);
  EXPECT_EQ(ZCX_Walk_Segment(walk), 0);
  EXPECT_EQ(ZCX_Walk_Geometry(walk, start), 0);
  ASSERT_EQ(errors.size(), 1u);
  const auto& note = errors.errors()[0];
  EXPECT_EQ(note.severity, 1);
  EXPECT_EQ(note.specific, 13);
  EXPECT_NE(note.messages.at(0).find("STL export"), std::string::npos) << note.messages[0];
  EXPECT_NE(note.messages.at(0).find("\"/chain/L0\""), std::string::npos) << note.messages[0];
  EXPECT_NE(note.messages.at(0).find("left out"), std::string::npos) << note.messages[0];
  ZCX_End_Walk(walk);
  EXPECT_EQ(ZCX_Walk_Segment(walk), 0);  // forgotten
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(WalkBound, GeometryCostsItsSizeAndWalksNest) {
  // A shell of 2^21 points stored once: its weight counts toward the bound, so its scene's walk
  // takes it whole sixteen times over and more.
  ZC_Open_Segment("/big");
  const ZC_KEY big = ZC_Open_Segment("part");
  std::vector<float> pts(3u << 21, 0.0f);
  const int face[] = {3, 0, 1, 2};
  const ZC_KEY shell = ZC_Insert_Shell(1 << 21, pts.data(), 4, face);
  ZC_Close_Segment();
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  const long outer = ZCX_Begin_Walk(big, "outer");
  int uses = 0;
  while (ZCX_Walk_Geometry(outer, shell) && uses < 100) {
    ++uses;
    // A walk inside a walk keeps a bound of its own.
    if (uses == 1) {
      const long inner = ZCX_Begin_Walk(big, "inner");
      EXPECT_NE(inner, outer);
      EXPECT_EQ(ZCX_Walk_Geometry(inner, shell), 1);
      ZCX_End_Walk(inner);
    }
  }
  EXPECT_GE(uses, 17);
  EXPECT_LE(uses, 20);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.errors()[0].messages.at(0).find("outer"), std::string::npos);
  ZCX_End_Walk(outer);
}

TEST_F(WalkBound, BadStartsAndHandles) {
  zvtest::RecordingErrorHandler errors;
  EXPECT_EQ(ZCX_Begin_Walk(-123456, "x"), 0);
  EXPECT_EQ(errors.count(2), 1u);
  EXPECT_EQ(ZCX_Walk_Segment(987654), 0);
  EXPECT_EQ(ZCX_Walk_Geometry(0, -1), 0);
  ZCX_End_Walk(987654);
  EXPECT_EQ(errors.size(), 1u);
}

// The library's wrapper: a walk of the chain that charges as it goes stops at the bound, and a walk
// whose result is per segment sees each segment once.
TEST_F(WalkBound, LibraryWrapperStopsAWalkAndSeesSegmentsOnce) {
  const ZC_KEY start = sharedChain(30);
  zvtest::RecordingErrorHandler errors;
  zv_detail::ZWalkBudget budget(start, "OBJ export");
  zv_detail::ZSegmentsSeen seen;
  long cubes = 0, segments = 0;
  std::function<void(ZC_KEY)> walk = [&](ZC_KEY seg) {
    if (!budget.Segment()) return;
    if (seen.First(seg)) ++segments;
    ZC_Open_Segment_By_Key(seg);
    ZC_Begin_Contents_Search(".", "includes, shells");
    std::vector<std::pair<std::string, ZC_KEY>> found;
    char type[64];
    ZC_KEY key = 0;
    while (ZC_Find_Contents(type, &key)) found.emplace_back(type, key);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    for (const auto& [t, k] : found) {
      if (budget.Exhausted()) return;
      if (t == "include") {
        char path[1024];
        walk(ZC_Show_Include_Segment(k, path));
      } else if (budget.Geometry(k)) {
        ++cubes;
      }
    }
  };
  walk(start);
  EXPECT_TRUE(budget.Exhausted());
  EXPECT_EQ(segments, 31);
  EXPECT_GT(cubes, 0);
  EXPECT_LT(cubes, 1L << 22);
  EXPECT_EQ(errors.size(), 1u);
  zv_detail::ZWalkBudget none(-424242, "nothing");
  EXPECT_TRUE(none.Exhausted());
}

}  // namespace
