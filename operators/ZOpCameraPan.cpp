/*
 * Pans by shifting camera position and target together so that the world point grabbed at the
 * press stays under the pointer. Moves do nothing until a press has started the operator.
 */
#include "operators/ZOpCameraPan.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "zelvar/zc.h"

using zv_operators::OpenKey;

ZOpCameraPan::ZOpCameraPan(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_bLightFollowsCamera(false), m_bCameraArmed(false) {}

ZBaseOperator* ZOpCameraPan::Clone() { return new ZOpCameraPan(m_pView, 0, 1); }

int ZOpCameraPan::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  if (zv_operators::AnimationDrivesCamera(m_pView)) return 0;
  m_bOpStarted = true;
  m_ptFirst = e.GetMouseWorldPos();
  m_ptNew = m_ptFirst;
  m_bCameraArmed = true;
  return 0;
}

int ZOpCameraPan::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 1;
  // The first point stays: each step removes what is left of the offset between the grabbed point
  // and the pointer, whose world position was computed with the camera already moved.
  m_ptNew = e.GetMouseWorldPos();
  zv_operators::RecordCameraAtFirstStep(m_pView, m_bCameraArmed);
  // With the point grabbed at x = 2 and the pointer now at x = 5, the delta is 3 and the camera
  // moves by -3, which brings the pointer back to 2.
  const ZPoint delta = m_ptNew - m_ptFirst;
  {
    OpenKey scene(m_pView->GetSceneKey());
    ZC_KEY key = m_pView->GetSceneKey();
    ZPoint target, position;
    ZC_PShow_Net_Camera_Target(1, &key, &target.x);
    ZC_PShow_Net_Camera_Position(1, &key, &position.x);
    // Subtracting the same delta from both keeps the viewing direction and the distance to the
    // target.
    target -= delta;
    position -= delta;
    ZC_Set_Camera_Target(target.x, target.y, target.z);
    ZC_Set_Camera_Position(position.x, position.y, position.z);
  }
  m_pView->CameraPositionChanged(false, false);
  m_pView->Update();
  return 0;
}

int ZOpCameraPan::OnLButtonUp(ZEventInfo&) { return zv_operators::EndCameraDrag(*this, m_bCameraArmed); }
