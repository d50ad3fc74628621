#pragma once
// What the camera operators share: a scope guard for an open segment and the end of a camera drag.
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

// The release of a pan or zoom: 1 without a press, else the peer hears of the camera and the
// interaction ends (3).
inline int EndCameraDrag(ZBaseOperator& op) {
  if (!op.OperatorStarted()) return 1;
  op.SetOperatorStarted(false);
  if (op.GetView()) op.GetView()->CameraPositionChanged(true, true);
  return 3;
}

}  // namespace zv_operators
