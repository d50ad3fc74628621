#ifndef ZELVAR_TRAVERSE_POINTER_SLOTS_H
#define ZELVAR_TRAVERSE_POINTER_SLOTS_H
// A set of items by address, with one flag each, for walks that ask about every item they meet: open
// addressing in one array, no node allocated per item (a hash map's nodes cost more than the walk).
// Items are aligned, so an address's low bit carries the flag.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvar {

class PointerSlots {
 public:
  // -1 when `p` is not in the set, else its flag.
  int get(const void* p) const {
    if (slots_.empty()) return -1;
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    for (size_t i = home(v);; i = (i + 1) & mask()) {
      const uintptr_t s = slots_[i];
      if (!s) return -1;
      if ((s & ~uintptr_t(1)) == v) return int(s & 1);
    }
  }
  // Adds `p` with `flag` when missing: -1 then, else its flag (left as it was).
  int add(const void* p, bool flag = false) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    for (size_t i = home(v);; i = (i + 1) & mask()) {
      const uintptr_t s = slots_[i];
      if (!s) {
        slots_[i] = v | uintptr_t(flag);
        ++count_;
        return -1;
      }
      if ((s & ~uintptr_t(1)) == v) return int(s & 1);
    }
  }
  // Adds `p` or changes its flag.
  void set(const void* p, bool flag) {
    if (add(p, flag) >= 0) {
      const uintptr_t v = reinterpret_cast<uintptr_t>(p);
      for (size_t i = home(v);; i = (i + 1) & mask())
        if ((slots_[i] & ~uintptr_t(1)) == v) {
          slots_[i] = v | uintptr_t(flag);
          return;
        }
    }
  }
  size_t size() const { return count_; }
  void clear() {
    slots_.clear();
    count_ = 0;
    shift_ = 64;
  }

 private:
  size_t mask() const { return slots_.size() - 1; }
  size_t home(uintptr_t v) const { return size_t((uint64_t(v) * 0x9E3779B97F4A7C15ull) >> shift_); }
  void grow() {
    std::vector<uintptr_t> old(slots_.empty() ? 64 : 2 * slots_.size(), 0);
    old.swap(slots_);
    shift_ = 64;
    for (size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
    count_ = 0;
    for (uintptr_t s : old)
      if (s) add(reinterpret_cast<const void*>(s & ~uintptr_t(1)), s & 1);
  }

  std::vector<uintptr_t> slots_;
  size_t count_ = 0;
  unsigned shift_ = 64;
};

}  // namespace zelvar

#endif
