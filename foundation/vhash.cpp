/*
 * Implements an open-addressing hash table that can hold several items under one key. A slot's
 * state is 0 when never used, -1 when emptied, 1 when value is the item itself, and higher when
 * value points to an array of that many items. In string mode the slot key is a hash, and each
 * stored item is a string_entry with its own copy of the string. Public calls check the mode and
 * then work through insert_stored, find, take_from_slot or walk. The caller's items are not freed
 * here.
 */
#include "foundation/vhash.h"

#include <cstring>

namespace {

struct string_entry {
    char* string;
    void* item;
};

// 64-bit finaliser mix: pointer keys differ mostly in bits that a plain mask would drop.
inline size_t home_slot(const vhash_t* t, vhash_key_t key) {
    uint64_t h = key;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return static_cast<size_t>(h) & static_cast<size_t>(t->size - 1);
}

inline size_t next_slot(const vhash_t* t, size_t i) { return (i + 1) & static_cast<size_t>(t->size - 1); }

// "ab" gives 97 * 65599 + 98 = 6363201, and overflow wraps modulo 2^32. The cast through signed
// char makes bytes above 127 count as negative whether or not plain char is signed, so the hash
// does not depend on the platform.
vhash_key_t string_hash(const char* s) {
    uint32_t h = 0;
    for (; *s; ++s) h = h * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
    return h;
}

// Gives both layouts one array view. For a single item the result points into the slot itself, so
// it must not be used after the slot changes layout.
inline void** slot_items(vhash_slot_s* s) {
    return s->state == 1 ? &s->value : static_cast<void**>(s->value);
}

inline void* caller_item(const vhash_t* t, void* stored) {
    return t->string_keys ? static_cast<string_entry*>(stored)->item : stored;
}

// Frees what the table made for a stored item (string mode: the entry and its string copy) and
// gives back the caller's item.
void* release(vhash_t* t, void* stored) {
    if (!t->string_keys) return stored;
    auto* e = static_cast<string_entry*>(stored);
    void* item = e->item;
    t->free(e->string);
    t->free(e);
    return item;
}

// 5 gives 8 and 8 stays 8; zero and negative numbers give 1. The slot masks rely on the size being
// a power of two.
size_t pow2_at_least(long long n) {
    size_t s = 1;
    while (static_cast<long long>(s) < n) s <<= 1;
    return s;
}

vhash_slot_s* new_slots(vhash_t* t, size_t n) {
    auto* slots = static_cast<vhash_slot_s*>(t->malloc(sizeof(vhash_slot_s) * n));
    std::memset(static_cast<void*>(slots), 0, sizeof(vhash_slot_s) * n);
    return slots;
}

void resize(vhash_t* t, long long n);

// Adds without checking for an equal item further along. An emptied slot is reused at once, so a
// key may occupy two slots: if A sits in its home slot 3 and B, with the same home, in 4, removing
// A and adding B again puts the new item in 3.
void insert_stored(vhash_t* t, vhash_key_t key, void* stored) {
    // Grows once more than half the slots hold keys: with 8 slots, 5 keys lead to 16. The loop
    // below has no other bound, so it needs a free slot to end.
    if (2LL * t->key_count > t->size) resize(t, 2LL * t->size);
    size_t i = home_slot(t, key);
    for (;;) {
        vhash_slot_s* s = &t->table[i];
        if (s->state < 1) {
            s->key = key;
            s->value = stored;
            s->state = 1;
            ++t->key_count;
            ++t->count;
            return;
        }
        if (s->key == key) {
            int n = s->state;
            auto* items = static_cast<void**>(t->malloc(sizeof(void*) * (static_cast<size_t>(n) + 1)));
            std::memcpy(items, slot_items(s), sizeof(void*) * static_cast<size_t>(n));
            items[n] = stored;
            // An array exists only from two items up; with one item, value is the item and must
            // not be freed.
            if (n > 1) t->free(s->value);
            s->value = items;
            ++s->state;
            ++t->count;
            return;
        }
        i = next_slot(t, i);
    }
}

// n is only a wish: the size is at least key_count, rounded up to a power of two. Nothing happens
// when that equals the present size or exceeds 2^30.
void resize(vhash_t* t, long long n) {
    size_t size = pow2_at_least(n > t->key_count ? n : t->key_count);
    if (size == static_cast<size_t>(t->size) || size > (1u << 30)) return;
    vhash_slot_s* old = t->table;
    int old_size = t->size;
    t->table = new_slots(t, size);
    t->size = static_cast<int>(size);
    // insert_stored counts everything again and may grow the new table during this loop: 8
    // distinct keys put into 8 slots double it when the sixth arrives. Emptied slots are left
    // behind, and items of one key spread over two slots come together.
    t->count = t->key_count = 0;
    for (int i = 0; i < old_size; ++i) {
        vhash_slot_s* s = &old[i];
        if (s->state < 1) continue;
        void** items = slot_items(s);
        for (int j = 0; j < s->state; ++j) insert_stored(t, s->key, items[j]);
        if (s->state > 1) t->free(s->value);
    }
    t->free(old);
}

// Finds the n-th stored item of key (in string mode: of entries equal to string), in probe order
// over every slot that holds the key.
bool find(vhash_t* t, vhash_key_t key, const char* string, int n, size_t* slot, int* index) {
    if (n < 0) return false;
    size_t i = home_slot(t, key);
    // The probe count is needed because a table may have no never-used slot left, for example one
    // slot holding one key.
    for (int probes = 0; probes < t->size; ++probes, i = next_slot(t, i)) {
        vhash_slot_s* s = &t->table[i];
        if (s->state == 0) return false;
        if (s->state < 1 || s->key != key) continue;
        if (!string) {
            if (n < s->state) {
                *slot = i;
                *index = n;
                return true;
            }
            n -= s->state;
            continue;
        }
        void** items = slot_items(s);
        for (int j = 0; j < s->state; ++j) {
            // Different strings can share a hash and so a slot; such entries do not count towards
            // n.
            if (std::strcmp(static_cast<string_entry*>(items[j])->string, string) != 0) continue;
            if (n-- == 0) {
                *slot = i;
                *index = j;
                return true;
            }
        }
    }
    return false;
}

// Takes item j out of slot s and gives back what was stored there.
void* take_from_slot(vhash_t* t, vhash_slot_s* s, int j) {
    void** items = slot_items(s);
    void* stored = items[j];
    if (s->state == 1) {
        s->value = nullptr;
        // Marked -1 and not 0, because a 0 would end the probe for keys stored further along.
        s->state = -1;
        --t->key_count;
    } else if (s->state == 2) {
        void* other = items[1 - j];
        t->free(s->value);
        s->value = other;
        s->state = 1;
    } else {
        int n = s->state;
        auto* rest = static_cast<void**>(t->malloc(sizeof(void*) * static_cast<size_t>(n - 1)));
        for (int k = 0, w = 0; k < n; ++k)
            if (k != j) rest[w++] = items[k];
        t->free(s->value);
        s->value = rest;
        s->state = n - 1;
    }
    --t->count;
    return stored;
}

// Rebuilds a slot of several items after a walk marked some of them for removal.
void compact_slot(vhash_t* t, vhash_slot_s* s, const unsigned char* marks) {
    int n = s->state;
    auto* items = static_cast<void**>(s->value);
    int kept = 0, removed = 0;
    // Survivors move down within the same array. kept never passes k, so no unread item is
    // overwritten.
    for (int k = 0; k < n; ++k) {
        if (marks[k]) {
            release(t, items[k]);
            ++removed;
        } else {
            items[kept++] = items[k];
        }
    }
    if (!removed) return;
    t->count -= removed;
    if (kept == 0) {
        t->free(items);
        s->value = nullptr;
        s->state = -1;
        --t->key_count;
    } else if (kept == 1) {
        void* only = items[0];
        t->free(items);
        s->value = only;
        s->state = 1;
    } else {
        auto* rest = static_cast<void**>(t->malloc(sizeof(void*) * static_cast<size_t>(kept)));
        std::memcpy(rest, items, sizeof(void*) * static_cast<size_t>(kept));
        t->free(items);
        s->value = rest;
        s->state = kept;
    }
}

// One walk for every form: visit(stored, key) returns the callback's bits.
template <class Visit>
void walk(vhash_t* t, Visit visit) {
    // Taken once, since deletions lower key_count during the walk; it ends the walk at the last
    // occupied slot. A callback removes items through its return bits and must not change this
    // table directly, because a resize would free the slots being walked.
    int used = t->key_count, seen = 0;
    for (int i = 0; i < t->size && seen < used; ++i) {
        vhash_slot_s* s = &t->table[i];
        if (s->state < 1) continue;
        ++seen;
        if (s->state == 1) {
            // Both bits may be set, and the deletion comes first. The callback may already have
            // freed the item, since only its pointer is handled afterwards.
            int r = visit(s->value, s->key);
            if (r & VHASH_MAP_RETURN_DELETE) release(t, take_from_slot(t, s, 0));
            if (r & VHASH_MAP_RETURN_STOP) return;
            continue;
        }
        int n = s->state;
        unsigned char local[16];
        unsigned char* marks = n <= 16 ? local : static_cast<unsigned char*>(t->malloc(static_cast<size_t>(n)));
        std::memset(marks, 0, static_cast<size_t>(n));
        bool stop = false, any = false;
        auto* items = static_cast<void**>(s->value);
        // Removal waits until this slot has been visited, because taking an item out would free
        // the array being read. A stop still removes the items marked so far.
        for (int j = 0; j < n && !stop; ++j) {
            int r = visit(items[j], s->key);
            if (r & VHASH_MAP_RETURN_DELETE) marks[j] = 1, any = true;
            stop = (r & VHASH_MAP_RETURN_STOP) != 0;
        }
        if (any) compact_slot(t, s, marks);
        if (marks != local) t->free(marks);
        if (stop) return;
    }
}

// Frees arrays, entries and string copies but leaves the slots as they were, so the caller must
// then zero or free the table.
void clear_slots(vhash_t* t) {
    for (int i = 0; i < t->size; ++i) {
        vhash_slot_s* s = &t->table[i];
        if (s->state >= 1) {
            void** items = slot_items(s);
            if (t->string_keys)
                for (int j = 0; j < s->state; ++j) release(t, items[j]);
            if (s->state > 1) t->free(s->value);
        }
    }
}

// A string operation may run on a string-keyed table or on one that holds nothing yet.
bool enter_string_mode(vhash_t* t) {
    // Even a lookup turns an empty table into a string table. Removing the last item does not turn
    // it back; vhash_flush does.
    if (!t->string_keys && t->count > 0) return false;
    t->string_keys = 1;
    return true;
}

string_entry* new_entry(vhash_t* t, const char* string, void* item) {
    size_t len = std::strlen(string);
    auto* e = static_cast<string_entry*>(t->malloc(sizeof(string_entry)));
    e->string = static_cast<char*>(t->malloc(len + 1));
    std::memcpy(e->string, string, len + 1);
    e->item = item;
    return e;
}

}  // namespace

