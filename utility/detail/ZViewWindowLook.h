#pragma once
// The look of a view's window, copied onto the open segment of an offscreen driver that renders the
// view: its top and bottom colours and its own window pattern (so a solid window with a contrast
// colour left from a gradient stays solid).

class ZBaseView;

namespace zv_detail {

void SetViewWindowLook(ZBaseView* view);

}  // namespace zv_detail
