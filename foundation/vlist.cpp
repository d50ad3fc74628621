/*
 * Keeps a singly linked list of item pointers with one built-in cursor, and lets callers hold
 * further cursors in records of their own. Single insertions and removals go through link_after
 * and unlink, which maintain first, last and count but no cursor; the calling function then
 * adjusts the built-in cursor or resets it to the front. A cursor carries its predecessor because
 * nodes have no back link, and a null node means past the end. The list, its nodes, the records
 * and the sort array come from the allocator given to vlist_create. Items themselves are not freed
 * here.
 */
#include "foundation/vlist.h"

#include <cstdint>
#include <cstring>

namespace {

vlist_node_s* new_node(vlist_t* list, void* item, vlist_node_s* next) {
    auto* node = static_cast<vlist_node_s*>(list->malloc(sizeof(vlist_node_s)));
    node->item = item;
    node->next = next;
    return node;
}

// Links a new node after prev (at the front when prev is null); keeps first and last right.
vlist_node_s* link_after(vlist_t* list, vlist_node_s* prev, void* item) {
    // The successor is read before prev or first is overwritten. In an empty list it is null, so
    // the new node also becomes last.
    vlist_node_s* node = new_node(list, item, prev ? prev->next : list->first);
    if (prev)
        prev->next = node;
    else
        list->first = node;
    if (!node->next) list->last = node;
    ++list->count;
    return node;
}

// Unlinks node, whose predecessor is prev (null at the front), frees it and gives its item.
void* unlink(vlist_t* list, vlist_node_s* prev, vlist_node_s* node) {
    if (prev)
        prev->next = node->next;
    else
        list->first = node->next;
    // Removing the only node passes a null prev, which leaves both first and last null.
    if (list->last == node) list->last = prev;
    --list->count;
    void* item = node->item;
    list->free(node);
    return item;
}

// Steps ahead nodes forward and gives null if the list ends sooner, so a stored null item looks
// the same as the end.
void* peek_from(vlist_node_s* node, int ahead) {
    for (; node && ahead > 0; --ahead) node = node->next;
    return node ? node->item : nullptr;
}

}  // namespace

vlist_t* vlist_create(vmalloc_t allocate, vfree_t free) {
    auto* list = static_cast<vlist_t*>(allocate(sizeof(vlist_t)));
    // Zeroed fields make a valid empty list: no nodes, count 0 and the cursor past the end.
    std::memset(static_cast<void*>(list), 0, sizeof(vlist_t));
    list->malloc = allocate;
    list->free = free;
    return list;
}

// Frees the nodes but not their items, and leaves an empty list that can be filled again.
void vlist_flush(vlist_t* list) {
    for (vlist_node_s* node = list->first; node;) {
        // The link must be read before the node holding it is freed.
        vlist_node_s* next = node->next;
        list->free(node);
        node = next;
    }
    list->first = list->last = list->cursor = list->cursor_prev = nullptr;
    list->cursor_index = list->count = 0;
}

void vlist_delete(vlist_t* list) {
    if (!list) return;
    vlist_flush(list);
    list->free(list);
}

// Copies the item pointers, not what they point to, so both lists share the items. The source's
// cursor does not move.
vlist_t* vlist_clone(vlist_t* list) {
    vlist_t* copy = vlist_create(list->malloc, list->free);
    for (vlist_node_s* node = list->first; node; node = node->next) vlist_add_last(copy, node->item);
    vlist_reset_cursor(copy);
    return copy;
}

void vlist_reverse(vlist_t* list) {
    vlist_node_s* prev = nullptr;
    vlist_node_s* node = list->first;
    // The old first node ends up last; this is recorded before the loop moves node on.
    list->last = node;
    while (node) {
        vlist_node_s* next = node->next;
        node->next = prev;
        prev = node;
        node = next;
    }
    list->first = prev;
    vlist_reset_cursor(list);
}

int vlist_count(vlist_t* list) { return list->count; }
void* vlist_peek_first(vlist_t* list) { return list->first ? list->first->item : nullptr; }
void* vlist_peek_last(vlist_t* list) { return list->last ? list->last->item : nullptr; }

