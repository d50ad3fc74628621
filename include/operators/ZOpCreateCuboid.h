#pragma once
// ZOpCreateCuboid: a constructed box becomes a shell of eight points and six faces in the model's
// child segment "ZOpCreateCuboid".
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructCuboid.h"

class Z_API ZOpCreateCuboid : public ZOpConstructCuboid {
 public:
  ZOpCreateCuboid(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // The press that ends the height stage inserts the box, unless it is on the first corner or level
  // with it (no height); every press then goes to the base.
  int OnLButtonDown(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCreateCuboid"; }
};
