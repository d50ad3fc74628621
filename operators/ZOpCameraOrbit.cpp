/*
 * Orbits the camera by treating the pointer as a grip on a virtual ball. A press stores the
 * starting ball point, and each move takes the cross product of the last and the new point as the
 * turning axis and the distance moved in the window as the amount. computeAngles leaves the result
 * in three angle members, which the move handler then applies to the scene camera. Moves do
 * nothing until a press has set m_bOpStarted.
 */
#include "operators/ZOpCameraOrbit.h"

#include <cmath>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using zv_operators::OpenKey;

ZOpCameraOrbit::ZOpCameraOrbit(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_OrbitAngleX(0), m_OrbitAngleY(0), m_RollAngle(0),
      m_bLightFollowsCamera(false), m_bSceneBoundingBoxVisible(false), m_bSingleClick(false),
      m_bCameraArmed(false) {}

ZBaseOperator* ZOpCameraOrbit::Clone() { return new ZOpCameraOrbit(m_pView, 0, 1); }

// Lifts a window point onto the unit sphere: (0.6, 0) gets z = 0.8. Points outside the unit circle
// are pulled back to its rim with z = 0, so (3, 4) becomes (0.6, 0.8, 0) and the square root never
// sees a negative number.
ZPoint ZOpCameraOrbit::TrackballPoint(float x, float y) {
  const float d2 = x * x + y * y;
  const float d = std::sqrt(d2);
  if (d > 1) return ZPoint(x / d, y / d, 0);
  return ZPoint(x, y, std::sqrt(1 - d2));
}

// Arc cosine with guards, since rounding can push a dot product of unit vectors past 1, where acos
// has no result. Values within 0.001 of 1 or -1 give 0.
float ZOpCameraOrbit::AngleOf(float v) {
  const float a = std::fabs(v);
  if (a >= 0.999f && a <= 1.001f) return 0;
  if (v < -1) return 3.1415927f;
  if (v > 1) return 0;
  return std::acos(v);
}

// Each angle comes from the dot product of the unit axis with its own projection on a coordinate
// plane, which is 1 minus one squared component. For the axis (1, 0, 0) the X product is 0 and
// gives 1.571, while the other two are 1 and give 0, so the whole turn goes to X. The axis must
// not be zero, as it is normalized here.
void ZOpCameraOrbit::computeAngles(ZPoint a, float s, float factor) {
  if (m_pView && m_pView->GetHandedness() == 1) {
    a.y = -a.y;
    a.z = -a.z;
  }
  ZPoint n;
  ZC_Compute_Normalized_Vector(&a.x, &n.x);
  const ZPoint px(0, n.y, n.z), py(n.x, 0, n.z), pz(n.x, n.y, 0);
  float ax = AngleOf(ZC_Compute_Dot_Product(&n.x, &px.x)) * s * factor;
  float ay = AngleOf(ZC_Compute_Dot_Product(&n.x, &py.x)) * s * factor;
  float roll = AngleOf(ZC_Compute_Dot_Product(&n.x, &pz.x)) * s * factor;
  if (n.x < 0) ax = -ax;
  if (n.y >= 0) ay = -ay;
  if (n.z >= 0) roll = -roll;
  m_OrbitAngleX = ax;
  m_OrbitAngleY = ay;
  m_RollAngle = roll;
}

void ZOpCameraOrbit::showBoundingBox() {
  if (!m_bSceneBoundingBoxVisible || !m_pView || m_pView->GetModelKey() == -1) return;
  ZPoint min, max;
  {
    OpenKey model(m_pView->GetModelKey());
    ZC_Compute_Circumcuboid(".", &min.x, &max.x);
  }
  {
    OpenKey box(m_pView->GetBBoxGeometryKey());
    // Flushed before inserting, so repeated presses do not pile up boxes.
    ZC_Flush_Geometry(".");
    ZUtility::InsertBox(&max, &min);
  }
  m_pView->Update();
}

void ZOpCameraOrbit::hideBoundingBox() {
  if (!m_bSceneBoundingBoxVisible || !m_pView) return;
  {
    OpenKey box(m_pView->GetBBoxGeometryKey());
    ZC_Flush_Geometry(".");
  }
  m_pView->Update();
}

int ZOpCameraOrbit::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  // m_bOpStarted stays false here, so the moves that follow this press are refused as well.
  if (zv_operators::AnimationDrivesCamera(m_pView)) return 0;
  m_bOpStarted = true;
  m_bSingleClick = true;
  showBoundingBox();
  const ZPoint& w = e.GetMouseWindowPos();
  m_PreviousWindowPos = ZPoint(w.x, w.y, 0);
  m_PressWorldPos = e.GetMouseWorldPos();
  m_ptFirst = TrackballPoint(w.x, w.y);
  m_bCameraArmed = true;
  return 0;
}

int ZOpCameraOrbit::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 1;
  m_bSingleClick = false;
  zv_operators::RecordCameraAtFirstStep(m_pView, m_bCameraArmed);
  m_pView->SetViewMode(26, false, true);
  const ZPoint w = e.GetMouseWindowPos();
  m_ptNew = TrackballPoint(w.x, w.y);
  ZPoint a;
  ZC_Compute_Cross_Product(&m_ptFirst.x, &m_ptNew.x, &a.x);
  const float dx = w.x - m_PreviousWindowPos.x, dy = w.y - m_PreviousWindowPos.y;
  // Moving from (0, 0) to (0.1, 0) gives the axis (0, 0.1, 0) and s = 9, so with factor 1 the Y
  // angle has the size 1.571 * 9 = 14.1.
  const float s = 90.0f * std::sqrt(dx * dx + dy * dy);
  if (a.x != 0 || a.y != 0 || a.z != 0) {
    computeAngles(a, s, 1.0f);
    {
      OpenKey scene(m_pView->GetSceneKey());
      ZC_Orbit_Camera(m_OrbitAngleY, 0);
      ZC_Orbit_Camera(0, m_OrbitAngleX);
      ZC_Roll_Camera(m_RollAngle);
    }
    m_pView->CameraPositionChanged(false, false);
  }
  // Both references advance, so each move turns the camera only by its own step.
  m_ptFirst = m_ptNew;
  m_PreviousWindowPos = ZPoint(w.x, w.y, 0);
  m_pView->Update();
  return 0;
}

int ZOpCameraOrbit::OnLButtonUp(ZEventInfo& e) {
  hideBoundingBox();
  const bool started = m_bOpStarted;
  m_bOpStarted = false;
  m_bCameraArmed = false;
  // A release at the press position, or without a started drag, returns 1 and sends no final
  // notification. ZOpCameraManipulate relies on the second case when it ends operators that may
  // not be running.
  if (started && m_pView && !ZUtility::PointsEqual(&e.GetMouseWorldPos(), &m_PressWorldPos)) {
    m_pView->CameraPositionChanged(true, true);
    return 0;
  }
  return 1;
}
