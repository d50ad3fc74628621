#pragma once
// ZOpCreateCuttingPlane: every press places a new cutting plane facing the viewer at the depth of the
// scene's centre, as large as the scene, with a 10 x 10 grid showing it, and drags it at once as the
// object translate operator drags selected segments. The planes live in new segments below the view's
// cutting-planes segment and stay after the operator is gone.
#include "../foundation/ZExport.h"
#include "../operators/ZOpObjectTranslate.h"

class Z_API ZOpCreateCuttingPlane : public ZOpObjectTranslate {
 public:
  ZOpCreateCuttingPlane(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Inserts a plane, makes it the only selected segment and starts dragging it. Returns 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // Empties the selection and ends the drag. Returns 3.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCreateCuttingPlane"; }

 private:
  // The square of half size r at that viewpoint depth, centred on the line of sight, as a cutting
  // plane in the open segment and a grid in its child "cutting grids".
  void MakeCuttingPlane(float depth, float halfSize);
};
