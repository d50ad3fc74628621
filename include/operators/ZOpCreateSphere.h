#pragma once
// ZOpCreateSphere: a constructed sphere becomes a solid of 20 sides in the model's child segment
// "spheres", centred where the press was (in the camera's target plane), its poles along the line of
// sight.
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructSphere.h"

class Z_API ZOpCreateSphere : public ZOpConstructSphere {
 public:
  ZOpCreateSphere(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Inserts the sphere unless the release is on the press (radius 0), then ends as the base does:
  // 3; 1 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCreateSphere"; }
};
