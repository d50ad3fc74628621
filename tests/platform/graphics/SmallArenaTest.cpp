// The small-object arena: size classes, reuse of freed objects, large blocks, the release of slabs once
// all is freed; and the scene's objects giving back exactly what they took.
#include "core/small_alloc.h"
#include "support/GraphicsTest.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using zelvar::SmallArena;

TEST(SmallArena, SizesRoundToClassesAlignedAndAdjacentInAllocationOrder) {
  SmallArena arena;
  struct Case {
    size_t bytes, rounded;
  };
  const Case cases[] = {{0, 16},    {1, 16},    {16, 16},     {17, 32},
                        {464, 464}, {465, 480}, {1000, 1008}, {1024, 1024}};
  std::vector<char*> blocks;
  size_t total = 0;
  for (const Case& c : cases) {
    char* p = static_cast<char*>(arena.allocate(c.bytes));
    std::memset(p, 0xab, c.bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % SmallArena::kGrain, 0u) << c.bytes;
    // Mixed sizes come from one region, one after another.
    if (!blocks.empty()) {
      EXPECT_EQ(p, blocks.back() + cases[blocks.size() - 1].rounded) << c.bytes;
    }
    blocks.push_back(p);
    total += c.rounded;
    EXPECT_EQ(arena.bytesInUse(), total) << c.bytes;
  }
  EXPECT_EQ(arena.bytesHeld(), SmallArena::kSlab);
  for (size_t i = 0; i < blocks.size(); ++i) arena.deallocate(blocks[i], cases[i].bytes);
  EXPECT_EQ(arena.bytesInUse(), 0u);
}

TEST(SmallArena, FreedObjectGoesOnlyToItsOwnSizeClassFirstFreedFirst) {
  SmallArena arena;
  void* keep = arena.allocate(48);  // so that freeing the others does not empty the arena
  void* a = arena.allocate(100);
  void* b = arena.allocate(100);
  arena.deallocate(a, 100);
  arena.deallocate(b, 112);  // any size of the same class
  void* other = arena.allocate(64);
  EXPECT_NE(other, a);
  EXPECT_NE(other, b);
  EXPECT_EQ(arena.allocate(97), a);
  EXPECT_EQ(arena.allocate(112), b);
  EXPECT_EQ(arena.bytesInUse(), 48u + 64u + 2 * 112u);
  arena.deallocate(keep, 48);
}

// Reused memory comes back in the order it was freed, also while frees and allocations alternate
// and the queue makes room by dropping the entries it has handed out.
TEST(SmallArena, ReuseKeepsFreeOrderWhileFreesAndAllocationsAlternate) {
  SmallArena arena;
  void* keep = arena.allocate(16);
  std::vector<void*> order;
  for (int i = 0; i < 200; ++i) order.push_back(arena.allocate(80));
  for (void* p : order) arena.deallocate(p, 80);
  const size_t held = arena.bytesHeld();
  for (size_t i = 0; i < 1000; ++i) {
    void* p = arena.allocate(80);
    ASSERT_EQ(p, order[i]) << i;
    arena.deallocate(p, 80);
    order.push_back(p);
  }
  EXPECT_EQ(arena.bytesHeld(), held);
  EXPECT_EQ(arena.bytesInUse(), 16u);
  arena.deallocate(keep, 16);
}

TEST(SmallArena, BlocksAboveTheLargestClassBypassTheArena) {
  SmallArena arena;
  void* big = arena.allocate(SmallArena::kLargest + 1);
  std::memset(big, 1, SmallArena::kLargest + 1);
  EXPECT_EQ(arena.bytesInUse(), 0u);
  EXPECT_EQ(arena.bytesHeld(), 0u);
  void* small = arena.allocate(SmallArena::kLargest);
  EXPECT_EQ(arena.bytesInUse(), SmallArena::kLargest);
  arena.deallocate(big, SmallArena::kLargest + 1);
  EXPECT_EQ(arena.bytesInUse(), SmallArena::kLargest);
  arena.deallocate(small, SmallArena::kLargest);
}

TEST(SmallArena, TailOfAFullSlabServesASmallerObject) {
  SmallArena arena;
  // Fill the first slab but for a 32-byte tail, then ask for more than the tail.
  const size_t usable = SmallArena::kSlab - 16;
  std::vector<void*> blocks;
  for (size_t used = 0; used + 1024 <= usable - 32; used += 1024) blocks.push_back(arena.allocate(1024));
  const size_t tail = (usable - 32) % 1024 + 32;
  ASSERT_LT(tail, 1024u);
  char* next = static_cast<char*>(arena.allocate(1024));  // a second slab
  EXPECT_EQ(arena.bytesHeld(), 2 * SmallArena::kSlab);
  char* fits = static_cast<char*>(arena.allocate(tail));  // the first slab's tail
  EXPECT_EQ(fits, static_cast<char*>(blocks.back()) + 1024);
  arena.deallocate(fits, tail);
  arena.deallocate(next, 1024);
  for (void* p : blocks) arena.deallocate(p, 1024);
}

TEST(SmallArena, AllFreedKeepsAReserveAndStartsOverFromIt) {
  const size_t reserve = 4 * SmallArena::kSlab;
  SmallArena arena(reserve);
  std::vector<void*> blocks;
  while (arena.bytesHeld() < 3 * reserve) blocks.push_back(arena.allocate(480));
  // Freed objects alone do not shrink the arena.
  for (size_t i = 1; i < blocks.size(); ++i) arena.deallocate(blocks[i], 480);
  EXPECT_GE(arena.bytesHeld(), 3 * reserve);
  EXPECT_EQ(arena.bytesInUse(), 480u);
  // The last one out lets all but the reserve go.
  arena.deallocate(blocks[0], 480);
  EXPECT_EQ(arena.bytesInUse(), 0u);
  EXPECT_EQ(arena.bytesHeld(), reserve);
  // The reserve is used before the system is asked again.
  blocks.clear();
  while (blocks.size() * 480 < reserve / 2) blocks.push_back(arena.allocate(480));
  EXPECT_EQ(arena.bytesHeld(), reserve);
  for (void* p : blocks) arena.deallocate(p, 480);
}

using SceneArena = zvtest::GraphicsTest;

// A class whose sized delete disagreed with its new would corrupt the free lists; every object of a
// scene gives back what it took.
TEST_F(SceneArena, DeletedNodesGiveBackEveryByteTheyTook) {
  static const float kPoints[24] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  static const int kFaces[30] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4,
                                 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
  long before = 0, held = 0;
  ZCX_Show_Small_Object_Memory(&before, &held);
  const ZC_KEY model = ZC_Open_Segment("/model");
  for (int i = 0; i < 50; ++i) {
    ZC_Open_Segment("");
    ZC_Set_Color_By_Value("geometry", "RGB", 0.8f, 0.2f, 0.1f);
    ZC_Set_Heuristics("polygon handedness=right");
    const ZC_KEY shell = ZC_Insert_Shell(8, kPoints, 30, kFaces);
    ZC_Open_Geometry(shell);
    ZC_Set_Color("faces=red");
    ZC_Close_Geometry();
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  ZC_Copy_Segment("/model", "/copy");
  long during = 0;
  ZCX_Show_Small_Object_Memory(&during, &held);
  if (held == 0) GTEST_SKIP() << "arena bypassed (sanitizer build)";
  EXPECT_GT(during, before + 50 * 2 * 400);
  ZC_Delete_By_Key(model);
  ZC_Delete_Segment("/copy");
  long after = 0;
  ZCX_Show_Small_Object_Memory(&after, nullptr);
  EXPECT_EQ(after, before);
}

}  // namespace
