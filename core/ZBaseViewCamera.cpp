// The initial camera, projection and handedness of the view, the helpers of the wheel zoom, the
// zoom limit, camera recording and the orbit animation.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

using OpenKey = zv_detail::ZOpenKey;

float length(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// The index of each text is its mode number, so "orthographic" is mode 2; GetProjMode and
// SetProjMode both depend on this order.
const char* const kProjections[] = {"", "perspective", "orthographic", "stretched"};

}  // namespace

void ZBaseView::SetInitialCamera(ZPoint position, ZPoint target, ZPoint up, float width, float height,
                                 const char* projection) {
  // Starting from a fresh camera keeps fields that the parameters do not cover from carrying over
  // an earlier call.
  m_InitialCamera = ZCamera();
  m_InitialCamera.position = position;
  m_InitialCamera.target = target;
  m_InitialCamera.up_vector = up;
  m_InitialCamera.field_width = width;
  m_InitialCamera.field_height = height;
  // Longer texts are cut: the record holds 127 characters.
  std::snprintf(m_InitialCamera.projection, sizeof m_InitialCamera.projection, "%s", projection ? projection : "");
  m_bInitialCameraSet = true;
}

void ZBaseView::ZoomToInitialCamera() {
  PrepareForCameraChange();
  if (!m_bInitialCameraSet) {
    ZoomToExtents();
    return;
  }
  if (m_bSmoothTransition) {
    ZCamera current;
    GetCamera(&current);
    OpenKey scene(m_SceneKey);
    ZUtility::SmoothTransition(current, m_InitialCamera, this);
  } else {
    SetCamera(m_InitialCamera);
    Update();
  }
  CameraPositionChanged(true, m_bSmoothTransition);
}

// Call it after the new camera is set: the current camera is read back as the end of the
// transition, and old is its start. The projection is not passed on, so position, target, up
// vector and field are what gets eased.
void ZBaseView::easeCameraFrom(const ZCamera& old) {
  ZCamera now;
  GetCamera(&now);
  ZUtility::SmoothTransition(old.position, old.target, old.up_vector, old.field_width, old.field_height,
                             now.position, now.target, now.up_vector, now.field_width, now.field_height, this);
}

ProjMode ZBaseView::GetProjMode() {
  char text[4096] = "";
  ZC_KEY key = m_SceneKey;
  ZC_PShow_Net_Camera_Projection(1, &key, text);
  for (int mode = 1; mode <= 3; ++mode)
    if (std::strcmp(text, kProjections[mode]) == 0) return mode;
  return 0;
}

// Mode 0 would be the empty projection text, which the graphics system has no camera for: it
// changes nothing, like the modes beyond 3.
void ZBaseView::SetProjMode(ProjMode mode) {
  // GetProjMode reads the net value, so a mode the scene merely inherits counts as already set and
  // raises no change notice.
  if (mode < 1 || mode > 3 || GetProjMode() == mode) return;
  {
    OpenKey scene(m_SceneKey);
    ZC_Set_Camera_Projection(kProjections[mode]);
  }
  CameraPositionChanged(true, false);
}

void ZBaseView::SetHandedness(HandednessMode mode, bool emitMessage) {
  if (mode != 0 && mode != 1) {
    ZDB::ReportError("The handedness of the world coordinate system must be set to left or right.", 1, 0, 0);
    return;
  }
  const char* text = mode == 1 ? "right" : "left";
  {
    OpenKey scene(m_SceneKey);
    ZC_Set_Handedness(text);
  }
  // The axis segment carries its own setting and has to be kept in step with the scene; -1 means
  // there is no such segment.
  if (m_AxisKey != -1) {
    OpenKey axis(m_AxisKey);
    ZC_Set_Handedness(text);
  }
  if (emitMessage && m_EmitMessage) {
    char message[64];
    std::snprintf(message, sizeof message, "Z_SET_HANDEDNESS %s", text);
    m_EmitMessage(message, 0, m_EmitMessageData);
  }
}

