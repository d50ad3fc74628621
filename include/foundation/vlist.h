#pragma once
// vlist: a singly linked list of untyped item pointers with one built-in cursor. Nodes, the header
// and external cursor records come from the allocation function given at creation and go back
// through its free function; items are never freed by the list.
//
// Results: 1 for success and 0 for failure, null where there is no item.
#include <cstddef>

#include "../foundation/ZExport.h"

typedef void* (*vmalloc_t)(size_t size);
typedef void (*vfree_t)(void* block);

// One node of a list: an item and the next node.
struct vlist_node_s {
    void* item;
    vlist_node_s* next;
};

// A second position in a list, made by vlist_new_external_cursor; the caller frees it with the
// list's free function. A record goes stale when its node is removed through another position.
struct vlist_cursor_s {
    vlist_node_s* node;  // null past the end
    vlist_node_s* prev;  // null at the first node
    int index;
};

// A list: its nodes, its built-in cursor and the allocator they come from. Changed only through the
// vlist calls.
struct vlist_s {
    vlist_node_s* first;
    vlist_node_s* last;
    vlist_node_s* cursor;       // null past the end or when empty
    vlist_node_s* cursor_prev;  // null at the first node
    int cursor_index;           // the count when past the end
    int count;
    vmalloc_t malloc;
    vfree_t free;
};

typedef vlist_s vlist_t;
typedef vlist_cursor_s vlist_cursor_t;
typedef int (*vlist_compare_t)(void* a, void* b, void* user);

Z_API vlist_t* vlist_create(vmalloc_t allocate, vfree_t free);
Z_API void vlist_delete(vlist_t* list);
Z_API void vlist_flush(vlist_t* list);
Z_API vlist_t* vlist_clone(vlist_t* list);
// The old first node becomes the last; the cursor is reset.
Z_API void vlist_reverse(vlist_t* list);
Z_API int vlist_count(vlist_t* list);
Z_API void* vlist_peek_first(vlist_t* list);
Z_API void* vlist_peek_last(vlist_t* list);
Z_API int vlist_item_exists(vlist_t* list, void* item);
// array holds vlist_count entries.
Z_API void vlist_items_to_array(vlist_t* list, void** array);
Z_API void vlist_map_function(vlist_t* list, void (*fn)(void* item, void* user), void* user);
Z_API void* vlist_malloc(vlist_t* list, size_t size);

// Adding. vlist_add_first resets the cursor; vlist_add_last and the add-after forms leave it.
Z_API void vlist_add_first(vlist_t* list, void* item);
Z_API void vlist_add_last(vlist_t* list, void* item);
Z_API void vlist_add_after_cursor(vlist_t* list, void* item);
// At the first node (or on an empty list) adds at the front and the cursor stands on the new item;
// past the end appends; otherwise links before the cursor node, whose index grows by one.
Z_API void vlist_add_before_cursor(vlist_t* list, void* item);
// The record forms reset the built-in cursor, whose position they may shift.
Z_API void vlist_add_after_external_cursor(vlist_t* list, vlist_cursor_t* record, void* item);
Z_API void vlist_add_before_external_cursor(vlist_t* list, vlist_cursor_t* record, void* item);
// After the items that compare equal to it, before the first that compares above it.
Z_API void vlist_add_sorted(vlist_t* list, void* item, vlist_compare_t compare, void* user);

// Removing.
Z_API int vlist_remove(vlist_t* list, void* item);
Z_API void* vlist_remove_first(vlist_t* list);
// The cursor moves to the next node and keeps its index.
Z_API void* vlist_remove_at_cursor(vlist_t* list);
Z_API void* vlist_remove_after_cursor(vlist_t* list);
Z_API void* vlist_remove_at_external_cursor(vlist_t* list, vlist_cursor_t* record);
Z_API void* vlist_remove_after_external_cursor(vlist_t* list, vlist_cursor_t* record);

// The built-in cursor.
Z_API void vlist_reset_cursor(vlist_t* list);
Z_API void vlist_advance_cursor(vlist_t* list);
Z_API void* vlist_peek_cursor(vlist_t* list);
Z_API void* vlist_peek_cursor_next(vlist_t* list);
Z_API void* vlist_peek_cursor_next_next(vlist_t* list);
// The item at position n, or null when n is outside the list (the cursor then stays). Walks on
// from the cursor when it can, so increasing indices cost one step each.
Z_API void* vlist_nth_item(vlist_t* list, int n);

// External cursors.
Z_API vlist_cursor_t* vlist_new_external_cursor(vlist_t* list);
Z_API void vlist_reset_external_cursor(vlist_t* list, vlist_cursor_t* record);
Z_API void vlist_advance_external_cursor(vlist_t* list, vlist_cursor_t* record);
Z_API void* vlist_peek_external_cursor(vlist_t* list, vlist_cursor_t* record);
Z_API void* vlist_peek_external_cursor_next(vlist_t* list, vlist_cursor_t* record);
Z_API void* vlist_peek_external_cursor_next_next(vlist_t* list, vlist_cursor_t* record);

// Sorts so that compare(a, b, user) < 0 puts a before b. Items move between the nodes, which keep
// their places. Not stable. The cursor is left on its node (which may now hold another item).
Z_API void vlist_sort(vlist_t* list, vlist_compare_t compare, void* user);