vhash_t* vhash_create(int size, vmalloc_t allocate, vfree_t free) {
    auto* t = static_cast<vhash_t*>(allocate(sizeof(vhash_t)));
    std::memset(static_cast<void*>(t), 0, sizeof(vhash_t));
    t->malloc = allocate;
    t->free = free;
    t->size = static_cast<int>(pow2_at_least(size > (1 << 30) ? (1 << 30) : size));
    t->table = new_slots(t, static_cast<size_t>(t->size));
    return t;
}

// Items still stored are not freed, so an owner must free them before this call.
void vhash_delete(vhash_t* t) {
    if (!t) return;
    clear_slots(t);
    t->free(t->table);
    t->free(t);
}

void vhash_flush(vhash_t* t) {
    clear_slots(t);
    std::memset(static_cast<void*>(t->table), 0, sizeof(vhash_slot_s) * static_cast<size_t>(t->size));
    t->count = t->key_count = 0;
    t->string_keys = 0;
}

// The clone holds the same item pointers as the original, so if they own memory, only one of the
// two tables may free them.
vhash_t* vhash_clone(vhash_t* t) {
    auto* c = static_cast<vhash_t*>(t->malloc(sizeof(vhash_t)));
    *c = *t;
    c->table = new_slots(c, static_cast<size_t>(t->size));
    std::memcpy(static_cast<void*>(c->table), t->table, sizeof(vhash_slot_s) * static_cast<size_t>(t->size));
    for (int i = 0; i < t->size; ++i) {
        vhash_slot_s* s = &c->table[i];
        if (s->state < 1) continue;
        if (s->state > 1) {
            // The array is copied before its entries are replaced; otherwise the clone's entries
            // would be written into the original's array.
            auto* items = static_cast<void**>(t->malloc(sizeof(void*) * static_cast<size_t>(s->state)));
            std::memcpy(items, s->value, sizeof(void*) * static_cast<size_t>(s->state));
            s->value = items;
        }
        if (t->string_keys) {
            // the clone owns its own entries and string copies
            void** items = slot_items(s);
            for (int j = 0; j < s->state; ++j) {
                auto* e = static_cast<string_entry*>(items[j]);
                items[j] = new_entry(c, e->string, e->item);
            }
        }
    }
    return c;
}

