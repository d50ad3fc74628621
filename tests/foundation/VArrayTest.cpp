/*
 * Checks how a growable array enlarges its storage, handles indices outside its range and copes
 * with arguments that lie inside the array itself. Count is the number of elements in use, Size
 * the number of slots allocated. Make fills an array by appending, and Elements copies back just
 * the counted elements, so spare slots never enter a comparison.
 */
#include "foundation/VArray.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/ZPoint.h"

// Every member compiles for the library's other element types.
template class VArray<ZPoint>;
template class VArray<char>;
template class VArray<float>;
template class VArray<long>;

namespace {

std::vector<int> Elements(const VArray<int>& a) {
    std::vector<int> v;
    for (int i = 0; i < a.Count(); ++i) v.push_back(const_cast<VArray<int>&>(a).GetData(i));
    return v;
}

VArray<int> Make(std::initializer_list<int> values) {
    VArray<int> a;
    for (int v : values) a.Append(v);
    return a;
}

}  // namespace

TEST(VArray, AllocationFollowsQuarterPlusFourRule) {
    VArray<int> a;
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Size(), 5);
    VArray<int> none(0);
    EXPECT_EQ(none.Size(), 0);
    EXPECT_EQ(static_cast<int*>(none), nullptr);

    for (int i = 0; i < 5; ++i) a.Append(i);
    EXPECT_EQ(a.Size(), 5);
    a.Append(5);
    // Growth allocates n + n / 4 + 4 slots for the n elements needed, in whole numbers: 6 + 1 + 4
    // = 11 here, and 11 + 2 + 4 = 17 for the insert at index 10.
    EXPECT_EQ(a.Size(), 11);

    VArray<int> b;
    b.InsertAt(42, 10);
    EXPECT_EQ(b.Count(), 11);
    EXPECT_EQ(b.Size(), 17);
    EXPECT_EQ(b[10], 42);

    VArray<int> c;
    c[7] = 1;  // indexing past the end grows the array
    EXPECT_EQ(c.Count(), 8);
    EXPECT_EQ(c.Size(), 8 + 2 + 4);
}

TEST(VArray, RemoveAtTakesCountThenIndex) {
    VArray<int> a = Make({1, 2, 3, 4});
    // Five are asked for but two remain from index 2, so two go. When the second argument is a
    // pointer, the first is the index instead, as in RemoveAt(1, &out) below.
    EXPECT_TRUE(a.RemoveAt(5, 2));
    EXPECT_EQ(Elements(a), (std::vector<int>{1, 2}));
    VArray<int> b = Make({1, 2, 3, 4});
    EXPECT_FALSE(b.RemoveAt(1, 4));
    EXPECT_EQ(b.Count(), 4);

    int out = 0;
    EXPECT_TRUE(b.RemoveAt(1, &out));
    EXPECT_EQ(out, 2);
    EXPECT_EQ(Elements(b), (std::vector<int>{1, 3, 4}));
}

TEST(VArray, InsertReplaceSwapReverse) {
    VArray<int> a = Make({1, 2, 3});
    const int src[] = {7, 8, 9};
    a.InsertAt(3, src, 1);
    EXPECT_EQ(Elements(a), (std::vector<int>{1, 7, 8, 9, 2, 3}));

    int old = 0;
    EXPECT_TRUE(a.ReplaceAt(5, 0, &old));
    EXPECT_EQ(old, 1);
    EXPECT_FALSE(a.ReplaceAt(6, 7, nullptr));  // past the end: stored there, count index + 1
    EXPECT_EQ(a.Count(), 8);
    EXPECT_EQ(a[7], 6);

    VArray<int> b = Make({1, 2, 3});
    const int two[] = {5, 6};
    // Index 2 is overwritten and index 3 is new, so the count goes from 3 to 4.
    EXPECT_TRUE(b.ReplaceAt(2, two, 2));
    EXPECT_EQ(Elements(b), (std::vector<int>{1, 2, 5, 6}));

    EXPECT_TRUE(b.Swap(0, 3));
    EXPECT_FALSE(b.Swap(0, 4));
    // The swap has left 6, 2, 5, 1, and the refused one changed nothing.
    b.Reverse();
    EXPECT_EQ(Elements(b), (std::vector<int>{1, 5, 2, 6}));
}

