/*
 * Turns the camera about one axis at a time: a horizontal drag about an axis supplied by the view,
 * the mouse wheel about the window's horizontal direction. Both go through RotateAroundAxis, which
 * reads the camera, turns it about a centre and writes it back in one call. The centre is the
 * camera target until a press with Control picks a point in the scene, which later turns then
 * share.
 */
#include "operators/ZOpCameraOrbitTurntable.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/ZCamera.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "zelvar/zc.h"

using zv_operators::OpenKey;

namespace {

ZPoint transformed(const ZPoint& p, const float* m) {
  ZPoint out;
  ZC_Compute_Transformed_Points(1, &p.x, m, &out.x);
  return out;
}

}  // namespace

ZOpCameraOrbitTurntable::ZOpCameraOrbitTurntable(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_bLightFollowsCamera(false), m_bCenterSet(false),
      m_bCameraArmed(false) {
  SetRequestedPriority(10010);
}

ZBaseOperator* ZOpCameraOrbitTurntable::Clone() { return new ZOpCameraOrbitTurntable(m_pView, 0, 1); }

// Moves the centre to the origin, rotates, and moves it back. With the centre at (10, 0, 0), a
// half turn about Y takes a camera at (10, 0, 5) through (0, 0, 5) and (0, 0, -5) to (10, 0, -5).
void ZOpCameraOrbitTurntable::RotateAroundAxis(ZPoint axis, float angle) {
  if (!m_pView) return;
  OpenKey scene(m_pView->GetSceneKey());
  ZCamera camera;
  camera.GetFromView(m_pView);
  const ZPoint P = camera.position, T = camera.target, U = camera.up_vector;
  const ZPoint C = m_bCenterSet ? m_Center : T;
  float R[16], there[16], back[16], turned[16], full[16];
  ZC_Compute_Offaxis_Rotation(axis.x, axis.y, axis.z, angle, R);
  ZC_Compute_Translation_Matrix(-C.x, -C.y, -C.z, there);
  ZC_Compute_Translation_Matrix(C.x, C.y, C.z, back);
  ZC_Compute_Matrix_Product(there, R, turned);
  ZC_Compute_Matrix_Product(turned, back, full);
  const ZPoint position = transformed(P, full);
  // Without a picked centre the target is itself the centre and stays put; otherwise it has to
  // travel with the position, or the view direction would swing.
  const ZPoint target = m_bCenterSet ? transformed(T, full) : T;
  // The up vector is a direction, so it takes the rotation alone; the translations would distort
  // it.
  const ZPoint up = transformed(U, R);
  // One call: set apart, the values could pass through a camera the graphics system refuses.
  ZC_Set_Camera(&position.x, &target.x, &up.x, camera.field_width, camera.field_height, camera.projection);
}

int ZOpCameraOrbitTurntable::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  if (zv_operators::AnimationDrivesCamera(m_pView)) return 0;
  const ZPoint& w = e.GetMouseWindowPos();
  // Picking a centre starts no drag, so moves after this press are refused. A pick that hits
  // nothing keeps the earlier centre.
  if (e.Control()) {
    OpenKey view(m_pView->GetViewKey());
    if (ZC_Compute_Selection(".", "./scene/overwrite", "v", w.x, w.y) > 0) {
      float wx, wy, wz;
      ZC_Show_Selection_Position(&wx, &wy, &wz, &m_Center.x, &m_Center.y, &m_Center.z);
      m_bCenterSet = true;
    }
    return 0;
  }
  m_bOpStarted = true;
  m_ptNew = w;
  m_ptFirst = w;
  m_bCameraArmed = true;
  return 0;
}

int ZOpCameraOrbitTurntable::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 1;
  zv_operators::RecordCameraAtFirstStep(m_pView, m_bCameraArmed);
  m_ptNew = e.GetMouseWindowPos();
  ZPoint axis1, axis2;
  m_pView->GetViewAxis(axis1, axis2);
  // Only the horizontal part of the movement counts: 0.1 to the right gives an angle of -25.
  RotateAroundAxis(axis2, -250.0f * (m_ptNew.x - m_ptFirst.x));
  m_pView->CameraPositionChanged(false, false);
  m_ptFirst = m_ptNew;
  m_pView->Update();
  return 0;
}

int ZOpCameraOrbitTurntable::OnLButtonUp(ZEventInfo&) { return zv_operators::EndCameraDrag(*this, m_bCameraArmed); }

int ZOpCameraOrbitTurntable::OnMouseWheel(ZEventInfo& e) {
  if (!m_pView) return 1;
  // During a drag the wheel leaves the camera alone but returns the same value as a handled turn.
  if (m_bOpStarted) return 999;
  ZPoint axis;
  {
    OpenKey scene(m_pView->GetSceneKey());
    const ZPoint origin(0, 0, 0), right(1, 0, 0);
    ZPoint a, b;
    ZC_Compute_Coordinates(".", "local window", &origin.x, "world", &a.x);
    ZC_Compute_Coordinates(".", "local window", &right.x, "world", &b.x);
    // Subtracting the two converted points cancels the camera's offset and leaves the window's X
    // direction in world space.
    const ZPoint d = b - a;
    ZC_Compute_Normalized_Vector(&d.x, &axis.x);
  }
  const float step = 12.0f * m_pView->GetMouseWheelSensitivity();
  // Only the sign of the delta matters, not its size. A sensitivity of 0.5 gives steps of 6 either
  // way.
  RotateAroundAxis(axis, e.GetMouseWheelDelta() > 0 ? step : -step);
  m_pView->Update();
  return 999;
}
