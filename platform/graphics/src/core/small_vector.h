#pragma once
// A vector that keeps its first element in place.
//
// Most segments hold a single child: a heap block for it would cost one allocation per segment. The
// first element lives in the object itself; a second one moves the elements to the heap, where they
// grow as in std::vector. Iterators are plain pointers and are invalidated by the same calls as
// std::vector's, with one more: moving the container moves an element held in place.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zelvar {

template <class T>
class SmallVector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  SmallVector() noexcept : data_(slot()) {}
  ~SmallVector() {
    clear();
    release();
  }
  SmallVector(SmallVector&& other) noexcept : data_(slot()) { take(other); }
  SmallVector& operator=(SmallVector&& other) noexcept {
    if (this != &other) {
      clear();
      release();
      take(other);
    }
    return *this;
  }
  SmallVector(const SmallVector&) = delete;
  SmallVector& operator=(const SmallVector&) = delete;

  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  const_iterator cbegin() const noexcept { return data_; }
  const_iterator cend() const noexcept { return data_ + size_; }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return capacity_; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }

  T& operator[](size_type i) noexcept { return data_[i]; }
  const T& operator[](size_type i) const noexcept { return data_[i]; }
  T& front() noexcept { return data_[0]; }
  const T& front() const noexcept { return data_[0]; }
  T& back() noexcept { return data_[size_ - 1]; }
  const T& back() const noexcept { return data_[size_ - 1]; }

  void reserve(size_type n) {
    if (n > capacity_) reallocate(n);
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) return growAndEmplace(std::forward<Args>(args)...);
    ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
    return data_[size_++];
  }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  void push_back(const T& value) { emplace_back(value); }
  void pop_back() noexcept { data_[--size_].~T(); }

  iterator insert(const_iterator pos, T&& value) {
    const size_type at = static_cast<size_type>(pos - data_);
    if (at == size_) {
      emplace_back(std::move(value));
      return data_ + at;
    }
    T held(std::move(value));  // value may be one of the elements that shift below
    emplace_back(std::move(back()));
    std::move_backward(data_ + at, data_ + size_ - 2, data_ + size_ - 1);
    data_[at] = std::move(held);
    return data_ + at;
  }

  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    T* from = data_ + (first - data_);
    T* to = data_ + (last - data_);
    if (from != to) {
      T* kept = std::move(to, end(), from);
      std::destroy(kept, end());
      size_ = static_cast<uint32_t>(kept - data_);
    }
    return from;
  }

  void clear() noexcept {
    std::destroy(begin(), end());
    size_ = 0;
  }

 private:
  T* slot() noexcept { return reinterpret_cast<T*>(&slot_); }
  bool inPlace() const noexcept { return capacity_ == 1; }

  size_type grownCapacity() const {
    // The smallest heap block has room for three pointers.
    const size_type grown = std::max<size_type>(size_type{capacity_} * 2, 3);
    if (grown > std::numeric_limits<uint32_t>::max()) throw std::length_error("SmallVector too long");
    return grown;
  }
  static T* allocate(size_type n) { return static_cast<T*>(::operator new(n * sizeof(T))); }

  // Moves the elements into `fresh` (room for `capacity`), frees the old block.
  void moveTo(T* fresh, size_type capacity) noexcept {
    std::uninitialized_move(begin(), end(), fresh);
    std::destroy(begin(), end());
    release();
    data_ = fresh;
    capacity_ = static_cast<uint32_t>(capacity);
  }
  // Out of line: an append that fits, the usual one, then needs no registers for this.
  template <class... Args>
  [[gnu::noinline]] T& growAndEmplace(Args&&... args) {
    // The new element is made before the old ones move: args may refer to one of them.
    const size_type grown = grownCapacity();
    T* fresh = allocate(grown);
    try {
      ::new (static_cast<void*>(fresh + size_)) T(std::forward<Args>(args)...);
    } catch (...) {
      ::operator delete(fresh);
      throw;
    }
    moveTo(fresh, grown);
    return data_[size_++];
  }
  void reallocate(size_type n) {
    if (n > std::numeric_limits<uint32_t>::max()) throw std::length_error("SmallVector too long");
    moveTo(allocate(n), n);
  }
  void release() noexcept {
    if (!inPlace()) ::operator delete(data_);
    data_ = slot();
    capacity_ = 1;
  }
  // Takes other's elements; this one is empty and in place, other is left so.
  void take(SmallVector& other) noexcept {
    if (other.inPlace()) {
      if (other.size_) {
        ::new (static_cast<void*>(slot())) T(std::move(*other.slot()));
        other.slot()->~T();
      }
    } else {
      data_ = other.data_;
      capacity_ = other.capacity_;
      other.data_ = other.slot();
      other.capacity_ = 1;
    }
    size_ = other.size_;
    other.size_ = 0;
  }

  static_assert(std::is_nothrow_move_constructible_v<T>, "elements move without throwing");

  T* data_;
  uint32_t size_ = 0;
  uint32_t capacity_ = 1;
  alignas(T) unsigned char slot_[sizeof(T)];
};

}  // namespace zelvar
