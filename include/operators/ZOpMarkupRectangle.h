#pragma once
// ZOpMarkupRectangle: the rubber-band rectangle (without a centre marker) stored at the release as a
// closed outline in the segment "rectangle" of the view's current markup layer. The outline lies in
// the plane through the camera target, facing the viewer; it is sent to the peers when the host set
// an emit-message function.
#include "../foundation/ZExport.h"
#include "ZOpConstructRectangle.h"

class Z_API ZOpMarkupRectangle : public ZOpConstructRectangle {
 public:
  ZOpMarkupRectangle(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // 3 with the outline stored; 2 for a release where the press was (nothing stored); 1 without a
  // press. The right release runs it too, as in the base.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpMarkupRectangle"; }
};