TEST(VArray, TrimSizeFitsStorage) {
    VArray<int> a;
    a.InsertAt(0, 10);
    // Lowering the count keeps the 17 slots from the insert at index 10. TrimSize gives the
    // storage back, and with an argument below the count it cuts the count too.
    a.SetCount(3);
    EXPECT_EQ(a.Size(), 17);
    a.TrimSize();
    EXPECT_EQ(a.Size(), 3);
    EXPECT_EQ(a.Count(), 3);
    a.TrimSize(2);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Size(), 2);
}

TEST(VArray, NegativeIndicesStayInBounds) {
    VArray<int> a = Make({1, 2, 3});
    a[-1] = 99;
    a.GetData(-5) = 99;
    a.GetData(a.Size()) = 99;
    // The writes above reached neither the elements nor what a bad index reads back, which is
    // still 0.
    EXPECT_EQ(a[-1], 0);
    EXPECT_FALSE(a.InsertAt(99, -1));
    const int src[] = {99, 99};
    EXPECT_FALSE(a.InsertAt(2, src, -2));
    EXPECT_FALSE(a.ReplaceAt(99, -1, nullptr));
    EXPECT_FALSE(a.ReplaceAt(2, src, -1));
    int out = -7;
    EXPECT_FALSE(a.RemoveAt(-1, &out));
    EXPECT_EQ(out, -7);
    EXPECT_FALSE(a.RemoveAt(2, -1));
    EXPECT_FALSE(a.Swap(-1, 0));
    EXPECT_EQ(Elements(a), (std::vector<int>{1, 2, 3}));
}

TEST(VArray, PopOnEmptyKeepsCountAtZero) {
    VArray<int> a = Make({4});
    EXPECT_EQ(a.Pop(), 4);
    EXPECT_EQ(a.Pop(), 0);
    EXPECT_EQ(a.Pop(), 0);
    EXPECT_EQ(a.Count(), 0);
    // Had the extra pops taken the count below zero, this element would not end up at index 0.
    a.Append(5);
    EXPECT_EQ(Elements(a), (std::vector<int>{5}));
}

TEST(VArray, OwnElementsSurviveGrowth) {
    VArray<int> a(0);
    a.Append(1);
    // The count doubles on each pass, from 1 to 64 in six. An append may move the storage, so the
    // source must stay readable while that happens.
    for (int i = 0; i < 6; ++i) a.AppendArray(a, a.Count());  // source inside the array
    EXPECT_EQ(a.Count(), 64);
    a.InsertAt(a.Count(), a, 1);
    EXPECT_EQ(a.Count(), 128);
    VArray<int> b = Make({1, 2, 3, 4, 5});
    b.Append(b[0]);  // reallocates while v refers into the storage
    EXPECT_EQ(b[5], 1);
    for (int v : Elements(a)) ASSERT_EQ(v, 1);
}

TEST(VArray, CopiesDoNotShareStorage) {
    VArray<int> a = Make({1, 2, 3});
    VArray<int> b(a);
    VArray<int> c;
    c = a;
    a[0] = 9;
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(c[0], 1);
    // The copy is sized by the growth rule from its 3 elements, not from the 5 slots of the
    // source.
    EXPECT_EQ(b.Size(), 3 + 0 + 4);
}

TEST(VArray, PointerElementsAreOnlyLent) {
    struct Counted {
        int* deaths;
        ~Counted() { ++*deaths; }
    };
    int deaths = 0;
    Counted* x = new Counted{&deaths};
    Counted* y = new Counted{&deaths};
    {
        VArray<void*> a;
        a.Append(x);
        a.Append(y);
        // Neither the removal nor the end of the scope deletes what the pointers lead to; deaths
        // stays 0 until the explicit deletes.
        a.RemoveAt(0, static_cast<void**>(nullptr));
    }
    EXPECT_EQ(deaths, 0);
    delete x;
    delete y;
    EXPECT_EQ(deaths, 2);
}

TEST(VArray, PointElementsStartAtOrigin) {
    VArray<ZPoint> a;
    a.SetCount(3);
    EXPECT_TRUE(a[2] == ZPoint(0, 0, 0));
    EXPECT_TRUE(a.Pop() == ZPoint(0, 0, 0));
}

TEST(VArray, MapFunctionVisitsInOrderAndMayChange) {
    VArray<int> a = Make({1, 2, 3});
    a.MapFunction([](int& v, void*) { v *= 10; }, nullptr);
    std::vector<int> seen;
    // The vector travels through the user pointer, as a lambda without captures cannot reach it by
    // itself.
    a.MapFunction([](int v, void* user) { static_cast<std::vector<int>*>(user)->push_back(v); }, &seen);
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
}
