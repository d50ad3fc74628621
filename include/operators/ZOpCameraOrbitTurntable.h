#pragma once
// ZOpCameraOrbitTurntable: a turntable. A horizontal left-button drag turns the camera about the
// view's up axis through the camera target (or a set centre); the wheel tilts it about the screen's
// horizontal axis. A Control-click on geometry makes the point hit the centre. It asks to hear events
// before the view's own handlers (priority 10010), so the wheel tilts instead of zooming.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZOpCameraOrbitTurntable : public ZBaseOperator {
 public:
  ZOpCameraOrbitTurntable(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Control-click: the hit point becomes the centre (a miss keeps it), no interaction starts.
  // Otherwise starts the drag. 0; 0 and nothing done while an animation moves the camera.
  int OnLButtonDown(ZEventInfo& e) override;
  // Turns by -250 degrees per window unit of horizontal movement; 1 without a press.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // 3 ends the drag, with a "Z_SET_CAMERA" message after a turn; 1 without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  // Tilts by 12 x the view's wheel sensitivity degrees (up for a positive delta), with neither an
  // undo step nor a message. 999 always: during a drag the wheel is swallowed and turns nothing.
  int OnMouseWheel(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCameraOrbitTurntable"; }

  void SetLightFollowsCamera(bool on) { m_bLightFollowsCamera = on; }
  bool GetLightFollowsCamera() const { return m_bLightFollowsCamera; }
  void SetCenter(ZPoint centre) {
    m_Center = centre;
    m_bCenterSet = true;
  }
  // The axis passes through the camera target again.
  void UnSetCenter() { m_bCenterSet = false; }
  ZPoint GetCenter() const { return m_Center; }
  bool GetCenterSet() const { return m_bCenterSet; }

 protected:
  // Turns the camera by angle degrees about axis through the centre (or the target, which then stays).
  void RotateAroundAxis(ZPoint axis, float angle);

  bool m_bLightFollowsCamera;
  bool m_bCenterSet;
  ZPoint m_Center;
  bool m_bCameraArmed;  // pressed, the undo step not yet taken
};
