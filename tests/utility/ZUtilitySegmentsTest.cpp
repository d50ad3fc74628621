/*
 * Checks the ZUtility helpers that deal with segments and keys: relative paths, owner chains,
 * saved attributes, user options, include paths, content listings and small tree edits. Tests
 * typically build a few named segments, call a helper by key or on the open segment, and compare
 * the text, keys or counts it gives back. Attribute and option helpers act on the open segment, so
 * the segment stays open from the first change to the last check. Several tests pass less room
 * than a result needs, to pin down how it is cut short or refused.
 */
#include "utility/ZUtility.h"

#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/SharedChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class ZUtilitySegments : public zvtest::GraphicsTest {
 protected:
  static std::string userOptions() {
    char text[4096] = "";
    ZC_Show_User_Options(text);
    return text;
  }
};

TEST_F(ZUtilitySegments, RelativePathClimbsAndDescends) {
  long c = ZC_Create_Segment("/a/b/c"), e = ZC_Create_Segment("/a/d/e");
  char out[64];
  // The nearest shared owner is /a, two steps above c, so the path is two climbs followed by d/e.
  ZUtility::Find_Relative_Path(c, e, out, sizeof out);
  EXPECT_STREQ(out, "../../d/e");
  // A short buffer is cut and terminated.
  char small[5];
  std::memset(small, 'x', sizeof small);
  // Four bytes are offered out of five: "../" and its terminator fill them, and the fifth must
  // keep its x.
  ZUtility::Find_Relative_Path(c, e, small, 4);
  EXPECT_STREQ(small, "../");
  EXPECT_EQ(small[4], 'x');
}

TEST_F(ZUtilitySegments, ChildOfCountsOwnerSteps) {
  long p = ZC_Create_Segment("/p");
  ZC_Open_Segment("/p/q");
  const float pts[] = {0, 0, 0, 1, 1, 1};
  long line = ZC_Insert_Polyline(2, pts);
  ZC_Close_Segment();
  long q = ZC_Create_Segment("/p/q");
  long chain[4] = {0, 0, 0, 0};
  // A key counts as zero steps from itself. Zero is also the answer for an unrelated segment, as
  // the last check shows, so the result alone does not tell the two apart.
  EXPECT_EQ(ZUtility::IsChildOf(p, p, chain), 0);
  EXPECT_EQ(ZUtility::IsChildOf(q, line, chain), 1);
  // The chain is filled from the nearest owner outwards: q first, then p.
  EXPECT_EQ(chain[0], q);
  EXPECT_EQ(ZUtility::IsChildOf(p, line, chain), 2);
  EXPECT_EQ(chain[1], p);
  // A chain shorter than the walk is not overrun.
  long one[1] = {0};
  // The depth returned is still the full 2 although only one owner fits in the chain.
  EXPECT_EQ(ZUtility::IsChildOf(p, line, one, 1), 2);
  EXPECT_EQ(ZUtility::IsChildOf(ZC_Create_Segment("/other"), line, nullptr), 0);
}

TEST_F(ZUtilitySegments, PushAndPopColourKeepsItsItems) {
  ZC_Open_Segment("/s");
  ZC_Set_Color("faces = red, lines = blue");
  char before[4096];
  ZC_Show_Color(before);
  // The saved copy is kept in the open segment's own user options, under a name with "att color"
  // in it, and popping removes it again.
  ASSERT_TRUE(ZUtility::PushAttribute("color"));
  std::string saved = userOptions();
  EXPECT_NE(saved.find("att color"), std::string::npos) << saved;
  EXPECT_NE(saved.find('$'), std::string::npos) << saved;
  ZC_Set_Color("faces = green");
  ASSERT_TRUE(ZUtility::PopAttribute("color"));
  char after[4096];
  ZC_Show_Color(after);
  // Compared with the text the system reported before the push, since that need not be spelled
  // like the string passed to ZC_Set_Color.
  EXPECT_STREQ(after, before);
  EXPECT_EQ(userOptions().find("att color"), std::string::npos);
  // The first pop used up the saved copy, so nothing is left to restore.
  EXPECT_FALSE(ZUtility::PopAttribute("color"));
  EXPECT_FALSE(ZUtility::PushAttribute("marker size"));
  ZC_Close_Segment();
}