// Compares pointers, not contents.
int vlist_item_exists(vlist_t* list, void* item) {
    for (vlist_node_s* node = list->first; node; node = node->next)
        if (node->item == item) return 1;
    return 0;
}

// The array must have room for count pointers.
void vlist_items_to_array(vlist_t* list, void** array) {
    for (vlist_node_s* node = list->first; node; node = node->next) *array++ = node->item;
}

void vlist_map_function(vlist_t* list, void (*fn)(void*, void*), void* user) {
    // The link is read after fn returns, so fn must not remove the item it was given.
    for (vlist_node_s* node = list->first; node; node = node->next) fn(node->item, user);
}

void* vlist_malloc(vlist_t* list, size_t size) { return list->malloc(size); }

void vlist_add_first(vlist_t* list, void* item) {
    link_after(list, nullptr, item);
    vlist_reset_cursor(list);
}

void vlist_add_last(vlist_t* list, void* item) {
    // The first item goes through vlist_add_first so that the cursor lands on it; later appends
    // leave the cursor where it is.
    if (!list->first) {
        vlist_add_first(list, item);
        return;
    }
    link_after(list, list->last, item);
}

void vlist_add_after_cursor(vlist_t* list, void* item) {
    // With the cursor past the end the item goes to the front, and the cursor is reset onto it.
    if (!list->cursor) {
        vlist_add_first(list, item);
        return;
    }
    link_after(list, list->cursor, item);
}

void vlist_add_before_cursor(vlist_t* list, void* item) {
    // Also true for an empty list, where both are null. The reset in vlist_add_first then puts the
    // cursor on the new item.
    if (list->cursor == list->first) {
        vlist_add_first(list, item);
        return;
    }
    if (!list->cursor) {
        // Past the end: append after the real last node (cursor_prev may have fallen behind an
        // add_last) and stay past the end.
        list->cursor_prev = link_after(list, list->last, item);
        list->cursor_index = list->count;
        return;
    }
    // The cursor keeps its node, whose position grows by one: with the cursor on C in A B C at
    // index 2, adding X gives A B X C and index 3.
    list->cursor_prev = link_after(list, list->cursor_prev, item);
    ++list->cursor_index;
}

void vlist_add_after_external_cursor(vlist_t* list, vlist_cursor_t* record, void* item) {
    if (record->node) {
        link_after(list, record->node, item);
    } else {
        // No node (empty list or past the end): at the front, as the built-in cursor does; the
        // record stays past the end.
        link_after(list, nullptr, item);
        record->prev = list->last;
        record->index = list->count;
    }
    // The new node may lie before the built-in cursor, which would make its index and predecessor
    // stale. Other external records are not updated.
    vlist_reset_cursor(list);
}

void vlist_add_before_external_cursor(vlist_t* list, vlist_cursor_t* record, void* item) {
    if (record->node == list->first) {
        // Also the empty list, where the record then stands past the new node.
        record->prev = link_after(list, nullptr, item);
        ++record->index;
    } else if (!record->node) {
        record->prev = link_after(list, list->last, item);
        record->index = list->count;
    } else {
        record->prev = link_after(list, record->prev, item);
        ++record->index;
    }
    vlist_reset_cursor(list);
}

// Expects a list already in order. An equal item goes after those present: adding a second 3 to 1
// 3 5 walks past the first 3 and stops before 5.
void vlist_add_sorted(vlist_t* list, void* item, vlist_compare_t compare, void* user) {
    if (!list->first || compare(item, list->first->item, user) < 0) {
        vlist_add_first(list, item);
        return;
    }
    // Checking the end first lets items that arrive in order be appended without a walk.
    if (compare(item, list->last->item, user) >= 0) {
        link_after(list, list->last, item);
    } else {
        vlist_node_s* prev = list->first;
        while (prev->next && compare(item, prev->next->item, user) >= 0) prev = prev->next;
        link_after(list, prev, item);
    }
    vlist_reset_cursor(list);
}

// Removes only the first node holding this pointer; later duplicates stay.
int vlist_remove(vlist_t* list, void* item) {
    vlist_node_s* prev = nullptr;
    for (vlist_node_s* node = list->first; node; prev = node, node = node->next) {
        if (node->item == item) {
            unlink(list, prev, node);
            vlist_reset_cursor(list);
            return 1;
        }
    }
    return 0;
}

