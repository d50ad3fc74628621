#pragma once
// ZOpCameraPan: a left-button drag slides camera position and target together so that the world
// point grabbed at the press stays under the pointer.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class Z_API ZOpCameraPan : public ZBaseOperator {
 public:
  ZOpCameraPan(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // 3 ends the interaction, with a "Z_SET_CAMERA" message after a drag; 1 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCameraPan"; }

  void SetLightFollowsCamera(bool on) { m_bLightFollowsCamera = on; }
  bool GetLightFollowsCamera() const { return m_bLightFollowsCamera; }

 private:
  bool m_bLightFollowsCamera;
  bool m_bCameraArmed;  // pressed, the undo step not yet taken
};
