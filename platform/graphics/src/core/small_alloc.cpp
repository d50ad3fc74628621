#include "core/small_alloc.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZELVAR_ARENA_BYPASSED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVAR_ARENA_BYPASSED 1
#endif
#endif

namespace zelvar {

namespace {

constexpr size_t kBumpAhead = 1024;

constexpr size_t roundUp(size_t bytes) {
  return bytes ? (bytes + SmallArena::kGrain - 1) & ~(SmallArena::kGrain - 1) : SmallArena::kGrain;
}

}  // namespace

static_assert(SmallArena::kSlab % SmallArena::kGrain == 0 && SmallArena::kSlab > 2 * SmallArena::kLargest,
              "a slab holds at least two of the largest objects, in whole grains");

SmallArena::~SmallArena() {
  freeSlabs(slabs_);
  freeSlabs(spare_);
  for (FreeQueue& queue : free_) std::free(queue.items);
}

[[gnu::hot]] void* SmallArena::allocate(size_t bytes) {
  if (bytes > kLargest) return ::operator new(bytes);
  const size_t rounded = roundUp(bytes);
  FreeQueue& queue = free_[rounded / kGrain];
  void* p;
  if (queue.head < queue.size) {
    p = queue.items[queue.head++];
    if (queue.head == queue.size) {
      queue.head = queue.size = 0;
    } else {
      // Freed memory has usually left the cache by the time it is reused: fetch the next object of
      // this size now, a node ahead of its constructor, as a fresh heap's carving from its top would.
      const char* next = static_cast<const char*>(queue.items[queue.head]);
      for (size_t at = 0; at < rounded; at += 64) __builtin_prefetch(next + at, 1);
    }
  } else if (size_t(end_ - bump_) >= rounded) {
    p = bump_;
    bump_ += rounded;
    // A slab kept from an earlier scene is as cold as a freed object: fetch a few objects ahead.
    for (size_t at = 0; at < rounded; at += 64) __builtin_prefetch(bump_ + kBumpAhead + at, 1);
  } else {
    p = grow(rounded);
  }
  inUse_ += rounded;
  return p;
}

void SmallArena::deallocate(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (bytes > kLargest) {
    ::operator delete(p);
    return;
  }
  const size_t rounded = roundUp(bytes);
  push(free_[rounded / kGrain], p);
  inUse_ -= rounded;
  if (inUse_ == 0) recycle();
}

void* SmallArena::grow(size_t rounded) {
  // The rest of the current slab is too small for this object but may do for a smaller one later.
  const size_t rest = size_t(end_ - bump_);
  if (rest >= kGrain) push(free_[rest / kGrain], bump_);
  Slab* slab = spare_;
  if (slab) {
    spare_ = slab->next;
  } else {
    slab = static_cast<Slab*>(::operator new(kSlab));
    slab->bytes = kSlab;
    held_ += kSlab;
  }
  slab->next = slabs_;
  slabs_ = slab;
  char* start = reinterpret_cast<char*>(slab) + roundUp(sizeof(Slab));
  bump_ = start + rounded;
  end_ = reinterpret_cast<char*>(slab) + slab->bytes;
  return start;
}

// Nothing is in use: the free lists are forgotten, a reserve of slabs stays for the next scene and the
// rest goes back to the system.
void SmallArena::recycle() noexcept {
  for (FreeQueue& queue : free_) {
    queue.size = 0;
    queue.head = 0;
    if (queue.capacity * sizeof(void*) > reserve_ / 16) {  // left by a scene far larger than the reserve
      std::free(queue.items);
      queue = FreeQueue();
    }
  }
  bump_ = end_ = nullptr;
  Slab* keep = nullptr;
  size_t kept = 0;
  for (Slab* list : {slabs_, spare_}) {
    while (list) {
      Slab* slab = list;
      list = slab->next;
      if (kept + slab->bytes <= reserve_) {
        kept += slab->bytes;
        slab->next = keep;
        keep = slab;
      } else {
        held_ -= slab->bytes;
        ::operator delete(slab);
      }
    }
  }
  slabs_ = nullptr;
  spare_ = keep;
}

// Without room for the entry the object is simply not reused before the arena next empties.
void SmallArena::push(FreeQueue& queue, void* p) noexcept {
  // Entries handed out already make room before the array grows.
  if (queue.size == queue.capacity && queue.head > 0) {
    std::memmove(queue.items, queue.items + queue.head, (queue.size - queue.head) * sizeof(void*));
    queue.size -= queue.head;
    queue.head = 0;
  }
  if (queue.size == queue.capacity) {
    const size_t capacity = queue.capacity ? 2 * queue.capacity : 64;
    void* grown = std::realloc(queue.items, capacity * sizeof(void*));
    if (!grown) return;
    queue.items = static_cast<void**>(grown);
    queue.capacity = capacity;
  }
  queue.items[queue.size++] = p;
}

void SmallArena::freeSlabs(Slab* slab) noexcept {
  while (slab) {
    Slab* next = slab->next;
    held_ -= slab->bytes;
    ::operator delete(slab);
    slab = next;
  }
}

#ifdef ZELVAR_ARENA_BYPASSED

void* smallAllocate(size_t bytes) { return ::operator new(bytes); }
void smallDeallocate(void* p, size_t) noexcept { ::operator delete(p); }
size_t smallBytesInUse() { return 0; }
size_t smallBytesHeld() { return 0; }

#else

namespace {
// Made at compile time, so no call waits on a guard; never destroyed, since scene objects may still be
// freed by other static destructors at exit.
union Shared {
  constexpr Shared() : arena() {}
  ~Shared() {}
  SmallArena arena;
};
Shared g_shared;
SmallArena& shared() { return g_shared.arena; }
}  // namespace

[[gnu::hot]] void* smallAllocate(size_t bytes) { return shared().allocate(bytes); }
void smallDeallocate(void* p, size_t bytes) noexcept { shared().deallocate(p, bytes); }
size_t smallBytesInUse() { return shared().bytesInUse(); }
size_t smallBytesHeld() { return shared().bytesHeld(); }

#endif

}  // namespace zelvar
