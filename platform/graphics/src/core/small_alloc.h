#pragma once
// Storage for the small objects a scene is made of: segments, attribute sets, shells and their point
// blocks.
//
// A loaded scene is tens of thousands of these, and a fresh heap carves each from its top chunk at a
// few hundred instructions a time. Here every size is bumped from one region in allocation order, so
// the objects of one node stay side by side as they are made. A freed object joins the free queue of
// its size and is handed out again before the region grows, first freed first: a scene deleted and
// loaded again then walks its old memory forwards, as it was made, where a stack would hand it out
// backwards. The queues are arrays of their own rather than links through the freed objects, which a
// scene loaded after a deleted one would otherwise wait on, one cache miss per object; each is a chain
// of fixed blocks, so that a scene's hundreds of thousands of frees never copy a grown array. Slabs go back
// to the system only when nothing from the arena is in use (a reset), and then only beyond a reserve:
// pages faulted in again cost more than the memory kept, and the heap itself keeps up to tens of
// megabytes freed by a scene in the same way.
//
// Not thread-safe: the graphics system is called from one thread, and the renderer's workers make and
// free none of these objects. Sizes above kLargest go to ::operator new. Under the address sanitizer the
// shared arena is bypassed so that every object stays visible to it.

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZELVAR_ARENA_BYPASSED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVAR_ARENA_BYPASSED 1
#endif
#endif

namespace zelvar {

class SmallArena {
 public:
  static constexpr size_t kGrain = 16;                     // size classes and alignment
  static constexpr size_t kLargest = 1024;                 // larger blocks go to ::operator new
  static constexpr size_t kSlab = size_t(64) << 10;        // bytes asked of the system at a time
  static constexpr size_t kReserve = size_t(32) << 20;     // slab bytes kept when all is freed

  constexpr explicit SmallArena(size_t reserve = kReserve) : reserve_(reserve) {}
  ~SmallArena();
  SmallArena(const SmallArena&) = delete;
  SmallArena& operator=(const SmallArena&) = delete;

  // Never null (throws std::bad_alloc); aligned to kGrain. `bytes` must be given again to deallocate.
  // Inline: a class's operator new knows its size, and the size class, the bound and the prefetch loop
  // then fold to constants.
  [[gnu::always_inline]] void* allocate(size_t bytes) {
    if (bytes > kLargest) return ::operator new(bytes);
    const size_t rounded = roundUp(bytes);
    FreeQueue& queue = free_[rounded / kGrain];
    QueueBlock* first = queue.first;
    void* p;
    if (first && first->head < first->size) {
      p = first->items[first->head++];
      if (first->head == first->size) {
        drained(queue);
      } else {
        // Freed memory has usually left the cache by the time it is reused: fetch the next object of
        // this size now, a node ahead of its constructor, as a fresh heap's carving from its top would.
        const char* next = static_cast<const char*>(first->items[first->head]);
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
  void deallocate(void* p, size_t bytes) noexcept;

  size_t bytesInUse() const { return inUse_; }   // rounded sizes of live small objects
  size_t bytesHeld() const { return held_; }     // slab bytes taken from the system (not the queues)

 private:
  static constexpr size_t kClasses = kLargest / kGrain + 1;
  static constexpr size_t kBumpAhead = 1024;
  static constexpr size_t roundUp(size_t bytes) {
    return bytes ? (bytes + kGrain - 1) & ~(kGrain - 1) : kGrain;
  }
  struct Slab {
    Slab* next;
    size_t bytes;
  };
  // Entries of a free queue: handed out from the first block, added to the last.
  struct QueueBlock {
    static constexpr size_t kItems = 510;  // a block of 4 KiB
    QueueBlock* next;
    uint32_t head, size;
    void* items[kItems];
  };
  struct FreeQueue {
    QueueBlock* first = nullptr;
    QueueBlock* last = nullptr;
  };
  void* grow(size_t rounded);
  void recycle() noexcept;
  void freeSlabs(Slab* first) noexcept;
  void push(FreeQueue& queue, void* p) noexcept;
  // The queue's first block has handed out its last entry.
  void drained(FreeQueue& queue) noexcept;

  FreeQueue free_[kClasses] = {};  // freed objects by size / kGrain
  char* bump_ = nullptr;
  char* end_ = nullptr;
  Slab* slabs_ = nullptr;        // in use, newest first
  Slab* spare_ = nullptr;        // kept by recycle(), taken before asking the system
  QueueBlock* spareBlocks_ = nullptr;  // drained queue blocks, taken before asking the system
  size_t inUse_ = 0;
  size_t held_ = 0;
  size_t reserve_;
};

// The arena shared by the scene's objects (plain ::operator new under the sanitizers).
#ifdef ZELVAR_ARENA_BYPASSED
inline void* smallAllocate(size_t bytes) {
  return ::operator new(bytes);
}
#else
namespace detail {
// Made at compile time, so no call waits on a guard; never destroyed, since scene objects may still be
// freed by other static destructors at exit.
union SharedArena {
  constexpr SharedArena() : arena() {}
  ~SharedArena() {}
  SmallArena arena;
};
[[gnu::visibility("hidden")]] extern SharedArena gSharedArena;
}  // namespace detail
inline void* smallAllocate(size_t bytes) {
  return detail::gSharedArena.arena.allocate(bytes);
}
#endif
void smallDeallocate(void* p, size_t bytes) noexcept;
// The shared arena's figures (both 0 under the sanitizers), for memory reports.
size_t smallBytesInUse();
size_t smallBytesHeld();

// Containers of scene state (name indexes, referrer lists) whose blocks come from the shared arena:
// freed with their segment, they then cost a push each rather than a trip through the heap's bins.
template <class T>
struct ArenaAllocator {
  using value_type = T;
  ArenaAllocator() noexcept = default;
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(smallAllocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { smallDeallocate(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const ArenaAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const ArenaAllocator<U>&) const noexcept { return false; }
};

}  // namespace zelvar

// Class-level allocation from the shared arena; the sized delete hands back the size of the dynamic
// type, which a virtual destructor guarantees.
#define ZELVAR_SMALL_OBJECT_ALLOCATION                                                                   \
  static void* operator new(size_t bytes) { return ::zelvar::smallAllocate(bytes); }                      \
  static void operator delete(void* p, size_t bytes) noexcept { ::zelvar::smallDeallocate(p, bytes); }
