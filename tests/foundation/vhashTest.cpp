/*
 * Checks a hash table in which a key, either a pointer-sized integer or a string, holds a list of
 * items in the order they were added. The tests force growth, removal, reuse of emptied slots and
 * equal hashes, then look at the item and key counts as well as the items. The first insertion
 * binds a table to one kind of key until it is flushed. Walks call back for each item and may
 * delete it or stop, while cloning, listing and merging carry items to other containers.
 */
#include "foundation/vhash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Stores the number in the pointer itself, so nothing may dereference the result.
void* I(intptr_t v) { return reinterpret_cast<void*>(v); }
intptr_t V(void* p) { return reinterpret_cast<intptr_t>(p); }

// Owns its table for one scope. A copy would hold the same pointer and delete it twice, so hand a
// Table on by reference.
struct Table {
    vhash_t* t;
    explicit Table(int size = 1) : t(vhash_create(size, malloc, free)) {}
    ~Table() { vhash_delete(t); }
    // Asks for item 0, 1, 2 and on until the lookup reports none; a missing key gives an empty
    // vector.
    std::vector<intptr_t> Items(vhash_key_t key) const {
        std::vector<intptr_t> out;
        void* item;
        for (int n = 0; vhash_lookup_nth_item(t, key, n, &item); ++n) out.push_back(V(item));
        return out;
    }
};

// Repeats the table's string hash so that the collision test can prove its two keys collide before
// relying on it. Characters are sign-extended and the sum wraps at 32 bits. "ab" gives 97 * 65599
// + 98 = 6363201.
uint32_t StringHash(const char* s) {
    uint32_t h = 0;
    for (; *s; ++s) h = h * 65599u + static_cast<uint32_t>(static_cast<signed char>(*s));
    return h;
}

}  // namespace

TEST(vhash, DoublesBeforeInsertingIntoAMoreThanHalfFullTable) {
    Table a(0);
    EXPECT_EQ(vhash_table_size(a.t), 1);
    // The fill is checked before an insertion: 1 of 1 used doubles to 2 ahead of the second key,
    // and 2 of 2 doubles to 4 ahead of the third.
    for (int k = 1; k <= 3; ++k) vhash_insert_item(a.t, k, I(k));
    EXPECT_EQ(vhash_table_size(a.t), 4);

    Table b(8);
    // The fifth key finds 4 of 8 slots used, exactly half, and causes no growth. The sixth finds 5
    // of 8 and doubles the table.
    for (int k = 1; k <= 5; ++k) vhash_insert_item(b.t, k, I(k));
    EXPECT_EQ(vhash_table_size(b.t), 8);
    vhash_insert_item(b.t, 6, I(6));
    EXPECT_EQ(vhash_table_size(b.t), 16);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(V(vhash_lookup(b.t, k)), k);
}

TEST(vhash, KeyHoldsItemsInInsertionOrder) {
    Table a;
    for (intptr_t v : {'a', 'b', 'c'}) vhash_insert_item(a.t, 7, I(v));
    EXPECT_EQ(vhash_count(a.t), 3);
    EXPECT_EQ(vhash_key_count(a.t), 1);
    void* out = nullptr;
    ASSERT_EQ(vhash_lookup_nth_item(a.t, 7, 2, &out), 1);
    EXPECT_EQ(V(out), 'c');
    EXPECT_EQ(vhash_lookup_nth_item(a.t, 7, 3, &out), 0);
    EXPECT_EQ(vhash_remove_nth_item(a.t, 7, 1, &out), 1);
    EXPECT_EQ(V(out), 'b');
    EXPECT_EQ(a.Items(7), (std::vector<intptr_t>{'a', 'c'}));
    EXPECT_EQ(vhash_count(a.t), 2);
    // Removal by key takes the oldest item first, and the key itself goes with its last item.
    EXPECT_EQ(V(vhash_remove(a.t, 7)), 'a');
    EXPECT_EQ(V(vhash_remove(a.t, 7)), 'c');
    EXPECT_EQ(vhash_remove(a.t, 7), nullptr);
    EXPECT_EQ(vhash_count(a.t), 0);
    EXPECT_EQ(vhash_key_count(a.t), 0);
}

TEST(vhash, PointerKeysKeepTheirHighBits) {
    Table a;
    // The three keys share their low 32 bits, so a table that cut keys to that width would merge
    // them into one.
    const vhash_key_t low = 0x1234, high1 = (vhash_key_t(1) << 32) | 0x1234, high2 = (vhash_key_t(2) << 32) | 0x1234;
    vhash_insert_item(a.t, low, I(1));
    vhash_insert_item(a.t, high1, I(2));
    vhash_insert_item(a.t, high2, I(3));
    EXPECT_EQ(vhash_key_count(a.t), 3);
    EXPECT_EQ(a.Items(high1), (std::vector<intptr_t>{2}));
    EXPECT_EQ(a.Items(high2), (std::vector<intptr_t>{3}));
    EXPECT_EQ(a.Items(low), (std::vector<intptr_t>{1}));
}

