#pragma once
// ZOpCreateCircle: a constructed circle becomes a circle in the model's child segment
// "ZOpConstructCircle", facing the viewer, with the radius of the drag (viewpoint units).
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructCircle.h"

class Z_API ZOpCreateCircle : public ZOpConstructCircle {
 public:
  // The flag is not read: the base gets true.
  ZOpCreateCircle(ZBaseView* view = nullptr, int repeat = 0, int capture = 1, bool flag = true);

  // Inserts the circle: 3; 2 for a click without a drag (nothing inserted); 3 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
};
