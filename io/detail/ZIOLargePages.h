#pragma once
// An allocator for a reader's multi-megabyte arrays. A fresh 4 KiB page costs a fault on first touch,
// which dominates filling a large array; blocks from 512 KiB up are rounded to 2 MiB and offered
// to the kernel for huge pages, so filling one costs a few faults. Smaller blocks go the ordinary way.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace zv_io {

template <class T>
struct ZIOLargePageAllocator {
  using value_type = T;
  static constexpr size_t kPage = size_t(2) << 20;

  ZIOLargePageAllocator() = default;
  template <class U>
  ZIOLargePageAllocator(const ZIOLargePageAllocator<U>&) {}

  static bool Large(size_t n) { return n * sizeof(T) >= kPage / 4; }
  T* allocate(size_t n) {
    if (!Large(n)) return static_cast<T*>(::operator new(n * sizeof(T)));
    const size_t bytes = (n * sizeof(T) + kPage - 1) / kPage * kPage;
    void* p = std::aligned_alloc(kPage, bytes);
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
  bool operator==(const ZIOLargePageAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const ZIOLargePageAllocator<U>&) const { return false; }
};

template <class T>
using ZIOLargeArray = std::vector<T, ZIOLargePageAllocator<T>>;

}  // namespace zv_io