TEST(vhash, RemovedSlotsKeepProbesGoingAndAreReused) {
    Table a(256);
    // Items are k + 1 because a stored zero would be the same null that a lookup returns for a
    // missing key. With 256 slots, 100 keys stay below the half that triggers doubling.
    for (int k = 0; k < 100; ++k) vhash_insert_item(a.t, k, I(k + 1));
    for (int k = 0; k < 100; k += 2) vhash_remove(a.t, k);
    // An emptied slot must not end a probe, or an odd key that was placed beyond it would seem to
    // be gone.
    for (int k = 1; k < 100; k += 2) EXPECT_EQ(V(vhash_lookup(a.t, k)), k + 1) << k;
    for (int k = 0; k < 100; k += 2) EXPECT_EQ(vhash_lookup(a.t, k), nullptr);
    for (int k = 0; k < 100; k += 2) vhash_insert_item(a.t, k, I(k + 1));
    EXPECT_EQ(vhash_table_size(a.t), 256);
    EXPECT_EQ(vhash_key_count(a.t), 100);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(a.Items(k), (std::vector<intptr_t>{k + 1}));
    // The size asked for is rounded up to a power of two, here from 1000 to 1024.
    vhash_table_resize(a.t, 1000);  // drops the emptied slots
    EXPECT_EQ(vhash_table_size(a.t), 1024);
    EXPECT_EQ(vhash_count(a.t), 100);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(V(vhash_lookup(a.t, k)), k + 1);
}

TEST(vhash, ReplaceAndMissingKeys) {
    Table a;
    // The -1 shows that a failed removal leaves the output argument alone.
    void* old = I(-1);
    EXPECT_EQ(vhash_lookup(a.t, 5), nullptr);
    EXPECT_EQ(vhash_remove_item(a.t, 5, &old), 0);
    EXPECT_EQ(V(old), -1);
    // A result of 2 means the key was new and the item was added; 1 means an item was replaced and
    // handed back through the last argument.
    EXPECT_EQ(vhash_replace_item(a.t, 5, I(1), &old), 2);
    EXPECT_EQ(vhash_replace_item(a.t, 5, I(2), &old), 1);
    EXPECT_EQ(V(old), 1);
    EXPECT_EQ(a.Items(5), (std::vector<intptr_t>{2}));
}

TEST(vhash, CollidingStringHashesAreToldApart) {
    const char* s1 = "hQO5qgDu";
    const char* s2 = "mizBip8c";
    ASSERT_EQ(StringHash(s1), StringHash(s2));
    Table a;
    std::string key = s1;  // the table keeps its own copy
    vhash_insert_string_key_item(a.t, key.c_str(), I(1));
    key.assign(s2);
    vhash_insert_string_key_item(a.t, s2, I(2));
    // The items now stand as 1 for s1, 2 for s2 and 3 for s1, so finding the second item of s1
    // means skipping the one that belongs to s2.
    vhash_insert_string_key_item(a.t, s1, I(3));
    EXPECT_EQ(vhash_key_count(a.t), 1);  // one slot: same hash
    void* out = nullptr;
    EXPECT_EQ(vhash_lookup_nth_string_key_item(a.t, s1, 1, &out), 1);
    EXPECT_EQ(V(out), 3);
    EXPECT_EQ(V(vhash_lookup_string_key(a.t, s2)), 2);
    EXPECT_EQ(vhash_lookup_nth_string_key_item(a.t, s2, 1, &out), 0);
    EXPECT_EQ(V(vhash_remove_string_key(a.t, s1)), 1);
    EXPECT_EQ(V(vhash_lookup_string_key(a.t, s1)), 3);
    EXPECT_EQ(vhash_replace_string_key_item(a.t, s2, I(4), &out), 1);
    EXPECT_EQ(V(out), 2);
    EXPECT_EQ(vhash_replace_string_key_item(a.t, "other", I(5), &out), 2);
    // Left are 3 under s1, 4 under s2 and 5 under "other".
    EXPECT_EQ(vhash_count(a.t), 3);
}

