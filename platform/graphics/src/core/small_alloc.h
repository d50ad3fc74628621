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
// scene loaded after a deleted one would otherwise wait on, one cache miss per object. Slabs go back
// to the system only when nothing from the arena is in use (a reset), and then only beyond a reserve:
// pages faulted in again cost more than the memory kept, and the heap itself keeps up to tens of
// megabytes freed by a scene in the same way.
//
// Not thread-safe: the graphics system is called from one thread, and the renderer's workers make and
// free none of these objects. Sizes above kLargest go to ::operator new. Under the address sanitizer the
// shared arena is bypassed so that every object stays visible to it.

#include <cstddef>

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
  void* allocate(size_t bytes);
  void deallocate(void* p, size_t bytes) noexcept;

  size_t bytesInUse() const { return inUse_; }   // rounded sizes of live small objects
  size_t bytesHeld() const { return held_; }     // slab bytes taken from the system (not the queues)

 private:
  static constexpr size_t kClasses = kLargest / kGrain + 1;
  struct Slab {
    Slab* next;
    size_t bytes;
  };
  struct FreeQueue {
    void** items = nullptr;
    size_t head = 0, size = 0, capacity = 0;
  };
  void* grow(size_t rounded);
  void recycle() noexcept;
  void freeSlabs(Slab* first) noexcept;
  static void push(FreeQueue& queue, void* p) noexcept;

  FreeQueue free_[kClasses] = {};  // freed objects by size / kGrain
  char* bump_ = nullptr;
  char* end_ = nullptr;
  Slab* slabs_ = nullptr;        // in use, newest first
  Slab* spare_ = nullptr;        // kept by recycle(), taken before asking the system
  size_t inUse_ = 0;
  size_t held_ = 0;
  size_t reserve_;
};

// The arena shared by the scene's objects (plain ::operator new under the sanitizers).
void* smallAllocate(size_t bytes);
void smallDeallocate(void* p, size_t bytes) noexcept;
// The shared arena's figures (both 0 under the sanitizers), for memory reports.
size_t smallBytesInUse();
size_t smallBytesHeld();

}  // namespace zelvar

// Class-level allocation from the shared arena; the sized delete hands back the size of the dynamic
// type, which a virtual destructor guarantees.
#define ZELVAR_SMALL_OBJECT_ALLOCATION                                                                   \
  static void* operator new(size_t bytes) { return ::zelvar::smallAllocate(bytes); }                      \
  static void operator delete(void* p, size_t bytes) noexcept { ::zelvar::smallDeallocate(p, bytes); }
