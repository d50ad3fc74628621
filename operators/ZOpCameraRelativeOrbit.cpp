/*
 * Orbits about a point in the scene instead of the camera target. A press finds that centre under
 * the pointer, and later pointer positions are measured from where it appears in the window. Each
 * move turns two trackball points into world space, gets the angles from the inherited
 * computeAngles, and rotates position, target and up vector about the centre. The release is left
 * to ZOpCameraOrbit.
 */
#include "operators/ZOpCameraRelativeOrbit.h"

#include <cmath>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using zv_operators::OpenKey;

namespace {

// The trackball of radius 2 that the relative orbit uses.
ZPoint wideTrackball(float x, float y) {
  // Offsets from the centre can exceed 1: a pointer at 0.9 with the centre at -0.6 gives 1.5,
  // which still lies on the curved part, at z = 1.32.
  const float d2 = x * x + y * y;
  if (d2 > 4) {
    const float d = std::sqrt(d2);
    return ZPoint(x / d, y / d, 0);
  }
  return ZPoint(x, y, std::sqrt(4 - d2));
}

}  // namespace

ZOpCameraRelativeOrbit::ZOpCameraRelativeOrbit(ZBaseView* view, int repeat, int capture)
    : ZOpCameraOrbit(view, repeat, capture), m_bCenterSet(false) {}

ZBaseOperator* ZOpCameraRelativeOrbit::Clone() { return new ZOpCameraRelativeOrbit(m_pView, 0, 1); }

// Needs a view and a valid m_Center, so callers check the first and settle the second beforehand.
ZPoint ZOpCameraRelativeOrbit::relativePosition(ZEventInfo& e) {
  ZPoint p(e.GetMouseWindowPos().x, e.GetMouseWindowPos().y, 0);
  if (m_pView->GetHandedness() == 1) p.x = -p.x;
  ZPoint c;
  {
    OpenKey scene(m_pView->GetSceneKey());
    ZC_Compute_Coordinates(".", "world", &m_Center.x, "outer window", &c.x);
  }
  return ZPoint(p.x - c.x, p.y - c.y, 0);
}

int ZOpCameraRelativeOrbit::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  if (zv_operators::AnimationDrivesCamera(m_pView)) return 0;
  m_bOpStarted = true;
  showBoundingBox();
  // Unless a centre has been fixed, each press looks for a new one.
  if (!m_bCenterSet) {
    const ZPoint& w = e.GetMouseWindowPos();
    int hits = 0;
    {
      OpenKey view(m_pView->GetViewKey());
      const ZViewSelectionLevel saved = m_pView->GetViewSelectionLevel();
      m_pView->SetViewSelectionLevel(0);
      hits = ZC_Compute_Selection(".", "./scene/overwrite", "v", w.x, w.y);
      // Put back right after the pick, so the changed level does not outlast this press.
      m_pView->SetViewSelectionLevel(saved);
      if (hits > 0) {
        // The last related hit is the deepest one along the line of sight.
        do {
          ZC_KEY key;
          int o1, o2, o3;
          float wx, wy, wz;
          ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
          ZC_Show_Selection_Position(&wx, &wy, &wz, &m_Center.x, &m_Center.y, &m_Center.z);
        } while (ZC_Find_Related_Selection());
      }
    }
    // With nothing under the pointer the camera target serves as centre.
    if (hits <= 0) {
      float width = 0, height = 0;
      m_pView->GetCamera(nullptr, &m_Center, nullptr, width, height, nullptr);
    }
  }
  const ZPoint r = relativePosition(e);
  m_PreviousWindowPos = ZPoint(r.x, r.y, 0);
  m_ptFirst = wideTrackball(r.x, r.y);
  m_bCameraArmed = true;
  return 0;
}

int ZOpCameraRelativeOrbit::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 1;
  zv_operators::RecordCameraAtFirstStep(m_pView, m_bCameraArmed);
  m_pView->SetViewMode(26, false, true);
  const ZPoint r = relativePosition(e);
  m_ptNew = wideTrackball(r.x, r.y);

  ZPoint first, next, a;
  {
    OpenKey scene(m_pView->GetSceneKey());
    ZPoint P, T, U;
    ZC_KEY key = m_pView->GetSceneKey();
    ZC_PShow_Net_Camera_Position(1, &key, &P.x);
    ZC_PShow_Net_Camera_Target(1, &key, &T.x);
    ZC_PShow_Net_Camera_Up_Vector(1, &key, &U.x);
    float m[16];
    // Both points go through the same camera matrix, so their cross product is an axis in world
    // space, as the rotation below expects.
    ZUtility::GetMatrixFromCamera(T, P, U, ZPoint(0, 0, 0), m);
    ZC_Compute_Transformed_Points(1, &m_ptFirst.x, m, &first.x);
    ZC_Compute_Transformed_Points(1, &m_ptNew.x, m, &next.x);
  }
  ZC_Compute_Cross_Product(&first.x, &next.x, &a.x);
  const float dx = r.x - m_PreviousWindowPos.x, dy = r.y - m_PreviousWindowPos.y;
  const float s = 90.0f * std::sqrt(dx * dx + dy * dy);

  if (a.x == 0 && a.y == 0 && a.z == 0) {
    m_pView->CameraPositionChanged(false, false);
  } else {
    // The factor triples the turn: a step of 0.1 about a single coordinate axis gives 42.4,
    // against 14.1 in the plain orbit.
    computeAngles(a, s, 3.0f);
    {
      OpenKey scene(m_pView->GetSceneKey());
      ZC_KEY key = m_pView->GetSceneKey();
      ZPoint P, T, U;
      float w = 0, h = 0;
      char projection[4096] = "";
      ZC_PShow_Net_Camera(1, &key, &P.x, &T.x, &U.x, &w, &h, projection);
      float R[16];
      // computeAngles negates the Y and roll angles for positive axis components; the minus signs
      // undo that, so each angle has the sign of its component.
      ZC_Compute_Offcenter_Rotation(m_OrbitAngleX, -m_OrbitAngleY, -m_RollAngle, m_Center.x, m_Center.y,
                                    m_Center.z, R);
      const ZPoint in[4] = {P, T, U, ZPoint(0, 0, 0)};
      ZPoint out[4];
      ZC_Compute_Transformed_Points(4, &in[0].x, R, &out[0].x);
      // The rotation about an off-origin centre also shifts directions, and the transformed origin
      // measures that shift. For a half turn about Z through (5, 0, 0), up (0, 1, 0) lands on (10,
      // -1, 0) and the origin on (10, 0, 0), leaving (0, -1, 0).
      const ZPoint up = out[2] - out[3];
      // One call: set apart, the three could pass through a camera the graphics system refuses.
      ZC_Set_Camera(&out[0].x, &out[1].x, &up.x, w, h, projection);
    }
    m_pView->CameraPositionChanged(false, false);
  }
  m_ptFirst = m_ptNew;
  m_PreviousWindowPos = ZPoint(r.x, r.y, 0);
  m_pView->Update();
  return 0;
}