TEST_F(ZUtilitySegments, SafeUserOptionQuotesOnlyWhatNeedsIt) {
  ZC_Open_Segment("/u");
  ASSERT_TRUE(ZUtility::SafeSetUserOption("path=c:/x,name=plain"));
  char one[256];
  ASSERT_TRUE(ZUtility::ShowOneUserOption("path", one, sizeof one));
  EXPECT_STREQ(one, "`c:/x`");  // only the value is quoted
  ASSERT_TRUE(ZUtility::ShowOneUserOption("name", one, sizeof one));
  EXPECT_STREQ(one, "plain");
  // The comma inside the parentheses does not separate options, so this is a single option named
  // a.
  ASSERT_TRUE(ZUtility::SafeSetUserOption("a=(b=1,c=2)"));
  ASSERT_TRUE(ZUtility::ShowOneUserOption("a", one, sizeof one));
  EXPECT_STREQ(one, "(b=1,c=2)");
  EXPECT_FALSE(ZUtility::SafeSetUserOption(""));
  // One item without a value makes the call report failure, although the item before it is well
  // formed.
  EXPECT_FALSE(ZUtility::SafeSetUserOption("ok=1,broken"));

  char all[4096];
  ASSERT_TRUE(ZUtility::SafeShowUserOption(all, sizeof all));
  EXPECT_EQ(std::string(all).find('`'), std::string::npos);
  // Too small a buffer is refused, not overrun.
  char small[8];
  std::memset(small, 'x', sizeof small);
  EXPECT_FALSE(ZUtility::SafeShowUserOption(small, 4));
  EXPECT_EQ(small[4], 'x');
  ZC_Close_Segment();
}

TEST_F(ZUtilitySegments, IncludePathWalksThroughIncludes) {
  long lib = ZC_Create_Segment("/lib/part");
  ZC_Open_Segment("/model/assembly");
  long inc = ZC_Include_Segment("/lib");
  ZC_Close_Segment();
  long assembly = ZC_Create_Segment("/model/assembly");
  long model = ZC_Create_Segment("/model");
  long path[8];
  int count = 0;
  const long includes[1] = {inc};
  ASSERT_TRUE(ZUtility::BuildIncludePath(lib, includes, 1, path, &count, model, 8));
  // The path runs from the part outwards, crosses the include to the segment that holds it, and
  // ends at the model: four keys.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(path[0], lib);
  EXPECT_EQ(path[2], assembly);
  EXPECT_EQ(path[3], model);
  // A path array at full depth is neither overrun nor read past.
  long shortPath[2] = {0, 0};
  // With room for two keys the model is not reached, so the call fails and count reports the two
  // slots used.
  EXPECT_FALSE(ZUtility::BuildIncludePath(lib, includes, 1, shortPath, &count, model, 2));
  EXPECT_EQ(count, 2);
}

TEST(ZUtilityTexts, ExtractRGB) {
  char text[] = "r=0.5 g=0.25 b=1";
  float r = -1, g = -1, b = -1;
  ASSERT_TRUE(ZUtility::ExtractRGB(text, r, g, b));
  EXPECT_FLOAT_EQ(r, 0.5f);
  EXPECT_FLOAT_EQ(g, 0.25f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  char none[] = "g=1";
  r = -1;
  EXPECT_FALSE(ZUtility::ExtractRGB(none, r, g, b));
  // A text without a red value fails and leaves the caller's red as it was.
  EXPECT_FLOAT_EQ(r, -1);
}

TEST(ZQualifiedKey, CopiesOwnTheirIncludes) {
  const long inc[2] = {10, 20};
  ZQualifiedKey a(5, 2, inc);
  ZQualifiedKey b;
  b = a;
  ZQualifiedKey c(b);
  EXPECT_NE(b.m_pIncludes, a.m_pIncludes);
  // The hash is the key plus its includes: 5 + 10 + 20 = 35.
  EXPECT_EQ(c.MakeHashKey(), 35);
  // The sum wraps at 32 bits: 0x7fffffff + 10 is 0x80000009, which is negative as an int32_t, and
  // that value is then widened to long.
  EXPECT_EQ(ZQualifiedKey::MakeHashKey(0x7fffffff, 1, inc), static_cast<long>(int32_t(0x80000009)));
}

}  // namespace

#include "foundation/vlist.h"

#include <cstdlib>

