#ifndef ZELVAR_LARGE_PAGES_H
#define ZELVAR_LARGE_PAGES_H
/* An allocator for multi-megabyte arrays (shell computations, file readers). A fresh 4 KiB page costs a
 * fault on first touch, which dominates filling a large array: blocks from 512 KiB up are rounded to
 * 2 MiB and offered to the kernel for huge pages, so filling one costs a few faults. Smaller blocks go
 * through the ordinary allocator. */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace zelvar {

/* A standard allocator that puts large blocks on huge pages; all instances are equal. */
template <class T>
struct LargePageAllocator {
  using value_type = T;
  static constexpr size_t kHuge = size_t(2) << 20;

  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) {}

  static bool Large(size_t n) { return n * sizeof(T) >= kHuge / 4; }
  T* allocate(size_t n) {
    if (!Large(n)) return static_cast<T*>(::operator new(n * sizeof(T)));
    const size_t bytes = (n * sizeof(T) + kHuge - 1) / kHuge * kHuge;
    void* p = std::aligned_alloc(kHuge, bytes);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only: a refusal leaves ordinary pages
#endif
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (Large(n))
      std::free(p);
    else
      ::operator delete(p);
  }
  template <class U>
  bool operator==(const LargePageAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const LargePageAllocator<U>&) const { return false; }
};

template <class T>
using BigVector = std::vector<T, LargePageAllocator<T>>;

/* For a large array that must stay an ordinary std::vector (one handed on to an owner that keeps it):
 * reserves it and advises huge pages for the whole 2 MiB blocks of its storage, before it is filled. */
template <class T>
void ReserveLarge(std::vector<T>& v, size_t n) {
  v.reserve(n);
#ifdef MADV_HUGEPAGE
  if (!LargePageAllocator<T>::Large(v.capacity())) return;
  const uintptr_t huge = LargePageAllocator<T>::kHuge, at = reinterpret_cast<uintptr_t>(v.data());
  const uintptr_t begin = (at + huge - 1) & ~(huge - 1), end = (at + v.capacity() * sizeof(T)) & ~(huge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace zelvar

#endif
