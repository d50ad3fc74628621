#pragma once
// ZOpCameraZoom: a vertical left-button drag dollies the camera toward its target (upward) or away
// from it, measured from the state at the press; an orthographic camera's field scales with it.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZOpCameraZoom : public ZBaseOperator {
 public:
  ZOpCameraZoom(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // 3 ends the interaction, with a "Z_SET_CAMERA" message after a drag; 1 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCameraZoom"; }

  void SetLightFollowsCamera(bool on) { m_bLightFollowsCamera = on; }
  bool GetLightFollowsCamera() const { return m_bLightFollowsCamera; }

 private:
  bool m_bLightFollowsCamera;
  ZPoint m_PressDirection;
  ZPoint m_PressTarget;
  float m_PressWidth;
  float m_PressHeight;
  float m_PressDistance;
  bool m_bCameraArmed;  // pressed, the undo step not yet taken
};
