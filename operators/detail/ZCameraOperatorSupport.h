#pragma once
// What the camera operators share: a scope guard for an open segment, the animation check of a press,
// the undo step taken at the first drag step, and the end of a camera drag.
#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseOperator.h"
#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace zv_operators {

using OpenKey = zv_detail::ZOpenKey;

// While a playing animation moves the camera, presses that would start a camera change are ignored.
inline bool AnimationDrivesCamera(ZBaseView* view) {
  ZBaseModel* model = view ? view->GetModel() : nullptr;
  ZBhvBehaviorManager* manager = model ? model->GetBhvBehaviorManager() : nullptr;
  return manager && manager->IsPlaying() && manager->GetCameraUpdated();
}

// A press only arms the undo step; the first drag step records the camera before it moves it. Recorded
// at the press, a click after an earlier camera move would add a step that restores the same camera.
inline void RecordCameraAtFirstStep(ZBaseView* view, bool& armed) {
  if (!armed || !view) return;
  armed = false;
  view->PrepareForCameraChange();
}

// The release of a pan, zoom or turntable: 1 without a press, else the interaction ends (3). Only a
// drag that moved the camera (armed is clear) tells the peer of it: a click changes nothing.
inline int EndCameraDrag(ZBaseOperator& op, bool& armed) {
  if (!op.OperatorStarted()) return 1;
  op.SetOperatorStarted(false);
  const bool dragged = !armed;
  armed = false;
  if (dragged && op.GetView()) op.GetView()->CameraPositionChanged(true, true);
  return 3;
}

}  // namespace zv_operators
