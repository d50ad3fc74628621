#pragma once
// ZOpCreateBoolean: combines two picked shells. The first pick is the tool, the second the target;
// at the second pick the boolean (1 intersect, 2 subtract: target minus tool, 3 union) replaces both
// shells by its result in the tool's segment, and segments of the model left empty are removed.
// Picking a selected shell again deselects it. The picks live in the view's selection set.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class Z_API ZOpCreateBoolean : public ZBaseOperator {
 public:
  // A type other than 1, 2 or 3 becomes 0: the operator then does nothing. Empties the view's
  // selection (and tells the peers).
  ZOpCreateBoolean(ZBaseView* view = nullptr, int type = 3, int repeat = 0, int capture = 1);
  // Removes what the construction segment shows.
  ~ZOpCreateBoolean() override;

  // Picks the shell under the pointer and, at the second one, computes the boolean. Returns 3.
  int OnLButtonDown(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCreateBoolean"; }

 protected:
  int m_Type;
  long m_ToolKey;    // the first picked shell; 0 for none
  long m_TargetKey;  // the second; 0 for none

 private:
  // Selects (or deselects) the best hit of the current selection computation.
  void HandleSelection(ZEventInfo& e);
  // Replaces the two picked shells by their boolean.
  void Combine();
};
