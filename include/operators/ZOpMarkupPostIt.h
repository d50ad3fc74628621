#pragma once
// ZOpMarkupPostIt: a click places a note without a leader, kept on top, in the view's current markup
// layer (a new layer when none is open); a click on a note picks it. Editing as for ZOpMarkupAnnotate,
// whose Clone it inherits.
#include "../foundation/ZExport.h"
#include "ZOpMarkupAnnotate.h"

class Z_API ZOpMarkupPostIt : public ZOpMarkupAnnotate {
 public:
  ZOpMarkupPostIt(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // 0 with a note placed or picked; 0 without either for a click on a measurement.
  int OnLButtonDown(ZEventInfo& e) override;
  const char* GetName() override { return "ZOpMarkupPostIt"; }
};
