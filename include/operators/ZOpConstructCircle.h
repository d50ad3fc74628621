#pragma once
// ZOpConstructCircle: a circle in the screen plane sized with the mouse: press at the centre, drag to
// the radius, release. The drag shows the circle in red in the view's construction segment; the
// release removes it and leaves the centre (the first point, viewpoint coordinates) and the radius
// (viewpoint units) for the subclass that inserts the real geometry.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class Z_API ZOpConstructCircle : public ZBaseOperator {
 public:
  // The flag is kept with the operator for the subclasses.
  ZOpConstructCircle(ZBaseView* view = nullptr, int repeat = 0, int capture = 1, bool flag = true);

  // Starts the circle at the viewpoint position. Returns 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // Redraws the preview; 2 while the pointer is on the centre (nothing drawn); 1 without a press.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // Removes the preview: 3 with the radius stored; 2 for a release on the centre, which keeps the
  // last preview and the radius of the previous circle; 1 without a press. The construction segment
  // keeps the red colour the preview set.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpConstructCircle"; }

 protected:
  float m_Radius;
  bool m_bFlag;
};
