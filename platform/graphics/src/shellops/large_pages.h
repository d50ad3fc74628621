#ifndef ZELVAR_SHELLOPS_LARGE_PAGES_H
#define ZELVAR_SHELLOPS_LARGE_PAGES_H
// An allocator for the multi-megabyte scratch arrays of shell computations: large blocks are aligned
// to 2 MiB and offered to the kernel for huge pages, so a fresh buffer costs a few page faults instead
// of one per 4 KiB. Small blocks go through the ordinary allocator.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace zelvar {
namespace shellops {

template <class T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) {}

  static constexpr size_t kHuge = size_t(2) << 20;

  T* allocate(size_t n) {
    size_t bytes = n * sizeof(T);
    if (bytes < 2 * kHuge) return static_cast<T*>(::operator new(bytes));
    size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    void* p = std::aligned_alloc(kHuge, rounded);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < 2 * kHuge) ::operator delete(p);
    else std::free(p);
  }
  template <class U>
  bool operator==(const LargePageAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const LargePageAllocator<U>&) const { return false; }
};

template <class T>
using BigVector = std::vector<T, LargePageAllocator<T>>;

}  // namespace shellops
}  // namespace zelvar

#endif
