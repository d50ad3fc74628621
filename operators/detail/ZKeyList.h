#pragma once
// The segment keys an object drag moves, in selection order, over the foundation's linked list.
// It never owns the keys.
#include <cstdint>
#include <cstdlib>

#include "foundation/vlist.h"

namespace zoperators {

class ZKeyList {
 public:
  ZKeyList() : m_pList(vlist_create(std::malloc, std::free)) {}
  ~ZKeyList() { vlist_delete(m_pList); }
  ZKeyList(const ZKeyList&) = delete;
  ZKeyList& operator=(const ZKeyList&) = delete;

  void AddLast(long key) { vlist_add_last(m_pList, toItem(key)); }
  // The first key, removed; -1 when empty.
  long RemoveFirst() { return Count() ? fromItem(vlist_remove_first(m_pList)) : -1; }
  int Count() const { return vlist_count(m_pList); }
  void Flush() { vlist_flush(m_pList); }
  long At(int i) const { return i >= 0 && i < Count() ? fromItem(vlist_nth_item(m_pList, i)) : -1; }
  bool Contains(long key) const { return vlist_item_exists(m_pList, toItem(key)) != 0; }

 private:
  // Keys are stored in the pointer itself; -1 and 0 are keys like any other.
  static void* toItem(long key) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(key)); }
  static long fromItem(void* item) { return static_cast<long>(reinterpret_cast<std::intptr_t>(item)); }

  vlist_t* m_pList;
};

}  // namespace zoperators
