#pragma once
// ZOpCameraRelativeOrbit: the trackball centred on the point picked under the cursor at the press
// (or on a centre the host set), turning the camera about that point in world space.
#include "../foundation/ZExport.h"
#include "../operators/ZOpCameraOrbit.h"

class Z_API ZOpCameraRelativeOrbit : public ZOpCameraOrbit {
 public:
  ZOpCameraRelativeOrbit(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCameraRelativeOrbit"; }

  // Once set, presses stop picking a centre.
  void SetCenter(ZPoint centre) {
    m_Center = centre;
    m_bCenterSet = true;
  }
  ZPoint GetCenter() const { return m_Center; }

 private:
  // The window position relative to the centre's outer-window position (x negated when right-handed).
  ZPoint relativePosition(ZEventInfo& e);

  ZPoint m_Center;
  bool m_bCenterSet;
};
