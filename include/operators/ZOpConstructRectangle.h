#pragma once
// ZOpConstructRectangle: a window rectangle dragged with the left button and shown as a rubber band
// in the view's windowspace segment. The base of the operators that act on a dragged rectangle: a
// release that leaves a rectangle returns 3 with the two corners in window coordinates.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZOpConstructRectangle : public ZBaseOperator {
 public:
  // With centreMarker a marker shows the rectangle's centre while dragging.
  ZOpConstructRectangle(ZBaseView* view = nullptr, int repeat = 0, int capture = 1, bool centreMarker = true);

  // Starts the rectangle at the window position and keeps the frame-rate controller from raising
  // the detail until the release. Returns 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // Redraws the rubber band up to the window position; 1 without a press.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // Removes the rubber band and gives the windowspace its colour and visibility back. 3 with the
  // corners stored and the ready flag set; 2 for a release where the press was (nothing stored);
  // 1 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  // The same as the left release (through the virtual handler, so a subclass's release runs).
  int OnRButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpConstructRectangle"; }

 protected:
  enum { SavedTextSize = 4096 };

  bool m_bRectangleReady;  // a release has left a rectangle since the latest press
  ZPoint m_RectangleFirst;
  ZPoint m_RectangleSecond;
  char m_SavedVisibility[SavedTextSize];  // the windowspace's own settings at the press, empty for none
  char m_SavedColor[SavedTextSize];
  bool m_bCentreMarker;
};
