#pragma once
// ZOpSelectArea: a rubber-band window selects everything inside it, whichever way it was dragged; a
// click without a drag picks the nearest item under the cursor. Without modifiers the selection is
// replaced; Control or Shift add (Shift deselects subentities at the subentity level).
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructRectangle.h"

class Z_API ZOpSelectArea : public ZOpConstructRectangle {
 public:
  ZOpSelectArea(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // The rectangle's press, with the rubber band coloured for selecting; the rectangle's result.
  int OnLButtonDown(ZEventInfo& e) override;
  // Selects what the window (or the click) covers, raises signal 3 and updates: 3; 1 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpSelectArea"; }
};
