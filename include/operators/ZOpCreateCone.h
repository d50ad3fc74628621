#pragma once
// ZOpCreateCone: a constructed cone becomes a solid of 20 sides in the model's child segment "cones",
// its base where the first press was and its axis up the screen; a height dragged downwards builds it
// downwards.
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructCone.h"

class Z_API ZOpCreateCone : public ZOpConstructCone {
 public:
  ZOpCreateCone(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // The press that ends the height stage inserts the cone (none for a zero radius); every press then
  // goes to the base.
  int OnLButtonDown(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCreateCone"; }
};
