#pragma once
// The items by original key. Original keys run down from -2 and are never reused within a run, so
// an item is found by its key's position rather than by hashing: fixed pages of slots, each freed
// once every key in it is gone (a model read and deleted leaves nothing behind but the page list).

#include "core/item.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zelvar {

class KeyTable {
 public:
  Item* find(Key key) const {
    if (key > -2) return nullptr;
    const size_t at = slotOf(key);
    const size_t page = at >> kPageBits;
    if (page >= pages_.size() || !pages_[page]) return nullptr;
    return pages_[page]->slots[at & kPageMask];
  }

  void set(Key key, Item* item) {
    if (key > -2 || !item) return;
    const size_t at = slotOf(key);
    const size_t page = at >> kPageBits;
    Page* p = page < pages_.size() ? pages_[page].get() : nullptr;
    if (!p) p = addPage(page);
    Item*& slot = p->slots[at & kPageMask];
    if (!slot) ++p->live;
    slot = item;
  }

  // Erases only while the key still names this item (a key met again after the range wrapped
  // names the newer one).
  void erase(Key key, const Item* item) {
    if (key > -2) return;
    const size_t at = slotOf(key);
    const size_t page = at >> kPageBits;
    if (page >= pages_.size() || !pages_[page]) return;
    Item*& slot = pages_[page]->slots[at & kPageMask];
    if (slot != item) return;
    slot = nullptr;
    // The last page is the one new keys go into: kept, so that making and deleting one item over
    // and over does not free and make a page each time.
    if (--pages_[page]->live == 0 && page + 1 < pages_.size()) pages_[page].reset();
  }

  void clear() { pages_.clear(); }

 private:
  static constexpr size_t kPageBits = 8;
  static constexpr size_t kPageMask = (size_t(1) << kPageBits) - 1;
  struct Page {
    std::array<Item*, size_t(1) << kPageBits> slots{};
    uint32_t live = 0;
  };
  // Once per 256 keys: kept out of line so that set() stays small where it is inlined.
  [[gnu::noinline]] Page* addPage(size_t page) {
    if (page >= pages_.size()) pages_.resize(page + 1);
    pages_[page] = std::make_unique<Page>();
    return pages_[page].get();
  }
  // -2 is slot 0, -3 slot 1, ...
  static size_t slotOf(Key key) { return static_cast<size_t>(-2 - static_cast<int64_t>(key)); }

  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace zelvar