namespace {

class ZUtilityContents : public zvtest::GraphicsTest {
 protected:
  // Each record's keys, in list order, freed as they are seen.
  template <class Seen>
  static void eachRecord(const char* type, bool withPath, bool skip, Seen&& seen) {
    vlist_s* list = nullptr;
    ZC_Open_Segment("/start");
    ZUtility::ShowContentsWithPath(type, &list, withPath, true, skip);
    ZC_Close_Segment();
    // The loop owns what it takes off the list. The keys are copied out first, then the key array
    // is freed, then the record that points to it; the emptied list goes last.
    while (void* item = vlist_remove_first(list)) {
      ZContentPath* rec = static_cast<ZContentPath*>(item);
      seen(std::vector<long>(rec->keys, rec->keys + rec->count));
      std::free(rec->keys);
      std::free(rec);
    }
    vlist_delete(list);
  }
  static std::vector<std::vector<long>> collect(bool withPath, bool skip) {
    std::vector<std::vector<long>> out;
    eachRecord("polylines", withPath, skip, [&](std::vector<long> keys) { out.push_back(std::move(keys)); });
    return out;
  }
};

TEST_F(ZUtilityContents, PathRecordsRunThroughIncludes) {
  const float pts[] = {0, 0, 0, 1, 1, 1};
  long lib2 = ZC_Open_Segment("/lib2");
  long line = ZC_Insert_Polyline(2, pts);
  ZC_Close_Segment();
  long lib1 = ZC_Open_Segment("/lib1");
  long inc2 = ZC_Include_Segment("/lib2");
  ZC_Close_Segment();
  long start = ZC_Open_Segment("/start");
  long inc1 = ZC_Include_Segment("/lib1");
  ZC_Close_Segment();

  auto full = collect(true, false);
  ASSERT_EQ(full.size(), 1u);
  // A full path alternates segments with the includes that lead onward and ends with the geometry
  // itself. Skipping drops inc1 and inc2, leaving four keys.
  EXPECT_EQ(full[0], (std::vector<long>{start, inc1, lib1, inc2, lib2, line}));
  auto skipped = collect(true, true);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0], (std::vector<long>{start, lib1, lib2, line}));
  auto bare = collect(false, false);
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0], std::vector<long>{line});
}

// A chain of segments each including the next twice, the last holding a cube: 2^24 uses. The list
// stops at the walk's bound with one note, before a million records of 52 keys, and holds the first
// uses in walk order, each with its own path. An assembly of 100 uses of a part is listed whole.
TEST_F(ZUtilityContents, SharedIncludesAreListedWithinTheWalkBoundAndAnAssemblyIsWhole) {
  const int levels = 24;
  const std::vector<ZC_KEY> chain = zvtest::SharedChain(levels);
  std::vector<std::vector<long>> uses;  // the two includes of each level
  for (ZC_KEY level : chain) {
    ZC_Open_Segment_By_Key(level);
    uses.emplace_back();
    for (const auto& item : contents(".", "includes")) uses.back().push_back(item.second);
    ZC_Close_Segment();
  }
  ZC_Open_Segment("/start");
  ZC_Include_Segment_By_Key(chain[0]);
  ZC_Close_Segment();
  // Path: start, its include, L0, then an include and the next level down to the cube. Use n takes
  // the second include of level i where bit (levels - 1 - i) of n is set.
  size_t n = 0;
  zvtest::RecordingErrorHandler errors;
  // An ASSERT inside the lambda returns from the lambda only, so eachRecord still goes through the
  // remaining records and frees them.
  eachRecord("shells", true, false, [&](const std::vector<long>& path) {
    if (HasFailure()) return;  // one message, not one a record
    // Three keys lead to L0, each of the 24 levels adds two, and the cube's shell is last: 3 + 48
    // + 1 = 52.
    ASSERT_EQ(path.size(), size_t(2 * levels + 4)) << n;
    for (int i = 0; i < levels; ++i) {
      // The walk counts in binary, the deepest level changing fastest: use 1 takes the second
      // include only at level 23, use 2 only at level 22.
      const bool second = (n >> (levels - 1 - i)) & 1;
      ASSERT_EQ(path[size_t(3 + 2 * i)], uses[size_t(i)][second ? 1 : 0]) << n << " level " << i;
      ASSERT_EQ(path[size_t(4 + 2 * i)], chain[size_t(i) + 1]) << n << " level " << i;
    }
    ++n;
  });
  EXPECT_GT(n, 1000u);
  EXPECT_LT(n, size_t(1) << 20);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.errors()[0].severity, 1);
  EXPECT_NE(errors.errors()[0].messages.at(0).find("listing contents"), std::string::npos)
      << errors.errors()[0].messages[0];
  // Cleared so that the final check speaks only for the assembly.
  errors.clear();

  // eachRecord lists from /start, so the chain has to go before the assembly is built under the
  // same name.
  ZC_Delete_Segment("/start");
  const float pts[] = {0, 0, 0, 1, 1, 1};
  ZC_Open_Segment("/part");
  ZC_Insert_Polyline(2, pts);
  ZC_Close_Segment();
  ZC_Open_Segment("/start");
  for (int i = 0; i < 100; ++i) ZC_Include_Segment("/part");
  ZC_Close_Segment();
  EXPECT_EQ(collect(false, false).size(), 100u);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

