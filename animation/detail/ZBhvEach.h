#pragma once
// A walk over a vlist with its built-in cursor, advanced before the item is handed out so that the
// callback may remove that item.
#include "foundation/vlist.h"

namespace zv_anim {

template <class T, class F>
void forEach(vlist_s* list, F f) {
  vlist_reset_cursor(list);
  while (T* item = static_cast<T*>(vlist_peek_cursor(list))) {
    vlist_advance_cursor(list);
    f(item);
  }
}

}  // namespace zv_anim
