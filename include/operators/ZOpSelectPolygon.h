#pragma once
// ZOpSelectPolygon: a polygon fence entered click by click and ended by a double click selects what
// it encloses. The fence stays drawn until the next press or the operator's end.
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructPolyline.h"

class Z_API ZOpSelectPolygon : public ZOpConstructPolyline {
 public:
  ZOpSelectPolygon(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // Removes the last fence, then the polyline's own ink.
  ~ZOpSelectPolygon() override;

  // Removes the previous fence at the first press of a new one; 3.
  int OnLButtonDown(ZEventInfo& e) override;
  // Ends the fence and selects inside it: 3; the polyline's result when no fence was being entered.
  int OnLButtonDblClk(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpSelectPolygon"; }

 protected:
  bool m_bClearOnNextPress;  // the last fence polygon is still shown
};
