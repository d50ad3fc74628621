/*
 * Turns a dragged window rectangle into a camera that frames it. The base class draws the rubber
 * rectangle and keeps its corners; on release they are ordered, clamped and carried into the
 * scene, where a target is picked, the field is measured in the plane of that target and the
 * camera is set back along its old line of sight. The camera moves only if a pick reached
 * geometry, the field is above the zoom limit and the new camera differs from the old. A double
 * click instead moves the target to the point under the pointer.
 */
#include "operators/ZOpCameraZoomBox.h"

#include <cmath>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/ZCamera.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using zv_operators::OpenKey;

namespace {

// The world point of a window point (the scene segment open).
ZPoint worldOf(const ZPoint& window) {
  ZPoint world;
  ZC_Compute_Coordinates(".", "outer window", &window.x, "world", &world.x);
  return world;
}


}  // namespace

ZOpCameraZoomBox::ZOpCameraZoomBox(ZBaseView* view, int repeat, int capture)
    : ZOpConstructRectangle(view, repeat, capture, true), m_bLightFollowsCamera(false) {}

ZBaseOperator* ZOpCameraZoomBox::Clone() { return new ZOpCameraZoomBox(m_pView, 0, 1); }

bool ZOpCameraZoomBox::ComputeReasonableTarget(ZPoint& target, const ZPoint& c1, const ZPoint& c2,
                                               const ZPoint& fallback) {
  const float mx = (c1.x + c2.x) / 2, my = (c1.y + c2.y) / 2;
  float wx, wy, wz;
  // One pick at the middle of the box is tried first; a hit there is the target itself and spares
  // the 64 picks of the grid.
  if (ZC_Compute_Selection("..", ".", "v", mx, my) > 0) {
    ZC_Show_Selection_Position(&wx, &wy, &wz, &target.x, &target.y, &target.z);
    return true;
  }
  ZPoint sum;
  int hits = 0;
  for (int i = 0; i < 8; ++i) {
    // Dividing by 7 puts the 8 samples on both borders as well: from -0.7 to 0.7 they fall at
    // -0.7, -0.5 and so on up to 0.7.
    const float y = c1.y + (c2.y - c1.y) * static_cast<float>(i) / 7;
    for (int j = 0; j < 8; ++j) {
      const float x = c1.x + (c2.x - c1.x) * static_cast<float>(j) / 7;
      if (ZC_Compute_Selection("..", ".", "v", x, y) <= 0) continue;
      ZPoint hit;
      ZC_Show_Selection_Position(&wx, &wy, &wz, &hit.x, &hit.y, &hit.z);
      sum += hit;
      ++hits;
    }
  }
  // The target stays at the centre of the box. The average of the grid hits only serves to place
  // it in depth, so hits crowded into one corner do not pull the view towards them.
  target = worldOf((c1 + c2) * 0.5f);
  if (hits > 0) {
    ZUtility::AdjustPositionToPlane(m_pView, target, sum * (1.0f / static_cast<float>(hits)));
    return true;
  }
  ZUtility::AdjustPositionToPlane(m_pView, target, fallback);
  return false;
}

void ZOpCameraZoomBox::ComputeNewField(float& width, float& height, ZPoint c1, ZPoint c2, const ZPoint& target) {
  const ZPoint m = (c1 + c2) * 0.5f;
  // The middles of the four box edges are put on the target's plane before measuring, because
  // under perspective the same box covers more of the world the farther away it is measured.
  ZPoint right = worldOf(ZPoint(c2.x, m.y, m.z)), top = worldOf(ZPoint(m.x, c2.y, m.z));
  ZPoint left = worldOf(ZPoint(c1.x, m.y, m.z)), bottom = worldOf(ZPoint(m.x, c1.y, m.z));
  for (ZPoint* p : {&right, &top, &left, &bottom}) ZUtility::AdjustPositionToPlane(m_pView, *p, target);
  const ZPoint across = right - left, up = top - bottom;
  width = ZC_Compute_Vector_Length(&across.x);
  height = ZC_Compute_Vector_Length(&up.x);
}

