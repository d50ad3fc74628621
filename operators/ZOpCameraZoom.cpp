/*
 * Zooms the camera by a vertical left-button drag. The press stores the target, the camera's
 * direction and distance from it, and the field size; each move computes the new camera from those
 * stored values and the total drag, so steps do not pile up rounding errors and dragging back
 * restores the starting distance.
 */
#include "operators/ZOpCameraZoom.h"

#include <cstring>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "zelvar/zc.h"

using zv_operators::OpenKey;

ZOpCameraZoom::ZOpCameraZoom(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_bLightFollowsCamera(false), m_PressWidth(0), m_PressHeight(0),
      m_PressDistance(0), m_bCameraArmed(false) {}

ZBaseOperator* ZOpCameraZoom::Clone() { return new ZOpCameraZoom(m_pView, 0, 1); }

int ZOpCameraZoom::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  if (zv_operators::AnimationDrivesCamera(m_pView)) return 0;
  m_bOpStarted = true;
  m_ptNew = e.GetMouseWindowPos();
  m_ptFirst = m_ptNew;
  {
    OpenKey scene(m_pView->GetSceneKey());
    ZC_KEY key = m_pView->GetSceneKey();
    ZPoint position;
    ZC_PShow_Net_Camera_Target(1, &key, &m_PressTarget.x);
    ZC_PShow_Net_Camera_Position(1, &key, &position.x);
    // The vector runs from the target to the camera, so target plus direction times distance gives
    // the camera position back.
    const ZPoint d = position - m_PressTarget;
    m_PressDistance = ZC_Compute_Vector_Length(&d.x);
    ZC_Compute_Normalized_Vector(&d.x, &m_PressDirection.x);
    ZC_PShow_Net_Camera_Field(1, &key, &m_PressWidth, &m_PressHeight);
  }
  m_bCameraArmed = true;
  return 0;
}

int ZOpCameraZoom::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 1;
  m_ptNew = e.GetMouseWindowPos();
  // Measured from the press, not from the previous step; upward zooms in.
  const float dy = m_ptNew.y - m_ptFirst.y;
  zv_operators::RecordCameraAtFirstStep(m_pView, m_bCameraArmed);
  {
    OpenKey scene(m_pView->GetSceneKey());
    ZC_KEY key = m_pView->GetSceneKey();
    ZPoint position, target;
    float width = 0, height = 0;
    char projection[4096] = "";
    ZC_PShow_Net_Camera_Position(1, &key, &position.x);
    ZC_PShow_Net_Camera_Target(1, &key, &target.x);
    ZC_PShow_Net_Camera_Field(1, &key, &width, &height);
    ZC_PShow_Net_Camera_Projection(1, &key, projection);
    const float limit = m_pView->GetZoomLimit();
    // Once the field is down to the zoom limit, only a downward drag, which zooms out, still takes
    // effect.
    if (width > limit || height > limit || dy < 0) {
      if (dy < 0.99f) {
        // With a press distance of 10, a drag of 0.25 gives 7.5 and one of -0.5 gives 15. At 1 the
        // camera would sit on its target.
        const ZPoint p = m_PressTarget + m_PressDirection * (m_PressDistance * (1 - dy));
        if (!p.Equal(target, 1e-5f)) ZC_Set_Camera_Position(p.x, p.y, p.z);
      }
      // Moving closer does not enlarge an orthographic picture, so the field shrinks by the same
      // factor.
      if (std::strcmp(projection, "orthographic") == 0 && dy <= 0.99f)
        ZC_Set_Camera_Field(m_PressWidth * (1 - dy), m_PressHeight * (1 - dy));
    }
  }
  m_pView->CameraPositionChanged(false, false);
  m_pView->Update();
  return 0;
}

int ZOpCameraZoom::OnLButtonUp(ZEventInfo&) { return zv_operators::EndCameraDrag(*this, m_bCameraArmed); }