void* vlist_remove_first(vlist_t* list) {
    if (!list->first) return nullptr;
    void* item = unlink(list, nullptr, list->first);
    vlist_reset_cursor(list);
    return item;
}

void* vlist_remove_at_cursor(vlist_t* list) {
    vlist_node_s* node = list->cursor;
    if (!node) return nullptr;
    // The cursor leaves the node before unlink frees it. Its predecessor and index stay right,
    // since the next item moves into the removed one's position.
    list->cursor = node->next;
    return unlink(list, list->cursor_prev, node);
}

void* vlist_remove_after_cursor(vlist_t* list) {
    if (!list->cursor || !list->cursor->next) return nullptr;
    // Only what follows the cursor changes, so its node, predecessor and index all remain valid.
    return unlink(list, list->cursor, list->cursor->next);
}

void* vlist_remove_at_external_cursor(vlist_t* list, vlist_cursor_t* record) {
    vlist_node_s* node = record->node;
    if (!node) return nullptr;
    // The record moves on before the node is freed and keeps its prev and index, as in
    // vlist_remove_at_cursor.
    record->node = node->next;
    void* item = unlink(list, record->prev, node);
    vlist_reset_cursor(list);  // the built-in cursor may have stood on the freed node
    return item;
}

void* vlist_remove_after_external_cursor(vlist_t* list, vlist_cursor_t* record) {
    if (!record->node || !record->node->next) return nullptr;
    void* item = unlink(list, record->node, record->node->next);
    vlist_reset_cursor(list);
    return item;
}

void vlist_reset_cursor(vlist_t* list) {
    list->cursor = list->first;
    list->cursor_prev = nullptr;
    list->cursor_index = 0;
}

void vlist_advance_cursor(vlist_t* list) {
    if (!list->cursor) return;
    list->cursor_prev = list->cursor;
    list->cursor = list->cursor->next;
    ++list->cursor_index;
}

void* vlist_peek_cursor(vlist_t* list) { return peek_from(list->cursor, 0); }
void* vlist_peek_cursor_next(vlist_t* list) { return list->cursor ? peek_from(list->cursor, 1) : nullptr; }
void* vlist_peek_cursor_next_next(vlist_t* list) { return list->cursor ? peek_from(list->cursor, 2) : nullptr; }

// Moves the built-in cursor to item n and leaves it there, so reading upwards costs one step per
// item. From index 5, item 7 takes two steps, while item 3 restarts at the front and takes three.
void* vlist_nth_item(vlist_t* list, int n) {
    if (n < 0 || n >= list->count) return nullptr;
    if (!list->cursor || n < list->cursor_index) vlist_reset_cursor(list);
    while (list->cursor_index < n) vlist_advance_cursor(list);
    return list->cursor->item;
}

// The list keeps no pointer to the record, so vlist_flush and vlist_delete do not free it.
vlist_cursor_t* vlist_new_external_cursor(vlist_t* list) {
    auto* record = static_cast<vlist_cursor_t*>(list->malloc(sizeof(vlist_cursor_t)));
    vlist_reset_external_cursor(list, record);
    return record;
}

void vlist_reset_external_cursor(vlist_t* list, vlist_cursor_t* record) {
    record->node = list->first;
    record->prev = nullptr;
    record->index = 0;
}

void vlist_advance_external_cursor(vlist_t*, vlist_cursor_t* record) {
    if (!record->node) return;
    record->prev = record->node;
    record->node = record->node->next;
    ++record->index;
}

void* vlist_peek_external_cursor(vlist_t*, vlist_cursor_t* record) { return peek_from(record->node, 0); }
void* vlist_peek_external_cursor_next(vlist_t*, vlist_cursor_t* record) {
    return record->node ? peek_from(record->node, 1) : nullptr;
}
void* vlist_peek_external_cursor_next_next(vlist_t*, vlist_cursor_t* record) {
    return record->node ? peek_from(record->node, 2) : nullptr;
}

