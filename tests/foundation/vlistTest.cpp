/*
 * Checks a linked list and its cursors, from adding and removing around a cursor to cloning,
 * reversing and sorting the whole list. A cursor consists of a node, the node before it and an
 * index, and the tests read these fields directly because the three must agree after a change.
 * Past the end the node is null, the one before it is the last node and the index equals the
 * count. The list has a built-in cursor, and callers can hold further ones.
 */
#include "foundation/vlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Items are small integers stored in the pointers themselves.
void* I(intptr_t v) { return reinterpret_cast<void*>(v); }
intptr_t V(void* p) { return reinterpret_cast<intptr_t>(p); }

struct List {
    vlist_t* l = vlist_create(malloc, free);
    explicit List(std::initializer_list<intptr_t> items = {}) {
        for (intptr_t v : items) vlist_add_last(l, I(v));
    }
    ~List() { vlist_delete(l); }
    // vlist_items_to_array is not told how large the buffer is, so the vector must have
    // vlist_count entries beforehand.
    std::vector<intptr_t> Items() const {
        std::vector<void*> raw(static_cast<size_t>(vlist_count(l)));
        vlist_items_to_array(l, raw.data());
        std::vector<intptr_t> out;
        for (void* p : raw) out.push_back(V(p));
        return out;
    }
};

// Compares with < and > because the difference of two intptr_t values may not fit the int result.
// A non-null counter is raised on each call, which lets a test measure the cost of a sort.
int Numeric(void* a, void* b, void* counter) {
    if (counter) ++*static_cast<long*>(counter);
    return V(a) < V(b) ? -1 : V(a) > V(b) ? 1 : 0;
}

}  // namespace

TEST(vlist, NthItemWalksOnFromCursor) {
    List list{10, 11, 12};
    EXPECT_EQ(V(vlist_nth_item(list.l, 2)), 12);
    EXPECT_EQ(list.l->cursor_index, 2);
    EXPECT_EQ(vlist_nth_item(list.l, 3), nullptr);  // out of range leaves the cursor
    EXPECT_EQ(list.l->cursor_index, 2);
    EXPECT_EQ(vlist_nth_item(list.l, -1), nullptr);
    EXPECT_EQ(V(vlist_nth_item(list.l, 1)), 11);  // behind the cursor: from the first node again
    EXPECT_EQ(list.l->cursor_index, 1);
    EXPECT_EQ(list.l->cursor_prev, list.l->first);
}

