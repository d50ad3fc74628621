#pragma once
// ZOpSelectPolyline: a polyline fence entered click by click and ended by a double click selects
// what it crosses. A fence of one point selects nothing.
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructPolyline.h"

class Z_API ZOpSelectPolyline : public ZOpConstructPolyline {
 public:
  ZOpSelectPolyline(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Ends the fence and selects along it: 3; the polyline's result when no fence was being entered.
  int OnLButtonDblClk(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpSelectPolyline"; }
};