TEST(vhash, KeyKindsAreNotMixed) {
    Table strings;
    vhash_insert_string_key_item(strings.t, "a", I(1));
    // A key of the wrong kind is ignored without an error, so a caller notices it just by the
    // unchanged count.
    vhash_insert_item(strings.t, 1, I(2));
    EXPECT_EQ(vhash_lookup(strings.t, 1), nullptr);
    EXPECT_EQ(vhash_count(strings.t), 1);
    Table ints;
    vhash_insert_item(ints.t, 1, I(2));
    vhash_insert_string_key_item(ints.t, "a", I(1));
    EXPECT_EQ(vhash_lookup_string_key(ints.t, "a"), nullptr);
    EXPECT_EQ(vhash_count(ints.t), 1);
    vhash_flush(strings.t);  // leaves string mode
    vhash_insert_item(strings.t, 1, I(2));
    EXPECT_EQ(V(vhash_lookup(strings.t, 1)), 2);
}

TEST(vhash, CloneCopiesItemsAndStrings) {
    vhash_t* ints = vhash_create(4, malloc, free);
    for (intptr_t v : {1, 2, 3}) vhash_insert_item(ints, 9, I(v));
    vhash_t* ints_copy = vhash_clone(ints);
    // The original is changed and deleted before the copy is checked, so an item list shared by
    // the two would show up here.
    vhash_remove_nth_item(ints, 9, 1, nullptr);
    vhash_delete(ints);
    EXPECT_EQ(vhash_count(ints_copy), 3);
    void* out;
    EXPECT_EQ(vhash_lookup_nth_item(ints_copy, 9, 1, &out), 1);
    EXPECT_EQ(V(out), 2);
    vhash_delete(ints_copy);

    vhash_t* strings = vhash_create(4, malloc, free);
    vhash_insert_string_key_item(strings, "one", I(1));
    vhash_insert_string_key_item(strings, "one", I(11));
    vhash_insert_string_key_item(strings, "two", I(2));
    vhash_t* copy = vhash_clone(strings);
    vhash_delete(strings);  // frees the original's strings
    EXPECT_EQ(vhash_count(copy), 3);
    EXPECT_EQ(vhash_key_count(copy), 2);
    EXPECT_EQ(vhash_lookup_nth_string_key_item(copy, "one", 1, &out), 1);
    EXPECT_EQ(V(out), 11);
    EXPECT_EQ(V(vhash_remove_string_key(copy, "two")), 2);
    vhash_delete(copy);
}

TEST(vhash, WalkRemovesAndStopsInLargeSlots) {
    for (int items : {3, 16, 17, 40}) {
        Table a;
        // A second key makes the walk cross from one slot to another. The first callback spares
        // it, which is the 1 added to the count below.
        vhash_insert_item(a.t, 1, I(-1));
        for (int i = 0; i < items; ++i) vhash_insert_item(a.t, 2, I(i));
        // Deleting an item must not make the walk skip its neighbour: of 0, 1, 2 the items 0 and 2
        // go and 1 stays.
        vhash_item_map_function_with_return(
            a.t,
            [](void* item, vhash_key_t key, void*) {
                return key == 2 && V(item) % 2 == 0 ? int(VHASH_MAP_RETURN_DELETE) : 0;
            },
            nullptr);
        std::vector<intptr_t> odd;
        for (int i = 1; i < items; i += 2) odd.push_back(i);
        EXPECT_EQ(a.Items(2), odd) << items;
        EXPECT_EQ(vhash_count(a.t), 1 + static_cast<int>(odd.size()));

        // Remove everything, stopping inside the big slot after its third item.
        int visited = 0;
        vhash_item_map_function_with_return(
            a.t,
            [](void* item, vhash_key_t key, void* user) {
                int& seen = *static_cast<int*>(user);
                if (key != 2) return int(VHASH_MAP_RETURN_DELETE);
                // The two flags combine: the third item is still deleted, and then the walk ends.
                return ++seen == 3 ? VHASH_MAP_RETURN_DELETE | VHASH_MAP_RETURN_STOP
                                   : int(VHASH_MAP_RETURN_DELETE);
                (void)item;
            },
            &visited);
        // Up to three of the odd items went: 3 items had one odd and leave 0, 16 and 17 had eight
        // and leave 5, 40 had twenty and leave 17.
        int left = static_cast<int>(odd.size()) - std::min<int>(3, static_cast<int>(odd.size()));
        EXPECT_EQ(static_cast<int>(a.Items(2).size()), left) << items;
        // Whether key 1 was reached before the stop depends on the order of the slots, so the test
        // looks it up instead of assuming either. The null output argument asks for presence
        // alone.
        EXPECT_EQ(vhash_key_count(a.t), (left > 0 ? 1 : 0) + (vhash_lookup_item(a.t, 1, nullptr) ? 1 : 0));
        EXPECT_EQ(vhash_count(a.t), left + (vhash_lookup_item(a.t, 1, nullptr) ? 1 : 0));
    }
}

