#include "core/small_alloc.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace zelvar {

static_assert(SmallArena::kSlab % SmallArena::kGrain == 0 && SmallArena::kSlab > 2 * SmallArena::kLargest,
              "a slab holds at least two of the largest objects, in whole grains");

SmallArena::~SmallArena() {
  freeSlabs(slabs_);
  freeSlabs(spare_);
  for (FreeQueue& queue : free_) {
    while (QueueBlock* block = queue.first) {
      queue.first = block->next;
      std::free(block);
    }
  }
  while (QueueBlock* block = spareBlocks_) {
    spareBlocks_ = block->next;
    std::free(block);
  }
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
// rest goes back to the system, as do the queue blocks beyond what the reserve's objects would fill.
void SmallArena::recycle() noexcept {
  size_t keptBlocks = 0;
  for (QueueBlock* block = spareBlocks_; block; block = block->next) ++keptBlocks;
  const size_t blockReserve = reserve_ / 16 / sizeof(QueueBlock) + 1;
  for (FreeQueue& queue : free_) {
    while (QueueBlock* block = queue.first) {
      queue.first = block->next;
      if (keptBlocks < blockReserve) {
        block->next = spareBlocks_;
        spareBlocks_ = block;
        ++keptBlocks;
      } else {
        std::free(block);
      }
    }
    queue.last = nullptr;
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
  QueueBlock* last = queue.last;
  if (!last || last->size == QueueBlock::kItems) {
    QueueBlock* block = spareBlocks_;
    if (block) {
      spareBlocks_ = block->next;
    } else {
      block = static_cast<QueueBlock*>(std::malloc(sizeof(QueueBlock)));
      if (!block) return;
    }
    block->next = nullptr;
    block->head = block->size = 0;
    if (last)
      last->next = block;
    else
      queue.first = block;
    queue.last = last = block;
  }
  last->items[last->size++] = p;
}

void SmallArena::drained(FreeQueue& queue) noexcept {
  QueueBlock* block = queue.first;
  if (block == queue.last) {
    // The only block: emptied in place, ready for the next free.
    block->head = block->size = 0;
    return;
  }
  queue.first = block->next;
  block->next = spareBlocks_;
  spareBlocks_ = block;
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

void smallDeallocate(void* p, size_t) noexcept { ::operator delete(p); }
size_t smallBytesInUse() { return 0; }
size_t smallBytesHeld() { return 0; }

#else

detail::SharedArena detail::gSharedArena;

namespace {
SmallArena& shared() { return detail::gSharedArena.arena; }
}  // namespace

void smallDeallocate(void* p, size_t bytes) noexcept { shared().deallocate(p, bytes); }
size_t smallBytesInUse() { return shared().bytesInUse(); }
size_t smallBytesHeld() { return shared().bytesHeld(); }

#endif

}  // namespace zelvar
