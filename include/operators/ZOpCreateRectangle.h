#pragma once
// ZOpCreateRectangle: a dragged window rectangle becomes a four-point polygon in the model's child
// segment "ZOpCreateRectangle", in the plane the rectangle's corners span through the scene camera.
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructRectangle.h"

class Z_API ZOpCreateRectangle : public ZOpConstructRectangle {
 public:
  // The flag is not read: the rubber band always shows its centre marker.
  ZOpCreateRectangle(ZBaseView* view = nullptr, int repeat = 0, int capture = 1, bool flag = true);

  // Inserts the polygon: 3; 2 for a click without a drag (nothing inserted); 3 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCreateRectangle"; }
};
