#pragma once
// ZOpObjectRotate: turns the one selected segment about the centre of its box with a virtual
// trackball, showing the box as a yellow wire frame while the button is down; one undo step per
// drag. A double click moves it back to the oldest placement the undo history recorded.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZOpObjectRotate : public ZBaseOperator {
 public:
  ZOpObjectRotate(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // A drag cut short by the destruction gives back what its press switched off.
  ~ZOpObjectRotate() override;

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  int OnLButtonDblClk(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpObjectRotate"; }

 private:
  void RotateSegmentLocally(long key, ZPoint* axis, float angleDegrees);
  // The point of the trackball sphere under a viewpoint position, as a unit vector from its centre.
  ZPoint trackball(const ZPoint& viewpoint) const;
  // The one selected segment (a grid's owner for a grid), or -1.
  long rotatedSegment();
  long ownerOutsideGrids(long key);
  // Takes off what the press put on the segment: the wire box and "quick moves".
  void endSegmentSetup();

  ZPoint m_Centre;
  ZPoint m_CentreWorld;
  ZPoint m_CentreViewpoint;
  float m_Radius;
  bool m_bSelectedOnPress;
  bool m_bUndoRecorded;
  // The segment that holds the wire box, -1 when none.
  long m_BoxSegment;
};
