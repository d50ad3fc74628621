#pragma once
// ZOpMarkupFreehand: a stroke drawn with the left button held. While drawing it is ink in the view's
// windowspace segment; at the release it becomes a dashed polyline in world coordinates in the
// segment "Freehand" of the view's current markup layer (a new layer when none is open), and is sent
// to the peers when the host set an emit-message function.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZOpMarkupFreehand : public ZBaseOperator {
 public:
  ZOpMarkupFreehand(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Starts the ink (or extends it, when already drawing) at the window position. 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // Extends the ink; 1 without a press.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // Moves the stroke into the markup layer: 3; 1 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpMarkupFreehand"; }

  // The replayable part of a stroke: count world points as one dashed polyline in the child segment
  // name of the current markup layer (opened when none is). With emit, the child goes to the peers.
  // Nothing for a view without a markup manager or for no points.
  static void CreateMarkupFreehand(ZBaseView* view, const char* name, unsigned int count, ZPoint* points,
                                   bool emit);

 protected:
  long m_InkKey;       // the stroke's ink polyline in the windowspace segment
  ZPoint m_LastPoint;  // latest window position added
};