// Returns 1 even when the size does not change.
int vhash_table_resize(vhash_t* t, int n) {
    resize(t, n);
    return 1;
}

// Counts items, duplicates included, while vhash_key_count counts occupied slots.
int vhash_count(vhash_t* t) { return t->count; }
int vhash_key_count(vhash_t* t) { return t->key_count; }
int vhash_table_size(vhash_t* t) { return t->size; }
vmalloc_t vhash_get_malloc(vhash_t* t) { return t->malloc; }
vfree_t vhash_get_free(vhash_t* t) { return t->free; }

void vhash_insert_item(vhash_t* t, vhash_key_t key, void* item) {
    if (t->string_keys) return;
    insert_stored(t, key, item);
}
void vhash_insert(vhash_t* t, vhash_key_t key, void* item) { vhash_insert_item(t, key, item); }

// *out is written only on success. A null item can be stored, so the return value is what tells it
// from a missing key; vhash_lookup gives null for both.
int vhash_lookup_nth_item(vhash_t* t, vhash_key_t key, int n, void** out) {
    size_t slot;
    int j;
    if (t->string_keys || !find(t, key, nullptr, n, &slot, &j)) return 0;
    if (out) *out = slot_items(&t->table[slot])[j];
    return 1;
}
int vhash_lookup_item(vhash_t* t, vhash_key_t key, void** out) { return vhash_lookup_nth_item(t, key, 0, out); }
void* vhash_lookup(vhash_t* t, vhash_key_t key) {
    void* item = nullptr;
    vhash_lookup_nth_item(t, key, 0, &item);
    return item;
}