void ZBaseView::SetPolygonHandednessMode(HandednessMode mode) {
  static const char* const heuristics[] = {"polygon handedness=left", "polygon handedness=right",
                                           "no polygon handedness"};
  if (mode < 0 || mode > 2) return;
  OpenKey scene(m_SceneKey);
  ZC_Set_Heuristics(heuristics[mode]);
}

HandednessMode ZBaseView::GetPolygonHandednessMode() {
  char text[4096] = "";
  ZC_KEY key = m_SceneKey;
  ZC_PShow_Net_Heuristics(1, &key, text);
  // A text with neither setting, "no polygon handedness" included, falls through to 2, the index
  // SetPolygonHandednessMode uses for it.
  if (std::strstr(text, "polygon handedness=left")) return 0;
  if (std::strstr(text, "polygon handedness=right")) return 1;
  return 2;
}

// On false, out is left untouched. On success it holds the reference after its adjustment to the
// picked world position, not the picked position itself.
bool ZBaseView::ComputeReasonableTarget(ZPoint& out, const ZPoint& windowPoint, const ZPoint& reference) {
  if (!std::isfinite(windowPoint.x) || !std::isfinite(windowPoint.y)) return false;
  if (ZC_Compute_Selection("..", ".", "v", windowPoint.x, windowPoint.y) <= 0) return false;
  ZPoint window, world;
  ZC_Show_Selection_Position(&window.x, &window.y, &window.z, &world.x, &world.y, &world.z);
  ZPoint point = reference;
  ZUtility::AdjustPositionToPlane(this, point, world);
  out = point;
  return true;
}

// Scales the field with the distance to the target, which keeps the viewing angle: at distance 10
// with width 4, a target at distance 5 gives ratio 0.5 and width 2.
void ZBaseView::ComputeNewField(float& width, float& height, const ZPoint& target, const ZCamera& camera) {
  const float before = length(camera.target - camera.position);
  // Written as a negation so that a NaN distance is caught along with zero, which must not reach
  // the division.
  if (!(before > 0)) {
    width = camera.field_width;
    height = camera.field_height;
    return;
  }
  const float ratio = length(target - camera.position) / before;
  width = camera.field_width * ratio;
  height = camera.field_height * ratio;
}

// The limit is 0.2 percent of the diagonal of the model's bounding box: a box of 3 by 4 by 12 has
// diagonal 13 and limit 0.026. Without a model the old limit stays.
void ZBaseView::SetZoomLimit() {
  const long model = GetModelKey();
  if (model == -1) return;
  ZPoint min, max;
  {
    OpenKey segment(model);
    ZC_Compute_Circumcuboid(".", &min.x, &max.x);
  }
  m_ZoomLimit = length(max - min) * 0.002f;
}

void ZBaseView::SetRecordCamera(bool on) {
  if (!m_pModel) return;
  m_pModel->GetBhvBehaviorManager();
  if (!on) {
    m_bRecordMode = false;
    return;
  }
  // A fresh manager: switching recording on again discards what was recorded before.
  m_pModel->SetBhvBehaviorManager(nullptr);
  ZBhvBehaviorManager* manager = m_pModel->GetBhvBehaviorManager();
  manager->SetActiveView(this);
  ZC_Show_Time(&m_LastKeyframeTime);
  manager->SetCurrentTick(0);
  m_bRecordMode = true;
  manager->SetTicksPerSecond(100);
  // Switching recording off only clears m_bRecordMode, so an update mode changed here stays
  // changed.
  if (m_ViewUpdateMode == 0) SetViewUpdateMode(1, 0.01f);
}

// Splits the turn evenly: 90 degrees in 30 steps orbits 3 degrees per step, and the float division
// keeps fractions. With zero or negative steps the loop and its division are skipped and just the
// final Update runs.
void ZBaseView::Animate(int steps, ZAnimateMode mode, int degrees) {
  for (int i = 0; i < steps; ++i) {
    if (mode & 1) {
      OpenKey scene(m_SceneKey);
      ZC_Orbit_Camera(static_cast<float>(degrees) / static_cast<float>(steps), 0);
      SetCameraChanged(true);
    }
    ForceUpdate();
  }
  Update();
}
