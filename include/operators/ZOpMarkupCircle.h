#pragma once
// ZOpMarkupCircle: the construction circle stored at the release in the segment "circle" of the
// view's current markup layer (a new layer when none is open), in the screen plane; it is sent to the
// peers when the host set an emit-message function.
#include "../foundation/ZExport.h"
#include "ZOpConstructCircle.h"

class Z_API ZOpMarkupCircle : public ZOpConstructCircle {
 public:
  ZOpMarkupCircle(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // 3 with the circle stored; 2 for a release on the centre (nothing stored, no preview left);
  // 1 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpMarkupCircle"; }
};
