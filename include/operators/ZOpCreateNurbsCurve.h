#pragma once
// ZOpCreateNurbsCurve: the clicked control points become a NURBS curve in the model's child segment
// "curves" (its own modelling matrix taken into account).
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructNurbsCurve.h"

class Z_API ZOpCreateNurbsCurve : public ZOpConstructNurbsCurve {
 public:
  ZOpCreateNurbsCurve(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // With more clicks than the degree, ends the entry and inserts the curve (lines shown). 0 in every
  // case: with too few clicks the entry goes on.
  int OnLButtonDblClk(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCreateNurbsCurve"; }
};
