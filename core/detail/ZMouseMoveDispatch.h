#pragma once
// A mouse move goes to the handler of the buttons held: both of left and right, left, right, middle, none.
// The view and the operator base share the order.
#include "core/ZEventInfo.h"

namespace zv_detail {

template <class Handler>
int DispatchMouseMove(Handler& h, ZEventInfo& e) {
  const bool left = e.LButton(), middle = e.MButton(), right = e.RButton();
  if (left && right) return h.OnLRButtonDownAndMove(e);
  if (left) return h.OnLButtonDownAndMove(e);
  if (right) return h.OnRButtonDownAndMove(e);
  if (middle) return h.OnMButtonDownAndMove(e);
  return h.OnNoButtonDownAndMove(e);
}

}  // namespace zv_detail
