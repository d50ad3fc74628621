#pragma once
// ZOpConstructSphere: a sphere sized with the mouse: press at the centre, drag to the radius,
// release. The drag shows three great circles and three axis lines in the view's construction
// segment; the release removes them and leaves the centre (the first point, viewpoint coordinates)
// and the radius for the subclass that inserts the solid.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class Z_API ZOpConstructSphere : public ZBaseOperator {
 public:
  ZOpConstructSphere(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Starts the sphere at the viewpoint position. Returns 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // Stores the radius and redraws the preview (none for a zero radius). 0; 1 without a press.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // Removes the preview: 3, the radius being the last drag's (0 before any); 1 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpConstructSphere"; }

 protected:
  // The three great circles about centre into the open segment.
  void ConstructWireframeSphere(const ZPoint& centre, float radius);

  float m_Radius;

 private:
  // The three axis lines through the first point, a diameter long.
  void GenerateLinesThroughSphere();
};
