/*
 * Checks a vector whose first element lives inside the object itself and which moves to larger
 * storage as it grows. Apart from one case with shared pointers, the elements are unique pointers,
 * which cannot be copied, so each shift, growth and move has to transfer ownership. numbers()
 * builds an input, values() flattens it to integers, and the result is compared with a std::vector
 * put through the same edit.
 */
#include "core/small_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace {

using zelvar::SmallVector;
using Owned = SmallVector<std::unique_ptr<int>>;

static_assert(sizeof(Owned) == sizeof(std::vector<std::unique_ptr<int>>), "no bigger than a vector");

Owned numbers(int n) {
  Owned v;
  for (int i = 0; i < n; ++i) v.push_back(std::make_unique<int>(i));
  return v;
}

// A null pointer reads as -1, a value no test stores, so an emptied element left in the sequence
// shows up as a mismatch.
std::vector<int> values(const Owned& v) {
  std::vector<int> out;
  for (const auto& p : v) out.push_back(p ? *p : -1);
  return out;
}

std::vector<int> iota(int n) {
  std::vector<int> out(n);
  std::iota(out.begin(), out.end(), 0);
  return out;
}

TEST(SmallVector, GrowsFromTheInPlaceSlotKeepingOrderAndObjects) {
  Owned v;
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.capacity(), 1u);
  std::vector<int*> objects;
  for (int i = 0; i < 40; ++i) {
    objects.push_back(v.emplace_back(std::make_unique<int>(i)).get());
    ASSERT_EQ(v.size(), static_cast<size_t>(i + 1));
    ASSERT_GE(v.capacity(), v.size());
  }
  EXPECT_EQ(values(v), iota(40));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(v[i].get(), objects[i]);  // the pointees never move
  EXPECT_EQ(*v.back(), 39);
  std::vector<int> reversed(v.size());
  std::transform(v.rbegin(), v.rend(), reversed.begin(), [](const auto& p) { return *p; });
  EXPECT_EQ(reversed.front(), 39);
  EXPECT_EQ(reversed.back(), 0);
}

TEST(SmallVector, InsertAndEraseAtEveryPosition) {
  for (int n = 0; n <= 5; ++n) {
    for (int at = 0; at <= n; ++at) {
      Owned v = numbers(n);
      // With n = 1 and at = 0 the insertion must outgrow the slot and shift at once: {0} becomes
      // {100, 0}.
      auto it = v.insert(v.begin() + at, std::make_unique<int>(100));
      std::vector<int> want = iota(n);
      want.insert(want.begin() + at, 100);
      EXPECT_EQ(values(v), want) << n << " insert at " << at;
      EXPECT_EQ(**it, 100);
    }
    for (int at = 0; at < n; ++at) {
      Owned v = numbers(n);
      auto it = v.erase(v.begin() + at);
      std::vector<int> want = iota(n);
      want.erase(want.begin() + at);
      EXPECT_EQ(values(v), want) << n << " erase at " << at;
      // The iterator returned marks the element after the erased one, or the end when the last was
      // erased.
      EXPECT_EQ(it - v.begin(), at);
      // When last equals at the range is empty and must remove nothing. For n = 3, at = 1, last =
      // 2, only element 1 goes, leaving {0, 2}.
      for (int last = at; last <= n - 1; ++last) {
        Owned w = numbers(n);
        w.erase(w.begin() + at, w.begin() + last);
        std::vector<int> wantRange = iota(n);
        wantRange.erase(wantRange.begin() + at, wantRange.begin() + last);
        EXPECT_EQ(values(w), wantRange) << n << " erase " << at << ".." << last;
      }
    }
  }
}

TEST(SmallVector, MovesLeaveTheSourceEmptyAndReusable) {
  // Sizes 0 and 1 fit the slot while 2 and 7 do not, so both kinds of storage are moved from.
  for (int n : {0, 1, 2, 7}) {
    Owned from = numbers(n);
    Owned to(std::move(from));
    EXPECT_EQ(values(to), iota(n));
    EXPECT_TRUE(from.empty());
    from.push_back(std::make_unique<int>(5));  // usable again
    EXPECT_EQ(values(from), std::vector<int>{5});

    // The target already owns three elements, which the assignment must replace, not extend.
    Owned assigned = numbers(3);
    assigned = std::move(to);
    EXPECT_EQ(values(assigned), iota(n));
    EXPECT_TRUE(to.empty());
  }
}

TEST(SmallVector, ReserveClearAndPushingAnElementOfItsOwn) {
  Owned v;
  v.reserve(1);
  EXPECT_EQ(v.capacity(), 1u);  // the slot is enough
  v.push_back(std::make_unique<int>(1));
  v.reserve(10);
  EXPECT_EQ(v.capacity(), 10u);
  EXPECT_EQ(values(v), std::vector<int>{1});
  v.clear();
  EXPECT_TRUE(v.empty());

  // A copy of its own element when growing out of the slot: the element must be read before it moves.
  SmallVector<std::shared_ptr<int>> shared;
  shared.push_back(std::make_shared<int>(7));
  shared.push_back(shared[0]);
  shared.push_back(shared[1]);
  ASSERT_EQ(shared.size(), 3u);
  EXPECT_EQ(shared[2].get(), shared[0].get());
  // Three elements share one integer, so a reference lost or leaked while growing would change
  // this count.
  EXPECT_EQ(shared[0].use_count(), 3);
  shared.pop_back();
  EXPECT_EQ(shared[0].use_count(), 2);
}

}  // namespace
