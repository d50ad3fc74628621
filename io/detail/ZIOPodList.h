#pragma once
// A list of plain values read from a file whose length is known only at its end. Large blocks come
// from the large-page allocator: filling fresh 4 KiB pages costs a fault each, which dominated the
// readers; on 2 MiB pages the copy at each doubling is cheap beside that. No value is initialised
// before it is written (std::vector::resize would write every one twice).
#include <cstring>
#include <new>
#include <type_traits>

#include "zelvar/large_pages.h"

namespace zv_io {

template <class T>
class PodList {
  static_assert(std::is_trivially_copyable<T>::value, "PodList holds plain values");

 public:
  PodList() = default;
  ~PodList() {
    if (m_Data) Allocator().deallocate(m_Data, m_Capacity);
  }
  PodList(const PodList& other) { Append(other.m_Data, other.m_Size); }
  PodList& operator=(const PodList& other) {
    if (this != &other) {
      m_Size = 0;
      Append(other.m_Data, other.m_Size);
    }
    return *this;
  }

  size_t size() const { return m_Size; }
  bool empty() const { return m_Size == 0; }
  T* data() { return m_Data; }
  const T* data() const { return m_Data; }
  const T* begin() const { return m_Data; }
  const T* end() const { return m_Data + m_Size; }
  T& operator[](size_t i) { return m_Data[i]; }
  const T& operator[](size_t i) const { return m_Data[i]; }

  void clear() { m_Size = 0; }
  void push_back(T v) {
    if (m_Size == m_Capacity) Grow(m_Size + 1);
    m_Data[m_Size++] = v;
  }
  void Append(const T* values, size_t n) {
    if (n == 0) return;
    if (m_Capacity - m_Size < n) Grow(m_Size + n);
    std::memcpy(m_Data + m_Size, values, n * sizeof(T));
    m_Size += n;
  }
  void reserve(size_t n) {
    if (n > m_Capacity) Grow(n);
  }

 private:
  using Allocator = zelvar::LargePageAllocator<T>;

  void Grow(size_t needed) {
    size_t capacity = m_Capacity < 16 ? 16 : m_Capacity;
    while (capacity < needed) {
      if (capacity > (size_t(-1) / sizeof(T)) / 2) throw std::bad_alloc();
      capacity *= 2;
    }
    T* grown = Allocator().allocate(capacity);
    if (m_Data) {
      std::memcpy(grown, m_Data, m_Size * sizeof(T));
      Allocator().deallocate(m_Data, m_Capacity);
    }
    m_Data = grown;
    m_Capacity = capacity;
  }

  T* m_Data = nullptr;
  size_t m_Size = 0, m_Capacity = 0;
};

}  // namespace zv_io
