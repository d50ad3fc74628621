#pragma once
// ZOpConstructCone: a cone sized with the mouse in two stages: press at the base centre, drag the
// radius and release; then move without a button to set the height (up or down on the screen) and
// press again. The preview in the view's construction segment is the base circle lying flat on the
// screen, then the whole cone. The finished centre (the first point, viewpoint coordinates), radius
// and height stay in the fields for the subclass that inserts the solid.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class Z_API ZOpConstructCone : public ZBaseOperator {
 public:
  ZOpConstructCone(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Idle: starts the base at the viewpoint position. Started: removes the preview and ends. 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // The base preview of the dragged radius. 0; 1 when not started.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // Ends the base: 3 with the radius stored (the operator stays started for the height); 2 for a
  // release on the press position (within 1e-5), which ends the interaction; 1 when not started.
  int OnLButtonUp(ZEventInfo& e) override;
  // Stores the height (viewpoint y from the base centre) and shows the cone. 0; 1 when not started.
  int OnNoButtonDownAndMove(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpConstructCone"; }

 protected:
  // The base and eight lines from the rim to the apex into the open segment.
  void ConstructWireframeCone(ZPoint centre, float radius, float height);

  float m_Height;
  float m_Radius;

 private:
  void GenerateLinesThroughCircle(const ZPoint& centre, float radius);
};