TEST(vhash, StringWalkRemovesFromSharedSlots) {
    Table a;
    // Each item is the first letter of its string, which lets the list check below match items
    // with keys.
    for (const char* s : {"x", "y", "x", "z"}) vhash_insert_string_key_item(a.t, s, I(s[0]));
    vhash_string_key_map_function_with_return(
        a.t, [](void*, const char* s, void*) { return s[0] == 'x' ? int(VHASH_MAP_RETURN_DELETE) : 0; }, nullptr);
    EXPECT_EQ(vhash_lookup_string_key(a.t, "x"), nullptr);
    EXPECT_EQ(vhash_count(a.t), 2);
    std::string seen;
    vhash_string_key_map_function(
        a.t, [](void*, const char* s, void* user) { *static_cast<std::string*>(user) += s; }, &seen);
    EXPECT_EQ(seen.size(), 2u);

    vlist_t* list = vlist_create(malloc, free);
    EXPECT_EQ(vhash_string_key_to_vlist(a.t, list, malloc), 1);
    std::string listed;
    while (auto* rec = static_cast<vhash_string_key_pair_t*>(vlist_remove_first(list))) {
        // Records leave the list in the reverse of walk order, so putting each string in front
        // restores the order in which seen was built.
        listed.insert(0, rec->string);
        EXPECT_EQ(V(rec->item), rec->string[0]);
        EXPECT_EQ(rec->free_fn, nullptr);  // from the caller's allocator
        free(rec);
    }
    EXPECT_EQ(listed, seen);
    vlist_delete(list);
}

TEST(vhash, ToListInReverseWalkOrder) {
    Table a;
    vhash_insert_item(a.t, 1, I(10));
    vhash_insert_item(a.t, 1, I(11));
    vhash_insert_item(a.t, 2, I(20));
    std::vector<intptr_t> walk;
    vhash_item_map_function(
        a.t, [](void* item, vhash_key_t, void* user) { static_cast<std::vector<intptr_t>*>(user)->push_back(V(item)); },
        &walk);
    vlist_t* list = vlist_create(malloc, free);
    // Without an allocator the records come from the table's own, and each one carries the
    // function that frees it.
    EXPECT_EQ(vhash_to_vlist(a.t, list, nullptr), 1);
    std::vector<intptr_t> listed;
    while (auto* rec = static_cast<vhash_pair_t*>(vlist_remove_first(list))) {
        listed.insert(listed.begin(), V(rec->item));
        EXPECT_EQ(rec->free_fn, &free);
        rec->free_fn(rec);
    }
    EXPECT_EQ(listed, walk);
    // The loop above left the list empty. The result is the number of items copied, and the one
    // added last, 11, comes out first.
    EXPECT_EQ(vhash_key_items_to_vlist(a.t, list, 1), 2);
    EXPECT_EQ(V(vlist_peek_first(list)), 11);
    vlist_delete(list);
}

TEST(vhash, MergeFlags) {
    Table d, s;
    vhash_insert_item(d.t, 1, I(100));
    vhash_insert_item(s.t, 1, I(1));
    vhash_insert_item(s.t, 2, I(2));
    // Replacing and keeping contradict each other, so the merge is refused and both tables stay as
    // they were. Merging a table into itself is refused as well.
    EXPECT_EQ(vhash_merge_vhash(d.t, s.t, VHASH_MERGE_REPLACE | VHASH_MERGE_KEEP), 0);
    EXPECT_EQ(vhash_count(d.t), 1);
    EXPECT_EQ(vhash_count(s.t), 2);
    EXPECT_EQ(vhash_merge_vhash(d.t, d.t, 0), 0);

    // Keeping protects the key that d already has, and moving takes from s just what went across,
    // so item 2 leaves s and item 1 stays behind.
    EXPECT_EQ(vhash_merge_vhash(d.t, s.t, VHASH_MERGE_MOVE | VHASH_MERGE_KEEP), 1);
    EXPECT_EQ(d.Items(1), (std::vector<intptr_t>{100}));
    EXPECT_EQ(d.Items(2), (std::vector<intptr_t>{2}));
    EXPECT_EQ(s.Items(1), (std::vector<intptr_t>{1}));  // kept back
    EXPECT_EQ(vhash_count(s.t), 1);

    EXPECT_EQ(vhash_merge_vhash(d.t, s.t, VHASH_MERGE_REPLACE), 1);
    EXPECT_EQ(d.Items(1), (std::vector<intptr_t>{1}));
    EXPECT_EQ(vhash_count(s.t), 1);  // copied, not moved

    Table ds, ss;
    vhash_insert_string_key_item(ss.t, "k", I(1));
    EXPECT_EQ(vhash_merge_string_key_vhash(ds.t, ss.t, VHASH_MERGE_MOVE), 1);
    EXPECT_EQ(vhash_count(ss.t), 0);
    EXPECT_EQ(V(vhash_lookup_string_key(ds.t, "k")), 1);
}
