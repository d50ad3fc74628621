#pragma once
// vhash: an open-addressing hash table from pointer-sized keys (integers or pointers), or from
// zero-terminated strings, to one or more untyped items per key. The table size is a power of two
// and doubles before an insertion that finds it more than half full. Items are never owned.
//
// A table is keyed either by integers or by strings, never both: it enters string mode with its
// first string-key operation and leaves it only through vhash_flush. In string mode the table keeps
// its own copy of every key string. Integer insertions, lookups and removals on a string-keyed
// table, and string operations on a table that holds integer keys, are refused (nothing changes,
// 0 or null), since either would take a caller's item for a string entry or the reverse.
//
// Results: 1 for success, 0 for not found; out parameters may be null.
#include <cstdint>

#include "../foundation/ZExport.h"
#include "../foundation/vlist.h"

typedef uintptr_t vhash_key_t;

// One slot of a table: a key and its items.
struct vhash_slot_s {
    vhash_key_t key;  // the key, or in string mode the string's hash
    void* value;      // the single item, or an array of `state` items in insertion order
    int32_t state;    // 0 never used, -1 emptied, n >= 1 items
};

// A hash table: its slots, its counts and the allocator they come from. Changed only through the
// vhash calls.
struct vhash_s {
    vhash_slot_s* table;
    vmalloc_t malloc;
    vfree_t free;
    int count;      // items under all keys
    int key_count;  // slots holding items
    int size;       // a power of two, at least 1
    char string_keys;
};

typedef vhash_s vhash_t;

// Record of vhash_to_vlist: free it with free_fn when that is set, else with the allocator given.
struct vhash_pair_s {
    vhash_key_t key;
    void* item;
    vfree_t free_fn;
};
// Record of vhash_string_key_to_vlist: string is the table's own copy, valid while the entry is.
struct vhash_string_key_pair_s {
    const char* string;
    void* item;
    vfree_t free_fn;
};
typedef vhash_pair_s vhash_pair_t;
typedef vhash_string_key_pair_s vhash_string_key_pair_t;

// Bits of the result of a walk callback.
enum { VHASH_MAP_RETURN_STOP = 1, VHASH_MAP_RETURN_DELETE = 2 };
// Flags of the merges. REPLACE and KEEP exclude each other.
enum { VHASH_MERGE_MOVE = 1, VHASH_MERGE_REPLACE = 2, VHASH_MERGE_KEEP = 4 };

typedef void (*vhash_item_fn_t)(void* item, vhash_key_t key, void* user);
typedef int (*vhash_item_return_fn_t)(void* item, vhash_key_t key, void* user);
typedef void (*vhash_string_fn_t)(void* item, const char* string, void* user);
typedef int (*vhash_string_return_fn_t)(void* item, const char* string, void* user);

Z_API vhash_t* vhash_create(int size, vmalloc_t allocate, vfree_t free);
Z_API void vhash_delete(vhash_t* table);
// Empties the table and leaves string mode; the size stays.
Z_API void vhash_flush(vhash_t* table);
// A copy with the same size, counts and functions; string entries get their own string copies.
Z_API vhash_t* vhash_clone(vhash_t* table);
// To the smallest power of two not below n nor the key count; emptied slots are dropped.
Z_API int vhash_table_resize(vhash_t* table, int n);
Z_API int vhash_count(vhash_t* table);
Z_API int vhash_key_count(vhash_t* table);
Z_API int vhash_table_size(vhash_t* table);
Z_API vmalloc_t vhash_get_malloc(vhash_t* table);
Z_API vfree_t vhash_get_free(vhash_t* table);

// Integer keys. The n-th item counts from 0 over all items of the key in insertion order.
Z_API void vhash_insert_item(vhash_t* table, vhash_key_t key, void* item);
Z_API void vhash_insert(vhash_t* table, vhash_key_t key, void* item);
Z_API int vhash_lookup_nth_item(vhash_t* table, vhash_key_t key, int n, void** out);
Z_API int vhash_lookup_item(vhash_t* table, vhash_key_t key, void** out);
// The first item, or null (also when the item itself is null).
Z_API void* vhash_lookup(vhash_t* table, vhash_key_t key);
Z_API int vhash_remove_nth_item(vhash_t* table, vhash_key_t key, int n, void** out);
Z_API int vhash_remove_item(vhash_t* table, vhash_key_t key, void** out);
Z_API void* vhash_remove(vhash_t* table, vhash_key_t key);
// Removes the key's first item (given through out) and inserts item: 1 replaced, 2 new key.
Z_API int vhash_replace_item(vhash_t* table, vhash_key_t key, void* item, void** out);

// String keys; an equal string inserted again gains one more entry.
Z_API void vhash_insert_string_key_item(vhash_t* table, const char* string, void* item);
Z_API void vhash_insert_string_key(vhash_t* table, const char* string, void* item);
Z_API int vhash_lookup_nth_string_key_item(vhash_t* table, const char* string, int n, void** out);
Z_API int vhash_lookup_string_key_item(vhash_t* table, const char* string, void** out);
Z_API void* vhash_lookup_string_key(vhash_t* table, const char* string);
Z_API int vhash_remove_nth_string_key_item(vhash_t* table, const char* string, int n, void** out);
Z_API int vhash_remove_string_key_item(vhash_t* table, const char* string, void** out);
Z_API void* vhash_remove_string_key(vhash_t* table, const char* string);
Z_API int vhash_replace_string_key_item(vhash_t* table, const char* string, void* item, void** out);

// Walks: slots in table order, the items of a slot in order. The callback must not change the
// table itself (integer walks of a string-keyed table see the items with the strings' hashes); the forms with a result remove the visited item (VHASH_MAP_RETURN_DELETE) and stop
// (VHASH_MAP_RETURN_STOP).
Z_API void vhash_item_map_function(vhash_t* table, vhash_item_fn_t fn, void* user);
Z_API void vhash_item_map_function_with_return(vhash_t* table, vhash_item_return_fn_t fn, void* user);
Z_API void vhash_string_key_map_function(vhash_t* table, vhash_string_fn_t fn, void* user);
Z_API void vhash_string_key_map_function_with_return(vhash_t* table, vhash_string_return_fn_t fn,
                                                      void* user);

// Adds a vhash_pair_t (or vhash_string_key_pair_t) for every item at the front of list, so the
// list ends up in reverse walk order. Records come from allocate when given, else from the list.
Z_API int vhash_to_vlist(vhash_t* table, vlist_t* list, vmalloc_t allocate);
Z_API int vhash_string_key_to_vlist(vhash_t* table, vlist_t* list, vmalloc_t allocate);
// Adds every item of the key at the front of list; returns how many.
Z_API int vhash_key_items_to_vlist(vhash_t* table, vlist_t* list, vhash_key_t key);

// Copies (or with VHASH_MERGE_MOVE moves) every item of source into destination. 0 for
// REPLACE with KEEP, or when both are one table; else 1.
Z_API int vhash_merge_vhash(vhash_t* destination, vhash_t* source, int flags);
Z_API int vhash_merge_string_key_vhash(vhash_t* destination, vhash_t* source, int flags);
