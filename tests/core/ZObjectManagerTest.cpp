/*
 * Checks how a scene segment marked through the user options zobject and zobject_type is found
 * from a key at or below it, how marked segments are counted when a scene is loaded, and how a
 * manager's registry replaces and releases objects by name. Each scene test starts with
 * ZC_Reset_System, because segments are global state that would otherwise carry over between
 * tests. The counter object_segment_count is static and shared as well, so the load checks compare
 * its value before and after the call instead of expecting an absolute number.
 */
#include "core/ZObjectManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/SharedChain.h"
#include "zelvar/zc.h"

namespace {

// A shell in /a/b; `a` and `b` carry the user options given ("" for none).
struct Layout {
  const char* a;
  const char* b;
  bool expectA;  // else -1
  const char* name;
  const char* type;
};

TEST(ZObjectManager, FindsMarkedSegmentForEachLayout) {
  // The mark on /a is found from the shell two levels down; a "skip" on b, nearer the shell, hides
  // it, and so does a type of "skip" on /a itself.
  const Layout cases[] = {
      {"zobject = dragger, zobject_type = handle", "", true, "dragger", "handle"},
      {"zobject = dragger, zobject_type = handle", "zobject = skip", false, "", ""},
      {"zobject = dragger, zobject_type = skip", "", false, "", ""},
  };
  for (const Layout& c : cases) {
    ZC_Reset_System();
    const long a = ZC_Open_Segment("/a");
    if (*c.a) ZC_Set_User_Options(c.a);
    ZC_Open_Segment("b");
    if (*c.b) ZC_Set_User_Options(c.b);
    const float pts[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int faces[] = {3, 0, 1, 2};
    const long shell = ZC_Insert_Shell(3, pts, 4, faces);
    ZC_Close_Segment();
    ZC_Close_Segment();
    // The options were set directly instead of through SetZObjectInfo, so the test counts the
    // marked segment itself before the lookup.
    ++ZObjectManager::object_segment_count;
    // Both buffers go in uninitialised, so the "" expected in the two failing cases shows that a
    // failed search still writes empty strings.
    char name[256], type[256];
    const long found = ZObjectManager::FindZObjectSegment(shell, name, type);
    EXPECT_EQ(found, c.expectA ? a : -1) << c.a << " | " << c.b;
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(type, c.type);
  }
  EXPECT_EQ(ZObjectManager::FindZObjectSegment(-1), -1);
}

TEST(ZObjectManager, OutputsAreBoundedByCallerSizes) {
  ZC_Reset_System();
  const std::string longName(600, 'n');
  const long a = ZC_Open_Segment("/long");
  ZC_Set_User_Options(("zobject = " + longName + ", zobject_type = t").c_str());
  ZC_Close_Segment();
  ++ZObjectManager::object_segment_count;
  char name[8 + 1];
  char type[2];
  // The fill of 'x' makes a missing terminator visible: with a size of 8, seven letters and the
  // zero must fit.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(ZObjectManager::FindZObjectSegment(a, name, type, 8, 2), a);
  EXPECT_EQ(std::string(name), std::string(7, 'n'));
  EXPECT_STREQ(type, "t");
  char big[ZObjectManager::ZObjectTextSize];
  // A null type is accepted, and without sizes the name of 600 letters is cut to the default
  // buffer size less one.
  EXPECT_EQ(ZObjectManager::FindZObjectSegment(a, big, nullptr), a);
  EXPECT_EQ(std::strlen(big), size_t(ZObjectManager::ZObjectTextSize - 1));
}

TEST(ZObjectManager, MarkingAndLoadCheck) {
  ZC_Reset_System();
  ZC_Open_Segment("/light");
  // Given a type alone, the open segment is marked with the name "generic".
  ZObjectManager::SetZObjectInfo("light");
  char value[64] = "";
  ZC_Show_One_User_Option("zobject", value);
  EXPECT_STREQ(value, "generic");
  ZC_Show_One_User_Option("zobject_type", value);
  EXPECT_STREQ(value, "light");
  ZC_Close_Segment();

  // A marked segment reached through two includes counts twice; one below it not at all.
  ZC_Open_Segment("/include library/obj");
  ZC_Set_User_Options("zobject = x");
  ZC_Open_Segment("inner");
  ZC_Set_User_Options("zobject = y");
  ZC_Close_Segment();
  ZC_Close_Segment();
  const long model = ZC_Open_Segment("/model");
  ZC_Include_Segment("/include library/obj");
  ZC_Open_Segment("sub");
  ZC_Include_Segment("/include library/obj");
  ZC_Close_Segment();
  ZC_Close_Segment();
  const long before = ZObjectManager::object_segment_count;
  ZObjectManager::FileLoadZObjectCheck(model);
  EXPECT_EQ(ZObjectManager::object_segment_count - before, 2);
}

// A chain of segments each including the next twice, each holding a scene object: every segment is
// reached, each walked once, and an object counts once for each include that reaches it, as with a
// chain of single includes.
TEST(ZObjectManager, LoadCheckOfSharedIncludesCountsEachUseWalkingEachSegmentOnce) {
  const int levels = 30;
  const struct {
    int uses;
    // With two uses the segment at depth d is reached 2^d times, so the 31 segments give 1 + 2 +
    // ... + 2^30 = 2^31 - 1 objects; with one use each counts once, 31 in total.
    long counted;
  } cases[] = {{1, levels + 1}, {2, (1L << (levels + 1)) - 1}};
  for (const auto& c : cases) {
    ZC_Reset_System();
    const std::vector<ZC_KEY> chain = zvtest::SharedChain(levels, c.uses, "/chain", [](int) {
      ZC_Open_Segment("part");
      ZC_Set_User_Options("zobject = part");
      ZC_Open_Segment("inner");
      ZC_Set_User_Options("zobject = inner");  // below an object: not counted
      ZC_Close_Segment();
      ZC_Close_Segment();
    });
    const long model = ZC_Open_Segment("/model");
    ZC_Include_Segment_By_Key(chain[0]);
    ZC_Close_Segment();
    const long before = ZObjectManager::object_segment_count;
    ZObjectManager::FileLoadZObjectCheck(model);
    EXPECT_EQ(ZObjectManager::object_segment_count - before, c.counted) << c.uses;
  }
}

class Proto : public ZObject {
 public:
  const char* GetName() override { return "proto"; }
};

TEST(ZObjectManager, RegistryReplacesByName) {
  ZObjectManager m;
  Proto* first = new Proto;
  EXPECT_EQ(m.AddZObject(first), nullptr);
  // Adding under a name already taken returns the displaced object, which the caller must then
  // delete; removing hands ownership back in the same way.
  EXPECT_EQ(m.AddZObject(new Proto), first);
  delete first;
  ZObject* now = m.RemoveZObject("proto");
  EXPECT_NE(now, nullptr);
  EXPECT_EQ(m.GetZObject("proto"), nullptr);
  delete now;
}

}  // namespace
