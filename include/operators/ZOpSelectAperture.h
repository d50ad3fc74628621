#pragma once
// ZOpSelectAperture: a click selects what lies under the cursor, first in the current markup layer,
// then in the scene. Without modifiers the click replaces the selection; Control toggles, Shift
// adds (and deselects subentities at the subentity level).
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class Z_API ZOpSelectAperture : public ZBaseOperator {
 public:
  ZOpSelectAperture(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  ~ZOpSelectAperture() override;

  // A complete selection; always 3.
  int OnLButtonDown(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpSelectAperture"; }

 protected:
  // Hands every hit of the selection just computed to the view's set, then raises signal 3.
  virtual void HandleSelection(ZEventInfo& e);
};
