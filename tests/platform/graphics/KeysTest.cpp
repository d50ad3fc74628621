/*
 * Checks how keys name items in the segment tree: which numbers new items get, how local and
 * global renumbering resolves, and what remains valid after deletes, moves and renames. The tests
 * build a small tree through the ZC calls, then read it back through the fixture's type, status
 * and path helpers. Which segment is open matters throughout, since relative names and local keys
 * depend on it, so opens and closes must stay paired. An error recorder is created only after the
 * setup, so that its count covers just the calls under test.
 */
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

using Keys = GraphicsTest;

TEST_F(Keys, SystemKeysAreBelowMinusOneInCreationOrderAndNameTheirKind) {
  ZC_KEY a = ZC_Open_Segment("/a");
  ZC_KEY b = ZC_Create_Segment("b");
  ZC_KEY inc = ZC_Include_Segment("/c");
  ZC_KEY style = ZC_Style_Segment("/d");
  // The reference is made while /a is still open, and takes the next lower key like the items
  // before it.
  ZC_KEY ref = ZC_Reference_Geometry_By_Key(b);
  ZC_Close_Segment();
  EXPECT_LT(a, -1);
  EXPECT_LT(b, a);
  EXPECT_LT(inc, b);
  EXPECT_LT(style, inc);
  EXPECT_LT(ref, style);
  EXPECT_EQ(typeOf(a), "segment");
  EXPECT_EQ(typeOf(inc), "include");
  EXPECT_EQ(typeOf(style), "style");
  EXPECT_EQ(typeOf(ref), "reference");
  EXPECT_EQ(statusOf(a), "original");
  EXPECT_EQ(ZC_Show_Original_Key(a), a);
}

TEST_F(Keys, DeletedKeyIsInvalidAndQueriesOfItStaySilent) {
  ZC_KEY k = ZC_Create_Segment("/gone");
  ZC_Delete_By_Key(k);
  RecordingErrorHandler errors;
  EXPECT_EQ(statusOf(k), "invalid");
  EXPECT_EQ(typeOf(k), "");
  EXPECT_EQ(ZC_Show_Original_Key(k), -1);
  // 77 was never given out in this test, and it gets the same answer as a deleted key.
  EXPECT_EQ(ZC_Show_Original_Key(77), -1);
  EXPECT_EQ(ZC_Show_Existence_By_Key(k, "self"), 0);
  EXPECT_TRUE(errors.empty());
}

// Keys are looked up by position in pages of a few hundred: deleting most items of many pages
// (whole pages among them) must leave the survivors' keys, and new keys, naming the right items.
TEST_F(Keys, KeysOfSurvivorsAndNewItemsResolveAfterManyDeletes) {
  ZC_Open_Segment("/many");
  std::vector<ZC_KEY> keys;
  for (int i = 0; i < 1200; ++i) keys.push_back(ZC_Create_Segment(("s" + std::to_string(i)).c_str()));
  ZC_Close_Segment();
  // Only items 0, 500 and 1000 survive, leaving runs of 499 deleted keys between them, long enough
  // to empty whole pages.
  for (int i = 0; i < 1200; ++i)
    if (i % 500 != 0) ZC_Delete_By_Key(keys[i]);
  RecordingErrorHandler errors;
  for (int i = 0; i < 1200; ++i) {
    if (i % 500 == 0) {
      EXPECT_EQ(pathOf(keys[i]), "/many/s" + std::to_string(i));
    } else {
      EXPECT_EQ(statusOf(keys[i]), "invalid") << i;
    }
  }
  ZC_KEY later = ZC_Create_Segment("/later");
  // The last of the 1200 items is already deleted, yet the new key is still lower: freed numbers
  // are not handed out again.
  EXPECT_LT(later, keys.back());
  EXPECT_EQ(pathOf(later), "/later");
  // Creating a segment that exists yields its key, so this deletes the original /many and s500
  // with it.
  ZC_Delete_By_Key(ZC_Create_Segment("/many"));
  EXPECT_EQ(statusOf(keys[500]), "invalid");
  EXPECT_EQ(pathOf(later), "/later");
  EXPECT_TRUE(errors.empty());
}