// Sorting: a quicksort with random median-of-three pivots and a depth budget of 1024 levels,
// spans of 33 items or fewer finished by insertion. The partition stops on items equal to the
// pivot, so runs of equal items split evenly instead of degrading to quadratic time, and a span
// left over when the budget is spent is heap-sorted.
namespace {

struct Sorter {
    void** a;
    vlist_compare_t compare;
    void* user;
    uint32_t seed;

    bool less(void* x, void* y) const { return compare(x, y, user) < 0; }
    void swap(int i, int j) {
        void* t = a[i];
        a[i] = a[j];
        a[j] = t;
    }
    // xorshift: the host's rand() sequence stays untouched
    int random_in(int lo, int hi) {
        // The seed must not be zero, because these shifts and xors would keep it zero for good.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return lo + static_cast<int>(seed % static_cast<uint32_t>(hi - lo + 1));
    }

    void insertion(int lo, int hi) {
        for (int k = lo + 1; k <= hi; ++k) {
            void* v = a[k];
            int i = k - 1;
            // The strict comparison stops at an equal item, so this pass keeps equal items in
            // order.
            while (i >= lo && less(v, a[i])) {
                a[i + 1] = a[i];
                --i;
            }
            a[i + 1] = v;
        }
    }

    void sift_down(int lo, int root, int n) {
        for (;;) {
            // Heap positions count from lo: with lo 10, root 1 has children 3 and 4, stored in
            // a[13] and a[14]. Positions from n on are outside the heap.
            int child = 2 * root + 1;
            if (child >= n) return;
            if (child + 1 < n && less(a[lo + child], a[lo + child + 1])) ++child;
            if (!less(a[lo + root], a[lo + child])) return;
            swap(lo + root, lo + child);
            root = child;
        }
    }
    void heap(int lo, int hi) {
        int n = hi - lo + 1;
        // Starts at the last position that has a child: for 40 items that is 19, whose child is
        // 39.
        for (int i = n / 2 - 1; i >= 0; --i) sift_down(lo, i, n);
        for (int end = n - 1; end > 0; --end) {
            // The largest remaining item moves behind the shrinking heap.
            swap(lo, lo + end);
            sift_down(lo, 0, end);
        }
    }

    void quick(int lo, int hi, int budget) {
        while (hi - lo > 32) {
            if (budget == 0) {
                heap(lo, hi);
                return;
            }
            int p0 = random_in(lo, hi), p1 = random_in(lo, hi), p2 = random_in(lo, hi);
            // Picks the index of the middle value: for 7, 3 and 5 the tests 7<3 and 7<5 fail and
            // 3<5 holds, giving p2.
            int med = less(a[p0], a[p1]) ? (less(a[p1], a[p2]) ? p1 : (less(a[p0], a[p2]) ? p2 : p0))
                                         : (less(a[p0], a[p2]) ? p0 : (less(a[p1], a[p2]) ? p2 : p1));
            // The pivot waits at hi, outside the exchanges, until its place is known.
            swap(med, hi);
            void* pivot = a[hi];
            int i = lo - 1, j = hi;
            for (;;) {
                // the bounds keep an inconsistent comparison inside the span
                do ++i;
                while (i < hi && less(a[i], pivot));
                do --j;
                while (j > lo && less(pivot, a[j]));
                if (i >= j) break;
                swap(i, j);
            }
            // Everything before i is now not above the pivot and everything after it not below, so
            // the pivot is final and both remaining spans exclude it.
            swap(i, hi);
            --budget;
            // Recurses into the left part and loops on the right; both continue with the reduced
            // budget.
            quick(lo, i - 1, budget);
            lo = i + 1;
        }
        insertion(lo, hi);
    }
};

}  // namespace

// Sorts a copy of the item pointers and writes them back into the same nodes. Cursors keep their
// node and index but may then show a different item. Equal items may change order.
void vlist_sort(vlist_t* list, vlist_compare_t compare, void* user) {
    int n = list->count;
    if (n < 2) return;
    auto** items = static_cast<void**>(list->malloc(sizeof(void*) * static_cast<size_t>(n)));
    vlist_items_to_array(list, items);
    Sorter sorter{items, compare, user, 2463534242u};
    sorter.quick(0, n - 1, 1024);
    int k = 0;
    for (vlist_node_s* node = list->first; node; node = node->next) node->item = items[k++];
    list->free(items);
}