int vhash_remove_nth_item(vhash_t* t, vhash_key_t key, int n, void** out) {
    size_t slot;
    int j;
    if (t->string_keys || t->table[home_slot(t, key)].state == 0) return 0;
    if (!find(t, key, nullptr, n, &slot, &j)) return 0;
    void* item = take_from_slot(t, &t->table[slot], j);
    if (out) *out = item;
    return 1;
}
int vhash_remove_item(vhash_t* t, vhash_key_t key, void** out) { return vhash_remove_nth_item(t, key, 0, out); }
void* vhash_remove(vhash_t* t, vhash_key_t key) {
    void* item = nullptr;
    vhash_remove_nth_item(t, key, 0, &item);
    return item;
}

// Replaces the first match only: with a and b under the key, storing c leaves b and c. Returns 1
// when an item was replaced, 2 when the key was new and 0 in string mode.
int vhash_replace_item(vhash_t* t, vhash_key_t key, void* item, void** out) {
    if (t->string_keys) return 0;
    int replaced = vhash_remove_nth_item(t, key, 0, out);
    insert_stored(t, key, item);
    return replaced ? 1 : 2;
}

void vhash_insert_string_key_item(vhash_t* t, const char* string, void* item) {
    if (!string || !enter_string_mode(t)) return;
    insert_stored(t, string_hash(string), new_entry(t, string, item));
}
void vhash_insert_string_key(vhash_t* t, const char* string, void* item) {
    vhash_insert_string_key_item(t, string, item);
}