TEST_F(Keys, LocalKeysResolveInTheOpenSegmentGlobalKeysEverywhere) {
  ZC_KEY m1 = ZC_Create_Segment("/m1");
  ZC_KEY m2 = ZC_Create_Segment("/m2");
  ZC_Open_Segment_By_Key(m1);
  ZC_KEY s1 = ZC_Create_Segment("x");
  EXPECT_EQ(ZC_Renumber_Key(s1, 7, "local"), 7);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(m2);
  ZC_KEY s2 = ZC_Create_Segment("y");
  EXPECT_EQ(ZC_Renumber_Key(s2, 7, "local"), 7);  // the same number in another segment
  EXPECT_EQ(ZC_Show_Original_Key(7), s2);
  EXPECT_EQ(statusOf(7), "local");
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(m1);
  EXPECT_EQ(ZC_Show_Original_Key(7), s1);
  ZC_Close_Segment();
  EXPECT_EQ(statusOf(7), "invalid");  // nothing open: no local scope applies

  EXPECT_EQ(ZC_Renumber_Key(m1, 1000, "global"), 1000);
  EXPECT_EQ(statusOf(1000), "global");
  EXPECT_EQ(pathOf(1000), "/m1");
  // Calls that return keys give the renumbered one.
  ZC_KEY owner = 0;
  ZC_Open_Segment_By_Key(1000);
  // 7 resolves here because /m1 was opened through its global key, and the owner comes back as
  // 1000 rather than the original m1.
  ZC_Show_Owner_By_Key(7, &owner);
  EXPECT_EQ(owner, 1000);
  ZC_Close_Segment();
  // -1 with "irrelevant" gives the original key back.
  EXPECT_EQ(ZC_Renumber_Key(1000, -1, "irrelevant"), m1);
  EXPECT_EQ(statusOf(m1), "original");
  EXPECT_EQ(statusOf(1000), "invalid");
}

TEST_F(Keys, RenumberingToATakenKeyIsRefusedAndChangesNothing) {
  ZC_KEY a = ZC_Create_Segment("/a");
  ZC_KEY b = ZC_Create_Segment("/b");
  ASSERT_EQ(ZC_Renumber_Key(a, 5, "global"), 5);
  RecordingErrorHandler errors;
  EXPECT_EQ(ZC_Renumber_Key(b, 5, "global"), -1);
  // The number 6 is free, so it is the unknown scope word that gets this call refused.
  EXPECT_EQ(ZC_Renumber_Key(b, 6, "sideways"), -1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors.errors()[0].severity, 2);
  EXPECT_EQ(pathOf(5), "/a");
  EXPECT_EQ(statusOf(b), "original");
}

TEST_F(Keys, KeysSurviveRenamesAndMoves) {
  ZC_KEY parent = ZC_Open_Segment("/p");
  ZC_KEY child = ZC_Create_Segment("c");
  // The local number is entered while /p is open, so it starts out in the scope of /p.
  ZC_Renumber_Key(child, 3, "local");
  ZC_Close_Segment();
  ZC_KEY other = ZC_Open_Segment("/q");
  ZC_Move_Segment("/p/c", "./*");
  EXPECT_EQ(ZC_Show_Original_Key(3), child);  // the local key moved to /q's table
  ZC_Close_Segment();
  ZC_Rename_Segment("/q/c", "/r/renamed");
  EXPECT_EQ(pathOf(child), "/r/renamed");
  ZC_KEY owner = 0;
  ZC_Show_Owner_By_Key(child, &owner);
  EXPECT_NE(owner, parent);
  EXPECT_NE(owner, other);
  // No call here creates /r by itself; the rename makes the missing parent, which then owns the
  // child.
  EXPECT_EQ(pathOf(owner), "/r");
  // The root has no owner, which is reported as -1.
  ZC_Show_Owner_Original_Key(ZC_Create_Segment("/"), &owner);
  EXPECT_EQ(owner, -1);
}

TEST_F(Keys, AKeyThatNamesNothingIsReportedAndChangesNothing) {
  ZC_Create_Segment("/keep");
  // The snapshot is taken before the three bad calls, so that any segment they add, remove or move
  // shows up as a difference.
  auto before = allSegments();
  RecordingErrorHandler errors;
  ZC_Delete_By_Key(4242);
  ZC_Open_Segment_By_Key(-99999);
  ZC_Move_By_Key(4242, "/keep");
  ASSERT_EQ(errors.size(), 3u);
  for (const auto& e : errors.errors()) {
    EXPECT_EQ(e.category, 2);
    EXPECT_EQ(e.severity, 2);
  }
  EXPECT_EQ(allSegments(), before);
  // Starting at -1 makes the check fail if the call never writes the count; zero then shows that
  // the refused open left nothing open.
  int open = -1;
  ZC_Show_Open_Segment_Count(&open);
  EXPECT_EQ(open, 0);
}

}  // namespace