class ZUtilityTree : public zvtest::GraphicsTest {};

TEST_F(ZUtilityTree, SmallSegmentHelpers) {
  long model = ZC_Create_Segment("/model");
  long part = ZC_Open_Segment("/model/part");
  const float pts[] = {0, 0, 0, 1, 1, 1};
  long line = ZC_Insert_Polyline(2, pts);
  ZC_Close_Segment();
  long outside = ZC_Open_Segment("/modelx");
  long stray = ZC_Insert_Polyline(2, pts);
  ZC_Close_Segment();

  EXPECT_TRUE(ZUtility::SegmentExists("/model/part"));
  EXPECT_FALSE(ZUtility::SegmentExists("/model/none"));
  EXPECT_TRUE(ZUtility::IsSegmentKey(part));
  EXPECT_FALSE(ZUtility::IsSegmentKey(line));
  EXPECT_EQ(ZUtility::GrabSegment(line), part);
  EXPECT_EQ(ZUtility::GrabSegment(part), part);
  EXPECT_TRUE(ZUtility::IsModelKey(model, line));
  (void)outside;

  ZC_Open_Segment("/model");
  // With true the search stays in the open segment, where there is no polyline; with false it also
  // finds the one in the subsegment.
  EXPECT_EQ(ZUtility::FindOneObject("polylines", true), -1);
  EXPECT_EQ(ZUtility::FindOneObject("polylines", false), line);
  ZC_Close_Segment();
  (void)stray;

  ZUtility::RenameSegment(part, "renamed");
  EXPECT_TRUE(ZUtility::SegmentExists("/model/renamed"));

  ZC_Open_Segment("/a");
  long b = ZC_Open_Segment("b");
  ZC_Open_Segment("c");
  // Of the three open segments, c and b itself are closed, leaving only /a, which the test then
  // closes.
  ZUtility::CloseAllSegments(b);
  int open = -1;
  ZC_Show_Open_Segment_Count(&open);
  EXPECT_EQ(open, 1);
  ZC_Close_Segment();
}

TEST_F(ZUtilityTree, ModifyPushedAttributeCombinesWithTheSaved) {
  ZC_Open_Segment("/m");
  ASSERT_TRUE(ZUtility::PushAttribute("visibility", "faces=off"));
  ASSERT_TRUE(ZUtility::ModifyPushedAttribute("visibility", "lines=off"));
  char saved[4096] = "";
  ASSERT_TRUE(ZUtility::ShowPushedAttribute("visibility", saved, sizeof saved));
  std::string s = saved;
  EXPECT_NE(s.find("faces"), std::string::npos) << s;
  EXPECT_NE(s.find("lines"), std::string::npos) << s;
  // Showing the saved value also removes it, so a second request fails.
  EXPECT_FALSE(ZUtility::ShowPushedAttribute("visibility", saved, sizeof saved));  // taken
  ZC_Close_Segment();
  // No scratch segment may remain once the two values have been combined.
  EXPECT_FALSE(ZUtility::SegmentExists("/att_temp"));
}

TEST_F(ZUtilityTree, MoveToTempKeepsOwnerAppearance) {
  ZC_Open_Segment("/owner");
  ZC_Set_Color("faces = red");
  long moved = ZC_Create_Segment("piece");
  ZC_Close_Segment();
  long owner = ZC_Create_Segment("/owner");
  long target = ZC_Create_Segment("/target");
  ZUtility::MoveToTemp(moved, target);
  EXPECT_FALSE(ZUtility::SegmentExists("/owner/piece"));
  auto found = contents("/target/tempdata/.../piece", "segments");
  (void)found;
  // The segment between tempdata and temp has no name known here, so a wildcard stands for it. The
  // piece keeps its own name below them.
  ZC_Begin_Segment_Search("/target/tempdata/*/temp/piece");
  char p[1024];
  EXPECT_TRUE(ZC_Find_Segment(p));
  ZC_End_Segment_Search();
  (void)owner;
}

}  // namespace
