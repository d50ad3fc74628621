#pragma once
// ZOpCreatePolyline: an entered polyline becomes a polyline in the model's child segment
// "ZOpCreatePolyline", its window points carried into the model through the scene camera.
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructPolyline.h"

class Z_API ZOpCreatePolyline : public ZOpConstructPolyline {
 public:
  ZOpCreatePolyline(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Ends the entry and inserts the polyline (lines shown): 3, also when no entry runs.
  int OnLButtonDblClk(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCreatePolyline"; }
};