int ZOpCameraZoomBox::OnLButtonUp(ZEventInfo& e) {
  // Runs before the other checks so that the base class clears its rubber rectangle even when an
  // animation holds the camera.
  const int rectangle = ZOpConstructRectangle::OnLButtonUp(e);
  if (!m_pView) return rectangle;
  if (zv_operators::AnimationDrivesCamera(m_pView)) return 0;
  // Only this release's rectangle: the ready flag still holds an earlier one after a click.
  if (rectangle != 3 || !m_bRectangleReady) return 1;
  ZPoint low = m_RectangleFirst, high = m_RectangleSecond;
  ZUtility::Order(&low, &high);
  ZUtility::ClampPointToWindow(&low);
  ZUtility::ClampPointToWindow(&high);
  if (high.x - low.x < 1e-09f || high.y - low.y < 1e-09f) return 0;

  {
    OpenKey scene(m_pView->GetSceneKey());
    ZCamera old;
    old.GetFromView(m_pView);
    // Starting from a copy keeps the old up vector and projection, which nothing below changes.
    ZCamera next = old;
    char heuristics[SavedTextSize], selectability[SavedTextSize];
    // The scene's own settings, empty where it has none: selection must reach geometry here.
    heuristics[0] = selectability[0] = '\0';
    if (ZC_Show_Existence("heuristics") > 0) ZC_Show_Heuristics(heuristics);
    if (ZC_Show_Existence("selectability") > 0) ZC_Show_Selectability(selectability);
    ZC_Set_Heuristics("related selection limit = 0, internal selection limit=-1");
    ZC_Set_Selectability("geometry=on");

    if (ComputeReasonableTarget(next.target, low, high, old.target)) {
      ComputeNewField(next.field_width, next.field_height, low, high, next.target);
      const float diagonal = std::sqrt(next.field_width * next.field_width + next.field_height * next.field_height);
      const ZPoint away = old.position - old.target;
      ZPoint direction;
      ZC_Compute_Normalized_Vector(&away.x, &direction.x);
      // The distance grows with the box: a field of 3 by 4 has a diagonal of 5, so the camera
      // stands 12.5 from the target.
      next.position = next.target + direction * (2.5f * diagonal);
      const float smaller = std::fmin(next.field_width, next.field_height);
      if (m_pView->GetZoomLimit() < smaller && next.CameraDifferent(old)) {
        m_pView->PrepareForCameraChange();
        const bool smooth = m_pView->GetSmoothTransition();
        if (smooth)
          ZUtility::SmoothTransition(old.position, old.target, old.up_vector, old.field_width, old.field_height,
                                     next.position, next.target, next.up_vector, next.field_width,
                                     next.field_height, m_pView);
        else
          ZC_Set_Camera(&next.position.x, &next.target.x, &next.up_vector.x, next.field_width, next.field_height,
                        next.projection);
        m_pView->CameraPositionChanged(true, smooth);
      }
    }

    // The pick settings above hold only for this block, so a return added in between would leave
    // them on the scene.
    ZC_UnSet_Heuristics();
    if (heuristics[0]) ZC_Set_Heuristics(heuristics);
    ZC_UnSet_Selectability();
    if (selectability[0]) ZC_Set_Selectability(selectability);
  }
  m_pView->Update();
  return 3;
}

int ZOpCameraZoomBox::OnLButtonDblClk(ZEventInfo& e) {
  if (!m_pView) return ZBaseOperator::OnLButtonDblClk(e);
  m_ptNew = e.GetMouseWindowPos();
  {
    OpenKey scene(m_pView->GetSceneKey());
    // No geometry is picked here: the new target is just the window point carried into world
    // space.
    m_ptNew = worldOf(m_ptNew);
    ZC_Set_Camera_Target(m_ptNew.x, m_ptNew.y, m_ptNew.z);
  }
  m_pView->Update();
  m_pView->CameraPositionChanged(true, false);
  return ZBaseOperator::OnLButtonDblClk(e);
}