TEST(vlist, AddBeforeCursorPastEndAppends) {
    List list{1, 2, 3};
    // Three steps use up the three items and the fourth changes nothing: the index stops at 3.
    for (int i = 0; i < 4; ++i) vlist_advance_cursor(list.l);
    EXPECT_EQ(list.l->cursor, nullptr);
    EXPECT_EQ(list.l->cursor_prev, list.l->last);
    EXPECT_EQ(list.l->cursor_index, 3);
    vlist_add_before_cursor(list.l, I(4));
    // Item 5 moves the end of the list while the cursor stands past it, so the next insertion
    // cannot go by the node that was last before.
    vlist_add_last(list.l, I(5));
    vlist_add_before_cursor(list.l, I(6));  // still past the end: after the real last node
    EXPECT_EQ(list.Items(), (std::vector<intptr_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(V(vlist_peek_last(list.l)), 6);
}

TEST(vlist, AddBeforeCursorKeepsCursorOnItsItem) {
    List list{1, 2, 3};
    vlist_advance_cursor(list.l);
    // The cursor stays on item 2, whose index grows from 1 to 2 as 9 takes its place.
    vlist_add_before_cursor(list.l, I(9));
    EXPECT_EQ(list.Items(), (std::vector<intptr_t>{1, 9, 2, 3}));
    EXPECT_EQ(V(vlist_peek_cursor(list.l)), 2);
    EXPECT_EQ(list.l->cursor_index, 2);

    List empty;
    vlist_add_before_cursor(empty.l, I(7));  // at the first node: at the front, cursor on it
    EXPECT_EQ(V(vlist_peek_cursor(empty.l)), 7);
    EXPECT_EQ(empty.l->cursor_index, 0);
}

TEST(vlist, RemoveAtCursorMovesOn) {
    List list{1, 2, 3};
    vlist_nth_item(list.l, 1);
    EXPECT_EQ(V(vlist_remove_at_cursor(list.l)), 2);
    EXPECT_EQ(V(vlist_peek_cursor(list.l)), 3);
    EXPECT_EQ(list.l->cursor_index, 1);
    EXPECT_EQ(V(vlist_remove_at_cursor(list.l)), 3);  // the last node: past the end
    EXPECT_EQ(list.l->cursor, nullptr);
    EXPECT_EQ(V(vlist_peek_last(list.l)), 1);
    EXPECT_EQ(vlist_remove_at_cursor(list.l), nullptr);
    // The last-node pointer must be back on item 1 by now, or 4 would be linked to a freed node
    // and lost.
    vlist_add_last(list.l, I(4));
    EXPECT_EQ(list.Items(), (std::vector<intptr_t>{1, 4}));
}

TEST(vlist, AddAfterAndRemoveAfterCursor) {
    List list{1, 2, 3};
    vlist_advance_cursor(list.l);
    vlist_add_after_cursor(list.l, I(8));
    EXPECT_EQ(V(vlist_peek_cursor_next(list.l)), 8);
    EXPECT_EQ(V(vlist_peek_cursor_next_next(list.l)), 3);
    EXPECT_EQ(V(vlist_remove_after_cursor(list.l)), 8);
    vlist_nth_item(list.l, 2);
    EXPECT_EQ(vlist_remove_after_cursor(list.l), nullptr);
    vlist_add_after_cursor(list.l, I(4));  // on the last node: the new last node
    EXPECT_EQ(V(vlist_peek_last(list.l)), 4);
    EXPECT_EQ(list.Items(), (std::vector<intptr_t>{1, 2, 3, 4}));
}

TEST(vlist, ExternalCursorAddsAroundItsNode) {
    List list{1, 2, 3};
    // Starts on the first node. The record comes from the list's allocator and belongs to the
    // caller, who gives it back through the list's own free function.
    vlist_cursor_t* rec = vlist_new_external_cursor(list.l);
    vlist_add_after_external_cursor(list.l, rec, I(5));  // at the first node: after it, not in front
    EXPECT_EQ(list.Items(), (std::vector<intptr_t>{1, 5, 2, 3}));
    vlist_add_before_external_cursor(list.l, rec, I(0));  // at the first node: in front
    EXPECT_EQ(list.Items(), (std::vector<intptr_t>{0, 1, 5, 2, 3}));
    EXPECT_EQ(V(vlist_peek_external_cursor(list.l, rec)), 1);
    // An insertion in front of the first node gives this cursor a previous node it did not have,
    // and its index goes from 0 to 1.
    EXPECT_EQ(rec->prev, list.l->first);
    EXPECT_EQ(rec->index, 1);
    // Steps from 1 to 5, so 4 lands between them and the item after the cursor is 2.
    vlist_advance_external_cursor(list.l, rec);
    vlist_add_before_external_cursor(list.l, rec, I(4));
    EXPECT_EQ(list.Items(), (std::vector<intptr_t>{0, 1, 4, 5, 2, 3}));
    EXPECT_EQ(V(vlist_peek_external_cursor_next(list.l, rec)), 2);
    list.l->free(rec);
}

TEST(vlist, RemovingAtExternalCursorLeavesBuiltInCursorUsable) {
    List list{1, 2, 3};
    // Puts the built-in cursor on the very node that is then removed through the external one.
    vlist_nth_item(list.l, 1);
    vlist_cursor_t* rec = vlist_new_external_cursor(list.l);
    vlist_advance_external_cursor(list.l, rec);
    EXPECT_EQ(V(vlist_remove_at_external_cursor(list.l, rec)), 2);
    EXPECT_EQ(V(vlist_peek_external_cursor(list.l, rec)), 3);
    EXPECT_EQ(V(vlist_peek_cursor(list.l)), 1);  // reset, not left on the freed node
    EXPECT_EQ(V(vlist_nth_item(list.l, 1)), 3);
    list.l->free(rec);
}

TEST(vlist, AddSortedFollowsEqualItems) {
    // Equal values at different addresses let the test see which of the two comes first.
    int a = 5, b = 5;
    vlist_t* l = vlist_create(malloc, free);
    auto by_value = [](void* x, void* y, void*) { return *static_cast<int*>(x) - *static_cast<int*>(y); };
    int one = 1, nine = 9;
    vlist_add_last(l, &one);
    vlist_add_last(l, &a);
    vlist_add_last(l, &nine);
    vlist_add_sorted(l, &b, by_value, nullptr);
    EXPECT_EQ(vlist_nth_item(l, 1), &a);
    EXPECT_EQ(vlist_nth_item(l, 2), &b);
    int zero = 0, ten = 10;
    // Zero and ten go to the two ends, where the first-node and last-node pointers have to follow.
    vlist_add_sorted(l, &zero, by_value, nullptr);
    vlist_add_sorted(l, &ten, by_value, nullptr);
    EXPECT_EQ(vlist_peek_first(l), &zero);
    EXPECT_EQ(vlist_peek_last(l), &ten);
    vlist_delete(l);
}

TEST(vlist, WholeListOperations) {
    List list{1, 2, 3, 2};
    vlist_t* copy = vlist_clone(list.l);
    vlist_reverse(list.l);
    EXPECT_EQ(list.Items(), (std::vector<intptr_t>{2, 3, 2, 1}));
    EXPECT_EQ(V(vlist_peek_last(list.l)), 1);
    // Appending after the reversal fails unless the last-node pointer was turned round too.
    vlist_add_last(list.l, I(7));
    // Takes out the first match alone: 2, 3, 2, 1, 7 becomes 3, 2, 1, 7.
    EXPECT_EQ(vlist_remove(list.l, I(2)), 1);
    EXPECT_EQ(vlist_remove(list.l, I(42)), 0);
    EXPECT_EQ(V(vlist_remove_first(list.l)), 3);
    EXPECT_EQ(list.Items(), (std::vector<intptr_t>{2, 1, 7}));
    EXPECT_EQ(vlist_item_exists(copy, I(3)), 1);
    EXPECT_EQ(vlist_count(copy), 4);
    // A flushed list remains usable: removing from it gives null, and new items can be added.
    vlist_flush(copy);
    EXPECT_EQ(vlist_remove_first(copy), nullptr);
    vlist_add_last(copy, I(1));
    EXPECT_EQ(vlist_count(copy), 1);
    vlist_delete(copy);
}

TEST(vlist, SortOrdersEveryShape) {
    // The fixed seed yields the same numbers on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        std::vector<intptr_t> items;
    };
    std::vector<Case> cases;
    for (int n : {0, 1, 2, 33, 34, 35, 10000}) {
        std::vector<intptr_t> v(static_cast<size_t>(n));
        for (auto& x : v) x = static_cast<intptr_t>(rng() % 1000);
        cases.push_back({"random", v});
    }
    std::vector<intptr_t> rev(10000), equal(10000, 5), saw(10000);
    for (int i = 0; i < 10000; ++i) rev[i] = 10000 - i, saw[i] = i % 7;
    cases.push_back({"reversed", rev});
    cases.push_back({"all equal", equal});
    cases.push_back({"few values", saw});
    for (const Case& c : cases) {
        List list;
        for (intptr_t v : c.items) vlist_add_last(list.l, I(v));
        // The sort rewrites the item pointers inside the nodes, so a node held across a sort may
        // afterwards carry another item. For the empty list both pointers are null.
        vlist_node_s* first = list.l->first;
        vlist_sort(list.l, Numeric, nullptr);
        std::vector<intptr_t> expected = c.items;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list.Items(), expected) << c.name << " of " << c.items.size();
        EXPECT_EQ(list.l->first, first);  // items move, nodes stay
    }
}

TEST(vlist, SortOfEqualItemsStaysNearLinearithmic) {
    // Runs of equal items used to push the sort onto its quadratic path.
    for (intptr_t distinct : {1, 2}) {
        List list;
        // A divisor of 1 makes all items zero, and 2 makes them alternate between 0 and 1.
        for (int i = 0; i < 10000; ++i) vlist_add_last(list.l, I(i % distinct));
        long compares = 0;
        vlist_sort(list.l, Numeric, &compares);
        // For 10000 items, n log2 n is about 133000, while comparing every pair takes about 50
        // million. The bound leaves ample room above the first and still catches the second.
        EXPECT_LT(compares, 1000000) << distinct << " distinct values";
    }
}