int vhash_lookup_nth_string_key_item(vhash_t* t, const char* string, int n, void** out) {
    size_t slot;
    int j;
    if (!string || !enter_string_mode(t) || !find(t, string_hash(string), string, n, &slot, &j)) return 0;
    if (out) *out = static_cast<string_entry*>(slot_items(&t->table[slot])[j])->item;
    return 1;
}
int vhash_lookup_string_key_item(vhash_t* t, const char* string, void** out) {
    return vhash_lookup_nth_string_key_item(t, string, 0, out);
}
void* vhash_lookup_string_key(vhash_t* t, const char* string) {
    void* item = nullptr;
    vhash_lookup_nth_string_key_item(t, string, 0, &item);
    return item;
}

int vhash_remove_nth_string_key_item(vhash_t* t, const char* string, int n, void** out) {
    size_t slot;
    int j;
    if (!string || !enter_string_mode(t)) return 0;
    vhash_key_t key = string_hash(string);
    if (t->table[home_slot(t, key)].state == 0 || !find(t, key, string, n, &slot, &j)) return 0;
    void* item = release(t, take_from_slot(t, &t->table[slot], j));
    if (out) *out = item;
    return 1;
}
int vhash_remove_string_key_item(vhash_t* t, const char* string, void** out) {
    return vhash_remove_nth_string_key_item(t, string, 0, out);
}
void* vhash_remove_string_key(vhash_t* t, const char* string) {
    void* item = nullptr;
    vhash_remove_nth_string_key_item(t, string, 0, &item);
    return item;
}

// out is untouched when the result is 2, so a caller that owns its items sets it to null first and
// frees whatever comes back.
int vhash_replace_string_key_item(vhash_t* t, const char* string, void* item, void** out) {
    if (!string || !enter_string_mode(t)) return 0;
    int replaced = vhash_remove_nth_string_key_item(t, string, 0, out);
    insert_stored(t, string_hash(string), new_entry(t, string, item));
    return replaced ? 1 : 2;
}

// Works in both modes; for a string table the key passed is the hash.
void vhash_item_map_function(vhash_t* t, vhash_item_fn_t fn, void* user) {
    walk(t, [&](void* stored, vhash_key_t key) {
        fn(caller_item(t, stored), key, user);
        return 0;
    });
}

void vhash_item_map_function_with_return(vhash_t* t, vhash_item_return_fn_t fn, void* user) {
    walk(t, [&](void* stored, vhash_key_t key) { return fn(caller_item(t, stored), key, user); });
}

void vhash_string_key_map_function(vhash_t* t, vhash_string_fn_t fn, void* user) {
    if (!t->string_keys) return;
    walk(t, [&](void* stored, vhash_key_t) {
        auto* e = static_cast<string_entry*>(stored);
        fn(e->item, e->string, user);
        return 0;
    });
}

void vhash_string_key_map_function_with_return(vhash_t* t, vhash_string_return_fn_t fn, void* user) {
    if (!t->string_keys) return;
    walk(t, [&](void* stored, vhash_key_t) {
        auto* e = static_cast<string_entry*>(stored);
        return fn(e->item, e->string, user);
    });
}

// free_fn records how to release the record: the list's free when the list's allocator made it,
// null when the caller supplied one. Adding at the front leaves the list in reverse walk order.
int vhash_to_vlist(vhash_t* t, vlist_t* list, vmalloc_t allocate) {
    walk(t, [&](void* stored, vhash_key_t key) {
        auto* rec = static_cast<vhash_pair_t*>(allocate ? allocate(sizeof(vhash_pair_t))
                                                         : list->malloc(sizeof(vhash_pair_t)));
        rec->key = key;
        rec->item = caller_item(t, stored);
        rec->free_fn = allocate ? nullptr : list->free;
        vlist_add_first(list, rec);
        return 0;
    });
    return 1;
}

// Records borrow the table's string copy, so the string must not be used after its entry is
// removed.
int vhash_string_key_to_vlist(vhash_t* t, vlist_t* list, vmalloc_t allocate) {
    if (!t->string_keys) return t->count == 0 ? 1 : 0;
    walk(t, [&](void* stored, vhash_key_t) {
        auto* e = static_cast<string_entry*>(stored);
        auto* rec = static_cast<vhash_string_key_pair_t*>(
            allocate ? allocate(sizeof(vhash_string_key_pair_t)) : list->malloc(sizeof(vhash_string_key_pair_t)));
        rec->string = e->string;
        rec->item = e->item;
        rec->free_fn = allocate ? nullptr : list->free;
        vlist_add_first(list, rec);
        return 0;
    });
    return 1;
}

// Lists the bare items, not records, and returns how many. The search goes on after a match
// because a key may sit in more than one slot.
int vhash_key_items_to_vlist(vhash_t* t, vlist_t* list, vhash_key_t key) {
    if (t->string_keys) return 0;
    int added = 0;
    size_t i = home_slot(t, key);
    for (int probes = 0; probes < t->size; ++probes, i = next_slot(t, i)) {
        vhash_slot_s* s = &t->table[i];
        if (s->state == 0) break;
        if (s->state < 1 || s->key != key) continue;
        void** items = slot_items(s);
        for (int j = 0; j < s->state; ++j, ++added) vlist_add_first(list, items[j]);
    }
    return added;
}

// Without KEEP or REPLACE, items join those already in d. Each test also sees what this merge has
// added: if s holds a and then b under a key new to d, KEEP takes only a, while REPLACE ends with
// only b.
int vhash_merge_vhash(vhash_t* d, vhash_t* s, int flags) {
    if ((flags & VHASH_MERGE_REPLACE) && (flags & VHASH_MERGE_KEEP)) return 0;
    // Inserting into the table being walked could resize it, so merging a table with itself is
    // refused.
    if (d == s || d->string_keys || s->string_keys) return 0;
    walk(s, [&](void* item, vhash_key_t key) {
        bool present = vhash_lookup_nth_item(d, key, 0, nullptr) != 0;
        // Leaves before the move bit is considered, so an item that was not taken stays in s.
        if (present && (flags & VHASH_MERGE_KEEP)) return 0;
        if (present && (flags & VHASH_MERGE_REPLACE)) vhash_remove_nth_item(d, key, 0, nullptr);
        insert_stored(d, key, item);
        return (flags & VHASH_MERGE_MOVE) ? int(VHASH_MAP_RETURN_DELETE) : 0;
    });
    return 1;
}

int vhash_merge_string_key_vhash(vhash_t* d, vhash_t* s, int flags) {
    if ((flags & VHASH_MERGE_REPLACE) && (flags & VHASH_MERGE_KEEP)) return 0;
    if (d == s) return 0;
    if (!s->string_keys) return s->count == 0 ? 1 : 0;
    if (!enter_string_mode(d)) return 0;
    walk(s, [&](void* stored, vhash_key_t key) {
        auto* e = static_cast<string_entry*>(stored);
        bool present = vhash_lookup_nth_string_key_item(d, e->string, 0, nullptr) != 0;
        if (present && (flags & VHASH_MERGE_KEEP)) return 0;
        if (present && (flags & VHASH_MERGE_REPLACE)) vhash_remove_nth_string_key_item(d, e->string, 0, nullptr);
        // d gets an entry of its own, because with MOVE the walk releases the entry of s. The slot
        // key can be reused, as both tables hash strings alike.
        insert_stored(d, key, new_entry(d, e->string, e->item));
        return (flags & VHASH_MERGE_MOVE) ? int(VHASH_MAP_RETURN_DELETE) : 0;
    });
    return 1;
}
